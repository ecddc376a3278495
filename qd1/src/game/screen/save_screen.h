// Screen type 10: every slot operation of the game by its kind (the second
// argument of ShowScreen): 0 save from the game, 1 the first-start message,
// 2 delete, 3 continue (load), 4 new game, 5 save after an ending, 6 the
// damaged-card message that stays for the rest of the run, 10..47 one system
// message.  One slot is shown at a time (number, header texts, ending
// icons); the arrows flip through the slots as the list mode allows and a
// yes/no question confirms.  A successful load restarts the game and does
// not return.
#pragma once

#include "game/game/director.h"
#include "game/screen/message_window.h"
#include "game/screen/screen_draw_step.h"
#include "game/screen/sprite_part.h"

class IText;

// The place key a new game's slot is saved under ("プロローグ" in
// Shift-JIS); the place table gives its display text.
constexpr char kNewGamePlaceKey[] = "\x83\x76\x83\x8D\x83\x8D\x81\x5B\x83\x4F";

// Plays "SE_GEN_NOTICE" (127, 0).
void PlayNotice();
// Waits until any input is pressed, at most `maxFrames` frames (< 0: no
// limit).
void WaitAnyInput(FrameFunction hook, std::int32_t maxFrames);

class CSaveScreen final : public IGameScreen {
 public:
  CSaveScreen() = default;
  ~CSaveScreen() override;

  std::int32_t Main(FrameFunction hook, std::int32_t kind, std::int32_t, std::int32_t) override;
  void Draw() override;

  static IGameScreen* Create();
  static void Destroy(IGameScreen* screen);

  // 0 when cancelled, 1 when a slot was chosen (it is then the current slot).
  std::int32_t SlotList(std::int32_t mode);
  std::int32_t ShownSlot() const { return shown_; }
  const MessageWindow& Message() const { return message_; }
  // What a test looks at.
  static constexpr int kProgressPictures = 8;
  const CNode& GroupNode() const { return group_; }
  const SpritePart& ProgressPicture(int i) const { return progress_[i]; }
  const SpritePart& Background() const { return background_; }
  const CSprite1& ScreenPicture() const { return screen_; }

 private:
  void NameParts();
  void Refresh(std::int32_t mode, bool live);
  void Say(const char* key);  // ShowMessage, then WaitAnyInput (300 frames)
  void CloseMessage();        // 10 frames, then the window closes
  std::int32_t SaveFromGame();
  std::int32_t Delete();
  std::int32_t Continue();
  std::int32_t NewGame();
  std::int32_t EndingSave();
  bool WriteChosenSlot(int previous);

  FrameFunction hook_ = nullptr;
  MessageWindow message_;
  IText* info_ = nullptr;
  IText* number_ = nullptr;
  // The parent of the screen's pictures (declared first: it outlives them).
  CNode group_;
  SpritePart icons_[6];
  SpritePart background_;
  // "save_move_00".."07": loaded with the screen, never shown.
  SpritePart progress_[kProgressPictures];
  // A screen-sized surface over everything (draw order 1300), hidden.
  CSprite1 screen_;
  SpritePart arrows_[4];  // left, right, and their pressed looks
  ButtonPart back_;
  SpritePart plates_[3];
  std::int32_t plate_ = -1;
  std::int32_t shown_ = 0;
  std::uint8_t active_ = 0;
  ScreenDrawStep drawStep_{kScreenSave, this};
};
