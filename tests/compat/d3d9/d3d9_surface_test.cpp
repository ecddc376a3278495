// The headless device's surfaces and targets: real memory that StretchRect
// and LockRect copy, reset refused while default-pool resources live,
// format checks, vertex-processing kinds, the call log and the live count.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "d3d9/d3d9.h"
#include "d3d9/standin.h"

namespace {

// A small device with one known depth format. The tests share its present parameters with Reset,
// and TearDown checks that no COM object is left.
class Surfaces : public ::testing::Test {
 protected:
  void SetUp() override {
    d3d9standin::Adapter a;
    // The only depth format the adapter offers; the automatic depth buffer below has to use it.
    a.depthFormats = {D3DFMT_D24S8};
    d3d9standin::Configure(true, a);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    // The rectangles in the StretchRect test are worked out for this 16 x 8 size.
    p.BackBufferWidth = 16;
    p.BackBufferHeight = 8;
    p.BackBufferCount = 1;
    p.Windowed = TRUE;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, reinterpret_cast<HWND>(1), D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                &p, &device),
              D3D_OK);
  }
  void TearDown() override {
    // gtest runs TearDown even after a fatal failure in SetUp, so either pointer may still be
    // null.
    if (device) device->Release();
    if (d3d) d3d->Release();
    EXPECT_EQ(d3d9standin::GetStats().comAlive, 0);
    d3d9standin::Configure(false);
  }
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  D3DPRESENT_PARAMETERS p{};
};

TEST_F(Surfaces, StretchRectCopiesBytesWithinBounds) {
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  // Fills the back buffer, which is the bound target of a new device, with a colour whose four
  // bytes all differ.
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF112233u, 1.f, 0), D3D_OK);
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex, nullptr),
            D3D_OK);
  IDirect3DSurface9* level = nullptr;
  ASSERT_EQ(tex->GetSurfaceLevel(0, &level), D3D_OK);
  // The last 2 x 2 pixels of the back buffer. Right and bottom are exclusive, so 16 and 8 still
  // lie within bounds; the target is the middle of the 4 x 4 texture.
  const RECT src = {14, 6, 16, 8};
  const RECT dst = {1, 1, 3, 3};
  EXPECT_EQ(device->StretchRect(back, &src, level, &dst, D3DTEXF_NONE), D3D_OK);
  D3DLOCKED_RECT locked;
  ASSERT_EQ(level->LockRect(&locked, nullptr, 0), D3D_OK);
  // Steps rows by Pitch, which may be larger than the 4 * 4 bytes of a row. memcpy reads the pixel
  // without asking for an aligned DWORD.
  auto at = [&](int x, int y) {
    DWORD v;
    std::memcpy(&v, static_cast<const char*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
    return v;
  };
  EXPECT_EQ(at(1, 1), 0xFF112233u);
  EXPECT_EQ(at(2, 2), 0xFF112233u);
  // The corners outside the target rectangle keep the zero of a new texture, so the copy did not
  // spill over.
  EXPECT_EQ(at(0, 0), 0u);
  EXPECT_EQ(at(3, 3), 0u);
  EXPECT_EQ(level->UnlockRect(), D3D_OK);
  // Rectangles outside either surface are refused.
  const RECT outside = {14, 6, 18, 8};
  // 18 exceeds the width of 16. The copy is refused as a whole rather than clipped.
  EXPECT_EQ(device->StretchRect(back, &outside, level, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
  // Left equals right, so the rectangle has no width, and that is refused as well.
  const RECT empty = {3, 3, 3, 4};
  EXPECT_EQ(device->StretchRect(back, nullptr, level, &empty, D3DTEXF_NONE), D3DERR_INVALIDCALL);
  level->Release();
  back->Release();
  // The level kept the texture alive; both go now.
  tex->Release();
}

TEST_F(Surfaces, ResetWantsDefaultPoolResourcesGone) {
  IDirect3DSurface9* depth = nullptr;
  // Depth surfaces live in the default pool, so this one alone blocks Reset. The device's own back
  // buffer and depth buffer do not, as the second Reset shows.
  ASSERT_EQ(device->CreateDepthStencilSurface(8, 8, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE, &depth, nullptr),
            D3D_OK);
  EXPECT_EQ(device->Reset(&p), D3DERR_INVALIDCALL);
  depth->Release();
  EXPECT_EQ(device->Reset(&p), D3D_OK);
  // Reset has just worked with the same parameters, so the next failure can only be the one
  // ordered here.
  d3d9standin::FailNextReset(D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(device->Reset(&p), D3DERR_OUTOFVIDEOMEMORY);
  d3d9standin::FailDepthStencilCreation(D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(device->CreateDepthStencilSurface(8, 8, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE, &depth, nullptr),
            D3DERR_OUTOFVIDEOMEMORY);
  // depth still held the surface released above, so null here shows that a failed call clears the
  // pointer.
  EXPECT_EQ(depth, nullptr);
}

TEST_F(Surfaces, TargetsAndDepthBindingsHoldReferences) {
  IDirect3DSurface9* target = nullptr;
  // Four samples for each pixel, which is what makes the LockRect below fail.
  ASSERT_EQ(device->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, (D3DMULTISAMPLE_TYPE)4, 0, FALSE, &target, nullptr),
            D3D_OK);
  ASSERT_EQ(device->SetRenderTarget(0, target), D3D_OK);
  // Null unbinds the automatic depth buffer, so the depth clear further down has nothing to work
  // on.
  ASSERT_EQ(device->SetDepthStencilSurface(nullptr), D3D_OK);
  target->Release();  // the device still holds it
  const auto s = d3d9standin::GetStats();
  EXPECT_EQ(s.renderTargets[0], target);
  EXPECT_EQ(s.depthStencil, nullptr);
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.f, 0), D3DERR_INVALIDCALL) << "no depth buffer bound";
  D3DLOCKED_RECT locked;
  EXPECT_EQ(target->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL) << "multisampled surfaces do not lock";
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  // Binding the back buffer makes the device drop the last reference to target, so target must not
  // be used after this.
  ASSERT_EQ(device->SetRenderTarget(0, back), D3D_OK);
  back->Release();
}

TEST_F(Surfaces, CallLogAndStateViewByName) {
  // Drops what creating the device logged, so the count of 2 covers only the calls made here.
  d3d9standin::ClearCallLog();
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  const auto s = d3d9standin::GetStats();
  EXPECT_EQ(d3d9standin::RenderState(s, "ALPHABLENDENABLE"), (DWORD)TRUE);
  EXPECT_EQ(d3d9standin::RenderState(s, "SRCBLEND"), (DWORD)D3DBLEND_SRCALPHA);
  // A state that was not set reads as all ones, which tells it apart from a state set to 0.
  EXPECT_EQ(d3d9standin::RenderState(s, "ZFUNC"), 0xFFFFFFFFu);
  ASSERT_EQ(s.calls.size(), 2u);
  // A log line holds the call, the state's name without its D3DRS_ prefix, and the value as a
  // number.
  EXPECT_EQ(s.calls[0], "SetRenderState ALPHABLENDENABLE 1");
}

// Stands outside the fixture because it needs an adapter of its own, with each field below
// answering for one of the checks.
TEST(D3D9Adapter, FormatChecksAndVertexProcessingKinds) {
  d3d9standin::Adapter a;
  a.atoc = true;
  a.r8g8b8Textures = false;
  a.depthFormats = {D3DFMT_D16};
  a.depthStencilMatch = false;
  a.vertexProcessing = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  d3d9standin::Configure(true, a);
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_SURFACE, D3DFMT_ATOC), D3D_OK);
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_R8G8B8),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                   D3DFMT_D16),
            D3D_OK);
  // D24S8 is missing from depthFormats, so it is refused although D16 passes the same question.
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                   D3DFMT_D24S8),
            D3DERR_NOTAVAILABLE);
  // D16 is available by itself, yet the pair may not be used together: callers have to ask both
  // questions.
  EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D16),
            D3DERR_NOTAVAILABLE);
  D3DPRESENT_PARAMETERS p{};
  p.Windowed = TRUE;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  IDirect3DDevice9* device = nullptr;
  // The adapter offers software vertex processing only, so a caller has to try again with the
  // other flag, as the next call does.
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, reinterpret_cast<HWND>(1), D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                              &device),
            D3DERR_NOTAVAILABLE);
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, reinterpret_cast<HWND>(1), D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p,
                              &device),
            D3D_OK);
  // The size was left at 0, which in windowed mode asks for the window's size; CreateDevice writes
  // the result back into p.
  EXPECT_EQ(p.BackBufferWidth, a.windowWidth) << "the window's size";
  D3DADAPTER_IDENTIFIER9 id;
  ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
  EXPECT_EQ(id.VendorId, 0x10DEu);
  EXPECT_EQ(id.DriverVersionHighPart >> 16, 9u);
  // The device goes before the interface that made it, and only then can the live count be 0.
  device->Release();
  d3d->Release();
  EXPECT_EQ(d3d9standin::GetStats().comAlive, 0);
  d3d9standin::Configure(false);
}

}  // namespace
