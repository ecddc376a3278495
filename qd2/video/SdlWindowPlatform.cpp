/*
 * Turns Win32-style window requests into SDL2 calls and SDL events into WindowEvents. createWindow
 * registers an SDL window under a handle; the other window calls resolve that handle back, and
 * most do nothing or report failure when it leads to no window. SDL places and measures the client
 * area while callers use outer rectangles, so AdjustWindowRectEx supplies the frame that is added
 * or taken away. Input leaves through pollEvent, which uses the two key translators. Joysticks
 * must be opened by openJoysticks before readJoystick can use its list positions.
 */
#include "SdlWindowPlatform.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Keycodes.h"
#include "qd2/platform/hooks/SysHooks.h"

namespace qd2video {

namespace {

// Frame offsets of a captioned window: where its client area starts.
void clientOffset(DWORD style, int* dx, int* dy) {
  // Growing an empty client rectangle leaves just the frame, with left and top negative. A frame 8
  // wide on the left and 31 high on top gives left -8 and top -31, so dx is 8 and dy is 31.
  RECT r = {0, 0, 0, 0};
  AdjustWindowRectEx(&r, style, FALSE, 0);
  *dx = -r.left;
  *dy = -r.top;
}

// Rebuilds a style from SDL's borderless flag, because the style passed to createWindow or
// setWindowStyle is not stored. The result serves frame arithmetic and carries no other bits, such
// as WS_THICKFRAME.
DWORD styleOf(SDL_Window* w) {
  return (SDL_GetWindowFlags(w) & SDL_WINDOW_BORDERLESS) ? WS_POPUP : WS_CAPTION;
}

}  // namespace

// Tests letters first, then the rest of printing ASCII, then keys with a fixed character, then the
// number pad. SDL keycodes of printing keys equal their ASCII values and number pad codes lie far
// above 127, so the ranges do not collide.
wchar_t KeyCharacter(SDL_Keycode sym, Uint16 mod) {
  const bool shift = (mod & KMOD_SHIFT) != 0;
  if (sym >= 'a' && sym <= 'z') {
    // Shift and Caps Lock cancel each other: with exactly one of them on, 'a' becomes 'A', with
    // both it stays 'a'.
    const bool upper = shift != ((mod & KMOD_CAPS) != 0);
    return (wchar_t)(upper ? sym - 'a' + 'A' : sym);
  }
  if (sym >= 32 && sym < 127) {
    if (!shift) return (wchar_t)sym;
    // The shifted characters of the keys of a US layout.
    static const char kPlain[] = "1234567890-=[]\\;',./`";
    // Runs parallel to kPlain, so both strings must keep the same length and order: '2' stands at
    // index 1 there, and index 1 here is '@'.
    static const char kShifted[] = "!@#$%^&*()_+{}|:\"<>?~";
    // sym is at least 32 here, so strchr cannot match the terminating NUL. A character missing
    // from kPlain, such as the space, is returned unchanged.
    if (const char* at = std::strchr(kPlain, (int)sym)) return (wchar_t)kShifted[at - kPlain];
    return (wchar_t)sym;
  }
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return L'\r';
    case SDLK_BACKSPACE:
      return L'\b';
    case SDLK_TAB:
      return L'\t';
    case SDLK_ESCAPE:
      return (wchar_t)0x1B;
    case SDLK_KP_DIVIDE:
      return L'/';
    case SDLK_KP_MULTIPLY:
      return L'*';
    case SDLK_KP_MINUS:
      return L'-';
    case SDLK_KP_PLUS:
      return L'+';
    default:
      break;
  }
  // The number pad gives digits while Num Lock is on and Shift is not held.
  if ((mod & KMOD_NUM) && !shift) {
    // SDL numbers the pad's keys 1 to 9 in a row with 0 after them, so 0 needs its own test.
    // SDLK_KP_7 lies 6 past SDLK_KP_1 and gives '7'.
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return (wchar_t)(L'1' + (sym - SDLK_KP_1));
    if (sym == SDLK_KP_0) return L'0';
    if (sym == SDLK_KP_PERIOD) return L'.';
  }
  return 0;
}

// Goes by the key's physical position, so the result does not change with the keyboard layout,
// unlike KeyCharacter, which goes by keycode. Keys that run consecutively in both numberings are
// mapped by offset, the others one by one.
unsigned VirtualKeyFromScancode(SDL_Scancode s) {
  using namespace irr;
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return KEY_KEY_A + (s - SDL_SCANCODE_A);
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return KEY_KEY_1 + (s - SDL_SCANCODE_1);
  // SDL puts 0 after 9 while the virtual-key codes put it before 1, so the offset used for 1 to 9
  // would miss it.
  if (s == SDL_SCANCODE_0) return KEY_KEY_0;
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) return KEY_F1 + (s - SDL_SCANCODE_F1);
  if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9) return KEY_NUMPAD1 + (s - SDL_SCANCODE_KP_1);
  switch (s) {
    case SDL_SCANCODE_RETURN: return KEY_RETURN;
    case SDL_SCANCODE_ESCAPE: return KEY_ESCAPE;
    case SDL_SCANCODE_BACKSPACE: return KEY_BACK;
    case SDL_SCANCODE_TAB: return KEY_TAB;
    case SDL_SCANCODE_SPACE: return KEY_SPACE;
    case SDL_SCANCODE_MINUS: return KEY_MINUS;
    // The virtual-key code is named after the shifted character of this key.
    case SDL_SCANCODE_EQUALS: return KEY_PLUS;
    case SDL_SCANCODE_COMMA: return KEY_COMMA;
    case SDL_SCANCODE_PERIOD: return KEY_PERIOD;
    case SDL_SCANCODE_LEFTBRACKET: return KEY_OEM_4;
    case SDL_SCANCODE_RIGHTBRACKET: return KEY_OEM_6;
    case SDL_SCANCODE_BACKSLASH: return KEY_OEM_5;
    case SDL_SCANCODE_SEMICOLON: return KEY_OEM_1;
    case SDL_SCANCODE_APOSTROPHE: return KEY_OEM_7;
    case SDL_SCANCODE_GRAVE: return KEY_OEM_3;
    case SDL_SCANCODE_SLASH: return KEY_OEM_2;
    case SDL_SCANCODE_CAPSLOCK: return KEY_CAPITAL;
    case SDL_SCANCODE_PRINTSCREEN: return KEY_SNAPSHOT;
    case SDL_SCANCODE_SCROLLLOCK: return KEY_SCROLL;
    case SDL_SCANCODE_PAUSE: return KEY_PAUSE;
    case SDL_SCANCODE_INSERT: return KEY_INSERT;
    case SDL_SCANCODE_HOME: return KEY_HOME;
    case SDL_SCANCODE_PAGEUP: return KEY_PRIOR;
    case SDL_SCANCODE_DELETE: return KEY_DELETE;
    case SDL_SCANCODE_END: return KEY_END;
    case SDL_SCANCODE_PAGEDOWN: return KEY_NEXT;
    case SDL_SCANCODE_RIGHT: return KEY_RIGHT;
    case SDL_SCANCODE_LEFT: return KEY_LEFT;
    case SDL_SCANCODE_DOWN: return KEY_DOWN;
    case SDL_SCANCODE_UP: return KEY_UP;
    case SDL_SCANCODE_NUMLOCKCLEAR: return KEY_NUMLOCK;
    case SDL_SCANCODE_KP_DIVIDE: return KEY_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY: return KEY_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS: return KEY_SUBTRACT;
    case SDL_SCANCODE_KP_PLUS: return KEY_ADD;
    // Shares its code with the main Return key, so virtualKey does not tell the two apart.
    case SDL_SCANCODE_KP_ENTER: return KEY_RETURN;
    case SDL_SCANCODE_KP_0: return KEY_NUMPAD0;
    case SDL_SCANCODE_KP_PERIOD: return KEY_DECIMAL;
    case SDL_SCANCODE_APPLICATION: return KEY_APPS;
    case SDL_SCANCODE_LCTRL: return KEY_LCONTROL;
    case SDL_SCANCODE_LSHIFT: return KEY_LSHIFT;
    case SDL_SCANCODE_LALT: return KEY_LMENU;
    case SDL_SCANCODE_LGUI: return KEY_LWIN;
    case SDL_SCANCODE_RCTRL: return KEY_RCONTROL;
    case SDL_SCANCODE_RSHIFT: return KEY_RSHIFT;
    case SDL_SCANCODE_RALT: return KEY_RMENU;
    case SDL_SCANCODE_RGUI: return KEY_RWIN;
    default: return 0;
  }
}

// Starts SDL video only when nobody has yet, and remembers a successful start so that the
// destructor shuts down only what this object started.
SdlWindowPlatform::SdlWindowPlatform() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) videoStarted_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// The devices are closed while the joystick subsystem still runs; quitting it first would leave
// joysticks_ holding dead pointers.
SdlWindowPlatform::~SdlWindowPlatform() {
  closeJoysticks();
  if (joysticksStarted_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlWindowPlatform::closeJoysticks() {
  for (SDL_Joystick* j : joysticks_)
    if (j) SDL_JoystickClose(j);
  joysticks_.clear();
}

// Drops the handles of an earlier call first, so calling again rebuilds the list and makes earlier
// indices meaningless.
std::vector<JoystickCaps> SdlWindowPlatform::openJoysticks() {
  closeJoysticks();
  std::vector<JoystickCaps> list;
  if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0) {
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return list;
    joysticksStarted_ = true;
  }
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    SDL_Joystick* j = SDL_JoystickOpen(i);
    // A device that does not open is left out of both lists, which keeps their positions equal. If
    // device 0 fails and device 1 opens, the caller finds device 1 at index 0.
    if (!j) continue;
    joysticks_.push_back(j);
    JoystickCaps caps;
    const char* name = SDL_JoystickName(j);
    caps.name = name ? name : "";
    // SDL reports an error as a negative count, which becomes 0 here; the upper limits match the
    // six axes and 32 button bits of JoystickState.
    caps.axes = (unsigned)std::min(std::max(SDL_JoystickNumAxes(j), 0), 6);
    caps.buttons = (unsigned)std::min(std::max(SDL_JoystickNumButtons(j), 0), 32);
    caps.hasPov = SDL_JoystickNumHats(j) > 0;
    list.push_back(caps);
  }
  return list;
}

// Fails for an index past the list or a stick unplugged since openJoysticks, leaving *state
// untouched.
bool SdlWindowPlatform::readJoystick(unsigned index, JoystickState* state) {
  if (index >= joysticks_.size() || !SDL_JoystickGetAttached(joysticks_[index])) return false;
  SDL_Joystick* j = joysticks_[index];
  // Refreshes SDL's joystick data, so the reading is current even when no events have been polled.
  SDL_JoystickUpdate();
  *state = JoystickState();
  const int axes = std::min(SDL_JoystickNumAxes(j), 6);
  // Moves SDL's signed range to the unsigned one of JoystickState: -32768 becomes 0, 0 becomes
  // 32768 and 32767 becomes 65535. A negative axis count simply skips the loop.
  for (int a = 0; a < axes; ++a) state->axis[a] = (unsigned)(SDL_JoystickGetAxis(j, a) + 32768);
  const int buttons = std::min(SDL_JoystickNumButtons(j), 32);
  for (int b = 0; b < buttons; ++b)
    if (SDL_JoystickGetButton(j, b)) state->buttons |= 1u << b;
  if (SDL_JoystickNumHats(j) > 0) {
    // Only the first hat counts. SDL reports diagonals as combined bits with their own names, so
    // eight cases cover the circle in steps of 45 degrees, or 4500 units; the centre gives 65535.
    switch (SDL_JoystickGetHat(j, 0)) {
      case SDL_HAT_UP: state->pov = 0; break;
      case SDL_HAT_RIGHTUP: state->pov = 4500; break;
      case SDL_HAT_RIGHT: state->pov = 9000; break;
      case SDL_HAT_RIGHTDOWN: state->pov = 13500; break;
      case SDL_HAT_DOWN: state->pov = 18000; break;
      case SDL_HAT_LEFTDOWN: state->pov = 22500; break;
      case SDL_HAT_LEFT: state->pov = 27000; break;
      case SDL_HAT_LEFTUP: state->pov = 31500; break;
      default: state->pov = 65535; break;
    }
  }
  return true;
}

bool SdlWindowPlatform::setGammaRamp(HWND window, const GammaRamp& ramp) {
  SDL_Window* w = SDLWindowFromHandle(window);
  return w && SDL_SetWindowGammaRamp(w, ramp[0], ramp[1], ramp[2]) == 0;
}

bool SdlWindowPlatform::getGammaRamp(HWND window, GammaRamp& ramp) {
  SDL_Window* w = SDLWindowFromHandle(window);
  return w && SDL_GetWindowGammaRamp(w, ramp[0], ramp[1], ramp[2]) == 0;
}

// Goes through SDL's own queue, so pollEvent delivers it as a Quit after the events already
// waiting.
void SdlWindowPlatform::postQuit() {
  SDL_Event quit;
  std::memset(&quit, 0, sizeof quit);
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
}

// Describes the first display; if SDL cannot tell, all four fields stay 0.
DisplayMode SdlWindowPlatform::getDesktopMode() {
  DisplayMode m;
  SDL_DisplayMode d;
  if (SDL_GetDesktopDisplayMode(0, &d) == 0) {
    m.width = (unsigned)d.w;
    m.height = (unsigned)d.h;
    // Counts bytes rather than significant bits, so a format with 24 colour bits stored in 4 bytes
    // reports 32.
    m.bits = SDL_BYTESPERPIXEL(d.format) * 8;
    m.frequency = (unsigned)d.refresh_rate;
  }
  return m;
}

std::vector<DisplayMode> SdlWindowPlatform::getDisplayModes() {
  std::vector<DisplayMode> modes;
  // An error gives a negative count, so the loop does not run and the list comes back empty.
  const int n = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode d;
    if (SDL_GetDisplayMode(0, i, &d) != 0) continue;
    modes.push_back({(unsigned)d.w, (unsigned)d.h, (unsigned)SDL_BYTESPERPIXEL(d.format) * 8,
                     (unsigned)d.refresh_rate});
  }
  return modes;
}

int SdlWindowPlatform::getSystemMetrics(int index) { return GetSystemMetrics(index); }

void SdlWindowPlatform::adjustWindowRect(RECT* rect, DWORD style) {
  AdjustWindowRectEx(rect, style, FALSE, 0);
}

std::string SdlWindowPlatform::getLocaleInfo(LCTYPE type) {
  // Room for 15 characters and the terminator; a result of 0 or less from the call becomes an
  // empty string.
  char buffer[16];
  if (GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, type, buffer, sizeof buffer) <= 0) return "";
  return buffer;
}

LONG SdlWindowPlatform::changeDisplaySettings(const DisplayMode* mode) {
  // SDL changes the display mode through a full-screen window: the game
  // window takes the mode, or leaves it again.
  SDL_Window* w = SDLWindowFromHandle(GetActiveWindow());
  if (!mode) {
    // Leaving full screen brings the desktop mode back. Without a full-screen window there is
    // nothing to undo, and the call still reports success.
    if (w && (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN)) SDL_SetWindowFullscreen(w, 0);
    return DISP_CHANGE_SUCCESSFUL;
  }
  if (!w) return DISP_CHANGE_SUCCESSFUL;  // the window takes the mode when it is made
  // The format of 0 leaves the pixel format to SDL, so mode->bits has no influence on the choice.
  SDL_DisplayMode want = {0, (int)mode->width, (int)mode->height, (int)mode->frequency, nullptr};
  SDL_DisplayMode got;
  if (!SDL_GetClosestDisplayMode(0, &want, &got)) return DISP_CHANGE_BADMODE;
  // The mode is stored on the window before it goes full screen, because SDL switches to the
  // stored mode at that moment.
  if (SDL_SetWindowDisplayMode(w, &got) != 0) return DISP_CHANGE_FAILED;
  if (SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN) != 0) return DISP_CHANGE_FAILED;
  return DISP_CHANGE_SUCCESSFUL;
}

// Takes the outer rectangle, as Win32 does, and hands SDL the client rectangle inside it. With a
// frame of 8 at the left, right and bottom and 31 on top, an outer 656 x 519 at (100, 100) becomes
// a client area of 640 x 480 at (108, 131).
HWND SdlWindowPlatform::createWindow(const std::string& caption, DWORD style, int x, int y,
                                     int width, int height, bool openGL) {
  int dx = 0, dy = 0;
  clientOffset(style, &dx, &dy);
  RECT r = {0, 0, 0, 0};
  AdjustWindowRectEx(&r, style, FALSE, 0);
  const int clientW = width - (r.right - r.left);
  const int clientH = height - (r.bottom - r.top);
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (style & WS_POPUP) flags |= SDL_WINDOW_BORDERLESS;
  if (openGL) flags |= SDL_WINDOW_OPENGL;
  // A size smaller than the frame would leave zero or less for the client area, so each side is
  // held to at least 1.
  SDL_Window* w = SDL_CreateWindow(caption.c_str(), x + dx, y + dy, clientW > 0 ? clientW : 1,
                                   clientH > 0 ? clientH : 1, flags);
  if (!w) return nullptr;
  return RegisterSDLWindow(w, "CIrrDeviceWin32");
}

void SdlWindowPlatform::destroyWindow(HWND window) {
  // Fetched before the handle is unregistered, since the handle is the only way to the SDL window
  // here.
  SDL_Window* w = SDLWindowFromHandle(window);
  UnregisterSDLWindow(window);
  if (w) SDL_DestroyWindow(w);
}

// Changes the frame of the existing window. The borderless flag set here is what styleOf reads
// later, so moveWindow and getWindowRect follow the new style.
bool SdlWindowPlatform::setWindowStyle(HWND window, DWORD style) {
  SDL_Window* w = SDLWindowFromHandle(window);
  if (!w) return false;
  SDL_SetWindowBordered(w, (style & WS_POPUP) ? SDL_FALSE : SDL_TRUE);
  SDL_SetWindowResizable(w, (style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
  return true;
}

void SdlWindowPlatform::moveWindow(HWND window, int x, int y, int width, int height) {
  SDL_Window* w = SDLWindowFromHandle(window);
  if (!w) return;
  const DWORD style = styleOf(w);
  RECT r = {0, 0, 0, 0};
  AdjustWindowRectEx(&r, style, FALSE, 0);
  const int clientW = width - (r.right - r.left);
  const int clientH = height - (r.bottom - r.top);
  SDL_SetWindowSize(w, clientW > 0 ? clientW : 1, clientH > 0 ? clientH : 1);
  // r.left and r.top are negative or zero, so subtracting them moves from the outer corner to the
  // client corner that SDL positions.
  SDL_SetWindowPosition(w, x - r.left, y - r.top);
}

void SdlWindowPlatform::showWindow(HWND window, ShowCommand command) {
  SDL_Window* w = SDLWindowFromHandle(window);
  if (!w) return;
  switch (command) {
    case ShowCommand::Normal:
      SDL_ShowWindow(w);
      break;
    case ShowCommand::Minimize:
      SDL_MinimizeWindow(w);
      break;
    case ShowCommand::Maximize:
      SDL_MaximizeWindow(w);
      break;
    case ShowCommand::Restore:
      SDL_RestoreWindow(w);
      break;
  }
}

bool SdlWindowPlatform::isMinimized(HWND window) {
  SDL_Window* w = SDLWindowFromHandle(window);
  return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED);
}

RECT SdlWindowPlatform::getClientRect(HWND window) {
  RECT r = {0, 0, 0, 0};
  SDL_Window* w = SDLWindowFromHandle(window);
  if (!w) return r;
  int width = 0, height = 0;
  // On high-density displays an OpenGL window can have more pixels than its window size says, so
  // the drawable size is used for it.
  if (SDL_GetWindowFlags(w) & SDL_WINDOW_OPENGL)
    SDL_GL_GetDrawableSize(w, &width, &height);
  else
    SDL_GetWindowSize(w, &width, &height);
  r.right = width;
  r.bottom = height;
  return r;
}

RECT SdlWindowPlatform::getWindowRect(HWND window) {
  RECT r = {0, 0, 0, 0};
  SDL_Window* w = SDLWindowFromHandle(window);
  if (!w) return r;
  int x = 0, y = 0, width = 0, height = 0;
  SDL_GetWindowPosition(w, &x, &y);
  SDL_GetWindowSize(w, &width, &height);
  // SDL gives the client area's place and size; the frame is then added around it. With the frame
  // of 8 and 31 above, a 640 x 480 client area at (100, 100) gives (92, 69) to (748, 588).
  r = {x, y, x + width, y + height};
  AdjustWindowRectEx(&r, styleOf(w), FALSE, 0);
  return r;
}

namespace {

const char kIconKey[] = "qd2.icon";

}  // namespace

void ApplyWindowIcon(SDL_Window* window, HICON icon) {
  int width = 0, height = 0;
  const uint32_t* pixels = compat::win32::IconPixels(icon, &width, &height);
  if (!window || !pixels || width <= 0 || height <= 0) return;
  // The surface only points at the icon's pixels, 4 bytes each, so they must stay valid until it
  // is freed. SDL_SetWindowIcon keeps its own copy, which allows freeing the surface straight
  // after.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32,
                                                            width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
  // Only the handle is recorded, not the pixels, so the icon must outlive its later use through
  // WindowIconOf. An icon that failed above leaves the earlier record in place.
  SDL_SetWindowData(window, kIconKey, icon);
}

HICON WindowIconOf(SDL_Window* window) {
  return window ? static_cast<HICON>(SDL_GetWindowData(window, kIconKey)) : nullptr;
}

void SdlWindowPlatform::setIcon(HWND window, HICON icon) { ApplyWindowIcon(SDLWindowFromHandle(window), icon); }

void SdlWindowPlatform::setCaption(HWND window, const std::string& caption) {
  if (SDL_Window* w = SDLWindowFromHandle(window)) SDL_SetWindowTitle(w, caption.c_str());
}

void SdlWindowPlatform::setForeground(HWND window) { SetForegroundWindow(window); }

bool SdlWindowPlatform::isForeground(HWND window) {
  // GetForegroundWindow carries out the front requests of later starts.
  const bool foreground = GetForegroundWindow() == window;
  const unsigned requests = compat::win32::FrontRequestsReceived(window);
  // The count is read after GetForegroundWindow and compared with the last one seen, so a change
  // is logged once and not on each call.
  if (requests != frontRequestsSeen_) {
    frontRequestsSeen_ = requests;
    SysDebugPrintf("The game window was asked to the front by another start.\n");
  }
  return foreground;
}

void SdlWindowPlatform::setCursorVisible(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

void SdlWindowPlatform::setCursorPosition(HWND window, int x, int y) {
  // The check matters: given a null window, SDL would warp the mouse within whichever window has
  // the mouse focus.
  if (SDL_Window* w = SDLWindowFromHandle(window)) SDL_WarpMouseInWindow(w, x, y);
}

// The handle is not used: SDL gives the position relative to the window that has the mouse focus.
void SdlWindowPlatform::getCursorPosition(HWND, int* x, int* y) { SDL_GetMouseState(x, y); }

// Translates SDL events until one has a WindowEvent counterpart. The continue statements inside
// the switch go on with the while loop, so events without one are dropped, and false means the
// queue is empty.
bool SdlWindowPlatform::pollEvent(WindowEvent* out) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    WindowEvent ev;
    const SDL_Keymod mods = SDL_GetModState();
    ev.shift = (mods & KMOD_SHIFT) != 0;
    ev.control = (mods & KMOD_CTRL) != 0;
    ev.alt = (mods & KMOD_ALT) != 0;
    switch (e.type) {
      case SDL_QUIT:
        ev.type = WindowEvent::Quit;
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        ev.type = WindowEvent::Key;
        ev.virtualKey = VirtualKeyFromScancode(e.key.keysym.scancode);
        ev.pressed = e.type == SDL_KEYDOWN;
        ev.repeat = e.key.repeat != 0;
        ev.rightSide = e.key.keysym.scancode == SDL_SCANCODE_RCTRL ||
                       e.key.keysym.scancode == SDL_SCANCODE_RALT;
        // Replaces the current Shift state with the one recorded in the key event, which may have
        // waited in the queue while Shift changed.
        ev.shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
        ev.character = KeyCharacter(e.key.keysym.sym, e.key.keysym.mod);
        break;
      }
      case SDL_USEREVENT:
        ev.type = WindowEvent::User;
        ev.userData1 = (long)(intptr_t)e.user.data1;
        ev.userData2 = (long)(intptr_t)e.user.data2;
        break;
      case SDL_TEXTINPUT:
        ev.type = WindowEvent::Text;
        ev.text = e.text.text;
        break;
      case SDL_MOUSEMOTION:
        ev.type = WindowEvent::MouseMove;
        ev.x = e.motion.x;
        ev.y = e.motion.y;
        // SDL's mask has middle as bit 1 and right as bit 2, the reverse of WindowEvent, so the
        // bits are moved singly: left and right held is 5 in SDL and 3 here.
        ev.buttons = e.motion.state & 0x1 ? 1u : 0u;
        ev.buttons |= e.motion.state & SDL_BUTTON_RMASK ? 2u : 0u;
        ev.buttons |= e.motion.state & SDL_BUTTON_MMASK ? 4u : 0u;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        ev.type = WindowEvent::MouseButton;
        ev.x = e.button.x;
        ev.y = e.button.y;
        ev.pressed = e.type == SDL_MOUSEBUTTONDOWN;
        if (e.button.button == SDL_BUTTON_LEFT) ev.button = 0;
        else if (e.button.button == SDL_BUTTON_RIGHT) ev.button = 1;
        else if (e.button.button == SDL_BUTTON_MIDDLE) ev.button = 2;
        else continue;
        // A button event names only the button that changed, so the full set held down is asked
        // separately.
        const Uint32 state = SDL_GetMouseState(nullptr, nullptr);
        ev.buttons = (state & SDL_BUTTON_LMASK ? 1u : 0u) | (state & SDL_BUTTON_RMASK ? 2u : 0u) |
                     (state & SDL_BUTTON_MMASK ? 4u : 0u);
        break;
      }
      case SDL_MOUSEWHEEL: {
        ev.type = WindowEvent::MouseWheel;
        // The wheel's place is taken from the current mouse position.
        SDL_GetMouseState(&ev.x, &ev.y);
        // A flipped wheel reports the opposite sign, so it is negated to keep positive away from
        // the user.
        ev.wheel = (float)(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y);
        break;
      }
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_FOCUS_GAINED:
          case SDL_WINDOWEVENT_FOCUS_LOST:
            ev.type = WindowEvent::Activate;
            ev.active = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            break;
          // SDL sends this for changes by the program as well as by the user. The RESIZED event
          // that may follow it falls to the default, so one change does not give two Size events.
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            ev.type = WindowEvent::Size;
            break;
          case SDL_WINDOWEVENT_CLOSE:
            ev.type = WindowEvent::Close;
            break;
          default:
            continue;
        }
        break;
      default:
        continue;
    }
    *out = ev;
    return true;
  }
  return false;
}

void SdlWindowPlatform::sleepMs(unsigned ms) { SDL_Delay(ms); }

}  // namespace qd2video
