// The game's window device: the engine's IrrlichtDevice on one window, with
// the driver chosen by DriverType, full-screen fit to a display mode, a
// Japanese caption, Alt+Enter switching between two window modes and the
// focus and resize handling that go with it.
//
// Every window-system call goes through an IWindowPlatform (SDL2 in a run, a
// scripted fake in tests).  createDeviceEx makes this device; tests may build
// one directly on their own platform.  Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "CIrrDeviceStub.h"
#include "ICursorControl.h"
#include "WindowPlatform.h"

namespace irr {

class CIrrDeviceWin32 : public CIrrDeviceStub {
 public:
  // Makes the OpenGL driver in place of the real one (tests); a null answer
  // falls back to the real one.
  typedef std::function<video::IVideoDriver*(CIrrDeviceWin32* device)> DriverFactory;

  // `platform` null: the SDL2 platform, owned by the device.
  CIrrDeviceWin32(const SIrrlichtCreationParameters& params, qd2video::IWindowPlatform* platform = 0,
                  DriverFactory driverFactory = DriverFactory());
  virtual ~CIrrDeviceWin32();

  virtual bool run();
  virtual void yield();
  virtual void sleep(u32 timeMs, bool pauseTimer = false);
  virtual void setWindowCaption(const wchar_t* text);
  virtual bool isWindowActive() const;
  virtual bool isWindowFocused() const;
  virtual bool isWindowMinimized() const;
  virtual bool isFullscreen() const;
  virtual void closeDevice();
  virtual void setResizable(bool resize = false);
  virtual void minimizeWindow();
  virtual void maximizeWindow();
  virtual void restoreWindow();
  virtual void clearSystemMessages();
  // The desktop's colour depth as a colour format (16, 24 or 32 bits).
  virtual video::ECOLOR_FORMAT getColorFormat() const;
  virtual bool activateJoysticks(core::array<SJoystickInfo>& joystickInfo);
  virtual bool setGammaRamp(f32 red, f32 green, f32 blue, f32 brightness, f32 contrast);
  virtual bool getGammaRamp(f32& red, f32& green, f32& blue, f32& brightness, f32& contrast);
  virtual E_DEVICE_TYPE getType() const { return EIDT_WIN32; }
  virtual bool canToggleWindowStyle();

  // The window procedure: one event of the platform.
  void handleEvent(const qd2video::WindowEvent& event);

  // Alt+Enter: between the creation-time mode and the other one.
  void toggleWindowStyle();
  // Applies a pending resize to the driver.
  void resizeIfNecessary();
  // Changes to the full-screen display mode, or back to the desktop (reset).
  bool switchToFullScreen(bool reset = false);

  HWND getWindow() const { return HWnd; }
  qd2video::IWindowPlatform* getPlatform() const { return Platform; }
  bool isToggled() const { return Toggled; }
  const SIrrlichtCreationParameters& getCreationParameters() const { return CreationParams; }

  // The caption rule: the Japanese caption on a Japanese system (country 81,
  // language 411) when one is given, else the caption, else "".
  static const char* chooseCaption(int country, int language, const char* caption,
                                   const char* japaneseCaption);

  // The full-screen fit: the smallest listed mode that holds the request,
  // walking the list from the desktop size; the desktop size when none does.
  static core::dimension2du fitFullScreenSize(const core::dimension2du& request,
                                              const qd2video::DisplayMode& desktop,
                                              const std::vector<qd2video::DisplayMode>& modes);

  class CCursorControl;

 private:
  void createDriver();
  void createWindow();
  // Window size for a client size and style, clamped to the screen for a
  // captioned window; `clamped` gets the client size inside a clamped window.
  void windowSizeFor(const core::dimension2du& client, DWORD style, bool clampToScreen,
                     s32* width, s32* height, core::dimension2du* clamped);
  void postKey(const qd2video::WindowEvent& event);
  void postMouse(const qd2video::WindowEvent& event);
  // Posts one joystick event for each activated joystick.
  void pollJoysticks();

  struct ActiveJoystick {
    u32 Index;
    qd2video::JoystickCaps Caps;
  };

  DriverFactory MakeDriver;
  std::unique_ptr<qd2video::IWindowPlatform> OwnPlatform;
  qd2video::IWindowPlatform* Platform;
  HWND HWnd;
  bool Toggled;
  bool ChangedToFullScreen;
  bool Resized;
  bool ExternalWindow;
  qd2video::DisplayMode DesktopMode;
  CCursorControl* Win32CursorControl;
  s32 ClickCount;
  HICON FileIcon;
  std::vector<ActiveJoystick> Joysticks;
};

}  // namespace irr
