#include "d3d9/d3d9.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "d3d9/standin.h"

namespace {

HWND FakeWindow() { return reinterpret_cast<HWND>(0x1000); }

// A set of parameters that device creation accepts. The rest stays zero, so multisampling is off
// with quality 0; a test spoils or changes single fields from here.
D3DPRESENT_PARAMETERS Parameters(UINT w = 640, UINT h = 360) {
  D3DPRESENT_PARAMETERS p{};
  p.BackBufferWidth = w;
  p.BackBufferHeight = h;
  p.BackBufferFormat = D3DFMT_X8R8G8B8;
  p.BackBufferCount = 1;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.Windowed = TRUE;
  p.EnableAutoDepthStencil = TRUE;
  p.AutoDepthStencilFormat = D3DFMT_D24S8;
  return p;
}

class D3D9StandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    d3d9standin::Adapter adapter;
    // Two samples is the limit the tests build on: 2 must be accepted, 3 and above refused.
    adapter.maxSamples = 2;
    d3d9standin::Configure(true, adapter);
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
  }
  void TearDown() override {
    if (device_) device_->Release();
    if (d3d_) d3d_->Release();
    EXPECT_EQ(d3d9standin::GetStats().devicesAlive, 0);
    EXPECT_EQ(d3d9standin::GetStats().objectsAlive, 0);
  }
  // The assertion ends only this helper, not the calling test. p is a copy because CreateDevice
  // takes it by non-const pointer.
  void MakeDevice(D3DPRESENT_PARAMETERS p = Parameters()) {
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, FakeWindow(), D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device_),
              D3D_OK);
  }
  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* device_ = nullptr;
};

TEST(D3D9StandInSwitch, FollowsTheEnvironmentVariable) {
  const struct {
    const char* value;
    bool available;
  } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
  for (const auto& c : cases) {
    if (c.value) {
      setenv("QD_D3D9_STANDIN", c.value, 1);
    } else {
      unsetenv("QD_D3D9_STANDIN");
    }
    d3d9standin::UseEnvironment();
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    EXPECT_EQ(d3d != nullptr, c.available) << (c.value ? c.value : "(unset)");
    if (d3d) d3d->Release();
  }
  unsetenv("QD_D3D9_STANDIN");
  // Configure takes precedence over the variable, which is unset by now, yet creation succeeds
  // below.
  d3d9standin::Configure(true);
  EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION - 1), nullptr) << "wrong interface version";
  d3d9standin::FailNextObjectCreation();
  EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
  IDirect3D9* again = Direct3DCreate9(D3D_SDK_VERSION);
  EXPECT_NE(again, nullptr) << "an injected failure lasts one call";
  if (again) again->Release();
}

TEST_F(D3D9StandIn, MultisampleSupportFollowsTheAdapter) {
  const struct {
    DWORD samples;
    HRESULT result;
  } cases[] = {{0, D3D_OK}, {1, D3D_OK}, {2, D3D_OK}, {3, D3DERR_NOTAVAILABLE}, {4, D3DERR_NOTAVAILABLE},
               {16, D3DERR_NOTAVAILABLE}};
  for (const auto& c : cases) {
    // A value the call has to overwrite. One quality level means that 0 is the only valid quality
    // index.
    DWORD quality = 99;
    EXPECT_EQ(d3d_->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE,
                                               static_cast<D3DMULTISAMPLE_TYPE>(c.samples), &quality),
              c.result)
        << c.samples;
    if (c.result == D3D_OK) {
      EXPECT_EQ(quality, 1u);
    }
  }
}

TEST_F(D3D9StandIn, DeviceCreationChecksItsParameters) {
  const struct {
    const char* what;
    void (*change)(D3DPRESENT_PARAMETERS&);
  } bad[] = {
      {"zero width", [](D3DPRESENT_PARAMETERS& p) { p.BackBufferWidth = 0; }},
      {"unsupported samples", [](D3DPRESENT_PARAMETERS& p) { p.MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(4); }},
      {"quality out of range",
       [](D3DPRESENT_PARAMETERS& p) {
         // 2 samples are supported but have one quality level, so index 1 is just past the end.
         p.MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(2);
         p.MultiSampleQuality = 1;
       }},
      {"full screen without format",
       [](D3DPRESENT_PARAMETERS& p) {
         p.Windowed = FALSE;
         p.BackBufferFormat = D3DFMT_UNKNOWN;
       }},
  };
  for (const auto& b : bad) {
    D3DPRESENT_PARAMETERS p = Parameters();
    b.change(p);
    // A non-null marker, never dereferenced: a refused creation has to set the output to null.
    IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(1);
    EXPECT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, FakeWindow(), 0, &p, &device), D3DERR_INVALIDCALL) << b.what;
    EXPECT_EQ(device, nullptr) << b.what;
  }
  d3d9standin::FailNextDeviceCreation(D3DERR_OUTOFVIDEOMEMORY);
  D3DPRESENT_PARAMETERS p = Parameters();
  EXPECT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, FakeWindow(), 0, &p, &device_), D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(device_, nullptr);
  MakeDevice();
  // The four refused calls and the injected failure are not counted.
  EXPECT_EQ(d3d9standin::GetStats().devicesCreated, 1);
  EXPECT_EQ(d3d9standin::GetStats().focusWindow, FakeWindow());
}

TEST_F(D3D9StandIn, SceneAndFrameCallsAreCheckedAndCounted) {
  MakeDevice();
  const D3DVIEWPORT9 tooWide{0, 0, 641, 360, 0, 1};
  EXPECT_EQ(device_->SetViewport(&tooWide), D3DERR_INVALIDCALL);
  const D3DVIEWPORT9 whole{0, 0, 640, 360, 0, 1};
  EXPECT_EQ(device_->SetViewport(&whole), D3D_OK);
  EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
  EXPECT_EQ(device_->EndScene(), D3DERR_INVALIDCALL) << "no scene begun";
  EXPECT_EQ(device_->BeginScene(), D3D_OK);
  EXPECT_EQ(device_->BeginScene(), D3DERR_INVALIDCALL) << "nested scene";
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL) << "inside a scene";
  EXPECT_EQ(device_->EndScene(), D3D_OK);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // Refused calls do not count: BeginScene ran twice but counts once, and the Present inside the
  // scene goes to failedPresents alone.
  const d3d9standin::Stats s = d3d9standin::GetStats();
  EXPECT_EQ(s.clears, 1);
  EXPECT_EQ(s.lastClearColor, 0xFF000000u);
  EXPECT_EQ(s.beginScenes, 1);
  EXPECT_EQ(s.endScenes, 1);
  EXPECT_EQ(s.presents, 1);
  EXPECT_EQ(s.failedPresents, 1);
  EXPECT_EQ(s.viewport.Width, 640u);

  D3DPRESENT_PARAMETERS noDepth = Parameters();
  noDepth.EnableAutoDepthStencil = FALSE;
  ASSERT_EQ(device_->Reset(&noDepth), D3D_OK);
  EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL) << "no depth buffer";
}

TEST_F(D3D9StandIn, LostDeviceRecoversOnlyThroughReset) {
  MakeDevice();
  // Two TestCooperativeLevel calls answer DEVICELOST, the third DEVICENOTRESET. The Present and
  // Reset before them do not use up that count, and Reset succeeds only once the third answer has
  // been reached.
  d3d9standin::LoseDevice(2);
  D3DPRESENT_PARAMETERS p = Parameters(800, 600);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->Reset(&p), D3DERR_DEVICELOST) << "cannot reset while lost";
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->Reset(&p), D3D_OK);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(d3d9standin::GetStats().parameters.BackBufferWidth, 800u);
  EXPECT_EQ(d3d9standin::GetStats().resets, 1);

  // This failure lasts one call and leaves the device usable, unlike a loss, which needs Reset.
  d3d9standin::FailNextPresent(D3DERR_DRIVERINTERNALERROR);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DRIVERINTERNALERROR);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

}  // namespace
