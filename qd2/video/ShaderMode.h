// The shader-mode globals: which shader the next state application expects
// (0 none, 2 the 2D renderer, 3 the fixed-pipeline shader) and which one's
// states the driver applied last.  Frame begin, render-target changes and
// depth clears reset both to 0.
#pragma once

#include "irrRenderGlobals.h"

namespace qd2video {
inline void ResetShaderModes() {
  g_RequestedShaderMode = 0;
  g_AppliedShaderMode = 0;
}
}  // namespace qd2video
