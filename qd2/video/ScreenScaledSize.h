// The size of the screen-scaled render targets: the 960 x 544 logical
// screen's proportion, filling the screen's limiting dimension (f32 maths,
// truncated).  Only the five named targets take it.
#pragma once

#include <cstring>

#include "dimension2d.h"

namespace qd2video {

inline irr::core::dimension2du ScreenScaledSize(const irr::core::dimension2du& screen) {
  const irr::f32 w = (irr::f32)screen.Width;
  const irr::f32 h = (irr::f32)screen.Height;
  irr::f32 scale = w * 0.0010416667f;
  if (w / h > 1.7647059f) scale = h * 0.0018382353f;
  return irr::core::dimension2du((irr::u32)(scale * 960.0f), (irr::u32)(scale * 544.0f));
}

// "rt", "rt2d_a5", "capture_bg", "capture1" and "capture2", exactly.
inline bool IsScreenScaledTargetName(const char* name) {
  static const char* const kNames[] = {"rt", "rt2d_a5", "capture_bg", "capture1", "capture2"};
  for (const char* n : kNames)
    if (std::strcmp(name, n) == 0) return true;
  return false;
}

}  // namespace qd2video
