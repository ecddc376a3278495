/*
 * Defines the process-wide frame count, which starts at zero.
 */
#include "FrameCounter.h"

std::uint32_t g_FrameCounter = 0;
