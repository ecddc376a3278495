/*
 * Sizes the client area from the screen metrics: the whole screen when unframed, otherwise the
 * request less whatever its frame pushes past the screen.
 */
#include "framework/display/window_rect.h"

#include "win32/window.h"

void ComputeWindowRect(int* outWidth, int* outHeight, int width, int height, bool framed) {
  const int sw = GetSystemMetrics(SM_CXSCREEN);
  const int sh = GetSystemMetrics(SM_CYSCREEN);
  if (!framed) {
    *outWidth = sw;
    *outHeight = sh;
    return;
  }
  RECT r{0, 0, width, height};
  AdjustWindowRectEx(&r, WS_CAPTION, FALSE, WS_EX_WINDOWEDGE);
  const int fw = r.right - r.left;
  const int fh = r.bottom - r.top;
  // On a 1920-wide screen with a frame adding 6, a request of 1920 gives 1914.
  if (fw > sw || fh > sh) {
    *outWidth = fw < sw ? width : sw + width - fw;
    *outHeight = fh < sh ? height : sh + height - fh;
  } else {
    *outWidth = width;
    *outHeight = height;
  }
}
