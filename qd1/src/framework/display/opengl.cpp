/*
 * Holds the OpenGL side of the display: multisample and swap settings, the check of a new context,
 * and frame start and present. The multisample attributes must be set before the window is
 * created, the rest needs a current context.
 */
#include <GL/glew.h>

#include <algorithm>

#include "framework/display/device.h"
#include "framework/display/display_settings.h"
#include "framework/system/log.h"

namespace {
int g_maxAnisotropy = 0;
}  // namespace

void SetGLMultisampleAttributes() {
  const int s = g_DisplaySettings.multiSample;
  if (s > 0) {
    // SDL only records the wished count here; whether it can be had shows at window creation and
    // in Setup.
    for (int n = std::min(s, 16); n >= 1; --n) {
      if (SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, n) == 0) {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
        return;
      }
    }
  }
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
}

void SetGLSwapInterval() { SDL_GL_SetSwapInterval(g_DisplaySettings.vsync ? 1 : 0); }

bool OpenGL::Setup() {
  LogFile("Start  OpenGL::Setup()\n");
  GLint maxAnisotropy = 0;
  glGetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy);
  // Without the anisotropy extension the query raises an error and leaves 0, so the error queue is
  // emptied.
  while (glGetError() != GL_NO_ERROR) {
  }
  g_maxAnisotropy = maxAnisotropy;
  if (g_DisplaySettings.multiSample > 0) {
    int samples = 0;
    SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
    LogPrint("nMultiSample : %d\n", samples);
    if (samples == 0) {
      // With the request at 0, Setup skips this check on the next context.
      g_DisplaySettings.multiSample = 0;
      glDisable(GL_MULTISAMPLE);
      LogFile("Finish OpenGL::Setup() : Disable MultiSample\n");
      return false;
    }
    glEnable(GL_MULTISAMPLE);
  }
  LogFile("Finish OpenGL::Setup()\n");
  return true;
}

void OpenGLBeginFrame() {
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void PresentOpenGL() {
  if (g_DisplaySettings.window) SDL_GL_SwapWindow(g_DisplaySettings.window);
}

int OpenGLMaxAnisotropy() { return g_maxAnisotropy; }
