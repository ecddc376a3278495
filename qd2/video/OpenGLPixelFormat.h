// The pixel-format choice of the OpenGL driver's start-up: the desktop's depth
// replaces the requested one, a multisample request is probed on a hidden
// window from the asked sample count down, and the game window's format is
// searched with fewer demands (no stencil, 24 then 16 depth bits) until one
// exists.  Logs through the engine logger as the driver does.
#pragma once

#include "GLContextPlatform.h"
#include "SIrrCreationParameters.h"

namespace qd2video {

// Runs the choice for `params` (Bits becomes the desktop's depth; Stencilbuffer
// is cleared when no stencil format exists).  `antiAlias` in: the requested
// sample count; out: the count drawn with.  False when creation must fail.
bool ChooseGLPixelFormat(irr::SIrrlichtCreationParameters& params, IGLContextPlatform& gl,
                         irr::u8* antiAlias, GLPixelFormat* chosen);

// The multisample query's format for a colour depth and sample count.
GLPixelFormat MultisampleQueryFormat(const irr::SIrrlichtCreationParameters& params, int depth,
                                     int samples);

}  // namespace qd2video
