// Per-frame pad scripts of the screen tests: the pad state each frame of a
// screen sees, set by the frame hook from a list.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "framework/input/pad.h"

namespace qdtest {

// A frame with these pressed and repeat bits held and no pointer.
inline PadStateRecord ScriptPad(std::uint32_t triggered, std::uint32_t repeat = 0) {
  PadStateRecord p{};
  p.triggered = triggered;
  p.repeat = repeat;
  p.held = triggered | repeat;
  p.pointerX = p.pointerY = p.pressX = p.pressY = -1;
  return p;
}

// The script and the frames played; frame n's state is seen after the n-th
// wait, an idle pad after the script's end.  More than `cap` frames fail.
struct PadScript {
  std::vector<PadStateRecord> frames;
  int frame = 0;
  int cap = 8000;
  void Step() {
    PadState = frame < static_cast<int>(frames.size()) ? frames[frame] : ScriptPad(0);
    if (++frame > cap) throw std::runtime_error("the screen did not end");
  }
};

}  // namespace qdtest
