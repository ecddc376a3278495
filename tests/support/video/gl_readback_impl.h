// Template part of gl_readback.h.
#pragma once

#include <cstdlib>

namespace qdtest {

// Returns at the first channel out of range, so a call dumps at most one PNG; a picture without
// pixels compares as equal.
template <typename F>
std::string ComparePicture(const Picture& picture, const std::string& name, F expected,
                           int tolerance) {
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const uint32_t got = picture.at(x, y);
      const uint32_t want = expected(x, y);
      for (int shift = 0; shift < 32; shift += 8) {
        // Converted to int before subtracting, so got 0 and want 3 give -3 instead of a wrapped
        // unsigned value.
        const int d = static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF);
        if (std::abs(d) > tolerance) {
          return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + ColourText(got) +
                 ", expected " + ColourText(want) + "; picture in " + DumpPng(picture, name);
        }
      }
    }
  }
  return "";
}

}  // namespace qdtest
