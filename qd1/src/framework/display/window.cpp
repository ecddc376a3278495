/*
 * Creates and destroys the game window together with its OpenGL context or Direct3D device, and
 * maps window pixels to the game screen. The OpenGL path makes a window and context, lowers the
 * sample count until that works, loads the entry points and then lets OpenGL::Setup check the
 * result. The Direct3D path makes a plain window and hands over to DirectX::Setup. Window, context
 * and native handle are kept in g_DisplaySettings, where the teardown finds them.
 */
#include "framework/display/window.h"

#include <GL/glew.h>

#include "framework/display/device.h"
#include "framework/display/display_loss.h"
#include "framework/display/display_settings.h"
#include "framework/system/log.h"
#include "win32/message_box.h"
#include "win32/window.h"

namespace {

// Starts as the identity, so positions pass unchanged until a mapping is set.
struct ScreenMapping {
  float offsetX = 0, offsetY = 0, scaleX = 1, scaleY = 1;
} g_mapping;

void WindowFailure(const char* what) {
  LogPrint("%s: %s\n", what, SDL_GetError());
  MessageBoxA(nullptr, what, "Fatal Error", MB_OK | MB_ICONERROR);
}

// The next smaller sample count of the option table (16, 8, 4, 2, 0).
int FewerSamples(int samples) {
  // Halves from 16 until below `samples`: 8 goes 16, 8, 4 and gives 4, while 2 runs down to 1,
  // which is returned as 0.
  int n = 16;
  while (n >= samples && n > 1) n /= 2;
  return n >= 2 ? n : 0;
}

// One window with a current context, or false (nothing left behind).
bool MakeGLWindow(const char* title, int width, int height, Uint32 flags) {
  // SDL reads these attributes when it creates the window, so they come first.
  SetGLMultisampleAttributes();
  SDL_Window* window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                        flags | SDL_WINDOW_OPENGL);
  if (!window) return false;
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    SDL_DestroyWindow(window);
    return false;
  }
  SDL_GL_MakeCurrent(window, context);
  // The swap interval belongs to a current context, so it is set here.
  SetGLSwapInterval();
  g_DisplaySettings.window = window;
  g_DisplaySettings.glContext = context;
  return true;
}

void DropGLWindow() {
  SDL_GL_DeleteContext(g_DisplaySettings.glContext);
  SDL_DestroyWindow(g_DisplaySettings.window);
  g_DisplaySettings.glContext = nullptr;
  g_DisplaySettings.window = nullptr;
}

bool LoadGLEntryPoints() {
  // Makes GLEW load entry points even when the driver does not list their extension; a current
  // context is needed.
  glewExperimental = GL_TRUE;
  const GLenum r = glewInit();
  // Without an X display (SDL's offscreen driver) GLEW answers "no GLX
  // display" after loading the entry points through the current context.
  if (r == GLEW_OK || r == GLEW_ERROR_NO_GLX_DISPLAY) return glCreateProgram != nullptr;
  LogPrint("glewInit : %s\n", reinterpret_cast<const char*>(glewGetErrorString(r)));
  return false;
}

bool CreateOpenGL(const char* title, int width, int height, Uint32 flags) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  // Each failure lowers the sample count, at worst 16, 8, 4, 2, 0, so the loop ends with a window
  // or with a failure at 0.
  while (!MakeGLWindow(title, width, height, flags)) {
    if (g_DisplaySettings.multiSample == 0) {
      WindowFailure("Could not create the game window.");
      return false;
    }
    LogPrint("%d samples not available: %s\n", g_DisplaySettings.multiSample, SDL_GetError());
    g_DisplaySettings.multiSample = FewerSamples(g_DisplaySettings.multiSample);
  }
  if (!LoadGLEntryPoints()) {
    DropGLWindow();
    WindowFailure("Could not load OpenGL.");
    return false;
  }
  if (!OpenGL::Setup()) {
    // The context came without multisampling: start again without it.
    DropGLWindow();
    // Multisampling is fixed when the window is made, so the window is replaced along with the
    // context.
    if (!MakeGLWindow(title, width, height, flags)) {
      WindowFailure("Could not create the game window.");
      return false;
    }
    // The request is 0 by now, so this call cannot ask for another context and its answer is not
    // needed.
    OpenGL::Setup();
  }
  return true;
}

}  // namespace

bool CreateWindowAndDevice(const char* title, int width, int height, Uint32 flags) {
  // The watch asks SDL for its current video driver, so SDL's video part must be initialised
  // before this call.
  WatchDisplayConnection();
  if (!g_DisplaySettings.direct3d) {
    if (!CreateOpenGL(title, width, height, flags)) return false;
    g_DisplaySettings.nativeWindow = GetNativeWindowHandle(g_DisplaySettings.window);
    return true;
  }
  SDL_Window* window =
      SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, flags);
  if (!window) {
    WindowFailure("Could not create the game window.");
    return false;
  }
  g_DisplaySettings.window = window;
  g_DisplaySettings.nativeWindow = GetNativeWindowHandle(window);
  if (!DirectX::Setup()) {
    // Setup has already shown its message box, so only the window and the Direct3D object are
    // taken down.
    DestroyWindowAndDevice();
    return false;
  }
  return true;
}

void DestroyWindowAndDevice() {
  // Runs for both back ends and after a partial start, since each step skips what is null. The
  // device, the handle's registration and the context go before the window they belong to.
  ReleaseDirect3D();
  if (g_DisplaySettings.nativeWindow) UnregisterSDLWindow(g_DisplaySettings.nativeWindow);
  g_DisplaySettings.nativeWindow = nullptr;
  if (g_DisplaySettings.glContext) SDL_GL_DeleteContext(g_DisplaySettings.glContext);
  g_DisplaySettings.glContext = nullptr;
  if (g_DisplaySettings.window) SDL_DestroyWindow(g_DisplaySettings.window);
  g_DisplaySettings.window = nullptr;
}

HWND GetNativeWindowHandle(SDL_Window* window) { return RegisterSDLWindow(window, kGameWindowClass); }

bool Direct3DAvailable() {
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  if (!d3d) return false;
  d3d->Release();
  return true;
}

void SetScreenMapping(float offsetX, float offsetY, float scaleX, float scaleY) {
  g_mapping = ScreenMapping{offsetX, offsetY, scaleX, scaleY};
}

void WindowToScreen(int* x, int* y) {
  // With offset 60 and scale 1.5, a position of 360 becomes (360 - 60) / 1.5 = 200. Positions in
  // the border before the picture come out negative and are not clamped; a scale of 0 or less
  // leaves the coordinate as it is.
  if (g_mapping.scaleX > 0) *x = static_cast<int>((static_cast<float>(*x) - g_mapping.offsetX) / g_mapping.scaleX);
  if (g_mapping.scaleY > 0) *y = static_cast<int>((static_cast<float>(*y) - g_mapping.offsetY) / g_mapping.scaleY);
}
