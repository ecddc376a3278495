// Screen type 4: the title menu.  Rows from the slot scan (start_rows), a
// cursor moved by Up and Down with wrap, chosen by A or a click; B asks
// "END_GAME3" and quits (8) on "Yes"; 3600 idle frames play the opening
// movie and come back.  Answers the chosen id (remembered for the next
// visit) or 8.
#pragma once

#include "game/game/director.h"
#include "game/screen/screen_draw_step.h"
#include "game/screen/message_window.h"
#include "game/screen/sprite_part.h"
#include "game/screen/start_rows.h"

constexpr std::int32_t kStartIdleFrames = 3600;
constexpr std::int32_t kStartQuit = 8;

class CStartScreen final : public IGameScreen {
 public:
  // A movie still playing into the screen's pictures is closed first.
  ~CStartScreen() override;
  std::int32_t Main(FrameFunction hook, std::int32_t firstShow, std::int32_t, std::int32_t) override;
  void Draw() override;

  static IGameScreen* Create();
  static void Destroy(IGameScreen* screen);

  // Cycles that ended idle (the opening movie played after each).
  std::int32_t AttractCycles() const { return attractCycles_; }
  // The id of the row under the cursor.
  std::int32_t CursorId() const { return rows_.count > 0 ? rows_.ids[rows_.cursor] : -1; }

 private:
  void NameParts();
  void PlayOpening(FrameFunction hook);

  StartRows rows_;
  ButtonPart rowParts_[6];
  ButtonPart cursor_, title_, copyright_;
  MessageWindow message_;
  CSprite1 screen_;      // screen-sized black over everything: the opening's fade
  CSprite1 background_;  // the movies: "title_bg" behind the menu, the opening
  std::uint8_t active_ = 0;
  std::int32_t attractCycles_ = 0;
  ScreenDrawStep drawStep_{kScreenStart, this};
};
