// OpenGL contexts from SDL2: compatibility contexts (no profile or version
// asked), the pixel format as SDL_GL attributes, swap interval through
// SDL_GL_SetSwapInterval, entry points through SDL_GL_GetProcAddress.
//
// SDL fixes a window's pixel format when the window is made, so the probe
// makes hidden windows to learn which formats exist, and giving the game
// window a format makes the SDL window again behind the same handle.
#pragma once

#include <SDL.h>

#include <map>

#include "GLContextPlatform.h"

namespace qd2video {

class SdlGLContextPlatform : public IGLContextPlatform {
 public:
  // `openGLES2`: windows and contexts are OpenGL ES 2.0 ones (ES profile).
  explicit SdlGLContextPlatform(bool openGLES2 = false) : es2_(openGLES2) {}
  ~SdlGLContextPlatform() override;

  int desktopBitsPerPixel() override;
  bool openProbeWindow(bool fullScreen, int width, int height) override;
  bool probeFormat(const GLPixelFormat& format) override;
  bool createProbeContext() override;
  bool activateProbeContext() override;
  bool hasMultisampleChoice() override;
  void closeProbeWindow() override;
  bool setWindowFormat(HWND window, const GLPixelFormat& format) override;
  void* createContext(HWND window, void* shareWith) override;
  bool deleteContext(void* context) override;
  bool makeCurrent(HWND window, void* context) override;
  void describeCurrentFormat(int* redBits, int* alphaBits) override;
  bool setSwapInterval(int interval) override;
  bool swapBuffers(HWND window) override;
  void* getProcAddress(const char* name) override;

  // Sets SDL's GL attributes for a format.
  static void ApplyAttributes(const GLPixelFormat& format);

 private:
  void dropProbeWindow();
  // The ES 2.0 profile attributes when this platform makes ES contexts.
  void applyProfile();

  bool es2_ = false;
  bool probeOpen_ = false;
  int probeWidth_ = 1;
  int probeHeight_ = 1;
  SDL_Window* probeWindow_ = nullptr;
  SDL_GLContext probeContext_ = nullptr;
  std::map<HWND, GLPixelFormat> formats_;
};

}  // namespace qd2video
