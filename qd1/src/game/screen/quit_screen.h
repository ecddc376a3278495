// Screen type 16: asks "QUIT" with the yes/no question (default "No"; B and
// Start answer like "No") over the "bg_sub" picture.  0 when the player
// confirmed, else 1 or -1.
#pragma once

#include "game/game/director.h"
#include "game/screen/message_window.h"
#include "game/screen/sprite_part.h"

class CQuitScreen final : public IGameScreen {
 public:
  std::int32_t Main(FrameFunction hook, std::int32_t, std::int32_t, std::int32_t) override;
  void Draw() override { background_.Sync(); }

  static IGameScreen* Create();
  static void Destroy(IGameScreen* screen);

 private:
  SpritePart background_;
  MessageWindow message_;
};
