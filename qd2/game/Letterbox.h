// The letterbox: the 960 by 544 logical screen scaled uniformly into the
// window and centred.
#pragma once

#include <cstdint>

constexpr std::uint32_t kLogicalWidth = 960;
constexpr std::uint32_t kLogicalHeight = 544;

struct Letterbox {
  std::uint32_t screenWidth = kLogicalWidth;
  std::uint32_t screenHeight = kLogicalHeight;
  float scale = 1.0f;
  std::int32_t x = 0, y = 0;
  std::int32_t left = 0, top = 0, right = static_cast<std::int32_t>(kLogicalWidth),
               bottom = static_cast<std::int32_t>(kLogicalHeight);
};

// The letterbox of a w by h screen.
Letterbox ComputeLetterbox(std::uint32_t w, std::uint32_t h);

// The current letterbox (read by the input object and the display objects).
extern Letterbox g_Letterbox;
