// The window device's decisions on a scripted platform: full-screen fit,
// window sizes and captions, Alt+Enter modes, focus, resize filter and the
// driver choice by type.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CIrrDeviceWin32.h"
#include "CNullDriver.h"
#include "GameHooks.h"
#include "SdlWindowPlatform.h"
#include "IFileSystem.h"
#include "fake_window_platform.h"
#include "icon_writer.h"
#include "support/video/log_capture.h"

using irr::CIrrDeviceWin32;
using irr::core::dimension2du;
using qd2video::DisplayMode;
using qd2video::WindowEvent;

namespace {

// A driver that records what the device asks of it.
class RecordingDriver : public irr::video::CNullDriver {
 public:
  // The null driver base draws nothing, so the tests can follow the device's calls without a real
  // OpenGL context.
  RecordingDriver(irr::io::IFileSystem* fs, const dimension2du& size) : CNullDriver(fs, size) {}
  // Answers with the flag a test sets. While it is true, Alt+Enter must leave the window alone and
  // write only a trace.
  bool checkDriverReset() override { return resetPending; }
  // Keeps each request as text, such as "full 1920x1080" or "window 966x573", so a test can
  // compare the whole history in one go. It doesn't call the base and reports success, so the
  // device carries on as if the mode had been set.
  bool setDisplayMode(bool fullScreen, irr::u32 width, irr::u32 height) override {
    displayModes.push_back((fullScreen ? "full " : "window ") + std::to_string(width) + "x" +
                           std::to_string(height));
    return true;
  }
  // The base call comes first so that the null driver's own size handling still runs; the size is
  // then noted for the resize tests.
  void OnResize(const dimension2du& size) override {
    CNullDriver::OnResize(size);
    resizes.push_back(size);
  }
  // Set it after DeviceRig::open, because the driver doesn't exist before the factory there has
  // run.
  bool resetPending = false;
  std::vector<std::string> displayModes;
  std::vector<dimension2du> resizes;
};

// One device with what it depends on: a scripted platform, a log receiver and the debug traces.
// The device holds the address of the platform and of the log, and the trace sink holds the
// address of the rig, so a rig has to stay where it was built and outlive its device.
struct DeviceRig {
  qdtest::FakeWindowPlatform platform;
  qdtest::LogCapture log;
  std::vector<std::string> traces;
  // Borrowed from the device. It stays null when a test builds the device itself instead of
  // calling open.
  RecordingDriver* driver = nullptr;
  // Owned by the rig, which drops it at the end. A test that drops it earlier has to set it to
  // null.
  CIrrDeviceWin32* device = nullptr;

  // The sink goes in before a device exists, so traces written during its construction, such as
  // the locale line, are caught too.
  DeviceRig() {
    qd2video::SetDebugTraceSink([this](const std::string& line) { traces.push_back(line); });
  }
  // The device goes first, while the platform and the log are still alive: members are destroyed
  // after this body. The sink is cleared last, since its lambda points into this rig and must not
  // be called once the rig is gone.
  ~DeviceRig() {
    if (device) device->drop();
    qd2video::SetDebugTraceSink(nullptr);
  }
  // A creation record with the log as event receiver and the most detailed logging level, so that
  // tests can look for debug lines as well as errors. Tests change single fields before handing it
  // to open.
  irr::SIrrlichtCreationParameters params(bool fullscreen, bool borderless, dimension2du size) {
    irr::SIrrlichtCreationParameters p;
    p.DriverType = irr::video::EDT_OPENGL;
    p.WindowSize = size;
    p.Fullscreen = fullscreen;
    p.BorderlessWindow = borderless;
    p.EventReceiver = &log;
    p.LoggingLevel = irr::ELL_DEBUG;
    p.WindowCaption = "Game";
    return p;
  }
  // A device whose OpenGL driver is a RecordingDriver.
  void open(const irr::SIrrlichtCreationParameters& p) {
    // The factory is called with the device under construction and takes the size from the
    // device's own record rather than from p, so the driver starts with the size the device has
    // settled on by then.
    device = new CIrrDeviceWin32(p, &platform, [this](CIrrDeviceWin32* d) -> irr::video::IVideoDriver* {
      driver = new RecordingDriver(d->getFileSystem(), d->getCreationParameters().WindowSize);
      return driver;
    });
  }
  // Queues one Return press with Alt held and lets the device handle it in a single run. With
  // repeat set, the event stands for a key that is still held down.
  void altEnter(bool repeat = false) {
    WindowEvent e;
    e.type = WindowEvent::Key;
    e.virtualKey = irr::KEY_RETURN;
    e.pressed = true;
    e.alt = true;
    e.repeat = repeat;
    platform.events.push_back(e);
    device->run();
  }
  // Queues one focus change, gained or lost, and lets the device handle it in a single run.
  void activate(bool active) {
    WindowEvent e;
    e.type = WindowEvent::Activate;
    e.active = active;
    platform.events.push_back(e);
    device->run();
  }
  // Counts exact matches, so the text given has to include the trace's trailing line break.
  int traceCount(const std::string& line) const {
    int n = 0;
    for (const std::string& t : traces) n += t == line;
    return n;
  }
};

// Puts style, position and outer size into one comparable string, such as "captioned 477,253
// 966x573". The size includes the frame, which adds 6 columns and 29 rows here: a 960x544 client
// area gives 966x573.
std::string rectText(const qdtest::FakeWindowPlatform::Window& w) {
  return std::string(w.style & WS_POPUP ? "popup " : "captioned ") + std::to_string(w.x) + "," +
         std::to_string(w.y) + " " + std::to_string(w.width) + "x" + std::to_string(w.height);
}

// A listed mode counts if it holds the request on both sides, and it replaces an earlier choice
// only if it fits inside that one on both sides. The result therefore depends on the list's order,
// as the first two cases show with the same two modes. If nothing holds 960x544, or the list is
// empty, the desktop's 1920x1080 is the answer.
TEST(FullScreenFit, TakesTheSmallestListedModeThatHoldsTheRequest) {
  const DisplayMode desktop{1920, 1080, 32, 60};
  struct Case {
    std::vector<DisplayMode> modes;
    dimension2du expected;
  } cases[] = {
      {{{1024, 768, 32, 60}, {1280, 720, 32, 60}}, {1024, 768}},
      // the walk follows the list: 768 rows do not fit inside a chosen 720
      {{{1280, 720, 32, 60}, {1024, 768, 32, 60}}, {1280, 720}},
      {{{800, 600, 32, 60}, {640, 480, 32, 60}}, {1920, 1080}},
      {{}, {1920, 1080}},
      {{{960, 544, 32, 60}}, {960, 544}},
  };
  for (const Case& c : cases) {
    // The message must not index an empty mode list, so it prints 0 for that case.
    EXPECT_EQ(CIrrDeviceWin32::fitFullScreenSize({960, 544}, desktop, c.modes), c.expected)
        << "first mode " << (c.modes.empty() ? 0u : c.modes[0].width);
  }
}

// The constructor takes the record by const reference, yet the size picked for full screen has to
// show up in the caller's own record. That is why the test passes a named record and reads it
// again after opening.
TEST(FullScreenFit, TheCallersRecordLearnsTheSize) {
  DeviceRig rig;
  rig.platform.modes = {{1024, 768, 32, 60}, {1280, 720, 32, 60}};
  irr::SIrrlichtCreationParameters p = rig.params(true, false, {960, 544});
  rig.open(p);
  EXPECT_EQ(p.WindowSize, dimension2du(1024, 768));
  // The size remembered for windowed use takes the picked mode too, not the 960x544 asked for.
  EXPECT_EQ(rig.device->getCreationParameters().WindowedSize, dimension2du(1024, 768));
  EXPECT_EQ(rectText(rig.platform.only()), "popup 0,0 1024x768");
  // The driver's start switched the display to that mode.
  EXPECT_EQ(rig.platform.calls, std::vector<std::string>{"display 1024x768"});
}

// A client area of 1280x720 with its frame would need 1286x749, more than the screen has. The
// outer size is cut to 1280x720 and the client area shrinks to 1274x691, which the record must
// report. A borderless window has no frame, so its client area keeps the full 1280x720.
TEST(WindowSize, CaptionedWindowsAreClampedToTheScreenBorderlessOnesAreNot) {
  struct Case {
    bool borderless;
    std::string window;
    dimension2du windowSize;
  } cases[] = {
      {false, "captioned 0,0 1280x720", {1280 - 6, 720 - 29}},
      {true, "popup 0,0 1280x720", {1280, 720}},
  };
  for (const Case& c : cases) {
    DeviceRig rig;
    // The screen size has to be scripted before open, because the window is created while the
    // device is being constructed.
    rig.platform.screenWidth = 1280;
    rig.platform.screenHeight = 720;
    rig.open(rig.params(false, c.borderless, {1280, 720}));
    EXPECT_EQ(rectText(rig.platform.only()), c.window) << c.borderless;
    EXPECT_EQ(rig.device->getCreationParameters().WindowSize, c.windowSize) << c.borderless;
  }
}

// The creation record's icon becomes the window's; without one the window
// gets none from the device.
TEST(WindowIcon, TheRecordsIconIsTheWindows) {
  // Each character is one pixel and each string one row, so this is a 2x2 picture.
  const char* const rows[] = {"r.", ".b"};
  compat::win32::RegisterIconResource({9103, rows, 2});
  HICON icon = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(9103), IMAGE_ICON, 0, 0,
                                             LR_DEFAULTSIZE));
  ASSERT_NE(icon, nullptr);
  int w = 0, h = 0;
  // The pixels come row by row: index 0 is the 'r' at the start of the first row and index 3 is
  // the 'b' at the end of the second.
  const uint32_t* pixels = compat::win32::IconPixels(icon, &w, &h);
  ASSERT_EQ(w, 2);
  ASSERT_EQ(h, 2);
  EXPECT_EQ(pixels[0], 0xFFD02020u);
  EXPECT_EQ(pixels[3], 0xFF2040D0u);
  // The null round shows that the window's icon comes from the record and isn't left over from the
  // round before.
  for (HICON given : {icon, static_cast<HICON>(nullptr)}) {
    DeviceRig rig;
    irr::SIrrlichtCreationParameters p = rig.params(false, false, {960, 544});
    p.WindowIcon = given;
    rig.open(p);
    EXPECT_EQ(rig.platform.only().icon, given);
  }
  EXPECT_EQ(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(9103), IMAGE_CURSOR, 0, 0, 0), nullptr)
      << "an icon is no cursor";
  // The icon belongs to the test. Both devices are gone by now, and destroying it still succeeds,
  // so neither of them has freed it.
  EXPECT_TRUE(DestroyIcon(icon));
}

// On a 1920x1080 screen the outer size of 966x573 leaves (1920 - 966) / 2 = 477 columns to the
// left and (1080 - 573) / 2 = 253 rows above, with the half row cut off.
TEST(WindowSize, ASmallCaptionedWindowIsCentred) {
  DeviceRig rig;
  rig.open(rig.params(false, false, {960, 544}));
  EXPECT_EQ(rectText(rig.platform.only()), "captioned 477,253 966x573");
}

// The Japanese caption needs country 81 and language 0411 together; one of them isn't enough.
// Without a Japanese caption such a system falls back to the plain one. Other systems never borrow
// the Japanese text, so a missing plain caption leaves the title empty.
TEST(Caption, JapaneseSystemsTakeTheJapaneseCaption) {
  struct Case {
    const char* country;
    const char* language;
    const char* caption;
    const char* japanese;
    std::string expected;
  } cases[] = {
      {"81", "0411", "Game", "Japanese", "Japanese"},
      {"81", "0411", "Game", nullptr, "Game"},
      {"1", "0409", "Game", "Japanese", "Game"},
      {"81", "0409", "Game", "Japanese", "Game"},
      {"81", "0411", nullptr, nullptr, ""},
      {"1", "0409", nullptr, "Japanese", ""},
  };
  for (const Case& c : cases) {
    DeviceRig rig;
    rig.platform.country = c.country;
    rig.platform.language = c.language;
    irr::SIrrlichtCreationParameters p = rig.params(false, false, {960, 544});
    p.WindowCaption = c.caption;
    p.WindowCaptionJapanese = c.japanese;
    rig.open(p);
    EXPECT_EQ(rig.platform.only().caption, c.expected) << c.country << "/" << c.language;
    // The trace holds the country as a number, so the expected text goes through atoi as well.
    // Each rig starts with empty traces, which makes one the right count per device.
    EXPECT_EQ(rig.traceCount(std::string("LOCALE_ICOUNTRY : ") + std::to_string(atoi(c.country)) + "\n"), 1);
  }
}

// One starting mode and what two presses of Alt+Enter should make of it. The window strings are in
// rectText's form, the mode strings in that of RecordingDriver::setDisplayMode.
struct ToggleCase {
  const char* name;
  bool fullscreen;
  bool borderless;
  dimension2du size;
  std::string toggled;      // window after the first Alt+Enter
  std::string toggledMode;  // what the driver was told
  std::string back;         // window after the second
  std::string backMode;
};

// GoogleTest finds this function through the type's namespace, so it has to stay beside
// ToggleCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ToggleCase& c, std::ostream* os) { *os << c.name; }

class AltEnter : public ::testing::TestWithParam<ToggleCase> {};

TEST_P(AltEnter, SwitchesToTheOtherModeAndBack) {
  const ToggleCase& c = GetParam();
  DeviceRig rig;
  // The list holds the full-screen case's exact size, so the fit returns 1920x1080 unchanged.
  rig.platform.modes = {{1920, 1080, 32, 60}};
  rig.open(rig.params(c.fullscreen, c.borderless, c.size));
  const std::string start = rectText(rig.platform.only());

  rig.altEnter();
  EXPECT_TRUE(rig.device->isToggled());
  EXPECT_EQ(rectText(rig.platform.only()), c.toggled);
  rig.altEnter();
  EXPECT_FALSE(rig.device->isToggled());
  EXPECT_EQ(rectText(rig.platform.only()), c.back);
  // Comparing the whole list also proves that opening the device told the driver of no mode and
  // that each press did so exactly once.
  EXPECT_EQ(rig.driver->displayModes, (std::vector<std::string>{c.toggledMode, c.backMode}));
  EXPECT_EQ(rig.traceCount("Change WindowStyle\n"), 2);
  (void)start;
}

// Full-screen and borderless starts both toggle to a captioned window with a 960x544 client area,
// whatever size was asked for; a captioned start toggles to a popup over the whole desktop, which
// the driver still hears of as "window". The driver is given the outer size, such as 966x573.
// Going back centres the old size again: (1920 - 1286) / 2 = 317 and (1080 - 749) / 2 = 165 for
// the captioned window, 320 and 180 for the borderless one.
INSTANTIATE_TEST_SUITE_P(
    Modes, AltEnter,
    ::testing::Values(
        ToggleCase{"FullScreen", true, false, {1920, 1080}, "captioned 477,253 966x573", "window 966x573",
                   "popup 0,0 1920x1080", "full 1920x1080"},
        ToggleCase{"Captioned", false, false, {1280, 720}, "popup 0,0 1920x1080", "window 1920x1080",
                   "captioned 317,165 1286x749", "window 1286x749"},
        ToggleCase{"Borderless", false, true, {1280, 720}, "captioned 477,253 966x573", "window 966x573",
                   "popup 320,180 1280x720", "window 1280x720"}),
    [](const ::testing::TestParamInfo<ToggleCase>& info) { return std::string(info.param.name); });

// A refused switch has to leave everything as it was: the toggle state, the window's place and
// style, and the driver's mode.
TEST(AltEnterGuards, NothingButATraceWhileTheDriverReportsAReset) {
  DeviceRig rig;
  rig.open(rig.params(false, false, {960, 544}));
  const std::string start = rectText(rig.platform.only());
  rig.driver->resetPending = true;
  rig.altEnter();
  EXPECT_FALSE(rig.device->isToggled());
  EXPECT_EQ(rectText(rig.platform.only()), start);
  EXPECT_EQ(rig.traceCount("Can't Change WindowStyle\n"), 1);
  EXPECT_TRUE(rig.driver->displayModes.empty());
}

// Key repeat sends further presses while the keys are held. If they counted, the window would flip
// back and forth until release.
TEST(AltEnterGuards, AHeldKeySwitchesOnlyOnce) {
  DeviceRig rig;
  rig.open(rig.params(false, false, {960, 544}));
  rig.altEnter();
  rig.altEnter(/*repeat=*/true);
  rig.altEnter(/*repeat=*/true);
  EXPECT_TRUE(rig.device->isToggled());
  // This is the check that decides. Three switches would also end in the toggled state, so
  // isToggled alone couldn't tell one switch from three.
  EXPECT_EQ(rig.driver->displayModes.size(), 1u);
}

// The order matters in both directions: the window is minimised before the desktop's mode returns,
// and it is restored before the game's mode is set again.
TEST(Focus, LosingFocusInFullScreenMinimisesAndRestoresTheDesktop) {
  DeviceRig rig;
  rig.platform.modes = {{1920, 1080, 32, 60}};
  rig.open(rig.params(true, false, {1920, 1080}));
  // Opening in full screen has already recorded a display change, which must not mix with the
  // calls checked below.
  rig.platform.calls.clear();
  rig.activate(false);
  EXPECT_EQ(rig.platform.calls, (std::vector<std::string>{"minimize", "display desktop"}));
  rig.platform.calls.clear();
  rig.activate(true);
  EXPECT_EQ(rig.platform.calls, (std::vector<std::string>{"restore", "display 1920x1080"}));
}

// Alt+Enter turns the full-screen device into a window, so a focus change has no display mode to
// give back or take again and must not minimise anything.
TEST(Focus, WhileToggledOrWindowedFocusChangesNothing) {
  DeviceRig rig;
  rig.platform.modes = {{1920, 1080, 32, 60}};
  rig.open(rig.params(true, false, {1920, 1080}));
  rig.altEnter();
  EXPECT_FALSE(rig.device->isFullscreen());
  rig.platform.calls.clear();
  rig.activate(false);
  rig.activate(true);
  EXPECT_TRUE(rig.platform.calls.empty());

  // This rig has a platform of its own, so its calls don't mix with those of the first one.
  DeviceRig windowed;
  windowed.open(windowed.params(false, false, {960, 544}));
  windowed.platform.calls.clear();
  windowed.activate(false);
  EXPECT_TRUE(windowed.platform.calls.empty());
}

// The result is scripted before open because the display change is attempted while the device
// starts. The value -7 matches none of the named results and so gets the general message.
TEST(FullScreenSwitch, RefusedModesAreLoggedByTheirResult) {
  struct Case {
    LONG result;
    const char* message;
  } cases[] = {
      {qd2video::DISP_CHANGE_RESTART, "The computer must be restarted"},
      {qd2video::DISP_CHANGE_BADPARAM, "An invalid parameter was passed in."},
      {qd2video::DISP_CHANGE_BADFLAGS, "An invalid set of flags was passed in."},
      {qd2video::DISP_CHANGE_BADMODE, "The graphics mode is not supported."},
      {qd2video::DISP_CHANGE_FAILED, "The display driver failed the specified graphics mode."},
      {-7, "An unknown error occured while changing to fullscreen."},
  };
  for (const Case& c : cases) {
    DeviceRig rig;
    rig.platform.modes = {{1920, 1080, 32, 60}};
    rig.platform.displayResult = c.result;
    rig.open(rig.params(true, false, {1920, 1080}));
    // Two attempts fail, but the log gets a single message for both.
    EXPECT_EQ(rig.log.count(c.message), 1) << c.result << "\n" << rig.log.all();
    // Asked twice: with and without the refresh rate.
    EXPECT_EQ(rig.platform.calls, (std::vector<std::string>{"display 1920x1080", "display 1920x1080"}));
    // Nothing was changed, so losing focus restores nothing.
    rig.platform.calls.clear();
    rig.activate(false);
    EXPECT_EQ(rig.platform.calls, std::vector<std::string>{"minimize"});
  }
}

// The sizing frame can be switched on and off in a live window without changing its outer width. A
// full-screen window has to keep the bare popup style, or a frame would show at the edges of the
// screen.
TEST(Resizable, AResizableWindowGetsASizingFrameButNotInFullScreen) {
  DeviceRig rig;
  rig.open(rig.params(false, false, {960, 544}));
  rig.device->setResizable(true);
  EXPECT_TRUE(rig.platform.only().style & WS_THICKFRAME);
  rig.device->setResizable(false);
  EXPECT_FALSE(rig.platform.only().style & WS_THICKFRAME);
  EXPECT_EQ(rig.platform.only().width, 966);

  DeviceRig full;
  full.platform.modes = {{1920, 1080, 32, 60}};
  full.open(full.params(true, false, {1920, 1080}));
  full.device->setResizable(true);
  EXPECT_EQ(full.platform.only().style, WS_POPUP);
}

// A side of 1 is too small and 960x544 is the size the device already has, so neither reaches the
// driver. The 2x2 case marks the smallest client area that does. Cases without a third value leave
// resized false.
TEST(ResizeFilter, TinyAndUnchangedClientAreasAreIgnored) {
  struct Case {
    int width, height;
    bool resized;
  } cases[] = {{1, 300}, {300, 1}, {960, 544}, {800, 600, true}, {2, 2, true}};
  for (const Case& c : cases) {
    DeviceRig rig;
    rig.open(rig.params(false, false, {960, 544}));
    // The size event below carries no numbers, so the device has to ask the platform for the
    // client area. Changing it after open leaves the window's creation untouched.
    rig.platform.clientWidth = c.width;
    rig.platform.clientHeight = c.height;
    WindowEvent e;
    e.type = WindowEvent::Size;
    rig.platform.events.push_back(e);
    rig.device->run();
    const std::string size = "(" + std::to_string(c.width) + " " + std::to_string(c.height) + ")";
    if (c.resized) {
      ASSERT_EQ(rig.driver->resizes.size(), 1u) << size;
      EXPECT_EQ(rig.driver->resizes[0], dimension2du(c.width, c.height));
      EXPECT_TRUE(rig.log.has("Resizing window " + size)) << rig.log.all();
    } else {
      EXPECT_TRUE(rig.driver->resizes.empty()) << size;
      EXPECT_TRUE(rig.log.has("Ignoring resize operation to " + size)) << rig.log.all();
    }
  }
}

// Collects the input events the device posts.
class EventLog : public irr::IEventReceiver {
 public:
  // Log lines arrive through the same receiver as input. They are left out and reported as not
  // handled, so the counts in the tests cover input alone; everything else is kept and reported as
  // handled.
  bool OnEvent(const irr::SEvent& e) override {
    if (e.EventType != irr::EET_LOG_TEXT_EVENT) events.push_back(e);
    return e.EventType != irr::EET_LOG_TEXT_EVENT ? true : false;
  }
  std::vector<irr::SEvent> events;
};

// Five platform events have to give six engine events: one key, one character, a press, a release,
// a second press and the double click that this second press adds.
TEST(Input, KeysTextAndClicksBecomeEngineEvents) {
  DeviceRig rig;
  rig.open(rig.params(false, false, {960, 544}));
  EventLog input;
  // While this receiver is in place, log lines no longer reach rig.log.
  rig.device->setEventReceiver(&input);

  WindowEvent key;
  key.type = WindowEvent::Key;
  key.virtualKey = qd2video::VirtualKeyFromScancode(SDL_SCANCODE_A);
  key.pressed = true;
  key.shift = true;
  key.control = true;
  key.alt = true;  // Control does not count while Alt is down
  key.character = L'A';
  WindowEvent text;
  text.type = WindowEvent::Text;
  text.text = "a\xc3\xa9";  // 'a' came with its key; the accented letter only as text
  WindowEvent click;
  click.type = WindowEvent::MouseButton;
  click.button = 1;
  click.pressed = true;
  click.x = 10;
  click.y = 20;
  WindowEvent release = click;
  release.pressed = false;
  // The order counts: the two presses need the release between them, at the same spot, to make a
  // double click.
  for (const WindowEvent& e : {key, text, click, release, click}) rig.platform.events.push_back(e);
  rig.device->run();

  ASSERT_EQ(input.events.size(), 6u);
  EXPECT_EQ(input.events[0].KeyInput.Key, irr::KEY_KEY_A);
  EXPECT_EQ(input.events[0].KeyInput.Char, L'A');
  EXPECT_TRUE(input.events[0].KeyInput.Shift);
  EXPECT_FALSE(input.events[0].KeyInput.Control);
  // The two bytes c3 a9 are UTF-8 for U+00E9. The 'a' before them must not come a second time, as
  // the key event has already delivered it.
  EXPECT_EQ(input.events[1].KeyInput.Char, (wchar_t)0xE9);
  EXPECT_EQ(input.events[2].MouseInput.Event, irr::EMIE_RMOUSE_PRESSED_DOWN);
  EXPECT_EQ(input.events[2].MouseInput.X, 10);
  // The engine's name for letting go of the right button is EMIE_RMOUSE_LEFT_UP; it has nothing to
  // do with the left button.
  EXPECT_EQ(input.events[3].MouseInput.Event, irr::EMIE_RMOUSE_LEFT_UP);
  EXPECT_EQ(input.events[4].MouseInput.Event, irr::EMIE_RMOUSE_PRESSED_DOWN);
  EXPECT_EQ(input.events[5].MouseInput.Event, irr::EMIE_RMOUSE_DOUBLE_CLICK);
  // The receiver declared after the rig is destroyed before it. Handing the log back keeps the
  // device from posting to a dead object while the rig shuts it down.
  rig.device->setEventReceiver(&rig.log);
}

// The device looks for irrlicht.ico in the working folder, so the test moves the whole process
// into an empty folder of its own and has to move it back at the end.
TEST(WindowIcon, WithoutARecordIconTheFileInTheWorkingFolderIsTaken) {
  // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char folder[] = "/tmp/qd_icon_dir_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(folder), 0);
  // Four ARGB pixels, row by row. The last one is fully transparent, so the comparison also covers
  // the alpha channel on the way through the file.
  const std::vector<uint32_t> picture = {0xFFFF0000u, 0xFF0000FFu, 0xFF00FF00u, 0u};
  {
    // No file: the window keeps the window system's icon.
    DeviceRig rig;
    rig.open(rig.params(false, false, {960, 544}));
    EXPECT_EQ(rig.platform.only().icon, nullptr);
  }
  const std::string bytes = qdtools::WriteIcon(2, 2, picture, 32);
  std::FILE* f = std::fopen("irrlicht.ico", "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  // Taken before the rig exists and compared after its scope has closed, so an icon that the
  // device loaded and didn't free would show up as a higher count.
  const int liveBefore = compat::win32::LiveIcons();
  {
    DeviceRig rig;
    rig.open(rig.params(false, false, {960, 544}));
    int w = 0, h = 0;
    const uint32_t* pixels = compat::win32::IconPixels(rig.platform.only().icon, &w, &h);
    // Has to stop the test on null, because the next line builds a vector from this pointer.
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + w * h), picture);
  }
  EXPECT_EQ(compat::win32::LiveIcons(), liveBefore) << "the device frees the icon it loaded";
  {
    // The record's icon comes first.
    const char* const rows[] = {"y"};
    compat::win32::RegisterIconResource({9104, rows, 1});
    HICON given = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(9104), IMAGE_ICON, 0, 0, 0));
    DeviceRig rig;
    irr::SIrrlichtCreationParameters p = rig.params(false, false, {960, 544});
    p.WindowIcon = given;
    rig.open(p);
    EXPECT_EQ(rig.platform.only().icon, given);
    // The device is dropped by hand so that it no longer uses the icon when the test destroys it.
    // Setting the pointer to null keeps the rig's destructor from dropping the device a second
    // time.
    rig.device->drop();
    rig.device = nullptr;
    DestroyIcon(given);
  }
  // The file goes first, by its relative name, while the process is still in the folder; rmdir
  // then works because it needs the folder to be empty.
  std::remove("irrlicht.ico");
  ASSERT_EQ(chdir(previous), 0);
  rmdir(folder);
}

// The relative position is the cursor's position divided by the corrected side. A side of 3
// becomes 4 and gives 6 / 4 = 1.5, a side of 5 becomes 6 and gives 1, and a side of 0 becomes 1,
// which avoids a division by zero and gives 6. Even sides such as 8 and 12 stay as they are.
TEST(CursorControl, TheReferenceRectangleGrowsAZeroOrOddSideByOne) {
  struct Case {
    int width, height;
    float expectX, expectY;  // relative position of the cursor at (6, 6) inside it
  } cases[] = {{3, 4, 6.f / 4, 6.f / 4}, {4, 3, 6.f / 4, 6.f / 4}, {0, 0, 6.f, 6.f}, {12, 5, 6.f / 12, 6.f / 6},
               {8, 8, 6.f / 8, 6.f / 8}};
  DeviceRig rig;
  rig.open(rig.params(false, false, {960, 544}));
  irr::gui::ICursorControl* cursor = rig.device->getCursorControl();
  for (const Case& c : cases) {
    // The rectangle starts at (10, 20) and not at the origin, so the test also shows that
    // setPosition counts from the rectangle's corner.
    irr::core::rect<irr::s32> r(10, 20, 10 + c.width, 20 + c.height);
    cursor->setReferenceRect(&r);
    cursor->setPosition(6, 6);
    const irr::core::position2d<irr::f32> at = cursor->getRelativePosition();
    EXPECT_FLOAT_EQ(at.X, c.expectX) << c.width << "x" << c.height;
    EXPECT_FLOAT_EQ(at.Y, c.expectY) << c.width << "x" << c.height;
  }
  cursor->setReferenceRect(nullptr);
}

// Closing a device that made its own window destroys the window, posts one quit and clears the
// global game window; the next run picks up the quit and returns false.
TEST(CloseDevice, PostsTheQuitAndDestroysAnOwnWindow) {
  DeviceRig rig;
  rig.open(rig.params(false, false, {960, 544}));
  ASSERT_EQ(rig.platform.windows.size(), 1u);
  rig.device->closeDevice();
  EXPECT_TRUE(rig.platform.windows.empty());
  EXPECT_EQ(std::count(rig.platform.calls.begin(), rig.platform.calls.end(), "quit"), 1);
  EXPECT_FALSE(rig.device->run());
  EXPECT_EQ(GetGameWindow(), nullptr);

  // An external window stays.
  DeviceRig outer;
  // The test creates this window and passes it in through WindowId, so the device isn't its owner.
  // Closing still posts the quit and ends run, but the window has to survive.
  HWND own = outer.platform.createWindow("host", WS_POPUP, 0, 0, 640, 480, true);
  irr::SIrrlichtCreationParameters p = outer.params(false, false, {640, 480});
  p.WindowId = own;
  outer.open(p);
  outer.device->closeDevice();
  EXPECT_EQ(outer.platform.windows.count(own), 1u);
  EXPECT_EQ(std::count(outer.platform.calls.begin(), outer.platform.calls.end(), "quit"), 1);
  EXPECT_FALSE(outer.device->run());
}

// The format is chosen from the bits of the desktop mode the platform reports. A depth without an
// entry, such as 8, gives the unknown format rather than a nearby one.
TEST(ColorFormat, FollowsTheDesktopDepth) {
  struct Case {
    unsigned bits;
    irr::video::ECOLOR_FORMAT format;
  } cases[] = {{16, irr::video::ECF_A1R5G5B5},
               {24, irr::video::ECF_R8G8B8},
               {32, irr::video::ECF_A8R8G8B8},
               {8, irr::video::ECF_UNKNOWN}};
  for (const Case& c : cases) {
    DeviceRig rig;
    rig.platform.desktop.bits = c.bits;
    rig.open(rig.params(false, false, {960, 544}));
    EXPECT_EQ(rig.device->getColorFormat(), c.format) << c.bits;
  }
}

// Joysticks are found once by activateJoysticks and then read on each run, one event per listed
// joystick. An unreadable one is left out and the numbers close up: "Stick" is the platform's
// third entry but is listed, logged and reported as joystick 1.
TEST(Joysticks, ReadableOnesAreListedLoggedAndPolledEachRun) {
  DeviceRig rig;
  rig.open(rig.params(false, false, {960, 544}));
  qd2video::JoystickCaps pad{"Pad", 3, 10, true};
  qd2video::JoystickCaps broken{"Broken", 2, 2, false};
  qd2video::JoystickCaps stick{"Stick", 2, 4, false};
  // The joysticks, their states and the readable flags are matched by position, so the three lists
  // need the same order.
  rig.platform.joysticks = {pad, broken, stick};
  qd2video::JoystickState padState;
  padState.axis[0] = 0;
  padState.axis[1] = 65535;
  padState.axis[2] = 32768;
  padState.axis[3] = 65535;  // beyond the pad's three axes
  // Bits 0, 2 and 9, the last of them being the tenth and highest button of the pad.
  padState.buttons = 0x205;
  padState.pov = 9000;
  qd2video::JoystickState stickState;
  // A range of its own shows that axes are scaled by the joystick's limits and not taken as raw
  // values.
  stickState.axisMin = 100;
  stickState.axisMax = 300;
  stickState.axis[0] = 200;
  stickState.axis[1] = 300;
  stickState.pov = 9000;  // no point of view: undefined
  rig.platform.joystickStates = {padState, padState, stickState};
  rig.platform.joystickReadable = {true, false, true};

  irr::core::array<irr::SJoystickInfo> info;
  ASSERT_TRUE(rig.device->activateJoysticks(info));
  ASSERT_EQ(info.size(), 2u);
  EXPECT_EQ(info[0].Name, "Pad");
  EXPECT_EQ(info[0].Axes, 3u);
  EXPECT_EQ(info[0].Buttons, 10u);
  EXPECT_EQ(info[0].PovHat, irr::SJoystickInfo::POV_HAT_PRESENT);
  EXPECT_EQ(info[1].Name, "Stick");
  EXPECT_EQ(info[1].PovHat, irr::SJoystickInfo::POV_HAT_ABSENT);
  EXPECT_EQ(rig.log.count("Found joystick 0, 3 axes, 10 buttons 'Pad'"), 1) << rig.log.all();
  EXPECT_EQ(rig.log.count("Found joystick 1, 2 axes, 4 buttons 'Stick'"), 1) << rig.log.all();

  EventLog input;
  rig.device->setEventReceiver(&input);
  // Directions are in hundredths of a degree, so 9000 points right and 36000 is a full turn, just
  // past the valid range. Changing the value between the two runs shows that each run reads the
  // state afresh.
  rig.platform.joystickStates[0].pov = 36000;  // out of range: undefined
  ASSERT_TRUE(rig.device->run());
  rig.platform.joystickStates[0].pov = 9000;
  ASSERT_TRUE(rig.device->run());
  rig.device->setEventReceiver(&rig.log);
  // Two joysticks in two runs give four events, so the pad's are at 0 and 2 and the stick's at 1
  // and 3.
  ASSERT_EQ(input.events.size(), 4u);
  const irr::SEvent::SJoystickEvent& a = input.events[0].JoystickEvent;
  EXPECT_EQ(input.events[0].EventType, irr::EET_JOYSTICK_INPUT_EVENT);
  EXPECT_EQ(a.Joystick, 0);
  EXPECT_EQ(a.Axis[0], -32768);
  EXPECT_EQ(a.Axis[1], 32767);
  // The raw value 32768 lies in the middle of 0 to 65535 and becomes 0 once the range is moved to
  // -32768 to 32767.
  EXPECT_EQ(a.Axis[2], 0);
  EXPECT_EQ(a.Axis[3], 0);
  EXPECT_EQ(a.ButtonStates, 0x205u);
  EXPECT_EQ(a.POV, 65535);
  const irr::SEvent::SJoystickEvent& b = input.events[1].JoystickEvent;
  EXPECT_EQ(b.Joystick, 1);
  // 200 is halfway from 100 to 300: half of 65535 is 32767.5, cut to 32767, and less 32768 that is
  // -1. The middle therefore isn't exactly 0 here.
  EXPECT_EQ(b.Axis[0], -1);
  EXPECT_EQ(b.Axis[1], 32767);
  EXPECT_EQ(b.POV, 65535);
  EXPECT_EQ(input.events[2].JoystickEvent.POV, 9000);
}

// The ramps hold 256 entries of 16 bits per colour, and an entry is (i / 255) to the power 1 /
// gamma, scaled to 65535.
TEST(GammaRamp, SetAndReadBackThroughTheDisplaysRamps) {
  DeviceRig rig;
  rig.open(rig.params(false, false, {960, 544}));
  ASSERT_TRUE(rig.device->setGammaRamp(1.f, 2.f, 0.5f, 0.f, 0.f));
  // Gamma 1 is a straight ramp; gamma 2 lifts the middle, 0.5 lowers it.
  EXPECT_EQ(rig.platform.gamma[0][255], 65535);
  // 51 / 255 is exactly 0.2, and 0.2 * 65535 = 13107.
  EXPECT_EQ(rig.platform.gamma[0][51], 13107);
  // Entry 64 would be 16448 on a straight ramp. Gamma 2 raises it to 32832, and gamma 0.5 lowers
  // it to 4128 in the blue ramp; the added 0.5 rounds to the nearest step.
  EXPECT_EQ(rig.platform.gamma[1][64], (unsigned short)(std::pow(64 / 255.f, 0.5f) * 65535.f + 0.5f));
  EXPECT_EQ(rig.platform.gamma[2][64], (unsigned short)(std::pow(64 / 255.f, 2.f) * 65535.f + 0.5f));
  // Brightness and contrast start at 7 so that the zeros checked below must have been written by
  // the call.
  irr::f32 r = 0, g = 0, b = 0, brightness = 7, contrast = 7;
  ASSERT_TRUE(rig.device->getGammaRamp(r, g, b, brightness, contrast));
  // The gamma is worked back from rounded ramp entries, so it can only be close to the value set.
  EXPECT_NEAR(r, 1.f, 0.02f);
  EXPECT_NEAR(g, 2.f, 0.05f);
  EXPECT_NEAR(b, 0.5f, 0.02f);
  EXPECT_EQ(brightness, 0.f);
  EXPECT_EQ(contrast, 0.f);

  rig.platform.hasGamma = false;
  EXPECT_FALSE(rig.device->setGammaRamp(1.f, 1.f, 1.f, 0.f, 0.f));
  EXPECT_FALSE(rig.device->getGammaRamp(r, g, b, brightness, contrast));
}

// Both Enter keys share one virtual key, while the keypad digits have their own, apart from the
// digit row. A scancode without an entry, here the mute key, gives 0.
TEST(Input, ScancodesMapToVirtualKeys) {
  struct Case {
    SDL_Scancode scancode;
    unsigned key;
  } cases[] = {{SDL_SCANCODE_A, irr::KEY_KEY_A},       {SDL_SCANCODE_Z, irr::KEY_KEY_Z},
               {SDL_SCANCODE_0, irr::KEY_KEY_0},       {SDL_SCANCODE_9, irr::KEY_KEY_9},
               {SDL_SCANCODE_F12, irr::KEY_F12},       {SDL_SCANCODE_RETURN, irr::KEY_RETURN},
               {SDL_SCANCODE_KP_ENTER, irr::KEY_RETURN}, {SDL_SCANCODE_RALT, irr::KEY_RMENU},
               {SDL_SCANCODE_LCTRL, irr::KEY_LCONTROL}, {SDL_SCANCODE_KP_0, irr::KEY_NUMPAD0},
               {SDL_SCANCODE_KP_9, irr::KEY_NUMPAD9},  {SDL_SCANCODE_PAGEDOWN, irr::KEY_NEXT},
               {SDL_SCANCODE_SLASH, irr::KEY_OEM_2},   {SDL_SCANCODE_MUTE, 0u}};
  for (const Case& c : cases)
    EXPECT_EQ(qd2video::VirtualKeyFromScancode(c.scancode), c.key) << SDL_GetScancodeName(c.scancode);
}

// Both numbers have to arrive unchanged and in order; the negative one shows that the sign is
// kept.
TEST(Input, ApplicationMessagesBecomeUserEvents) {
  DeviceRig rig;
  rig.open(rig.params(false, false, {960, 544}));
  EventLog input;
  rig.device->setEventReceiver(&input);
  WindowEvent user;
  user.type = WindowEvent::User;
  user.userData1 = 7;
  user.userData2 = -3;
  rig.platform.events.push_back(user);
  rig.device->run();
  rig.device->setEventReceiver(&rig.log);
  ASSERT_EQ(input.events.size(), 1u);
  EXPECT_EQ(input.events[0].EventType, irr::EET_USER_EVENT);
  EXPECT_EQ(input.events[0].UserEvent.UserData1, 7);
  EXPECT_EQ(input.events[0].UserEvent.UserData2, -3);
}

// Shift picks the upper sign of a US key. Caps Lock acts on letters, and together with Shift the
// two cancel out, giving 'a' again. Keypad digits have a character only with Num Lock on, and
// function keys have none, shown as 0.
TEST(Input, TheKeysCharacterFollowsShift) {
  struct Case {
    SDL_Keycode sym;
    Uint16 mod;
    wchar_t character;
  } cases[] = {{SDLK_1, KMOD_NONE, L'1'},        {SDLK_1, KMOD_LSHIFT, L'!'},     {SDLK_2, KMOD_RSHIFT, L'@'},
               {SDLK_0, KMOD_LSHIFT, L')'},      {SDLK_MINUS, KMOD_LSHIFT, L'_'}, {SDLK_EQUALS, KMOD_LSHIFT, L'+'},
               {SDLK_LEFTBRACKET, KMOD_LSHIFT, L'{'}, {SDLK_BACKSLASH, KMOD_LSHIFT, L'|'},
               {SDLK_SEMICOLON, KMOD_LSHIFT, L':'}, {SDLK_QUOTE, KMOD_LSHIFT, L'"'}, {SDLK_SLASH, KMOD_LSHIFT, L'?'},
               {SDLK_BACKQUOTE, KMOD_LSHIFT, L'~'}, {SDLK_PERIOD, KMOD_NONE, L'.'}, {SDLK_a, KMOD_NONE, L'a'},
               {SDLK_a, KMOD_LSHIFT, L'A'},      {SDLK_a, KMOD_CAPS, L'A'},
               {SDLK_a, (Uint16)(KMOD_CAPS | KMOD_LSHIFT), L'a'}, {SDLK_SPACE, KMOD_LSHIFT, L' '},
               {SDLK_RETURN, KMOD_NONE, L'\r'},  {SDLK_KP_5, KMOD_NUM, L'5'},   {SDLK_KP_5, KMOD_NONE, 0},
               {SDLK_F1, KMOD_LSHIFT, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(qd2video::KeyCharacter(c.sym, c.mod), c.character) << SDL_GetKeyName(c.sym) << " " << c.mod;
}

// SDL's own events through the SDL platform: a shifted key's character and
// an application message.
TEST(Input, TheSdlPlatformTranslatesShiftedKeysAndUserMessages) {
  qd2video::SdlWindowPlatform platform;
  // Starting SDL can leave events of its own in the queue. They are thrown away so that the first
  // poll below returns the pushed key.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_Event key;
  SDL_zero(key);
  key.type = SDL_KEYDOWN;
  key.key.state = SDL_PRESSED;
  key.key.keysym.scancode = SDL_SCANCODE_1;
  key.key.keysym.sym = SDLK_1;
  key.key.keysym.mod = KMOD_LSHIFT;
  ASSERT_EQ(SDL_PushEvent(&key), 1);
  SDL_Event user;
  SDL_zero(user);
  user.type = SDL_USEREVENT;
  // SDL carries user data as pointers. The numbers go through intptr_t so that a negative one
  // keeps its sign on the way there and back.
  user.user.data1 = reinterpret_cast<void*>(static_cast<intptr_t>(42));
  user.user.data2 = reinterpret_cast<void*>(static_cast<intptr_t>(-5));
  ASSERT_EQ(SDL_PushEvent(&user), 1);

  WindowEvent e;
  ASSERT_TRUE(platform.pollEvent(&e));
  EXPECT_EQ(e.type, WindowEvent::Key);
  EXPECT_EQ(e.virtualKey, (unsigned)irr::KEY_KEY_1);
  EXPECT_TRUE(e.shift);
  EXPECT_EQ(e.character, L'!');
  ASSERT_TRUE(platform.pollEvent(&e));
  EXPECT_EQ(e.type, WindowEvent::User);
  EXPECT_EQ(e.userData1, 42);
  EXPECT_EQ(e.userData2, -5);

  platform.postQuit();
  // SDL ends one poll round where its pump stopped: the quit comes in the next.
  bool quit = false;
  // Each round empties the queue and remembers a quit seen on the way. The limit of two rounds
  // makes a missing quit fail the test instead of looping for ever.
  for (int round = 0; round < 2 && !quit; ++round)
    while (platform.pollEvent(&e)) quit = quit || e.type == WindowEvent::Quit;
  EXPECT_TRUE(quit);
}

// A virtual joystick of SDL through the SDL platform.
TEST(Joysticks, TheSdlPlatformReadsAttachedJoysticks) {
  qd2video::SdlWindowPlatform platform;
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
  // Two axes, three buttons and one hat, which the caps below have to mirror.
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 3, 1);
  ASSERT_GE(index, 0) << SDL_GetError();
  const std::vector<qd2video::JoystickCaps> found = platform.openJoysticks();
  // The list follows SDL's device indices. Other joysticks may be attached to the machine, so the
  // virtual one is looked up by its index and not assumed to be the first.
  ASSERT_EQ(found.size(), (size_t)SDL_NumJoysticks());
  const qd2video::JoystickCaps& caps = found[(size_t)index];
  EXPECT_EQ(caps.axes, 2u);
  EXPECT_EQ(caps.buttons, 3u);
  EXPECT_TRUE(caps.hasPov);
  // SDL finds a joystick by instance id only while it is open, so this depends on the
  // openJoysticks call above.
  SDL_Joystick* j = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
  ASSERT_NE(j, nullptr);
  SDL_JoystickSetVirtualAxis(j, 0, -32768);
  SDL_JoystickSetVirtualAxis(j, 1, 32767);
  SDL_JoystickSetVirtualButton(j, 2, SDL_PRESSED);
  SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_RIGHT);
  qd2video::JoystickState state;
  ASSERT_TRUE(platform.readJoystick((unsigned)index, &state));
  // SDL's signed axis range is moved up by 32768, so -32768 reads as 0 and 32767 as 65535. Button
  // 2 is bit 2, which makes 4, and a hat pushed right is 9000.
  EXPECT_EQ(state.axis[0], 0u);
  EXPECT_EQ(state.axis[1], 65535u);
  EXPECT_EQ(state.buttons, 4u);
  EXPECT_EQ(state.pov, 9000u);
  // An index past the opened joysticks has to be refused, not read.
  EXPECT_FALSE(platform.readJoystick(99, &state));
  SDL_JoystickDetachVirtual(index);
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

// A missing driver isn't fatal to the device: it still exists, returns null for the driver and
// logs one reason that depends on the type asked for.
TEST(CreateDriver, TypesWithoutADriverLogWhyAndLeaveNoDriver) {
  struct Case {
    irr::u32 type;
    const char* message;
  } cases[] = {
      {1, "Software driver was not compiled in."},
      {2, "Burning's Video driver was not compiled in."},
      {3, "DIRECT3D8 Driver was not compiled into this dll. Try another one."},
      {4, "Could not create DIRECT3D9 Driver."},
      {6, "Unable to create video driver of unknown type."},
      {7, "Could not create OpenGL-ES2 driver."},
      {8, "OpenGL-2 driver was not compiled in."},
      {9, "Unable to create video driver of unknown type."},
      // The highest value the type can hold: its named values end at 8, so
      // anything past 15 would not be a value of the type at all.
      {15, "Unable to create video driver of unknown type."},
  };
  for (const Case& c : cases) {
    DeviceRig rig;
    irr::SIrrlichtCreationParameters p = rig.params(false, false, {960, 544});
    p.DriverType = (irr::video::E_DRIVER_TYPE)c.type;
    // Type 7 has a driver: here its creation fails (the fake window has no
    // context to give).
    CIrrDeviceWin32::DriverFactory failing;
    // The other types get an empty factory, so the device takes its own path for each of them.
    if (c.type == 7) failing = [](CIrrDeviceWin32*) -> irr::video::IVideoDriver* { return nullptr; };
    rig.device = new CIrrDeviceWin32(p, &rig.platform, failing);
    EXPECT_EQ(rig.device->getVideoDriver(), nullptr) << c.type;
    EXPECT_EQ(rig.log.count(c.message), 1) << c.type << "\n" << rig.log.all();
    // The game window is handed over whether or not a driver exists.
    EXPECT_EQ(GetGameWindow(), rig.device->getWindow()) << c.type;
  }
}

// No factory is passed, so the device makes the null driver itself. The driver takes its screen
// size straight from the record, and the platform is never asked for a window.
TEST(CreateDriver, TheNullDriverNeedsNoWindow) {
  DeviceRig rig;
  irr::SIrrlichtCreationParameters p = rig.params(false, false, {320, 200});
  p.DriverType = irr::video::EDT_NULL;
  rig.device = new CIrrDeviceWin32(p, &rig.platform);
  ASSERT_NE(rig.device->getVideoDriver(), nullptr);
  EXPECT_EQ(rig.device->getVideoDriver()->getScreenSize(), dimension2du(320, 200));
  EXPECT_TRUE(rig.platform.windows.empty());
}

}  // namespace
