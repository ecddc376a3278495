/*
 * Runs the engine's device over an IWindowPlatform, using Win32 window styles, metrics and message
 * ideas on top of SDL unless the caller supplies a platform. The constructor settles the size,
 * opens or adopts a window, builds the cursor control, then the video driver, and only with a
 * driver the GUI and scene. After that run() is the heartbeat: it drains platform events through
 * handleEvent, which posts engine events or sets the Close and Resized flags, then applies a
 * pending resize and polls joysticks. CreationParams is shared mutable state: window creation,
 * style toggling and mode switching read it, and several steps write the sizes they settled on
 * back into it. Toggled and ChangedToFullScreen record how far the window and display have moved
 * from what those parameters ask for.
 */
#include "CIrrDeviceWin32.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "COSOperator.h"
#include "CD3D9Driver.h"
#include "COGLES2Driver.h"
#include "COpenGLDriver.h"
#include "GameHooks.h"
#include "IGUIEnvironment.h"
#include "ISceneManager.h"
#include "IVideoDriver.h"
#include "Keycodes.h"
#include "SdlWindowPlatform.h"
#include "os.h"

namespace irr {

namespace {

// Has no sizing border or maximize box, so a window in this style keeps its size under the user's
// mouse; setResizable() swaps in a style that has them.
constexpr DWORD kCaptionedStyle =
    WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;

// Yields system name and release, such as "Linux 6.1.0", or plain "Linux" when uname fails.
core::stringc versionString() {
  struct utsname u;
  core::stringc text = "Linux";
  if (uname(&u) == 0) {
    text = u.sysname;
    text += " ";
    text += u.release;
  }
  return text;
}

// UTF-8 of a wide string (captions).
std::string narrow(const wchar_t* text) {
  // A null pointer gives an empty string, because the loop tests the pointer before reading it.
  std::string out;
  for (; text && *text; ++text) {
    // Each wide character is taken as one whole code point, which fits Linux where wchar_t has 32
    // bits; surrogate pairs are not joined.
    const u32 c = (u32)*text;
    if (c < 0x80) {
      out += (char)c;
    } else if (c < 0x800) {
      // Example: U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
      out += (char)(0xC0 | (c >> 6));
      out += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Example: U+20AC splits into 2, 2 and 0x2C, giving the bytes E2 82 AC.
      out += (char)(0xE0 | (c >> 12));
      out += (char)(0x80 | ((c >> 6) & 0x3F));
      out += (char)(0x80 | (c & 0x3F));
    } else {
      out += (char)(0xF0 | (c >> 18));
      out += (char)(0x80 | ((c >> 12) & 0x3F));
      out += (char)(0x80 | ((c >> 6) & 0x3F));
      out += (char)(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

// The engine's cursor control over the platform: positions relative to the
// client area, an optional reference rectangle, and the visible flag.
class CIrrDeviceWin32::CCursorControl : public gui::ICursorControl {
 public:
  CCursorControl(qd2video::IWindowPlatform* platform, const core::dimension2d<u32>& windowSize,
                 HWND window, bool fullscreen)
      : Platform(platform), WindowSize(windowSize), Window(window), IsVisible(true),
        UseReferenceRect(false) {
    // Called even though WindowSize is already set, because this is what fills InvWindowSize for
    // getRelativePosition().
    setWindowSize(windowSize);
    (void)fullscreen;  // SDL reports client coordinates: no borders to take off
  }

  // The reciprocals are kept so that relative positions need only a multiplication. A zero side
  // gets a reciprocal of 0, so the relative position becomes 0 there instead of dividing by zero.
  void setWindowSize(const core::dimension2d<u32>& size) {
    WindowSize = size;
    InvWindowSize.Width = size.Width ? 1.0f / size.Width : 0.0f;
    InvWindowSize.Height = size.Height ? 1.0f / size.Height : 0.0f;
  }
  void setWindow(HWND window) { Window = window; }

  virtual void setVisible(bool visible) {
    // The platform is called only on a change, so repeated calls with the same value cost nothing.
    if (visible != IsVisible) Platform->setCursorVisible(visible);
    IsVisible = visible;
  }
  virtual bool isVisible() const { return IsVisible; }
  virtual void setPosition(const core::position2d<f32>& pos) { setPosition(pos.X, pos.Y); }
  // Takes fractions of the window, or of the reference rectangle when one is set: 0.5 across an
  // 800 wide window becomes pixel 400. The integer overload then does the move.
  virtual void setPosition(f32 x, f32 y) {
    if (!UseReferenceRect)
      setPosition(core::round32(x * WindowSize.Width), core::round32(y * WindowSize.Height));
    else
      setPosition(core::round32(x * ReferenceRect.getWidth()),
                  core::round32(y * ReferenceRect.getHeight()));
  }
  virtual void setPosition(const core::position2d<s32>& pos) { setPosition(pos.X, pos.Y); }
  // With a reference rectangle, x and y count from its upper left corner, which is added only for
  // the platform call; CursorPos keeps the values as they were passed.
  virtual void setPosition(s32 x, s32 y) {
    if (UseReferenceRect)
      Platform->setCursorPosition(Window, ReferenceRect.UpperLeftCorner.X + x,
                                  ReferenceRect.UpperLeftCorner.Y + y);
    else
      Platform->setCursorPosition(Window, x, y);
    CursorPos.X = x;
    CursorPos.Y = y;
  }
  // Answers from the cached position without asking the platform. The cache changes through
  // setPosition() and through track(), which postMouse() calls for mouse events.
  virtual const core::position2d<s32>& getPosition() { return CursorPos; }
  virtual core::position2d<f32> getRelativePosition() {
    if (!UseReferenceRect)
      return core::position2d<f32>(CursorPos.X * InvWindowSize.Width,
                                   CursorPos.Y * InvWindowSize.Height);
    return core::position2d<f32>(CursorPos.X / (f32)ReferenceRect.getWidth(),
                                 CursorPos.Y / (f32)ReferenceRect.getHeight());
  }
  // Copies the rectangle, so the caller's may go away afterwards; null returns to whole-window
  // coordinates. Growing an empty side from 0 to 1 also keeps getRelativePosition() from dividing
  // by zero, while an odd side such as 601 becomes 602.
  virtual void setReferenceRect(core::rect<s32>* rect = 0) {
    if (rect) {
      ReferenceRect = *rect;
      UseReferenceRect = true;
      // a width or height that is 0 or odd is grown by one
      if (!ReferenceRect.getHeight() || ReferenceRect.getHeight() % 2)
        ReferenceRect.LowerRightCorner.Y += 1;
      if (!ReferenceRect.getWidth() || ReferenceRect.getWidth() % 2)
        ReferenceRect.LowerRightCorner.X += 1;
    } else {
      UseReferenceRect = false;
    }
  }

  // The event's position becomes the cursor position.
  void track(s32 x, s32 y) {
    CursorPos.X = x;
    CursorPos.Y = y;
  }

 private:
  qd2video::IWindowPlatform* Platform;
  core::position2d<s32> CursorPos;
  core::dimension2d<u32> WindowSize;
  core::dimension2df InvWindowSize;
  HWND Window;
  bool IsVisible;
  bool UseReferenceRect;
  core::rect<s32> ReferenceRect;
};

// The Japanese caption is used only when both locale numbers match and it is present; otherwise
// the plain caption serves. The result is never null, an empty string standing in for a missing
// caption.
const char* CIrrDeviceWin32::chooseCaption(int country, int language, const char* caption,
                                           const char* japaneseCaption) {
  // The language is compared as decimal digits: the locale text "0411", a hexadecimal identifier,
  // comes through atoi as 411, not as 0x411.
  if (country == 81 && language == 411) {
    if (japaneseCaption) return japaneseCaption;
    return caption ? caption : "";
  }
  return caption ? caption : "";
}

// Finds a small display mode that still covers the request, starting from the desktop mode and
// shrinking. For a 1280x720 request on a 1920x1080 desktop, the modes 1600x900 and then 1366x768
// are taken in turn, and 1024x768 is passed over as too narrow. A request larger than the desktop
// matches nothing and yields the desktop size.
core::dimension2du CIrrDeviceWin32::fitFullScreenSize(
    const core::dimension2du& request, const qd2video::DisplayMode& desktop,
    const std::vector<qd2video::DisplayMode>& modes) {
  core::dimension2du best(desktop.width, desktop.height);
  for (const qd2video::DisplayMode& m : modes) {
    // Both sides must lie between the request and the best so far, so a mode narrower but taller
    // than the current best is not taken, and the order of the list can decide between such modes.
    if (m.width >= request.Width && m.width <= best.Width && m.height >= request.Height &&
        m.height <= best.Height)
      best.set(m.width, m.height);
  }
  return best;
}

// Builds everything in dependency order. A failed driver does not stop construction: VideoDriver
// stays null and the GUI and scene are skipped, so callers have to check for a driver.
CIrrDeviceWin32::CIrrDeviceWin32(const SIrrlichtCreationParameters& params,
                                 qd2video::IWindowPlatform* platform, DriverFactory driverFactory)
    : CIrrDeviceStub(params), MakeDriver(driverFactory), Platform(platform), HWnd(0), Toggled(false),
      ChangedToFullScreen(false), Resized(false), ExternalWindow(false),
      Win32CursorControl(0), ClickCount(0), FileIcon(0) {
  // OwnPlatform holds only a platform made here; one passed in stays the caller's and has to
  // outlive the device, whose destructor still calls it.
  if (!Platform) {
    OwnPlatform.reset(new qd2video::SdlWindowPlatform());
    Platform = OwnPlatform.get();
  }

  // The full-screen size: the best fitting display mode.  The caller's
  // record learns it too (the game core reads it back).
  if (CreationParams.Fullscreen) {
    const std::vector<qd2video::DisplayMode> modes = Platform->getDisplayModes();
    const core::dimension2du size =
        fitFullScreenSize(CreationParams.WindowSize, Platform->getDesktopMode(), modes);
    CreationParams.WindowSize = size;
    // Writes through a const reference, which the language allows only if the caller's record was
    // not itself defined const.
    const_cast<SIrrlichtCreationParameters&>(params).WindowSize = size;
  }
  // WindowedSize keeps the size asked for, while WindowSize may later shrink to fit the screen;
  // createWindow(), setResizable() and toggleWindowStyle() start again from WindowedSize.
  CreationParams.WindowedSize = CreationParams.WindowSize;

  const core::stringc version = versionString();
  Operator = new COSOperator(version);
  os::Printer::log(version.c_str(), ELL_INFORMATION);
  DesktopMode = Platform->getDesktopMode();
  for (const qd2video::DisplayMode& m : Platform->getDisplayModes())
    VideoModeList->addMode(core::dimension2du(m.width, m.height), m.bits);
  VideoModeList->setDesktop(DesktopMode.bits, core::dimension2du(DesktopMode.width, DesktopMode.height));

  // With the null driver and no window given, neither branch runs and HWnd stays 0, which is why
  // later code tests it.
  if (!CreationParams.WindowId && CreationParams.DriverType != video::EDT_NULL) {
    createWindow();
  } else if (CreationParams.WindowId) {
    HWnd = (HWND)CreationParams.WindowId;
    // An adopted window dictates the size, taken from its whole window rectangle, and full screen
    // is turned off. ExternalWindow then keeps the device from destroying it, restyling it in
    // setResizable() or bringing it to the front here.
    const RECT r = Platform->getWindowRect(HWnd);
    CreationParams.WindowSize.Width = (u32)(r.right - r.left);
    CreationParams.WindowSize.Height = (u32)(r.bottom - r.top);
    CreationParams.Fullscreen = false;
    ExternalWindow = true;
  }

  // Made after the window because it needs the final handle and the size createWindow() may have
  // clamped, and before resizeIfNecessary(), which uses it without a null test.
  Win32CursorControl =
      new CCursorControl(Platform, CreationParams.WindowSize, HWnd, CreationParams.Fullscreen);
  CursorControl = Win32CursorControl;
  setDoubleClickTime(Platform->getDoubleClickTime());

  createDriver();
  if (VideoDriver) createGUIAndScene();

  if (HWnd && !ExternalWindow) Platform->setForeground(HWnd);
  // createWindow() left Resized set, so a client area that differs from the driver's screen size
  // is corrected before the first frame.
  resizeIfNecessary();
}

CIrrDeviceWin32::~CIrrDeviceWin32() {
  // The driver goes before its window.
  if (GUIEnvironment) GUIEnvironment->drop();
  GUIEnvironment = 0;
  if (SceneManager) SceneManager->drop();
  SceneManager = 0;
  if (VideoDriver) VideoDriver->drop();
  VideoDriver = 0;

  // Puts the desktop mode back only if this device really changed it.
  if (CreationParams.Fullscreen && ChangedToFullScreen) Platform->changeDisplaySettings(0);
  if (HWnd && !ExternalWindow) Platform->destroyWindow(HWnd);
  // After closeDevice() HWnd is already 0, so the window is not destroyed a second time.
  if (GetGameWindow() == HWnd) SetGameWindow(0);
  // Only the icon loaded from the file is destroyed; one passed in the creation parameters still
  // belongs to the caller.
  if (FileIcon) DestroyIcon(FileIcon);
}

// Turns a client size into the outer window size for a style. When clamping, an outer side larger
// than the screen is cut to the screen, and the client size that remains is reported through
// clamped, which may be null.
void CIrrDeviceWin32::windowSizeFor(const core::dimension2du& client, DWORD style,
                                    bool clampToScreen, s32* width, s32* height,
                                    core::dimension2du* clamped) {
  RECT r = {0, 0, (LONG)client.Width, (LONG)client.Height};
  Platform->adjustWindowRect(&r, style);
  *width = r.right - r.left;
  *height = r.bottom - r.top;
  if (clamped) *clamped = client;
  if (!clampToScreen) return;
  const s32 screenW = Platform->getSystemMetrics(SM_CXSCREEN);
  const s32 screenH = Platform->getSystemMetrics(SM_CYSCREEN);
  if (*width > screenW) {
    // The frame has to be measured before the width is overwritten. Example: a 1920 wide client
    // with 16 pixels of frame is 1936 outside; on a 1920 screen the outer width becomes 1920 and
    // the client 1904.
    const s32 frame = *width - (s32)client.Width;
    *width = screenW;
    if (clamped) clamped->Width = (u32)std::max(0, screenW - frame);
  }
  if (*height > screenH) {
    const s32 frame = *height - (s32)client.Height;
    *height = screenH;
    if (clamped) clamped->Height = (u32)std::max(0, screenH - frame);
  }
}

// Full-screen and borderless windows are popups and keep the requested size; only a captioned
// window is clamped to the screen, and WindowSize then follows the client size that fitted, so the
// driver is created with it.
void CIrrDeviceWin32::createWindow() {
  const bool popup = CreationParams.Fullscreen || CreationParams.BorderlessWindow;
  const DWORD style = popup ? WS_POPUP : kCaptionedStyle;

  s32 width, height;
  core::dimension2du clamped;
  windowSizeFor(CreationParams.WindowedSize, style, !popup, &width, &height, &clamped);
  if (!popup) CreationParams.WindowSize = clamped;

  const s32 screenW = Platform->getSystemMetrics(SM_CXSCREEN);
  const s32 screenH = Platform->getSystemMetrics(SM_CYSCREEN);
  // Centres the window. The lower bound of 0 keeps the upper left corner on screen when a popup is
  // larger than the screen.
  s32 x = std::max(0, (screenW - width) / 2);
  s32 y = std::max(0, (screenH - height) / 2);
  if (CreationParams.Fullscreen) x = y = 0;

  const int country = std::atoi(Platform->getLocaleInfo(LOCALE_ICOUNTRY).c_str());
  const int language = std::atoi(Platform->getLocaleInfo(LOCALE_ILANGUAGE).c_str());
  DebugTrace("LOCALE_ICOUNTRY : %d\n", country);
  DebugTrace("LOCALE_ILANGUAGE : %d\n", language);
  const char* caption = chooseCaption(country, language, CreationParams.WindowCaption,
                                      CreationParams.WindowCaptionJapanese);

  HWnd = Platform->createWindow(caption, style, x, y, width, height,
                                CreationParams.DriverType == video::EDT_OPENGL ||
                                    CreationParams.DriverType == video::EDT_OGLES2);
  CreationParams.WindowId = HWnd;
  // On failure the constructor goes on with a null handle, and Resized stays false so no resize is
  // tried for it.
  if (!HWnd) return;
  // The class icon: the record's, else the file "irrlicht.ico" beside the
  // program's working folder; without either the window keeps the window
  // system's own.
  HICON icon = static_cast<HICON>(CreationParams.WindowIcon);
  if (!icon) {
    FileIcon = static_cast<HICON>(LoadImageA(0, "irrlicht.ico", IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
    icon = FileIcon;
  }
  if (icon) Platform->setIcon(HWnd, icon);
  Platform->showWindow(HWnd, qd2video::ShowCommand::Normal);
  Platform->moveWindow(HWnd, x, y, width, height);
  // The window system may not grant the exact size asked for; this makes the constructor compare
  // the real client area once the driver exists.
  Resized = true;
}

// Leaves VideoDriver null, with a logged error, for a driver type that is not built in or fails to
// start.
void CIrrDeviceWin32::createDriver() {
  switch (CreationParams.DriverType) {
    case video::EDT_NULL:
      VideoDriver = video::createNullDriver(FileSystem, CreationParams.WindowSize);
      break;
    case video::EDT_SOFTWARE:
      os::Printer::log("Software driver was not compiled in.", ELL_ERROR);
      break;
    case video::EDT_BURNINGSVIDEO:
      os::Printer::log("Burning's Video driver was not compiled in.", ELL_ERROR);
      break;
    case video::EDT_DIRECT3D8:
      os::Printer::log("DIRECT3D8 Driver was not compiled into this dll. Try another one.",
                       ELL_ERROR);
      break;
    case video::EDT_DIRECT3D9:
      VideoDriver = video::createDirectX9Driver(CreationParams, FileSystem, HWnd);
      if (!VideoDriver) os::Printer::log("Could not create DIRECT3D9 Driver.", ELL_ERROR);
      break;
    case video::EDT_OPENGL:
      // The display mode is switched before the driver is made, so the driver starts on the final
      // mode. Its result is not checked: a refused mode is logged and the driver is still created.
      switchToFullScreen();
      // Here a factory that returns null falls back to the built-in driver; in the OpenGL ES 2
      // case below a null from the factory is final.
      if (MakeDriver) VideoDriver = MakeDriver(this);
      if (!VideoDriver) VideoDriver = video::createOpenGLDriver(CreationParams, FileSystem, this);
      if (!VideoDriver) os::Printer::log("Could not create OpenGL driver.", ELL_ERROR);
      break;
    case video::EDT_OGLES2:
      switchToFullScreen();
      // A factory given to the device makes the driver in its place.
      VideoDriver = MakeDriver ? MakeDriver(this) : video::createOGLES2Driver(CreationParams, FileSystem, this);
      if (!VideoDriver) os::Printer::log("Could not create OpenGL-ES2 driver.", ELL_ERROR);
      break;
    case video::EDT_OPENGL2:
      os::Printer::log("OpenGL-2 driver was not compiled in.", ELL_ERROR);
      break;
    default:
      os::Printer::log("Unable to create video driver of unknown type.", ELL_ERROR);
      break;
  }
  // The OpenGL driver may have made the window again: its handle stays.
  SetGameWindow(HWnd);
}

// Returns false once the device is closing, which ends the caller's loop. The event queue is
// emptied first, so a burst of size events leads to a single resize, and nothing is resized or
// polled after a close.
bool CIrrDeviceWin32::run() {
  os::Timer::tick();
  qd2video::WindowEvent event;
  while (Platform->pollEvent(&event)) handleEvent(event);
  if (!Close) {
    resizeIfNecessary();
    pollJoysticks();
  }
  return !Close;
}

void CIrrDeviceWin32::yield() { Platform->sleepMs(1); }

void CIrrDeviceWin32::sleep(u32 timeMs, bool pauseTimer) {
  // A missing timer counts as stopped, which keeps both guarded calls below from touching it; a
  // timer the caller had already stopped is likewise not started again.
  const bool wasStopped = Timer ? Timer->isStopped() : true;
  if (pauseTimer && !wasStopped) Timer->stop();
  Platform->sleepMs(timeMs);
  if (pauseTimer && !wasStopped) Timer->start();
}

void CIrrDeviceWin32::setWindowCaption(const wchar_t* text) {
  if (HWnd) Platform->setCaption(HWnd, narrow(text));
}

bool CIrrDeviceWin32::isWindowActive() const { return HWnd && Platform->isForeground(HWnd); }

bool CIrrDeviceWin32::isWindowFocused() const { return HWnd && Platform->isForeground(HWnd); }

bool CIrrDeviceWin32::isWindowMinimized() const { return HWnd && Platform->isMinimized(HWnd); }

// Reports false while the style is toggled, even if full screen was requested. The activation
// handling relies on this to leave a window toggled to captioned style alone when it gains or
// loses focus.
bool CIrrDeviceWin32::isFullscreen() const { return Toggled ? false : CreationParams.Fullscreen; }

// Ends the device early, before its destructor: run() returns false from now on. The window is
// destroyed here unless it came from outside.
void CIrrDeviceWin32::closeDevice() {
  Platform->postQuit();
  if (!ExternalWindow && HWnd) {
    // The driver keeps the handle: calls on a destroyed window find none.
    Platform->destroyWindow(HWnd);
    // Has to come before HWnd is cleared, since the comparison needs the old handle.
    if (GetGameWindow() == HWnd) SetGameWindow(0);
    HWnd = 0;
  }
  Close = true;
}

// Depends on the desktop depth read once in the constructor, not on the mode currently shown or on
// the driver's back buffer.
video::ECOLOR_FORMAT CIrrDeviceWin32::getColorFormat() const {
  switch (DesktopMode.bits) {
    case 16:
      return video::ECF_A1R5G5B5;
    case 24:
      return video::ECF_R8G8B8;
    case 32:
      return video::ECF_A8R8G8B8;
    default:
      return video::ECF_UNKNOWN;
  }
}

// Rebuilds the active list from scratch and returns true even when no joystick is found.
// pollJoysticks() posts nothing until this has been called.
bool CIrrDeviceWin32::activateJoysticks(core::array<SJoystickInfo>& joystickInfo) {
  joystickInfo.clear();
  const std::vector<qd2video::JoystickCaps> found = Platform->openJoysticks();
  Joysticks.clear();
  for (u32 i = 0; i < found.size(); ++i) {
    // A joystick that cannot be read now is left out.
    qd2video::JoystickState state;
    if (!Platform->readJoystick(i, &state)) continue;
    // The platform's own index is stored because the place in this list differs from it as soon as
    // one joystick has been left out.
    Joysticks.push_back(ActiveJoystick{i, found[i]});
    SJoystickInfo info;
    info.Joystick = (u8)i;
    info.Axes = found[i].axes;
    info.Buttons = found[i].buttons;
    info.Name = found[i].name.c_str();
    info.PovHat = found[i].hasPov ? SJoystickInfo::POV_HAT_PRESENT : SJoystickInfo::POV_HAT_ABSENT;
    joystickInfo.push_back(info);
  }
  for (u32 j = 0; j < joystickInfo.size(); ++j) {
    char text[256];
    snprintf(text, sizeof text, "Found joystick %d, %d axes, %d buttons '%s'", (int)j,
             (int)joystickInfo[j].Axes, (int)joystickInfo[j].Buttons, joystickInfo[j].Name.c_str());
    os::Printer::log(text, ELL_INFORMATION);
  }
  return true;
}

// Posts one event per readable joystick on each run(), whether or not its state changed. A
// joystick that fails to read is skipped this time but stays in the list.
void CIrrDeviceWin32::pollJoysticks() {
  for (u32 j = 0; j < Joysticks.size(); ++j) {
    const ActiveJoystick& active = Joysticks[j];
    qd2video::JoystickState state;
    if (!Platform->readJoystick(active.Index, &state)) continue;
    SEvent event;
    event.EventType = EET_JOYSTICK_INPUT_EVENT;
    event.JoystickEvent.Joystick = (u8)j;
    // Undefined when the joystick has no point of view or it is out of range.
    event.JoystickEvent.POV = (u16)state.pov;
    if (!active.Caps.hasPov || event.JoystickEvent.POV > 35900) event.JoystickEvent.POV = 65535;
    // Axes the joystick does not have stay at 0, the centre position.
    for (int axis = 0; axis < SEvent::SJoystickEvent::NUMBER_OF_AXES; ++axis)
      event.JoystickEvent.Axis[axis] = 0;
    event.JoystickEvent.ButtonStates = state.buttons;
    // An empty or reversed range becomes 1, so the scaling below cannot divide by zero.
    const u32 range = state.axisMax > state.axisMin ? state.axisMax - state.axisMin : 1;
    const u32 axes = std::min(active.Caps.axes, 6u);
    // Maps each axis range onto -32768 to 32767; the 64-bit constant keeps the product from
    // overflowing. Example: in a range of 0 to 1023, the value 512 gives 65535 * 512 / 1023 =
    // 32799, less 32768 is 31, close to centre.
    for (u32 axis = 0; axis < axes; ++axis)
      event.JoystickEvent.Axis[axis] =
          (s16)((s32)((65535ull * (state.axis[axis] - state.axisMin)) / range) - 32768);
    postEventFromUser(event);
  }
}

bool CIrrDeviceWin32::setGammaRamp(f32 red, f32 green, f32 blue, f32 brightness, f32 contrast) {
  qd2video::GammaRamp ramp;
  calculateGammaRamp(ramp[0], red, brightness, contrast);
  calculateGammaRamp(ramp[1], green, brightness, contrast);
  calculateGammaRamp(ramp[2], blue, brightness, contrast);
  return Platform->setGammaRamp(HWnd, ramp);
}

// The three colour outputs are written only when the ramp could be read. Brightness and contrast
// are not recovered from it and come back as 0 either way.
bool CIrrDeviceWin32::getGammaRamp(f32& red, f32& green, f32& blue, f32& brightness, f32& contrast) {
  qd2video::GammaRamp ramp;
  const bool read = Platform->getGammaRamp(HWnd, ramp);
  if (read) {
    calculateGammaFromRamp(red, ramp[0]);
    calculateGammaFromRamp(green, ramp[1]);
    calculateGammaFromRamp(blue, ramp[2]);
  }
  brightness = 0.f;
  contrast = 0.f;
  return read;
}

// Does nothing for an adopted window, without a driver, or when full screen was requested, even if
// the window is currently toggled out of it.
void CIrrDeviceWin32::setResizable(bool resize) {
  if (ExternalWindow || !VideoDriver || CreationParams.Fullscreen) return;
  const DWORD style = resize ? (WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS)
                             : (WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | WS_CLIPSIBLINGS);
  if (!Platform->setWindowStyle(HWnd, style))
    os::Printer::log("Could not change window style.");
  s32 width, height;
  core::dimension2du clamped;
  // The size is worked out again because the new style has a different frame. It starts from
  // WindowedSize, so a size the user has dragged to is given up, while the upper left corner stays
  // in place.
  windowSizeFor(CreationParams.WindowedSize, style, true, &width, &height, &clamped);
  CreationParams.WindowSize = clamped;
  const RECT r = Platform->getWindowRect(HWnd);
  Platform->moveWindow(HWnd, r.left, r.top, width, height);
  Platform->showWindow(HWnd, qd2video::ShowCommand::Normal);
}

void CIrrDeviceWin32::minimizeWindow() {
  if (HWnd) Platform->showWindow(HWnd, qd2video::ShowCommand::Minimize);
}

void CIrrDeviceWin32::maximizeWindow() {
  if (HWnd) Platform->showWindow(HWnd, qd2video::ShowCommand::Maximize);
}

void CIrrDeviceWin32::restoreWindow() {
  if (HWnd) Platform->showWindow(HWnd, qd2video::ShowCommand::Restore);
}

void CIrrDeviceWin32::clearSystemMessages() {
  // Drops pending key and mouse input, keeping the window's own events.
  qd2video::WindowEvent event;
  std::vector<qd2video::WindowEvent> keep;
  // Events worth keeping are held back until the queue is empty, so handling them cannot feed new
  // events into this loop. Posted user events are dropped along with the input.
  while (Platform->pollEvent(&event)) {
    if (event.type == qd2video::WindowEvent::Activate || event.type == qd2video::WindowEvent::Size ||
        event.type == qd2video::WindowEvent::Close || event.type == qd2video::WindowEvent::Quit)
      keep.push_back(event);
  }
  for (const qd2video::WindowEvent& e : keep) handleEvent(e);
}

bool CIrrDeviceWin32::canToggleWindowStyle() {
  return VideoDriver && !VideoDriver->checkDriverReset();
}

// Does nothing and reports success when full screen was not requested. With reset it returns to
// the desktop mode, otherwise it sets the display to WindowSize and the requested depth.
bool CIrrDeviceWin32::switchToFullScreen(bool reset) {
  if (!CreationParams.Fullscreen) return true;
  if (reset) {
    if (ChangedToFullScreen) return Platform->changeDisplaySettings(0) == qd2video::DISP_CHANGE_SUCCESSFUL;
    return true;
  }

  // Starting from the desktop mode makes the first attempt ask for the desktop's refresh rate as
  // well.
  qd2video::DisplayMode mode = Platform->getDesktopMode();
  mode.width = CreationParams.WindowSize.Width;
  mode.height = CreationParams.WindowSize.Height;
  mode.bits = CreationParams.Bits;
  LONG res = Platform->changeDisplaySettings(&mode);
  if (res != qd2video::DISP_CHANGE_SUCCESSFUL) {
    // once more without the frequency
    mode.frequency = 0;
    res = Platform->changeDisplaySettings(&mode);
  }

  switch (res) {
    case qd2video::DISP_CHANGE_SUCCESSFUL:
      ChangedToFullScreen = true;
      return true;
    case qd2video::DISP_CHANGE_RESTART:
      os::Printer::log(
          "Switch to fullscreen: The computer must be restarted in order for the graphics mode to work.",
          ELL_ERROR);
      break;
    case qd2video::DISP_CHANGE_BADFLAGS:
      os::Printer::log("Switch to fullscreen: An invalid set of flags was passed in.", ELL_ERROR);
      break;
    case qd2video::DISP_CHANGE_BADPARAM:
      os::Printer::log(
          "Switch to fullscreen: An invalid parameter was passed in. This can include an invalid flag or combination of flags.",
          ELL_ERROR);
      break;
    case qd2video::DISP_CHANGE_FAILED:
      os::Printer::log("Switch to fullscreen: The display driver failed the specified graphics mode.",
                       ELL_ERROR);
      break;
    case qd2video::DISP_CHANGE_BADMODE:
      os::Printer::log("Switch to fullscreen: The graphics mode is not supported.", ELL_ERROR);
      break;
    default:
      os::Printer::log("An unknown error occured while changing to fullscreen.", ELL_ERROR);
      break;
  }
  return false;
}

// Swaps between the window as created and an alternative look. A popup or full-screen window
// becomes a captioned 960x544 one, a captioned window becomes a borderless one covering the
// screen, and the next call goes back. Toggled is read at the start and flipped at the end, so it
// tells which of the two is showing.
void CIrrDeviceWin32::toggleWindowStyle() {
  core::dimension2du size = CreationParams.WindowedSize;
  bool popupAtOrigin = false;
  bool driverFullScreen = false;
  DWORD style;

  if (Toggled) {
    // The display mode is switched before the metrics are read below, so size and position are
    // worked out for the mode the window will live in.
    if (CreationParams.Fullscreen) switchToFullScreen();
    driverFullScreen = CreationParams.Fullscreen;
    style = (CreationParams.Fullscreen || CreationParams.BorderlessWindow) ? WS_POPUP
                                                                            : kCaptionedStyle;
    DebugTrace("\xe5\xbe\xa9\xe5\xb8\xb0\n");  // return
  } else {
    if (CreationParams.BorderlessWindow || CreationParams.Fullscreen) {
      size.set(960, 544);
      style = kCaptionedStyle;
      DebugTrace("window\xe5\x8c\x96\n");  // make window
    } else {
      size.set((u32)Platform->getSystemMetrics(SM_CXSCREEN),
               (u32)Platform->getSystemMetrics(SM_CYSCREEN));
      style = WS_POPUP;
      popupAtOrigin = true;
      DebugTrace("border\xe5\x8c\x96\n");  // make borderless
    }
    if (CreationParams.Fullscreen && ChangedToFullScreen) {
      Platform->changeDisplaySettings(0);
      // Cleared so that the destructor does not restore the desktop mode again while the window
      // stays toggled.
      ChangedToFullScreen = false;
    }
  }

  Platform->setWindowStyle(HWnd, style);
  // Depends on how the device was created, not on the style being applied. A borderless popup has
  // no frame, so at exactly the screen's size it passes through the clamp unchanged.
  const bool clamp = !CreationParams.Fullscreen && !CreationParams.BorderlessWindow;
  s32 width, height;
  core::dimension2du clamped;
  windowSizeFor(size, style, clamp, &width, &height, &clamped);
  if (clamp && clamped != size) CreationParams.WindowSize = clamped;

  const s32 screenW = Platform->getSystemMetrics(SM_CXSCREEN);
  const s32 screenH = Platform->getSystemMetrics(SM_CYSCREEN);
  s32 x = std::max(0, (screenW - width) / 2);
  s32 y = std::max(0, (screenH - height) / 2);
  if (driverFullScreen || popupAtOrigin) x = y = 0;

  DebugTrace("resize %d, %d\n", width, height);
  if (VideoDriver) VideoDriver->setDisplayMode(driverFullScreen, (u32)width, (u32)height);
  Platform->showWindow(HWnd, qd2video::ShowCommand::Normal);
  Platform->moveWindow(HWnd, x, y, width, height);
  DebugTrace("clientSize %d, %d\n", width, height);
  Toggled = !Toggled;
}

// Brings the driver and the cursor control in line with the real client area once a resize is
// pending. Without a driver the request stays pending.
void CIrrDeviceWin32::resizeIfNecessary() {
  if (!Resized || !VideoDriver) return;
  const RECT r = Platform->getClientRect(HWnd);
  const s32 width = r.right - r.left;
  const s32 height = r.bottom - r.top;
  char text[256];
  const core::dimension2du& screen = VideoDriver->getScreenSize();
  // Sizes under 2 pixels, as a minimized window may report, are not passed on, so the driver keeps
  // its last usable size; an unchanged size is not worth a driver resize.
  if (width < 2 || height < 2 || ((u32)width == screen.Width && (u32)height == screen.Height)) {
    snprintf(text, sizeof text, "Ignoring resize operation to (%ld %ld)", (long)width, (long)height);
    os::Printer::log(text);
  } else {
    snprintf(text, sizeof text, "Resizing window (%ld %ld)", (long)width, (long)height);
    os::Printer::log(text);
    VideoDriver->OnResize(core::dimension2du((u32)width, (u32)height));
    // Takes the size the driver reports after OnResize(), so relative cursor positions match what
    // is really rendered.
    Win32CursorControl->setWindowSize(VideoDriver->getScreenSize());
  }
  // Cleared for ignored sizes too; otherwise the check and its log line would repeat on every
  // run().
  Resized = false;
}

void CIrrDeviceWin32::handleEvent(const qd2video::WindowEvent& event) {
  using qd2video::WindowEvent;
  switch (event.type) {
    case WindowEvent::Key:
      // Alt+Enter switches the window style, and the key is still posted to the engine afterwards
      // like any other.
      if (event.pressed && event.alt && event.virtualKey == KEY_RETURN) {
        // A held key repeats: only the first press switches.
        if (!event.repeat) {
          DebugTrace("Alt + Enter\n");
          if (canToggleWindowStyle()) {
            DebugTrace("Change WindowStyle\n");
            toggleWindowStyle();
          } else {
            DebugTrace("Can't Change WindowStyle\n");
          }
        }
      }
      postKey(event);
      break;
    case WindowEvent::Text:
      // Characters the key events do not carry (input methods, dead keys).
      for (size_t i = 0; i < event.text.size();) {
        // Decodes one UTF-8 character: the lead byte tells the length and gives the top bits, each
        // following byte adds six more. Example: C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9. The
        // index test stops a sequence cut off at the end of the text from reading past it.
        const unsigned char c = (unsigned char)event.text[i];
        u32 code = c;
        size_t n = 1;
        if (c >= 0xF0) { code = c & 0x07; n = 4; }
        else if (c >= 0xE0) { code = c & 0x0F; n = 3; }
        else if (c >= 0xC0) { code = c & 0x1F; n = 2; }
        for (size_t k = 1; k < n && i + k < event.text.size(); ++k)
          code = (code << 6) | ((unsigned char)event.text[i + k] & 0x3F);
        i += n;
        // Plain ASCII is skipped because key events already deliver it; posting it here would type
        // each letter twice.
        if (code < 0x80) continue;
        SEvent e;
        e.EventType = EET_KEY_INPUT_EVENT;
        e.KeyInput.Char = (wchar_t)code;
        // No physical key belongs to such a character, so the key code is the one past the last
        // real key. Only a press is posted, with no matching release.
        e.KeyInput.Key = KEY_KEY_CODES_COUNT;
        e.KeyInput.PressedDown = true;
        e.KeyInput.Shift = false;
        e.KeyInput.Control = false;
        postEventFromUser(e);
      }
      break;
    case WindowEvent::MouseButton:
    case WindowEvent::MouseMove:
    case WindowEvent::MouseWheel:
      postMouse(event);
      break;
    case WindowEvent::Activate:
      // A full-screen window that loses focus is minimized and the desktop mode restored, so other
      // programs get their normal display; gaining focus reverses both.
      if (isFullscreen()) {
        if (event.active) {
          Platform->setForeground(HWnd);
          Platform->showWindow(HWnd, qd2video::ShowCommand::Restore);
          switchToFullScreen();
        } else {
          Platform->showWindow(HWnd, qd2video::ShowCommand::Minimize);
          switchToFullScreen(true);
        }
      }
      break;
    case WindowEvent::Size:
      // Only noted here; resizeIfNecessary() does the work after the queue is drained, using the
      // size the window has by then.
      Resized = true;
      break;
    case WindowEvent::Close:
    case WindowEvent::Quit:
      // Only the flag is set, so run() returns false and the window lives on until closeDevice()
      // or the destructor.
      Close = true;
      break;
    case WindowEvent::User: {
      SEvent e;
      e.EventType = EET_USER_EVENT;
      // Each value is narrowed to 32 bits, so a pointer does not survive the trip on a 64-bit
      // system.
      e.UserEvent.UserData1 = (s32)event.userData1;
      e.UserEvent.UserData2 = (s32)event.userData2;
      postEventFromUser(e);
      break;
    }
    default:
      break;
  }
}

void CIrrDeviceWin32::postKey(const qd2video::WindowEvent& event) {
  SEvent e;
  e.EventType = EET_KEY_INPUT_EVENT;
  e.KeyInput.Key = (EKEY_CODE)event.virtualKey;
  e.KeyInput.PressedDown = event.pressed;
  e.KeyInput.Shift = event.shift;
  // AltGr is commonly reported as Control plus Alt; leaving Control out when Alt is down keeps
  // characters typed with AltGr from looking like Control shortcuts.
  e.KeyInput.Control = event.control && !event.alt;
  e.KeyInput.Char = event.character;
  postEventFromUser(e);
}

// Moves and wheel turns post one event and return early; a button press may post a second event
// for a double or triple click.
void CIrrDeviceWin32::postMouse(const qd2video::WindowEvent& event) {
  using qd2video::WindowEvent;
  SEvent e;
  e.EventType = EET_MOUSE_INPUT_EVENT;
  e.MouseInput.X = event.x;
  e.MouseInput.Y = event.y;
  e.MouseInput.Shift = event.shift;
  e.MouseInput.Control = event.control;
  e.MouseInput.ButtonStates = event.buttons & 0x7;
  e.MouseInput.Wheel = 0;
  // Comes before any posting, so a receiver that asks the cursor control during the event sees the
  // event's own position.
  Win32CursorControl->track(event.x, event.y);

  if (event.type == WindowEvent::MouseMove) {
    e.MouseInput.Event = EMIE_MOUSE_MOVED;
    postEventFromUser(e);
    return;
  }
  if (event.type == WindowEvent::MouseWheel) {
    e.MouseInput.Event = EMIE_MOUSE_WHEEL;
    e.MouseInput.Wheel = event.wheel;
    postEventFromUser(e);
    return;
  }

  // Both tables are indexed by the platform's button number: 0 left, 1 right, 2 middle.
  static const EMOUSE_INPUT_EVENT kPressed[] = {EMIE_LMOUSE_PRESSED_DOWN, EMIE_RMOUSE_PRESSED_DOWN,
                                                EMIE_MMOUSE_PRESSED_DOWN};
  static const EMOUSE_INPUT_EVENT kReleased[] = {EMIE_LMOUSE_LEFT_UP, EMIE_RMOUSE_LEFT_UP,
                                                 EMIE_MMOUSE_LEFT_UP};
  // Other buttons have no engine event here, and the test also keeps the table index in range.
  if (event.button < 0 || event.button > 2) return;
  if (event.pressed) {
    ++ClickCount;
    e.MouseInput.Event = kPressed[event.button];
  } else {
    // Stays at 0 when a release arrives without its press, for instance after the button went down
    // outside the window.
    if (--ClickCount < 1) ClickCount = 0;
    e.MouseInput.Event = kReleased[event.button];
  }
  postEventFromUser(e);

  if (event.pressed) {
    // Only presses are counted, and the press itself has already been posted, so a receiver sees a
    // normal press before the double or triple click.
    const u32 clicks = checkSuccessiveClicks(event.x, event.y, e.MouseInput.Event);
    if (clicks == 2) {
      // Relies on the left, right and middle double-click values following each other in the
      // enumeration in the same order as the button numbers; the triple-click values below need
      // the same.
      e.MouseInput.Event = (EMOUSE_INPUT_EVENT)(EMIE_LMOUSE_DOUBLE_CLICK + event.button);
      postEventFromUser(e);
    } else if (clicks == 3) {
      e.MouseInput.Event = (EMOUSE_INPUT_EVENT)(EMIE_LMOUSE_TRIPLE_CLICK + event.button);
      postEventFromUser(e);
    }
  }
}

// The caller owns the returned device. It is returned even when no video driver could be made, so
// a non-null result alone does not mean that rendering is possible.
IrrlichtDevice* createDeviceWin32(const SIrrlichtCreationParameters& params) {
  return new CIrrDeviceWin32(params);
}

}  // namespace irr
