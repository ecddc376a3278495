// Screen type 2: the options.  Up and Down move the cursor over the seven
// rows with wrap, Left and Right change the current row (option_rules), A
// on "w_default" restores the defaults, B leaves; leaving writes the system
// save when something changed ("SAVE_FAIL" the first time a write fails in
// a run).  The "title_bg" movie plays behind; a movie that cannot be opened
// is not waited for.
#pragma once

#include "game/game/director.h"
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

 private:
  void NameParts();

  ButtonPart labels_[kOptionRows];
  ButtonPart back_, cursorPart_, title_;
  MessageWindow message_;
  CSprite1 movie_;
  std::uint8_t active_ = 0;
  std::int32_t cursor_ = 0;
};
