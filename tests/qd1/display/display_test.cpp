/*
 * Checks window sizing, mouse position mapping and the life of a Direct3D 9 device against a
 * simulated adapter. The first two tests call plain functions with set inputs; the rest share a
 * fixture that starts SDL, fills the global display settings, creates window and device, and reads
 * back what the simulated device recorded. Settings must be written before creation, because the
 * device parameters are derived from them. Failures are observed through captured standard output
 * and recorded message boxes, and resource hooks write a trace that shows their order around a
 * reset.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d3d9/standin.h"
#include "framework/display/device.h"
#include "framework/display/display_settings.h"
#include "framework/display/window.h"
#include "framework/display/window_rect.h"
#include "win32/message_box.h"
#include "win32/window.h"

namespace {

// A framed size that overshoots loses exactly the overshoot: 4000 wide needs 4000 + fw, which is
// 4000 + fw - 1920 too much, leaving 1920 - fw. Width and height are handled separately, so
// 800x3000 keeps its width. Without a frame the requested size is ignored and the whole screen is
// returned.
TEST(ComputeWindowRect, FramedWindowsAreReducedToFitTheScreen) {
  compat::win32::OverrideScreenSize(1920, 1080);
  const int fw = 2 * compat::win32::kFrameBorder;
  // The caption adds to the height alone, so fh is larger than fw by kCaptionHeight.
  const int fh = 2 * compat::win32::kFrameBorder + compat::win32::kCaptionHeight;
  const struct {
    int width, height;
    bool framed;
    int outW, outH;
  } cases[] = {
      {1280, 720, true, 1280, 720},
      {1920 - fw - 1, 1080 - fh - 1, true, 1920 - fw - 1, 1080 - fh - 1},  // fits
      {1920, 1080, true, 1920 - fw, 1080 - fh},                            // screen minus the frame
      {4000, 720, true, 1920 + 4000 - (4000 + fw), 720},
      {800, 3000, true, 800, 1080 - fh},
      {1920 - fw, 1080 - fh, true, 1920 - fw, 1080 - fh},  // exactly the screen: kept
      {1280, 720, false, 1920, 1080},
  };
  for (const auto& c : cases) {
    int w = 0, h = 0;
    ComputeWindowRect(&w, &h, c.width, c.height, c.framed);
    EXPECT_EQ(w, c.outW) << c.width << "x" << c.height << (c.framed ? " framed" : "");
    EXPECT_EQ(h, c.outH) << c.width << "x" << c.height << (c.framed ? " framed" : "");
  }
  // The screen size override outlives the test, so 1920x1080 must not be left set for later ones.
  compat::win32::OverrideScreenSize(0, 0);
}

TEST(WindowToScreen, UsesThePublishedLetterbox) {
  // The arguments are the offset in x and y, then the scale in x and y. Window x 1037 becomes
  // (1037 - 117) / 2 = 460, and y 1087 becomes 543.5, cut to 543. Left of the picture, x 100 gives
  // -8.5, which must become -8: the result is cut toward zero, not rounded down.
  SetScreenMapping(117.0f, 0.0f, 2.0f, 2.0f);
  const struct {
    int x, y, outX, outY;
  } cases[] = {{117, 0, 0, 0}, {1037, 1087, 460, 543}, {118, 1, 0, 0}, {100, 10, -8, 5}};
  for (const auto& c : cases) {
    int x = c.x, y = c.y;
    WindowToScreen(&x, &y);
    EXPECT_EQ(x, c.outX) << c.x;
    EXPECT_EQ(y, c.outY) << c.y;
  }
  // A zero scale can't be divided by, so it stands for "no mapping".
  SetScreenMapping(0, 0, 0, 0);  // no mapping published: positions stay
  int x = 5, y = 6;
  WindowToScreen(&x, &y);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 6);
  // Leaves an identity mapping behind, since the mapping is global state.
  SetScreenMapping(0, 0, 1, 1);
}

// A Direct3D 9 game window on the stand-in.
class Direct3DWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    // Starts from default settings, so values changed by an earlier test don't leak into this one.
    g_DisplaySettings = DisplaySettings{};
    g_DisplaySettings.direct3d = 1;
    g_DisplaySettings.windowWidth = 640;
    g_DisplaySettings.windowHeight = 360;
    g_DisplaySettings.windowMode = 0;
    // The observer captures this fixture, so TearDown has to remove it before the fixture is gone.
    // Boxes are kept as "caption: text".
    compat::win32::SetMessageBoxObserver(
        [this](const char* text, const char* caption, UINT) { boxes_.push_back(std::string(caption) + ": " + text); });
  }
  // Also runs after tests that already destroyed their device or never got one, so the destroy
  // call must accept having nothing to do. SDL goes last because the window depends on it.
  void TearDown() override {
    DestroyWindowAndDevice();
    SetDeviceResourceHooks(nullptr, nullptr);
    compat::win32::SetMessageBoxObserver(nullptr);
    SDL_Quit();
  }
  // The adapter must be configured before creation, which queries it. The size is read from the
  // settings at the time of the call, so a test can change it first.
  bool Create(const d3d9standin::Adapter& adapter = {}) {
    d3d9standin::Configure(true, adapter);
    return CreateWindowAndDevice("Device Test", g_DisplaySettings.windowWidth, g_DisplaySettings.windowHeight, 0);
  }
  std::vector<std::string> boxes_;
};

// The sample count starts at the requested value and steps down to one the adapter supports: 16
// with a limit of 8 gives 8. Mode 1 is the exclusive one here; modes 0 and 2 both stay windowed
// and take the desktop's format.
TEST_F(Direct3DWindow, PresentParametersFollowTheWindowModeAndOptions) {
  const struct {
    int mode;
    int msaa;
    int maxSamples;
    bool vsync;
    D3DFORMAT format;
    BOOL windowed;
    DWORD samples;
    UINT interval;
  } cases[] = {
      {0, 4, 2, false, D3DFMT_R5G6B5, TRUE, 2, D3DPRESENT_INTERVAL_IMMEDIATE},  // probe 4, 3, then 2
      {1, 0, 8, true, D3DFMT_X8R8G8B8, FALSE, 0, D3DPRESENT_INTERVAL_ONE},     // 16-bit desktop ignored
      {2, 16, 8, false, D3DFMT_R5G6B5, TRUE, 8, D3DPRESENT_INTERVAL_IMMEDIATE},
      {0, 2, 0, false, D3DFMT_R5G6B5, TRUE, 1, D3DPRESENT_INTERVAL_IMMEDIATE},  // only the non-maskable type
  };
  for (const auto& c : cases) {
    g_DisplaySettings.windowMode = c.mode;
    g_DisplaySettings.multiSample = c.msaa;
    g_DisplaySettings.vsync = c.vsync;
    d3d9standin::Adapter adapter;
    adapter.maxSamples = c.maxSamples;
    adapter.desktop.Format = D3DFMT_R5G6B5;
    adapter.qualityLevels = 3;
    ASSERT_TRUE(Create(adapter)) << "mode " << c.mode;
    const D3DPRESENT_PARAMETERS p = d3d9standin::GetStats().parameters;
    EXPECT_EQ(p.BackBufferWidth, 640u);
    EXPECT_EQ(p.BackBufferHeight, 360u);
    EXPECT_EQ(p.BackBufferFormat, c.format) << "mode " << c.mode;
    EXPECT_EQ(p.Windowed, c.windowed) << "mode " << c.mode;
    EXPECT_EQ(static_cast<DWORD>(p.MultiSampleType), c.samples) << "mode " << c.mode;
    // Quality is a zero-based index, so 3 levels make 2 the highest. Without multisampling it must
    // be 0.
    EXPECT_EQ(p.MultiSampleQuality, c.samples ? 2u : 0u);
    EXPECT_EQ(p.PresentationInterval, c.interval);
    EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(p.hDeviceWindow, g_DisplaySettings.nativeWindow);
    EXPECT_EQ(d3d9standin::GetStats().createFlags, D3DCREATE_HARDWARE_VERTEXPROCESSING);
    EXPECT_TRUE(IsDeviceReady());
    DestroyWindowAndDevice();
    // Both counts must return to zero, which shows that the Direct3D object is released along with
    // the device.
    EXPECT_EQ(d3d9standin::GetStats().devicesAlive, 0);
    EXPECT_EQ(d3d9standin::GetStats().objectsAlive, 0);
  }
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(Direct3DWindow, FailedCreationShowsItsBoxAndLeavesNothing) {
  const struct {
    // Zero can serve as the marker because it equals D3D_OK and so is never a creation error.
    HRESULT result;  // 0: the object fails
    const char* log;
    const char* box;
  } cases[] = {
      {0, "", "D3D_OBJ ERR: Could not create Direct3D Object"},
      {D3DERR_OUTOFVIDEOMEMORY, "CreateDevice : D3DERR_OUTOFVIDEOMEMORY\n", "D3D_DEV ERR: Could not create Direct3D Device"},
      {D3DERR_NOTAVAILABLE, "CreateDevice : D3DERR_NOTAVAILABLE\n", "D3D_DEV ERR: Could not create Direct3D Device"},
      {D3DERR_INVALIDCALL, "CreateDevice : D3DERR_INVALIDCALL\n", "D3D_DEV ERR: Could not create Direct3D Device"},
      {D3DERR_DRIVERINTERNALERROR, "", "D3D_DEV ERR: Could not create Direct3D Device"},
  };
  for (const auto& c : cases) {
    // Each pass expects exactly one box, so those of the previous pass are dropped.
    boxes_.clear();
    d3d9standin::Configure(true);
    if (c.result == 0) {
      d3d9standin::FailNextObjectCreation();
    } else {
      d3d9standin::FailNextDeviceCreation(c.result);
    }
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(CreateWindowAndDevice("Device Test", 640, 360, 0));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.log);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], c.box);
    // The window is made for the device, so a failed device must take the window down too.
    EXPECT_EQ(g_DisplaySettings.window, nullptr);
    EXPECT_EQ(Direct3DDevice(), nullptr);
    EXPECT_EQ(d3d9standin::GetStats().objectsAlive, 0);
  }
}

// At namespace scope because the hook lambdas capture nothing.
std::vector<std::string> g_trace;

// The first frame finds the device still lost and just logs. The second finds it ready for a reset
// and resets it, but its picture isn't presented. The third presents normally. The number after
// "@" is the reset count, so "release@0" and "restore@1" prove that resources are let go before
// the reset and rebuilt after it.
TEST_F(Direct3DWindow, LostDeviceIsResetOnceItCanBeAndResourcesComeBack) {
  ASSERT_TRUE(Create());
  SetDeviceResourceHooks([] { g_trace.push_back("release@" + std::to_string(d3d9standin::GetStats().resets)); },
                         [] { g_trace.push_back("restore@" + std::to_string(d3d9standin::GetStats().resets)); });
  g_trace.clear();
  d3d9standin::LoseDevice(1);
  const struct {
    const char* log;
    int presents;
  } frames[] = {
      {"Present:D3DERR_DEVICELOST\nTestCooperativeLevel:D3DERR_DEVICELOST\n", 0},
      {"Present:D3DERR_DEVICELOST\nTestCooperativeLevel:D3DERR_DEVICENOTRESET\n", 0},
      {"", 1},
  };
  for (const auto& f : frames) {
    Direct3DBeginFrame();
    // Direct3DBeginFrame opened the scene, and it has to be closed before presenting.
    Direct3DDevice()->EndScene();
    ::testing::internal::CaptureStdout();
    PresentDirect3D();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), f.log);
    EXPECT_EQ(d3d9standin::GetStats().presents, f.presents);
  }
  EXPECT_EQ(g_trace, (std::vector<std::string>{"release@0", "restore@1"}));
  EXPECT_TRUE(IsDeviceReady());

  const struct {
    HRESULT result;
    const char* log;
  } failures[] = {
      {D3DERR_DRIVERINTERNALERROR, "Present:D3DERR_DRIVERINTERNALERROR\n"},
      {D3DERR_INVALIDCALL, "Present:D3DERR_INVALIDCALL\n"},
      {D3DERR_WRONGTEXTUREFORMAT, ""},
  };
  // Other present errors are at most logged: the reset count stays at 1 from the recovery above,
  // and an error code without a known name prints nothing.
  for (const auto& f : failures) {
    d3d9standin::FailNextPresent(f.result);
    ::testing::internal::CaptureStdout();
    PresentDirect3D();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), f.log);
  }
  EXPECT_EQ(d3d9standin::GetStats().resets, 1) << "only a lost device is reset";
}

TEST_F(Direct3DWindow, BeginFrameClearsTheWholeBackBufferToOpaqueBlack) {
  g_DisplaySettings.windowWidth = 800;
  g_DisplaySettings.windowHeight = 450;
  ASSERT_TRUE(Create());
  Direct3DBeginFrame();
  const d3d9standin::Stats s = d3d9standin::GetStats();
  EXPECT_EQ(s.viewport.Width, 800u);
  EXPECT_EQ(s.viewport.Height, 450u);
  EXPECT_EQ(s.viewport.MaxZ, 1.0f);
  EXPECT_EQ(s.lastClearColor, 0xFF000000u);
  // Stencil is cleared along with depth, as the depth buffer format D24S8 holds both.
  EXPECT_EQ(s.lastClearFlags, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
  EXPECT_EQ(s.beginScenes, 1);
  // EndScene succeeds only with a scene open, so this confirms that the frame was left open for
  // drawing.
  EXPECT_EQ(Direct3DDevice()->EndScene(), D3D_OK);
}

// Exclusive full screen needs both mode 1 and the full-screen flag; the other combinations keep a
// windowed device in the desktop's 16-bit format.
TEST_F(Direct3DWindow, ChangeStyleResetsForTheNewStyle) {
  const struct {
    int mode;
    bool fullScreen;
    BOOL windowed;
    D3DFORMAT format;
  } cases[] = {
      {1, true, FALSE, D3DFMT_X8R8G8B8}, {1, false, TRUE, D3DFMT_R5G6B5},
      {0, true, TRUE, D3DFMT_R5G6B5},    {2, true, TRUE, D3DFMT_R5G6B5},
      {0, false, TRUE, D3DFMT_R5G6B5},
  };
  for (const auto& c : cases) {
    // Mode 1 is swapped for 0 during creation so that the exclusive parameters checked below can
    // come only from the reset.
    g_DisplaySettings.windowMode = c.mode == 1 ? 0 : c.mode;  // created windowed
    d3d9standin::Adapter adapter;
    adapter.desktop.Format = D3DFMT_R5G6B5;
    ASSERT_TRUE(Create(adapter));
    g_DisplaySettings.windowMode = c.mode;
    SetDeviceResourceHooks([] { g_trace.push_back("release"); }, [] { g_trace.push_back("restore"); });
    // Hooks from the previous pass stay installed during the next creation, so anything traced
    // until now is discarded.
    g_trace.clear();
    ChangeStyle(c.fullScreen, 1024, 576);
    const D3DPRESENT_PARAMETERS p = d3d9standin::GetStats().parameters;
    // One reset is expected in every pass, as the count starts over with the newly created device.
    EXPECT_EQ(d3d9standin::GetStats().resets, 1);
    EXPECT_EQ(p.BackBufferWidth, 1024u);
    EXPECT_EQ(p.BackBufferHeight, 576u);
    EXPECT_EQ(p.Windowed, c.windowed) << c.mode << c.fullScreen;
    EXPECT_EQ(p.BackBufferFormat, c.format) << c.mode << c.fullScreen;
    EXPECT_EQ(g_trace, (std::vector<std::string>{"release", "restore"}));
    EXPECT_FALSE(IsDeviceReady()) << "until the next present";
    PresentDirect3D();
    EXPECT_TRUE(IsDeviceReady());
    DestroyWindowAndDevice();
  }
}

}  // namespace
