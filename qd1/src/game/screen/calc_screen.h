// Screen type 11: the calculator, the timeline scene "~calculator" played
// modally with the parameter 0x3E7 by a timeline player made for it.
#pragma once

#include "game/game/director.h"

class CCalcScreen final : public IGameScreen {
 public:
  std::int32_t Main(FrameFunction hook, std::int32_t, std::int32_t, std::int32_t) override;

  static IGameScreen* Create();
  static void Destroy(IGameScreen* screen);
};
