// The platform hooks of the OpenGL ES 2 back end: context creation at driver
// start-up, frame begin and presentation.  On this platform they are real:
// they work through the IGLContextPlatform the driver installs (SDL2 making
// OpenGL ES 2.0 contexts in a run; tests may wrap it).  Main thread only.
#pragma once

#include "GLContextPlatform.h"
#include "irrTypes.h"

namespace qd2video {

// The platform the hooks use; forgets the window and context of the
// previous one (the driver that asked for them deletes its context).
void SetGLES2HookPlatform(IGLContextPlatform* gl);
// The context GLES2ContextHook made, or null.
void* GLES2HookContext();

}  // namespace qd2video

// Gives the window an ES-capable pixel format (`format`), creates the
// context on it and makes it current; false when no context could be made.
bool GLES2ContextHook(irr::u32 width, irr::u32 height, HWND window, const qd2video::GLPixelFormat& format);
// Makes the hooks' context current on its window.
void GLES2BeginFrameHook();
// Shows the frame: swaps the window's buffers.
void GLES2PresentHook();
