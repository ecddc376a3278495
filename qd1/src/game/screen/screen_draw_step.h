// The renderer's draw step of an open screen.  A screen holds one and opens
// it when its Main starts: from then until the screen is destroyed the
// renderer runs the screen's Draw once a frame, in the order of the frame
// modules' screen slots.
#pragma once

#include "game/game/director.h"
#include "game/render/frame_modules.h"

class ScreenDrawStep final : public IFrameStep {
 public:
  ScreenDrawStep(FrameScreen slot, IGameScreen* screen) : slot_(slot), screen_(screen) {}
  ~ScreenDrawStep() {
    if (GetFrameModules().screens[slot_] == this) GetFrameModules().screens[slot_] = nullptr;
  }
  ScreenDrawStep(const ScreenDrawStep&) = delete;
  ScreenDrawStep& operator=(const ScreenDrawStep&) = delete;

  void Open() { GetFrameModules().screens[slot_] = this; }
  void FrameStep() override { screen_->Draw(); }

 private:
  FrameScreen slot_;
  IGameScreen* screen_;
};
