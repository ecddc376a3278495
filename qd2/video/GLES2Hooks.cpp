/*
 * Keeps one window and context for the whole process: GLES2ContextHook fills them in, and the
 * frame and present hooks do nothing until it has succeeded. A second context is refused until
 * SetGLES2HookPlatform clears the first.
 */
#include "GLES2Hooks.h"

namespace {

qd2video::IGLContextPlatform* g_Platform = 0;
HWND g_Window = 0;
void* g_Context = 0;

}  // namespace

namespace qd2video {

void SetGLES2HookPlatform(IGLContextPlatform* gl) {
  g_Context = 0;
  g_Window = 0;
  g_Platform = gl;
}

void* GLES2HookContext() { return g_Context; }

}  // namespace qd2video

bool GLES2ContextHook(irr::u32, irr::u32, HWND window, const qd2video::GLPixelFormat& format) {
  if (!g_Platform || !window || g_Context) return false;
  if (!g_Platform->setWindowFormat(window, format)) return false;
  void* context = g_Platform->createContext(window, 0);
  if (!context) return false;
  if (!g_Platform->makeCurrent(window, context)) {
    g_Platform->deleteContext(context);
    return false;
  }
  // Stored only once the context is current, so a failed attempt can be repeated.
  g_Window = window;
  g_Context = context;
  return true;
}

void GLES2BeginFrameHook() {
  if (g_Platform && g_Context) g_Platform->makeCurrent(g_Window, g_Context);
}

void GLES2PresentHook() {
  if (g_Platform && g_Context) g_Platform->swapBuffers(g_Window);
}
