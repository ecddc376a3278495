// The stand-in's textures, draws and the D3DX effects on top of it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "d3d9/d3d9.h"
#include "d3d9/standin.h"
#include "d3dx9/d3dx9.h"
#include "d3dx9/standin.h"

namespace {

// Gives each test a new device and checks afterwards that the test released its textures and
// effects. A missing Release in a test therefore shows up in TearDown.
class D3D9Drawing : public ::testing::Test {
 protected:
  void SetUp() override {
    d3d9standin::Configure(true);
    d3dx9standin::Reset();
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = 320;
    p.BackBufferHeight = 200;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = TRUE;
    // The window handle is an invented number; no window exists behind it.
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, reinterpret_cast<HWND>(0x1000), 0, &p, &device_), D3D_OK);
  }
  void TearDown() override {
    device_->Release();
    d3d_->Release();
    // Counted only after the device is gone, so references it held are not mistaken for leaks.
    EXPECT_EQ(d3d9standin::GetStats().texturesAlive, 0);
    EXPECT_EQ(d3dx9standin::EffectsAlive(), 0);
  }
  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* device_ = nullptr;
};

TEST_F(D3D9Drawing, TexturesCheckTheirFormatAndLockOnce) {
  struct Case {
    UINT w, h;
    D3DFORMAT format;
    HRESULT result;
    int pitch;
  };
  // The pitch follows from the format. DXT1 at width 32 has 8 blocks of 8 bytes, so 64; DXT5 has
  // 16-byte blocks, so 128. The 6-pixel A8R8G8B8 row needs only 24 bytes but gets 128, so callers
  // must step by Pitch and not by width. 30 x 18 is refused because block formats need multiples
  // of 4.
  for (const Case& c : {Case{30, 18, D3DFMT_DXT1, D3DERR_INVALIDCALL, 0}, Case{32, 20, D3DFMT_DXT1, D3D_OK, 64},
                        Case{32, 20, D3DFMT_DXT5, D3D_OK, 128}, Case{6, 3, D3DFMT_A8R8G8B8, D3D_OK, 128},
                        Case{8, 8, D3DFMT_R5G6B5, D3DERR_INVALIDCALL, 0}}) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(device_->CreateTexture(c.w, c.h, 1, 0, c.format, D3DPOOL_MANAGED, &t, nullptr), c.result) << c.w;
    // The refused formats leave t null, and there is nothing to lock or release.
    if (!t) continue;
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, c.pitch);
    EXPECT_EQ(t->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL) << "locked twice";
    EXPECT_EQ(t->UnlockRect(0), D3D_OK);
    EXPECT_EQ(t->UnlockRect(0), D3DERR_INVALIDCALL);
    t->Release();
  }
  // Applies to the next CreateTexture only. The format and size used are valid, so the error can
  // come from nowhere else.
  d3d9standin::FailNextCreateTexture(E_OUTOFMEMORY);
  IDirect3DTexture9* t = nullptr;
  EXPECT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), E_OUTOFMEMORY);
  EXPECT_EQ(t, nullptr);
}

TEST_F(D3D9Drawing, DrawsAreRecordedWithinAScene) {
  // Position and colour take 12 + 4 = 16 bytes, which is the stride that the vertex format set
  // below demands.
  struct V {
    float x, y, z;
    D3DCOLOR c;
  } v[4] = {{1, 2, 0, 0xFF00FF00u}, {3, 2, 0, 0}, {3, 4, 0, 0}, {1, 4, 0, 0}};
  device_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(V)), D3DERR_INVALIDCALL) << "outside a scene";
  device_->BeginScene();
  EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, 24), D3DERR_INVALIDCALL) << "stride not the FVF's";
  // A fan of 2 triangles uses 2 + 2 = 4 vertices, so 64 bytes are recorded.
  EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(V)), D3D_OK);
  device_->EndScene();
  const d3d9standin::Stats st = d3d9standin::GetStats();
  // The two refused draws are not in the record, and the record outlasts EndScene until the next
  // BeginScene.
  ASSERT_EQ(st.draws.size(), 1u);
  EXPECT_EQ(st.draws[0].vertices.size(), 4 * sizeof(V));
  EXPECT_EQ(0, std::memcmp(st.draws[0].vertices.data(), v, sizeof v));
  device_->BeginScene();
  EXPECT_TRUE(d3d9standin::GetStats().draws.empty()) << "a new scene starts a new record";
  device_->EndScene();
}

TEST_F(D3D9Drawing, EffectsNeedATechniqueAndNestTheirPasses) {
  // Two techniques with one pass each, so index 1 is the last technique and index 0 the only pass.
  const std::string good = "float4x4 m; technique First { pass P0 {} } technique Second { pass P0 {} }";
  ID3DXEffect* e = nullptr;
  ID3DXBuffer* errors = nullptr;
  ASSERT_EQ(D3DXCreateEffect(device_, good.data(), UINT(good.size()), nullptr, nullptr, D3DXSHADER_DEBUG, nullptr, &e,
                             &errors),
            D3D_OK);
  EXPECT_EQ(errors, nullptr);
  EXPECT_STREQ(e->GetTechnique(1), "Second");
  EXPECT_EQ(e->GetTechnique(2), nullptr);
  EXPECT_EQ(e->Begin(nullptr, 0), D3DERR_INVALIDCALL) << "no technique set";
  ASSERT_EQ(e->SetTechnique(e->GetTechnique(0)), D3D_OK);
  EXPECT_EQ(e->BeginPass(0), D3DERR_INVALIDCALL) << "before Begin";
  UINT passes = 0;
  EXPECT_EQ(e->Begin(&passes, 0), D3D_OK);
  EXPECT_EQ(passes, 1u);
  EXPECT_EQ(e->BeginPass(1), D3DERR_INVALIDCALL) << "one pass only";
  EXPECT_EQ(e->BeginPass(0), D3D_OK);
  // The refused End changes nothing: the pass is still open, and EndPass followed by End works
  // below.
  EXPECT_EQ(e->End(), D3DERR_INVALIDCALL) << "pass still open";
  D3DXMATRIX m;
  D3DXMatrixOrthoOffCenterRH(&m, 0, 960, 544, 0, 0, 1);
  EXPECT_EQ(e->SetMatrix("mWorldViewProjection", &m), D3D_OK);
  EXPECT_EQ(e->EndPass(), D3D_OK);
  EXPECT_EQ(e->End(), D3D_OK);
  e->Release();
  std::vector<std::string> calls;
  // Read after the effect's release, because the log does not belong to the effect. Refused calls
  // are absent from it, so Begin and End each appear once.
  for (const auto& c : d3dx9standin::Calls()) calls.push_back(c.what);
  EXPECT_EQ(calls, (std::vector<std::string>{"SetTechnique First", "Begin", "BeginPass 0",
                                             "SetMatrix mWorldViewProjection", "EndPass", "End", "Release"}));
  // The matrix maps the screen corners to the clip corners.
  const float x = 960 * m.m[0][0] + m.m[3][0], y = 544 * m.m[1][1] + m.m[3][1];
  // In x: 960 * 2/960 - 1 = 1. In y the bottom is 544 and the top 0, so the scale is -2/544 and
  // 544 * -2/544 + 1 = -1: screen y grows downwards, clip y upwards.
  EXPECT_FLOAT_EQ(m.m[3][0], -1.0f);
  EXPECT_FLOAT_EQ(m.m[3][1], 1.0f);
  EXPECT_FLOAT_EQ(x, 1.0f);
  EXPECT_FLOAT_EQ(y, -1.0f);

  // The word occurs only inside a comment, so finding it in the text must not be enough to pass as
  // a technique.
  const std::string bad = "float4x4 mWorldViewProjection; // techniques come later";
  // Cleared because it still holds the released effect, which would make the null check below
  // meaningless.
  e = nullptr;
  EXPECT_EQ(D3DXCreateEffect(device_, bad.data(), UINT(bad.size()), nullptr, nullptr, 0, nullptr, &e, &errors),
            D3DXERR_INVALIDDATA);
  EXPECT_EQ(e, nullptr);
  ASSERT_NE(errors, nullptr);
  EXPECT_NE(std::string(static_cast<const char*>(errors->GetBufferPointer())).find("no technique"), std::string::npos);
  // The error buffer is a COM object owned by the caller.
  errors->Release();
}

// A long run's effect calls do not pile up: the log keeps the latest ones.
TEST_F(D3D9Drawing, TheEffectCallLogKeepsOnlyTheLatestCalls) {
  const std::string text = "technique T { pass P0 {} }";
  ID3DXEffect* e = nullptr;
  ASSERT_EQ(D3DXCreateEffect(device_, text.data(), UINT(text.size()), nullptr, nullptr, 0, nullptr, &e, nullptr),
            D3D_OK);
  ASSERT_EQ(e->SetTechnique(e->GetTechnique(0)), D3D_OK);
  UINT passes = 0;
  // 50000 rounds of 4 calls make 200000 entries, about three times the upper limit of 65536
  // checked below.
  for (int frame = 0; frame < 50000; ++frame) {
    e->Begin(&passes, 0);
    e->BeginPass(0);
    e->EndPass();
    e->End();
  }
  e->Release();
  const std::vector<d3dx9standin::EffectCall> calls = d3dx9standin::Calls();
  EXPECT_LE(calls.size(), size_t{1} << 16);
  // The lower limit is half the upper one, so the log may drop old calls in large blocks but must
  // not start again from nothing.
  EXPECT_GE(calls.size(), size_t{1} << 15);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().what, "Release");
}

}  // namespace
