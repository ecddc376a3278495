/*
 * Holds one process-wide callback and runs it from Xlib's I/O error handler, ending the process
 * even if the callback returns.
 */
#include "win32/display_watch.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace compat::win32 {

namespace {

void (*g_onLost)() = nullptr;

int OnIOError(Display*) {
  if (g_onLost) g_onLost();
  std::_Exit(kDisplayLostExit);
}

}  // namespace

void WatchDisplayConnection(void (*onLost)()) {
  g_onLost = onLost;
  XSetIOErrorHandler(&OnIOError);
}

}  // namespace compat::win32
