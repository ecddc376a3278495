// The frame counter: frames drawn since start; prefixes debug lines.
#pragma once

#include <cstdint>

extern std::uint32_t g_FrameCounter;
