// The window platform on SDL2: desktop modes and display changes through SDL's
// video subsystem, windows registered with compat/win32 under the class
// "CIrrDeviceWin32", keys as virtual-key codes, text from SDL_TEXTINPUT.
#pragma once

#include <SDL.h>

#include "WindowPlatform.h"

namespace qd2video {

// The virtual-key code of an SDL scancode (the engine's EKEY_CODE values);
// 0 for keys without one.
unsigned VirtualKeyFromScancode(SDL_Scancode scancode);

// The character a key gives with its modifiers on a US layout (Shift and
// Caps Lock for letters, Shift for the other printing keys, Num Lock for the
// number pad's digits); 0 for keys that give none.
wchar_t KeyCharacter(SDL_Keycode sym, Uint16 mod);

// Shows `icon` as the SDL window's icon and records it on the window, so a
// window made again in its place (a new pixel format) can show it too.
void ApplyWindowIcon(SDL_Window* window, HICON icon);
// The icon last applied to the SDL window (null: none).
HICON WindowIconOf(SDL_Window* window);

class SdlWindowPlatform : public IWindowPlatform {
 public:
  SdlWindowPlatform();
  ~SdlWindowPlatform() override;

  DisplayMode getDesktopMode() override;
  std::vector<DisplayMode> getDisplayModes() override;
  int getSystemMetrics(int index) override;
  void adjustWindowRect(RECT* rect, DWORD style) override;
  std::string getLocaleInfo(LCTYPE type) override;
  LONG changeDisplaySettings(const DisplayMode* mode) override;
  unsigned getDoubleClickTime() override { return 500; }

  HWND createWindow(const std::string& caption, DWORD style, int x, int y, int width, int height,
                    bool openGL) override;
  void destroyWindow(HWND window) override;
  bool setWindowStyle(HWND window, DWORD style) override;
  void moveWindow(HWND window, int x, int y, int width, int height) override;
  void showWindow(HWND window, ShowCommand command) override;
  bool isMinimized(HWND window) override;
  RECT getClientRect(HWND window) override;
  RECT getWindowRect(HWND window) override;
  void setCaption(HWND window, const std::string& caption) override;
  void setIcon(HWND window, HICON icon) override;
  void setForeground(HWND window) override;
  bool isForeground(HWND window) override;
  void setCursorVisible(bool visible) override;
  void setCursorPosition(HWND window, int x, int y) override;
  void getCursorPosition(HWND window, int* x, int* y) override;
  bool pollEvent(WindowEvent* event) override;
  void sleepMs(unsigned ms) override;
  void postQuit() override;
  std::vector<JoystickCaps> openJoysticks() override;
  bool readJoystick(unsigned index, JoystickState* state) override;
  bool setGammaRamp(HWND window, const GammaRamp& ramp) override;
  bool getGammaRamp(HWND window, GammaRamp& ramp) override;

 private:
  void closeJoysticks();

  bool joysticksStarted_ = false;
  std::vector<SDL_Joystick*> joysticks_;
  bool videoStarted_ = false;
  HWND fullScreenWindow_ = nullptr;
  unsigned frontRequestsSeen_ = 0;
};

}  // namespace qd2video
