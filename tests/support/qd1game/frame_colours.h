// Colours of a frame read back by the game harness, compared with a
// tolerance (DXT1 pictures keep colours to about 5 and 6 bits).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ostream>

#include "support/qd1game/game_harness.h"

namespace qdtest {

struct Rgb {
  int r, g, b;
};
inline std::ostream& operator<<(std::ostream& os, Rgb c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}
// The colour at window pixel (x, y), y from the top.
inline Rgb At(const FramePicture& p, int x, int y) {
  const std::uint8_t* c = p.At(x, y);
  return {c[0], c[1], c[2]};
}
inline bool Near(Rgb a, Rgb b, int tolerance = 16) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

}  // namespace qdtest
