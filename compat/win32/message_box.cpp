/*
 * Writes each message to standard error, hands it to the observer if one is set, and then shows an
 * SDL box when the environment points to a display. Only a yes/no question can return something
 * that depends on the user.
 */
#include "win32/message_box.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace compat::win32 {
namespace {

std::mutex g_mutex;
MessageBoxObserver g_observer;

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

}  // namespace

void SetMessageBoxObserver(MessageBoxObserver observer) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_observer = std::move(observer);
}

bool CanShowMessageBox() {
  if (EnvSet("QD_NO_MESSAGE_BOX")) return false;
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    return false;
  }
  return EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY");
}

}  // namespace compat::win32

int MessageBoxA(HWND, const char* text, const char* caption, UINT type) {
  using namespace compat::win32;
  text = text ? text : "";
  caption = caption ? caption : "";
  std::fprintf(stderr, "[%s] %s\n", caption, text);
  std::fflush(stderr);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Called with g_mutex held, so an observer must not call MessageBoxA or SetMessageBoxObserver,
    // which lock it again.
    if (g_observer) g_observer(text, caption, type);
  }
  // The low four bits choose the buttons: 0x14 is MB_YESNO with MB_ICONERROR.
  const bool yesNo = (type & 0xF) == MB_YESNO;
  if (yesNo) {
    if (!CanShowMessageBox()) return IDNO;
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"},
    };
    const SDL_MessageBoxData box = {SDL_MESSAGEBOX_WARNING, nullptr, caption, text, 2, buttons, nullptr};
    int pressed = IDNO;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) return IDNO;
    // A box closed without a button leaves another value, which counts as No.
    return pressed == IDYES ? IDYES : IDNO;
  }
  if (CanShowMessageBox()) {
    const Uint32 flags = (type & MB_ICONERROR) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    SDL_ShowSimpleMessageBox(flags, caption, text, nullptr);
  }
  return IDOK;
}
