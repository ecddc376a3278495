/*
 * Turns the creation parameters into a pixel format by probing the context platform. Below 2
 * samples one search settles it. From 2 up, the same search first supplies a format for a live
 * probe context, which is needed to ask about multisampling, and then the sample counts are tried.
 * A stencil buffer given up in the search is cleared in the parameters too, so the multisample
 * queries no longer ask for it.
 */
#include "OpenGLPixelFormat.h"

#include "os.h"

namespace qd2video {

namespace {

using irr::ELL_ERROR;
using irr::ELL_WARNING;
using irr::os::Printer;

// The search: the descriptor, without stencil, depth 24, depth 16 (not on a
// 16-bit desktop), and for the probe window without double buffering.
bool searchFormat(irr::SIrrlichtCreationParameters& params, IGLContextPlatform& gl,
                  GLPixelFormat* pfd, bool allowSingleBuffer) {
  if (gl.probeFormat(*pfd)) return true;
  if (params.Stencilbuffer) {
    Printer::log("Cannot create a GL device with stencil buffer, disabling stencil shadows.",
                 ELL_WARNING);
    // Cleared in the caller's parameters before the next probe, so it stays off even if that probe
    // fails and a later step succeeds.
    params.Stencilbuffer = false;
    pfd->stencilBits = 0;
    if (gl.probeFormat(*pfd)) return true;
  }
  // This can also raise the request: a depth of 16 that failed is tried at 24 and then at 16
  // again, now without stencil.
  pfd->depthBits = 24;
  if (gl.probeFormat(*pfd)) return true;
  if (pfd->colourBits != 16) {
    pfd->depthBits = 16;
    if (gl.probeFormat(*pfd)) return true;
  }
  if (allowSingleBuffer && params.Doublebuffer) {
    pfd->doubleBuffer = false;
    if (gl.probeFormat(*pfd)) return true;
  }
  return false;
}

}  // namespace

GLPixelFormat MultisampleQueryFormat(const irr::SIrrlichtCreationParameters& params, int depth,
                                     int samples) {
  GLPixelFormat f;
  // A 32-bit desktop depth includes alpha, so it is split into 24 colour and 8 alpha bits; other
  // depths ask for 15 and 1.
  f.colourBits = depth == 32 ? 24 : 15;
  f.alphaBits = depth == 32 ? 8 : 1;
  f.depthBits = params.ZBufferBits;
  f.stencilBits = params.Stencilbuffer ? 1 : 0;
  f.doubleBuffer = params.Doublebuffer;
  f.stereo = params.Stereobuffer;
  f.samples = samples;
  return f;
}

bool ChooseGLPixelFormat(irr::SIrrlichtCreationParameters& params, IGLContextPlatform& gl,
                         irr::u8* antiAlias, GLPixelFormat* chosen) {
  const int depth = gl.desktopBitsPerPixel();
  params.Bits = (irr::u8)depth;

  GLPixelFormat pfd;
  pfd.colourBits = depth;
  pfd.depthBits = params.ZBufferBits;
  pfd.stencilBits = params.Stencilbuffer ? 1 : 0;
  pfd.doubleBuffer = params.Doublebuffer;
  pfd.stereo = params.Stereobuffer;

  if (*antiAlias >= 2) {
    if (!gl.openProbeWindow(params.Fullscreen, (int)params.WindowSize.Width,
                            (int)params.WindowSize.Height)) {
      Printer::log("Cannot create a temporary window.", ELL_ERROR);
      Printer::log("GetPixelFormat() Failed.", ELL_ERROR);
      return false;
    }
    if (!searchFormat(params, gl, &pfd, true)) {
      Printer::log("Cannot create a GL device context", "No suitable format for temporary window.",
                   ELL_ERROR);
      gl.closeProbeWindow();
      Printer::log("GetPixelFormat() Failed.", ELL_ERROR);
      return false;
    }
    // Remembers which of the two steps failed for the log; closing the probe window releases
    // whatever was made.
    const bool made = gl.createProbeContext();
    if (!made || !gl.activateProbeContext()) {
      Printer::log(made ? "Cannot activate a temporary GL rendering context."
                        : "Cannot create a temporary GL rendering context.",
                   ELL_ERROR);
      gl.closeProbeWindow();
      Printer::log("GetPixelFormat() Failed.", ELL_ERROR);
      return false;
    }
    *chosen = pfd;
    if (!gl.hasMultisampleChoice()) {
      *antiAlias = 0;
    } else {
      if (*antiAlias > 32) *antiAlias = 32;
      // Takes the first count that exists: if 8 is asked for and 4 is the highest available, it
      // probes 8, 7, 6, 5 and 4, and returns 4.
      for (int samples = *antiAlias; samples > 1; --samples) {
        const GLPixelFormat query = MultisampleQueryFormat(params, depth, samples);
        if (gl.probeFormat(query)) {
          *chosen = query;
          *antiAlias = (irr::u8)samples;
          break;
        }
      }
    }
    gl.closeProbeWindow();
    return true;
  }

  if (!searchFormat(params, gl, &pfd, false)) {
    Printer::log("Cannot create a GL device context", "No suitable format.", ELL_ERROR);
    return false;
  }
  *chosen = pfd;
  return true;
}

}  // namespace qd2video
