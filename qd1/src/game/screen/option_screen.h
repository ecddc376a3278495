// Screen type 2: the options.  Up and Down move the cursor over the seven
// rows with wrap, Left and Right change the current row (option_rules), A
// on "w_default" restores the defaults, B leaves; leaving writes the system
// save when something changed ("SAVE_FAIL" the first time a write fails in
// a run).  The pointer picks a choice picture, a slider point (and drags
// the slider while held) or a speaker (mute switch).  Each choice row shows
// the picture of its value; each slider shows one point per level and a
// speaker on or off.  The "title_bg" movie plays behind; a movie that
// cannot be opened is not waited for.
#pragma once

#include "game/game/director.h"
#include "game/screen/screen_draw_step.h"
#include "game/screen/message_window.h"
#include "game/screen/option_rules.h"
#include "game/screen/sprite_part.h"

class COptionScreen final : public IGameScreen {
 public:
  // A movie still playing into the screen's picture is closed first.
  ~COptionScreen() override;
  std::int32_t Main(FrameFunction hook, std::int32_t, std::int32_t, std::int32_t) override;
  void Draw() override;

  static IGameScreen* Create();
  static void Destroy(IGameScreen* screen);

  std::int32_t Cursor() const { return cursor_; }
  bool Dragging() const { return drag_ != 0; }

  // The slider points and speakers: point k of slider l sits 38 k to the
  // right and 60 l down; the speakers at (400, 240 + 60 l).
  static constexpr int kSliders = 3;
  static constexpr int kPoints = 10;
  // The level a dragged pointer at window x gives, or -1 outside 0..10.
  static std::int32_t DragLevel(std::int32_t pointerX);

 private:
  void NameParts();
  // The pointer on the choice pictures, slider points and speakers.
  void PointerOnValues(SystemOptions& options);
  void PlayVoiceSample(const SystemOptions& options);

  ButtonPart labels_[kOptionRows];
  SpritePart voice_[2], skip_[2], speed_[3];
  SpritePart points_[kSliders][kPoints];
  SpritePart speakers_[kSliders];
  ButtonPart back_, cursorPart_, title_;
  MessageWindow message_;
  CSprite1 movie_;
  std::uint8_t active_ = 0;
  std::int32_t cursor_ = 0;
  std::uint8_t drag_ = 0;
  ScreenDrawStep drawStep_{kScreenOptions, this};
};
