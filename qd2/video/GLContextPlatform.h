// OpenGL contexts as the OpenGL driver sees them: the desktop's colour depth,
// a hidden probe window that answers which pixel formats exist, the game
// window's pixel format, contexts (shared with the main one), swap interval,
// presentation and entry points.
//
// The real one runs on SDL2 (SdlGLContextPlatform); tests script a fake.
// Main thread only.
#pragma once

#include "win32/types.h"

namespace qd2video {

// A pixel format request.  colourBits is the colour depth (16, 24 or 32: a
// 16-bit request asks 5-6-5, else 8 bits a channel; 15 asks 5-5-5);
// samples 0 means no multisampling.
struct GLPixelFormat {
  int colourBits = 32;
  int alphaBits = 0;
  int depthBits = 16;
  int stencilBits = 0;
  bool doubleBuffer = true;
  bool stereo = false;
  int samples = 0;

  bool operator==(const GLPixelFormat& o) const {
    return colourBits == o.colourBits && alphaBits == o.alphaBits && depthBits == o.depthBits &&
           stencilBits == o.stencilBits && doubleBuffer == o.doubleBuffer && stereo == o.stereo &&
           samples == o.samples;
  }
  bool operator!=(const GLPixelFormat& o) const { return !(*this == o); }
};

class IGLContextPlatform {
 public:
  virtual ~IGLContextPlatform() = default;

  // The desktop's colour depth in bits.
  virtual int desktopBitsPerPixel() = 0;

  // The probe: a hidden window of this size; false when it cannot be made.
  virtual bool openProbeWindow(bool fullScreen, int width, int height) = 0;
  // True when a window can have this pixel format.
  virtual bool probeFormat(const GLPixelFormat& format) = 0;
  // A context on the probe window with the last format found.
  virtual bool createProbeContext() = 0;
  // Makes the probe context current; false when refused.
  virtual bool activateProbeContext() = 0;
  // True when formats can be chosen by sample count (multisampling exists).
  virtual bool hasMultisampleChoice() = 0;
  // Makes no context current and closes the probe window and its context.
  virtual void closeProbeWindow() = 0;

  // Gives the window this pixel format (the window may be made again behind
  // its handle); false when refused.
  virtual bool setWindowFormat(HWND window, const GLPixelFormat& format) = 0;
  // A context for the window, sharing objects with `shareWith` (may be null).
  virtual void* createContext(HWND window, void* shareWith) = 0;
  // False when the context could not be released.
  virtual bool deleteContext(void* context) = 0;
  // Makes the context current on the window; (null, null) makes none current.
  virtual bool makeCurrent(HWND window, void* context) = 0;
  // Red and alpha bits of the current context's pixel format.
  virtual void describeCurrentFormat(int* redBits, int* alphaBits) = 0;
  // Swap interval (0 or 1); false when refused.
  virtual bool setSwapInterval(int interval) = 0;
  virtual bool swapBuffers(HWND window) = 0;
  virtual void* getProcAddress(const char* name) = 0;
};

}  // namespace qd2video
