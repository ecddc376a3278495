#include "win32/display_watch.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace compat::win32 {

namespace {

void (*g_onLost)() = nullptr;

int OnIOError(Display*) {
  if (g_onLost) g_onLost();
  std::_Exit(kDisplayLostExit);
}

}  // namespace

bool WatchDisplayConnection(void (*onLost)()) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return false;
  g_onLost = onLost;
  XSetIOErrorHandler(&OnIOError);
  return true;
}

}  // namespace compat::win32
