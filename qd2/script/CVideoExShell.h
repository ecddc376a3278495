// Stand-in for the render-pass settings record the OpenGL drawing code
// defines; only what the game's frame writes.  Replaced by that record.
#pragma once

#include <cstdint>

struct CVideoEx {
  std::uint8_t solid_visible = 0;
  std::uint8_t transparent_visible = 0;
  std::uint8_t stereo = 0;
};

// The one process-wide instance.
CVideoEx* GetVideoEx();
