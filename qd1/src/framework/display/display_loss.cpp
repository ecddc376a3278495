/*
 * Makes Xlib's fatal I/O error handler log and exit at once, installed only under SDL's x11
 * driver.
 */
#include "framework/display/display_loss.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

#include "framework/system/log.h"

namespace {

int OnDisplayLost(Display*) {
  LogFile("The display connection was lost; the program ends.\n");
  LogPrint("The display connection was lost; the program ends.\n");
  // Xlib would call exit() itself if the handler returned.
  std::_Exit(kDisplayLostExit);
}

}  // namespace

void WatchDisplayConnection() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return;
  XSetIOErrorHandler(&OnDisplayLost);
}
