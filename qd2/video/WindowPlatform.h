// The window system as the window device sees it: the desktop and its display
// modes, screen and frame sizes, the locale, display-mode changes, windows
// (style, size, position, caption, focus) and their input events.
//
// The real one runs on SDL2 (SdlWindowPlatform); tests script a fake.  Window
// handles are the compat/win32 handles, so the single-instance rendezvous and
// focus queries see the game window.  Main thread only.
#pragma once

#include <string>
#include <vector>

#include "win32/cursor.h"
#include "win32/locale.h"
#include "win32/types.h"
#include "win32/window.h"

namespace qd2video {

struct DisplayMode {
  unsigned width = 0;
  unsigned height = 0;
  unsigned bits = 0;
  unsigned frequency = 0;
};

// Results of a display-mode change, with the values the log tells apart.
constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
constexpr LONG DISP_CHANGE_RESTART = 1;
constexpr LONG DISP_CHANGE_FAILED = -1;
constexpr LONG DISP_CHANGE_BADMODE = -2;
constexpr LONG DISP_CHANGE_BADFLAGS = -4;
constexpr LONG DISP_CHANGE_BADPARAM = -5;

// How a window is shown.
enum class ShowCommand { Normal, Minimize, Maximize, Restore };

// One input or window event, already in the window procedure's terms.
struct WindowEvent {
  enum Type {
    None,
    Key,         // key: virtualKey, pressed, repeat, shift, control, alt, extended, character
    Text,        // text input: text (UTF-8)
    MouseButton, // x, y, button (0 left, 1 right, 2 middle), pressed
    MouseMove,   // x, y
    MouseWheel,  // x, y, wheel (notches, positive away from the user)
    Activate,    // active
    Size,        // the client area changed size
    Close,       // the window's close button
    Quit,        // the application is asked to end
    User,        // an application message: userData1, userData2
  };
  Type type = None;
  HWND window = nullptr;
  unsigned virtualKey = 0;
  bool pressed = false;
  bool repeat = false;
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool rightSide = false;  // right Control or Alt (the extended-key bit)
  wchar_t character = 0;
  std::string text;
  int x = 0;
  int y = 0;
  int button = 0;
  float wheel = 0;
  bool active = false;
  // Button states at the time of a mouse event (bit 0 left, 1 right, 2 middle).
  unsigned buttons = 0;
  // An application message's two words.
  long userData1 = 0;
  long userData2 = 0;
};

// A joystick as the window system lists it.
struct JoystickCaps {
  std::string name;
  unsigned axes = 0;     // at most 6: X, Y, Z, R, U, V
  unsigned buttons = 0;  // at most 32
  bool hasPov = false;
};

// A joystick's state: axis positions from `axisMin` to `axisMax` in the order
// X, Y, Z, R, U, V, one bit a pressed button, and the point of view in
// hundredths of a degree clockwise from forward (65535 centred).
struct JoystickState {
  unsigned axis[6] = {0, 0, 0, 0, 0, 0};
  unsigned axisMin = 0;
  unsigned axisMax = 65535;
  unsigned buttons = 0;
  unsigned pov = 65535;
};

// One gamma ramp per colour channel (red, green, blue).
using GammaRamp = unsigned short[3][256];

class IWindowPlatform {
 public:
  virtual ~IWindowPlatform() = default;

  // The desktop's display mode and the list of full-screen modes.
  virtual DisplayMode getDesktopMode() = 0;
  virtual std::vector<DisplayMode> getDisplayModes() = 0;
  // SM_CXSCREEN / SM_CYSCREEN.
  virtual int getSystemMetrics(int index) = 0;
  // Grows a client rectangle to the window rectangle of `style`.
  virtual void adjustWindowRect(RECT* rect, DWORD style) = 0;
  // GetLocaleInfoA of the system default locale; "" when unknown.
  virtual std::string getLocaleInfo(LCTYPE type) = 0;
  // Changes the display mode to `mode` (full screen), or back to the
  // desktop mode for null; DISP_CHANGE_* result.
  virtual LONG changeDisplaySettings(const DisplayMode* mode) = 0;
  virtual unsigned getDoubleClickTime() = 0;

  // Creates a window (hidden until shown) of class "CIrrDeviceWin32";
  // `openGL` makes it one that can take an OpenGL context.  Null on failure.
  virtual HWND createWindow(const std::string& caption, DWORD style, int x, int y, int width,
                            int height, bool openGL) = 0;
  virtual void destroyWindow(HWND window) = 0;
  virtual bool setWindowStyle(HWND window, DWORD style) = 0;
  // Outer rectangle position and size.
  virtual void moveWindow(HWND window, int x, int y, int width, int height) = 0;
  virtual void showWindow(HWND window, ShowCommand command) = 0;
  virtual bool isMinimized(HWND window) = 0;
  virtual RECT getClientRect(HWND window) = 0;
  virtual RECT getWindowRect(HWND window) = 0;
  virtual void setCaption(HWND window, const std::string& caption) = 0;
  // The window's icon (the class icon); where the window system shows none
  // it is ignored.
  virtual void setIcon(HWND window, HICON icon) = 0;
  virtual void setForeground(HWND window) = 0;
  virtual bool isForeground(HWND window) = 0;

  // Cursor.
  virtual void setCursorVisible(bool visible) = 0;
  virtual void setCursorPosition(HWND window, int x, int y) = 0;
  virtual void getCursorPosition(HWND window, int* x, int* y) = 0;

  // Next pending event; false when there is none.
  virtual bool pollEvent(WindowEvent* event) = 0;
  // Queues the application's quit (a Quit event for the next poll).
  virtual void postQuit() = 0;

  // Joysticks: opens every attached one and lists them; reads one by its
  // place in that list (false when it cannot be read).
  virtual std::vector<JoystickCaps> openJoysticks() = 0;
  virtual bool readJoystick(unsigned index, JoystickState* state) = 0;

  // The display's gamma ramps; false where the window system has none.
  virtual bool setGammaRamp(HWND window, const GammaRamp& ramp) = 0;
  virtual bool getGammaRamp(HWND window, GammaRamp& ramp) = 0;
  // Sleeps the calling thread.
  virtual void sleepMs(unsigned ms) = 0;
};

}  // namespace qd2video
