// A scripted window platform: a desktop with a mode list, a screen size, the
// locale codes, windows kept as records, and events queued by the test.  Every
// call that changes something is written to `calls` in a short text form.
#pragma once

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "WindowPlatform.h"

namespace qdtest {

// Stands in for the desktop's window system with plain public fields: a test sets the modes,
// sizes, joysticks and events first, runs the code under test, then reads `windows`, `gamma` and
// `calls`. Windows live in a map keyed by made-up handles, and the window calls edit or read those
// records. Events leave `events` in the order they were queued. Only display changes, style
// changes, minimize, restore and quit go into `calls`; moves, captions, icons and destruction show
// in the records alone.
class FakeWindowPlatform : public qd2video::IWindowPlatform {
 public:
  // createWindow fills this by position and leaves the icon null, so a field put before `shown`
  // shifts the values.
  struct Window {
    std::string caption;
    DWORD style = 0;
    int x = 0, y = 0, width = 0, height = 0;
    bool shown = false;
    HICON icon = nullptr;
  };

  qd2video::DisplayMode desktop{1920, 1080, 32, 60};
  std::vector<qd2video::DisplayMode> modes;
  int screenWidth = 1920;
  int screenHeight = 1080;
  std::string country = "1";
  std::string language = "0409";
  // Answers requests for a specific mode only; going back to the desktop mode always succeeds.
  LONG displayResult = qd2video::DISP_CHANGE_SUCCESSFUL;
  // The client size getClientRect reports; 0 x 0: the window's own.
  int clientWidth = 0;
  int clientHeight = 0;
  std::deque<qd2video::WindowEvent> events;
  std::map<HWND, Window> windows;
  std::vector<std::string> calls;
  // Joysticks as listed, their states and whether each can be read.
  std::vector<qd2video::JoystickCaps> joysticks;
  std::vector<qd2video::JoystickState> joystickStates;
  std::vector<bool> joystickReadable;
  // The display's gamma ramps (none where hasGamma is false).
  bool hasGamma = true;
  qd2video::GammaRamp gamma = {};

  qd2video::DisplayMode getDesktopMode() override { return desktop; }
  std::vector<qd2video::DisplayMode> getDisplayModes() override { return modes; }
  // Any index other than SM_CXSCREEN gets the height.
  int getSystemMetrics(int index) override { return index == SM_CXSCREEN ? screenWidth : screenHeight; }
  void adjustWindowRect(RECT* rect, DWORD style) override { AdjustWindowRectEx(rect, style, FALSE, 0); }
  std::string getLocaleInfo(LCTYPE type) override {
    return type == LOCALE_ICOUNTRY ? country : type == LOCALE_ILANGUAGE ? language : "";
  }
  LONG changeDisplaySettings(const qd2video::DisplayMode* mode) override {
    // Logged before the result is returned, so a refused mode appears too, as "display 800x600"
    // for example; a null mode means the desktop's.
    calls.push_back(mode ? "display " + std::to_string(mode->width) + "x" + std::to_string(mode->height)
                         : std::string("display desktop"));
    return mode ? displayResult : qd2video::DISP_CHANGE_SUCCESSFUL;
  }
  unsigned getDoubleClickTime() override { return 500; }

  HWND createWindow(const std::string& caption, DWORD style, int x, int y, int width, int height,
                    bool) override {
    // Numbered by the windows alive: the first is 0x1000, a second beside it 0x1001. None is null.
    HWND h = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1000 + windows.size()));
    windows[h] = Window{caption, style, x, y, width, height, false};
    return h;
  }
  void destroyWindow(HWND window) override { windows.erase(window); }
  bool setWindowStyle(HWND window, DWORD style) override {
    windows[window].style = style;
    calls.push_back(style & WS_POPUP ? "style popup" : "style captioned");
    return true;
  }
  void moveWindow(HWND window, int x, int y, int width, int height) override {
    // Indexing the map adds a default record for a handle it does not hold.
    Window& w = windows[window];
    w.x = x;
    w.y = y;
    w.width = width;
    w.height = height;
  }
  void showWindow(HWND window, qd2video::ShowCommand command) override {
    if (command == qd2video::ShowCommand::Normal) windows[window].shown = true;
    if (command == qd2video::ShowCommand::Minimize) calls.push_back("minimize");
    if (command == qd2video::ShowCommand::Restore) calls.push_back("restore");
  }
  // Stays false even after a Minimize command, which is only logged.
  bool isMinimized(HWND) override { return false; }
  RECT getClientRect(HWND window) override {
    if (clientWidth || clientHeight) return RECT{0, 0, clientWidth, clientHeight};
    const Window& w = windows[window];
    RECT frame = {0, 0, 0, 0};
    // Adjusting an empty rectangle gives the frame's own extent: with -8 to 8 across, a window 816
    // wide has a client width of 800. The same call serves adjustWindowRect, so a window sized
    // through it reports the client size asked for.
    AdjustWindowRectEx(&frame, w.style, FALSE, 0);
    return RECT{0, 0, w.width - (frame.right - frame.left), w.height - (frame.bottom - frame.top)};
  }
  RECT getWindowRect(HWND window) override {
    const Window& w = windows[window];
    return RECT{w.x, w.y, w.x + w.width, w.y + w.height};
  }
  void setCaption(HWND window, const std::string& caption) override { windows[window].caption = caption; }
  void setIcon(HWND window, HICON icon) override { windows[window].icon = icon; }
  void setForeground(HWND) override {}
  bool isForeground(HWND) override { return true; }
  void setCursorVisible(bool) override {}
  void setCursorPosition(HWND, int, int) override {}
  void getCursorPosition(HWND, int* x, int* y) override { *x = *y = 0; }
  bool pollEvent(qd2video::WindowEvent* event) override {
    if (events.empty()) return false;
    *event = events.front();
    events.pop_front();
    return true;
  }
  void sleepMs(unsigned) override {}
  void postQuit() override {
    // The quit event joins the back of the queue, so events already waiting are delivered first.
    calls.push_back("quit");
    qd2video::WindowEvent quit;
    quit.type = qd2video::WindowEvent::Quit;
    events.push_back(quit);
  }
  std::vector<qd2video::JoystickCaps> openJoysticks() override { return joysticks; }
  bool readJoystick(unsigned index, qd2video::JoystickState* state) override {
    // Only the states bound the index, so `joystickReadable` needs an entry for each state.
    if (index >= joystickStates.size() || !joystickReadable[index]) return false;
    *state = joystickStates[index];
    return true;
  }
  bool setGammaRamp(HWND, const qd2video::GammaRamp& ramp) override {
    if (!hasGamma) return false;
    std::copy(&ramp[0][0], &ramp[0][0] + 3 * 256, &gamma[0][0]);
    return true;
  }
  bool getGammaRamp(HWND, qd2video::GammaRamp& ramp) override {
    if (!hasGamma) return false;
    std::copy(&gamma[0][0], &gamma[0][0] + 3 * 256, &ramp[0][0]);
    return true;
  }

  // Needs at least one window; with several it gives the one with the lowest handle.
  const Window& only() const { return windows.begin()->second; }
};

}  // namespace qdtest
