/*
 * Carries out the context platform's calls with SDL windows and SDL's process-wide GL attributes,
 * which SDL reads when a window or context is created, so they have to be set beforehand. Between
 * openProbeWindow and closeProbeWindow the last hidden window that could be made is kept, and the
 * probe context is created on it. Game windows are looked up from their handle on each call,
 * because setWindowFormat swaps the SDL window behind it.
 */
#include "SdlGLContextPlatform.h"

#include "SdlWindowPlatform.h"
#include "win32/window.h"

namespace qd2video {

// Releases only the probe's window and context; contexts from createContext are left to their
// caller.
SdlGLContextPlatform::~SdlGLContextPlatform() { closeProbeWindow(); }

void SdlGLContextPlatform::ApplyAttributes(const GLPixelFormat& f) {
  // Clears what was set earlier, profile and version included, so applyProfile has to come after
  // this.
  SDL_GL_ResetAttributes();
  int r = 8, g = 8, b = 8;
  if (f.colourBits == 16) {
    r = 5; g = 6; b = 5;
  } else if (f.colourBits == 15) {
    r = 5; g = 5; b = 5;
  }
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, r);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, g);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, b);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, f.alphaBits);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, f.depthBits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, f.stencilBits);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, f.doubleBuffer ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_STEREO, f.stereo ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, f.samples > 0 ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, f.samples);
}

void SdlGLContextPlatform::applyProfile() {
  if (!es2_) {
    // An ES platform of the same process may have left its profile set.
    int mask = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &mask);
    if (mask == SDL_GL_CONTEXT_PROFILE_ES) {
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    }
    return;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
}

int SdlGLContextPlatform::desktopBitsPerPixel() {
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 32;
  // Counts storage, not colour bits: 24 colour bits held in four bytes give 32, and a 15-bit
  // format gives 16.
  return SDL_BYTESPERPIXEL(mode.format) * 8;
}

bool SdlGLContextPlatform::openProbeWindow(bool, int width, int height) {
  closeProbeWindow();
  // No window exists yet: the first successful probeFormat makes it, and createProbeContext fails
  // before that.
  probeOpen_ = SDL_WasInit(SDL_INIT_VIDEO) != 0;
  probeWidth_ = width > 0 ? width : 1;
  probeHeight_ = height > 0 ? height : 1;
  return probeOpen_;
}

bool SdlGLContextPlatform::probeFormat(const GLPixelFormat& format) {
  ApplyAttributes(format);
  SDL_Window* w = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   probeOpen_ ? probeWidth_ : 1, probeOpen_ ? probeHeight_ : 1,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!w) return false;
  // Outside a probe session the window only answers the question and is destroyed at once.
  if (!probeOpen_) {
    SDL_DestroyWindow(w);
    return true;
  }
  // The old window goes only once a new one exists, so a failed probe leaves the current window
  // and context in place. A successful one deletes the context, so hasMultisampleChoice must be
  // asked before probing further.
  dropProbeWindow();
  probeWindow_ = w;
  return true;
}

bool SdlGLContextPlatform::createProbeContext() {
  if (!probeWindow_) return false;
  probeContext_ = SDL_GL_CreateContext(probeWindow_);
  return probeContext_ != nullptr;
}

bool SdlGLContextPlatform::activateProbeContext() {
  return probeWindow_ && probeContext_ && SDL_GL_MakeCurrent(probeWindow_, probeContext_) == 0;
}

bool SdlGLContextPlatform::hasMultisampleChoice() {
  // SDL looks the extension up in the current context, so activateProbeContext has to succeed
  // first.
  return probeContext_ && SDL_GL_ExtensionSupported("GL_ARB_multisample");
}

void SdlGLContextPlatform::dropProbeWindow() {
  if (probeContext_) {
    // The context is released and deleted before the window it was made on.
    SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(probeContext_);
    probeContext_ = nullptr;
  }
  if (probeWindow_) SDL_DestroyWindow(probeWindow_);
  probeWindow_ = nullptr;
}

void SdlGLContextPlatform::closeProbeWindow() {
  dropProbeWindow();
  probeOpen_ = false;
}

bool SdlGLContextPlatform::setWindowFormat(HWND window, const GLPixelFormat& format) {
  SDL_Window* old = SDLWindowFromHandle(window);
  if (!old) return false;
  auto known = formats_.find(window);
  if (known != formats_.end() && known->second == format &&
      (SDL_GetWindowFlags(old) & SDL_WINDOW_OPENGL))
    return true;

  // The window is made again with the format, in the same place and state.
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(old, &x, &y);
  SDL_GetWindowSize(old, &w, &h);
  const Uint32 keep = SDL_WINDOW_HIDDEN | SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS |
                      SDL_WINDOW_RESIZABLE | SDL_WINDOW_FULLSCREEN;
  const Uint32 flags = (SDL_GetWindowFlags(old) & keep) | SDL_WINDOW_OPENGL;
  ApplyAttributes(format);
  applyProfile();
  SDL_Window* made = SDL_CreateWindow(SDL_GetWindowTitle(old), x, y, w, h, flags);
  if (!made) return false;
  // Once this succeeds the handle leads to the new window. On failure the new window is destroyed
  // and the old one is kept.
  if (!ReplaceSDLWindow(window, made)) {
    SDL_DestroyWindow(made);
    return false;
  }
  // The new window shows the icon the old one had.
  if (HICON icon = WindowIconOf(old)) ApplyWindowIcon(made, icon);
  // Destroyed last, because the title and icon are read from it.
  SDL_DestroyWindow(old);
  formats_[window] = format;
  return true;
}

void* SdlGLContextPlatform::createContext(HWND window, void* shareWith) {
  SDL_Window* w = SDLWindowFromHandle(window);
  if (!w) return nullptr;
  applyProfile();
  // SDL shares with whichever context is current, so `shareWith` counts only as a yes or no, and
  // the caller must have made that context current.
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, shareWith ? 1 : 0);
  SDL_GLContext context = SDL_GL_CreateContext(w);
  // Reset so that the next context does not share unasked.
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  return context;
}

bool SdlGLContextPlatform::deleteContext(void* context) {
  // SDL reports no failure here: a context it was given is released.
  if (!context) return false;
  SDL_GL_DeleteContext(context);
  return true;
}

bool SdlGLContextPlatform::makeCurrent(HWND window, void* context) {
  // With both null, the thread's current context is released.
  if (!window && !context) return SDL_GL_MakeCurrent(nullptr, nullptr) == 0;
  SDL_Window* w = SDLWindowFromHandle(window);
  return w && SDL_GL_MakeCurrent(w, context) == 0;
}

void SdlGLContextPlatform::describeCurrentFormat(int* redBits, int* alphaBits) {
  *redBits = 0;
  *alphaBits = 0;
  SDL_GL_GetAttribute(SDL_GL_RED_SIZE, redBits);
  SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, alphaBits);
}

bool SdlGLContextPlatform::setSwapInterval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

bool SdlGLContextPlatform::swapBuffers(HWND window) {
  SDL_Window* w = SDLWindowFromHandle(window);
  if (!w) return false;
  SDL_GL_SwapWindow(w);
  return true;
}

void* SdlGLContextPlatform::getProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

}  // namespace qd2video
