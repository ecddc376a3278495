// The Direct3D 9 driver's device half on the headless stand-in: creation
// (multisampling, depth formats, vertex processing, vendors), presentation
// with a lost device and resets, render targets with their depth buffers,
// texture formats, multisample resolves and back-buffer copies (surface
// bytes), and the leak check after all of it.
#include <cstring>
#include <string>
#include <vector>

#include "CImage.h"
#include "d3d9_test_support.h"

using irr::core::dimension2du;
using irr::video::CD3D9Texture;
using irr::video::ITexture;
using qdtest::D3D9Test;

namespace {

// ---- Creation ----

struct CreationCase {
  // Doubles as the test's name suffix through the generator lambda in the table, so it has to be
  // unique and made of letters, digits or underscores.
  const char* name;
  irr::u8 antiAlias;
  // Highest sample count the adapter offers. Zero also switches non-maskable multisampling off in
  // the test body, so one number describes an adapter with no multisampling at all.
  int maxSamples;        // adapter
  bool stencil;
  // The depth formats the adapter claims to support. An empty list is the case where no depth
  // buffer can be chosen and creation has to fail.
  std::vector<D3DFORMAT> depthFormats;
  bool depthStencilMatch;
  // Mask of the D3DCREATE vertex processing kinds the adapter accepts. Zero makes every kind fail,
  // and with it the device.
  DWORD vertexProcessing;
  // Expected.
  bool created;
  // This and the fields below it up to the warning are compared only when a driver was created;
  // rows that fail carry placeholders such as D3DFMT_UNKNOWN.
  D3DMULTISAMPLE_TYPE samples;
  D3DFORMAT depthFormat;
  bool stencilKept;
  // Exactly one vertex processing flag, compared after the other creation flags are masked away.
  DWORD createKind;
  const char* warning;  // a line the log must hold ("" none)
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of a dump of the struct's bytes.
void PrintTo(const CreationCase& c, std::ostream* os) { *os << c.name; }

class D3D9Creation : public D3D9Test, public ::testing::WithParamInterface<CreationCase> {};

// Each row first describes the adapter, then the request, and only then opens the driver, because
// the choices under test are made while the device is created. Afterwards the present parameters
// show what was chosen and the driver's getters show what it reports.
TEST_P(D3D9Creation, ChoosesFormatsAndDevice) {
  const CreationCase& c = GetParam();
  adapter.maxSamples = c.maxSamples;
  adapter.nonMaskable = c.maxSamples > 0;
  adapter.qualityLevels = 3;
  adapter.depthFormats = c.depthFormats;
  adapter.depthStencilMatch = c.depthStencilMatch;
  adapter.vertexProcessing = c.vertexProcessing;
  params.AntiAlias = c.antiAlias;
  params.Stencilbuffer = c.stencil;
  open(QD2_DEMO_DIR, c.created);
  ASSERT_EQ(driver != nullptr, c.created) << log.all();
  // Checked before the early return below, so the rows where creation fails have their log line
  // verified too. The count must be exactly one: a repeated warning fails the test.
  if (*c.warning) {
    EXPECT_EQ(log.count(c.warning), 1) << log.all();
  }
  // There is no driver to ask in these rows, so everything below would dereference null.
  if (!c.created) return;
  const D3DPRESENT_PARAMETERS& p = driver->getPresentParameters();
  EXPECT_EQ(p.MultiSampleType, c.samples);
  // D3DMULTISAMPLE_NONE is zero, so this branch is taken only by rows that expect multisampling.
  // The others must report an anti-alias value of 0 even if the caller asked for more, as the row
  // that requests 4 does.
  if (c.samples) {
    // Direct3D quality values run from 0 to one less than the reported number of levels; with the
    // 3 levels set above, the highest is 2.
    EXPECT_EQ(p.MultiSampleQuality, 2u) << "quality levels minus 1";
    EXPECT_EQ(driver->getAntiAlias(), c.samples);
  } else {
    EXPECT_EQ(driver->getAntiAlias(), 0);
  }
  EXPECT_EQ(p.AutoDepthStencilFormat, c.depthFormat);
  EXPECT_EQ(driver->getStencilBuffer(), c.stencilKept);
  // 0xE0 covers the software (0x20), hardware (0x40) and mixed (0x80) vertex processing bits.
  // Other creation flags may be set without disturbing the comparison.
  EXPECT_EQ(d3d9standin::GetStats().createFlags & 0xE0, c.createKind);
}

// Accepting all three kinds lets a row show which one the driver prefers: hardware is expected
// whenever this mask is used and creation succeeds.
const DWORD kAllKinds =
    D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING;

// Rows differ from a working setup in one respect, so a failure points at one decision. For
// example, a request for 40 samples on an adapter that stops at 8 must end at 8, and a stencil
// request with only D24X4S4 and D16 on offer must end at D24X4S4 with the stencil kept. The last
// three rows remove vertex processing kinds one after another until none is left.
INSTANTIATE_TEST_SUITE_P(
    Table, D3D9Creation,
    ::testing::Values(
        CreationCase{"AntiAlias40TriedFrom32Down", 40, 8, false, {D3DFMT_D32}, true, kAllKinds, true,
                     (D3DMULTISAMPLE_TYPE)8, D3DFMT_D32, false, D3DCREATE_HARDWARE_VERTEXPROCESSING, ""},
        CreationCase{"NoMultisamplingWarnsOnce", 4, 0, false, {D3DFMT_D16}, true, kAllKinds, true,
                     D3DMULTISAMPLE_NONE, D3DFMT_D16, false, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                     "Anti aliasing disabled because hardware/driver lacks necessary caps."},
        CreationCase{"StencilChainFallsToD24X4S4", 0, 8, true, {D3DFMT_D24X4S4, D3DFMT_D16}, true, kAllKinds,
                     true, D3DMULTISAMPLE_NONE, D3DFMT_D24X4S4, true, D3DCREATE_HARDWARE_VERTEXPROCESSING, ""},
        CreationCase{"StencilChainFallsToD15S1", 0, 8, true, {D3DFMT_D15S1}, true, kAllKinds, true,
                     D3DMULTISAMPLE_NONE, D3DFMT_D15S1, true, D3DCREATE_HARDWARE_VERTEXPROCESSING, ""},
        CreationCase{"NoStencilFormatDisablesStencil", 0, 8, true, {D3DFMT_D24X8}, true, kAllKinds, true,
                     D3DMULTISAMPLE_NONE, D3DFMT_D24X8, false, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                     "Device does not support stencilbuffer, disabling stencil buffer."},
        CreationCase{"DepthStencilMismatchDisablesStencil", 0, 8, true, {D3DFMT_D24S8, D3DFMT_D16}, false,
                     kAllKinds, true, D3DMULTISAMPLE_NONE, D3DFMT_D16, false, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                     "Depth-stencil format is not compatible with display format, disabling stencil buffer."},
        CreationCase{"NoDepthFormatFails", 0, 8, false, {}, true, kAllKinds, false, D3DMULTISAMPLE_NONE,
                     D3DFMT_UNKNOWN, false, 0, "Device does not support required depth buffer."},
        CreationCase{"MixedWhenNoHardware", 0, 8, false, {D3DFMT_D32}, true,
                     D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING, true,
                     D3DMULTISAMPLE_NONE, D3DFMT_D32, false, D3DCREATE_MIXED_VERTEXPROCESSING, ""},
        CreationCase{"SoftwareLast", 0, 8, false, {D3DFMT_D32}, true, D3DCREATE_SOFTWARE_VERTEXPROCESSING, true,
                     D3DMULTISAMPLE_NONE, D3DFMT_D32, false, D3DCREATE_SOFTWARE_VERTEXPROCESSING, ""},
        CreationCase{"NoKindFails", 0, 8, false, {D3DFMT_D32}, true, 0, false, D3DMULTISAMPLE_NONE,
                     D3DFMT_UNKNOWN, false, 0, "Was not able to create Direct3D9 device."}),
    [](const ::testing::TestParamInfo<CreationCase>& i) { return std::string(i.param.name); });

// The known ids map to fixed names. The last id has none, so it must be shown in decimal: 0x9999
// is 39321.
TEST_F(D3D9Test, VendorNames) {
  const struct {
    DWORD id;
    const char* name;
  } cases[] = {{0x1002, "ATI Technologies Inc."},
               {0x10DE, "NVIDIA Corporation"},
               {0x8086, "Intel Corporation"},
               {0x5333, "S3 Graphics Co., Ltd."},
               {0x9999, "Unknown VendorId: 39321"}};
  for (const auto& c : cases) {
    // The adapter has to be changed before opening, and the driver closed at the end of each pass,
    // so that every id is seen by a new driver.
    adapter.vendorId = c.id;
    open();
    ASSERT_NE(driver, nullptr);
    EXPECT_STREQ(driver->getVendorName().c_str(), c.name);
    close();
  }
}

// Builds the device by hand instead of through the fixture's open, since the expected result is no
// device at all. Both the driver's own error and the device's follow-up error must reach the log.
TEST_F(D3D9Test, NoStandInMeansNoDriver) {
  d3d9standin::Configure(false);
  params.DriverType = irr::video::EDT_DIRECT3D9;
  // The log has to be in place before creation, because the messages under test are sent while
  // createDeviceEx runs.
  params.EventReceiver = &log;
  params.LoggingLevel = irr::ELL_DEBUG;
  device = irr::createDeviceEx(params);
  EXPECT_EQ(device, nullptr);
  EXPECT_TRUE(log.has("Error initializing D3D.")) << log.all();
  EXPECT_TRUE(log.has("Could not create DIRECT3D9 Driver.")) << log.all();
}

// ---- Presentation, device loss and reset ----

TEST_F(D3D9Test, LostDeviceFailsFramesUntilResetAndTargetsComeBack) {
  open();
  ITexture* rt = driver->addRenderTargetTexture(dimension2du(32, 32), "rt");
  ASSERT_NE(rt, nullptr);
  // Kept for comparison after the reset. It is not the 32 x 32 asked for: width 64 at 960 x 544
  // gives 64 * 544 / 960 = 36.27, cut to 36.
  const dimension2du scaled = rt->getSize();
  EXPECT_EQ(scaled, dimension2du(64, 36)) << "screen-scaled 960 x 544 proportion of 64 x 48";

  ASSERT_TRUE(driver->beginScene());
  // Both calls are needed before the frame ends: this one makes the present report the loss, the
  // next puts the device itself into the lost state that the following beginScene calls run into.
  d3d9standin::FailNextPresent(D3DERR_DEVICELOST);
  d3d9standin::LoseDevice(2);
  EXPECT_FALSE(driver->endScene());
  EXPECT_TRUE(log.has("Present failed: DIRECT3D9 device lost.")) << log.all();
  EXPECT_TRUE(driver->isDeviceLost());

  // Still lost after the wait: the frame fails.
  EXPECT_FALSE(driver->beginScene());
  EXPECT_EQ(slept, 100u);
  // Not reset: the driver resets and the frame goes on.
  EXPECT_TRUE(driver->beginScene()) << log.all();
  EXPECT_FALSE(driver->isDeviceLost());
  EXPECT_TRUE(driver->checkDriverReset()) << "a reset is reported until the frame ends";
  // The size must survive the reset. Calculating it anew from 32 x 32, or scaling the scaled size
  // again, could give something else.
  EXPECT_EQ(rt->getSize(), scaled);
  auto* t = static_cast<CD3D9Texture*>(rt);
  // Direct3D 9 refuses to reset while default-pool resources such as render targets exist, so the
  // driver must release the texture and create another inside the same ITexture. Callers keep
  // their pointer to the wrapper, but a device texture pointer fetched before a reset must not be
  // used after it.
  ASSERT_NE(t->getDX9Texture(), nullptr) << "the target was made again";
  d3d9standin::TextureDesc desc;
  // Asks the device side for the size as well, so a wrapper that merely remembers the right
  // numbers over a wrong texture does not pass.
  ASSERT_TRUE(d3d9standin::DescribeTexture(t->getDX9Texture(), &desc));
  EXPECT_EQ(desc.width, 64u);
  EXPECT_EQ(desc.height, 36u);
  ASSERT_NE(t->DepthSurface, nullptr);
  EXPECT_NE(t->DepthSurface->Surface, nullptr) << "its depth buffer too";
  EXPECT_TRUE(driver->endScene());
  EXPECT_FALSE(driver->checkDriverReset());
}

// One driver goes through all the failures in turn. Each must fail only its own frame: the next
// pass asserts that beginScene works again without a reset in between.
TEST_F(D3D9Test, PresentFailuresAreNamed) {
  open();
  const struct {
    HRESULT hr;
    const char* line;
  } cases[] = {{D3DERR_DEVICEREMOVED, "Present failed: Device removed."},
               {D3DERR_INVALIDCALL, "Present failed: Invalid Call"},
               {D3DERR_DRIVERINTERNALERROR, "DIRECT3D9 present failed."}};
  for (const auto& c : cases) {
    ASSERT_TRUE(driver->beginScene());
    d3d9standin::FailNextPresent(c.hr);
    EXPECT_FALSE(driver->endScene());
    EXPECT_EQ(log.count(c.line), 1) << log.all();
    // None of these codes may be taken for a lost device, otherwise the next beginScene would go
    // down the wait and reset path.
    EXPECT_FALSE(driver->isDeviceLost());
  }
}

struct ResetCase {
  const char* name;
  HRESULT hr;
  const char* line;
  // True for D3DERR_DEVICELOST alone. Every other code is logged but leaves the lost state unset.
  bool lost;
};

void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.name; }

class D3D9ResetFailure : public D3D9Test, public ::testing::WithParamInterface<ResetCase> {};

// Makes one reset fail with the row's code, then checks the log line, the lost state and that a
// second attempt succeeds. The second call matters because it shows that a failed reset leaves the
// driver able to try again.
TEST_P(D3D9ResetFailure, LogsAndReportsFailure) {
  const ResetCase& c = GetParam();
  open();
  // Gives the reset a target with its own depth buffer to release and rebuild, so the recovery at
  // the end has real work to do.
  ASSERT_NE(driver->addRenderTargetTexture(dimension2du(16, 16), "rt3"), nullptr);
  d3d9standin::FailNextReset(c.hr);
  // The mode change is made whatever the reset gave; the failure shows in
  // the log and in the device's state.
  EXPECT_TRUE(driver->setDisplayMode(false, (irr::u32)qdtest::kD3DW, (irr::u32)qdtest::kD3DH));
  // Exactly one line, so a reset retried within the same call, which would succeed and hide the
  // failure, or a doubled message does not go unnoticed.
  EXPECT_EQ(log.count(c.line), 1) << log.all();
  EXPECT_EQ(driver->isDeviceLost(), c.lost);
  // A later reset brings everything back.
  EXPECT_TRUE(driver->setDisplayMode(false, (irr::u32)qdtest::kD3DW, (irr::u32)qdtest::kD3DH));
}

// One row for each result code that has its own message, and 0x80004005, the general E_FAIL, for a
// code that has none.
INSTANTIATE_TEST_SUITE_P(
    Table, D3D9ResetFailure,
    ::testing::Values(ResetCase{"Lost", D3DERR_DEVICELOST, "Resetting failed due to device lost.", true},
                      ResetCase{"Removed", D3DERR_DEVICEREMOVED, "Resetting failed due to device removed.", false},
                      ResetCase{"Internal", D3DERR_DRIVERINTERNALERROR, "Resetting failed due to internal error.",
                                false},
                      ResetCase{"OutOfMemory", D3DERR_OUTOFVIDEOMEMORY, "Resetting failed due to out of memory.",
                                false},
                      ResetCase{"NotReset", D3DERR_DEVICENOTRESET, "Resetting failed due to not reset.", false},
                      ResetCase{"InvalidCall", D3DERR_INVALIDCALL,
                                "Resetting failed due to invalid call: You need to release some more surfaces.",
                                false},
                      ResetCase{"Unknown", (HRESULT)0x80004005, "Resetting failed due to unknown reason.", false}),
    [](const ::testing::TestParamInfo<ResetCase>& i) { return std::string(i.param.name); });

// ---- Render targets and depth buffers ----

TEST_F(D3D9Test, OnlyRtAndRt3GetTheirOwnDepthBuffers) {
  open();
  // Same name and same size as the next one on purpose: if depth buffers were looked up by size,
  // these two would end up with the same one.
  auto* rtA = static_cast<CD3D9Texture*>(driver->addRenderTargetTexture(dimension2du(16, 16), "rt"));
  auto* rtB = static_cast<CD3D9Texture*>(driver->addRenderTargetTexture(dimension2du(16, 16), "rt"));
  auto* rt3 = static_cast<CD3D9Texture*>(driver->addRenderTargetTexture(dimension2du(20, 10), "rt3"));
  auto* other = static_cast<CD3D9Texture*>(driver->addRenderTargetTexture(dimension2du(16, 16), "rt2"));
  ASSERT_TRUE(rtA && rtB && rt3 && other);
  ASSERT_TRUE(rtA->DepthSurface && rtB->DepthSurface && rt3->DepthSurface);
  EXPECT_NE(rtA->DepthSurface, rtB->DepthSurface) << "no sharing";
  EXPECT_EQ(other->DepthSurface, nullptr);
  // The driver's own depth buffer, number 0, plus one each for the two \"rt\" targets and \"rt3\".
  // The \"rt2\" target adds nothing.
  EXPECT_EQ(driver->getDepthBufferCount(), 4u);

  // A target without a depth buffer binds none and skips the z clear.
  ASSERT_TRUE(driver->beginScene());
  d3d9standin::ClearCallLog();
  // Both clears are requested although this target has no depth buffer. Direct3D rejects a z clear
  // without a bound depth buffer, so the driver has to drop that part and still clear the colour.
  ASSERT_TRUE(driver->setRenderTarget(other, true, true));
  auto s = d3d9standin::GetStats();
  EXPECT_EQ(s.depthStencil, nullptr);
  // The number after Clear is the flag mask: 1 is D3DCLEAR_TARGET alone. Below, 3 adds
  // D3DCLEAR_ZBUFFER, which is 2.
  EXPECT_EQ(d3d9standin::CallsStartingWith(s, "Clear 1 ").size(), 1u) << "colour only";
  // With one, the z clear runs.
  d3d9standin::ClearCallLog();
  // Switches straight from one target to another without going back to the screen, so the depth
  // buffer has to be bound again and not left at none.
  ASSERT_TRUE(driver->setRenderTarget(rt3, true, true));
  s = d3d9standin::GetStats();
  EXPECT_EQ(s.depthStencil, rt3->DepthSurface->Surface);
  EXPECT_EQ(d3d9standin::CallsStartingWith(s, "Clear 3 ").size(), 1u);
  // Leaving restores the back buffer and depth buffer 0.
  ASSERT_TRUE(driver->setRenderTarget((ITexture*)nullptr, false, false));
  s = d3d9standin::GetStats();
  // A target's depth buffer must not stay bound here: the 20 x 10 one is smaller than the back
  // buffer, and Direct3D needs a depth surface at least as large as the render target.
  EXPECT_EQ(s.depthStencil, driver->getDepthBuffer(0)->Surface);
  D3DSURFACE_DESC desc;
  ASSERT_NE(s.renderTargets[0], nullptr);
  s.renderTargets[0]->GetDesc(&desc);
  // The width tells the back buffer apart from the targets made above, which are 16 and 20 wide.
  EXPECT_EQ(desc.Width, (UINT)qdtest::kD3DW);
  EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);
  EXPECT_EQ(driver->getCurrentRenderTargetSize(), dimension2du(qdtest::kD3DW, qdtest::kD3DH));
  EXPECT_TRUE(driver->endScene());
}

// A 20 x 10 target takes the buffer through all the roundings. With free sizes it stays 20 x 10;
// with powers of two only, each side goes up to 32 x 16; if it must also be square, the larger
// side wins and gives 32 x 32.
TEST_F(D3D9Test, DepthBufferSizeFollowsTheCaps) {
  const struct {
    bool nonPow2;
    bool square;
    dimension2du want;
  } cases[] = {{true, false, dimension2du(20, 10)},
               {false, false, dimension2du(32, 16)},
               {false, true, dimension2du(32, 32)}};
  for (const auto& c : cases) {
    // Caps are set before opening, and the driver is closed in every pass so that the next one
    // starts with its own caps.
    adapter.nonPowerOfTwo = c.nonPow2;
    adapter.squareOnly = c.square;
    open();
    auto* t = static_cast<CD3D9Texture*>(driver->addRenderTargetTexture(dimension2du(20, 10), "rt3"));
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->DepthSurface, nullptr);
    EXPECT_EQ(t->DepthSurface->Size, c.want);
    close();
  }
}

// Running out of memory for the depth buffer must not cost the caller the target: the texture is
// returned, its DepthSurface stays null, and the only buffer counted is the driver's own.
TEST_F(D3D9Test, DepthBufferOutOfMemoryLeavesTargetWithout) {
  open();
  // Set after opening, so the driver's own depth buffer exists already and only the target's is
  // refused.
  d3d9standin::FailDepthStencilCreation(D3DERR_OUTOFVIDEOMEMORY);
  auto* t = static_cast<CD3D9Texture*>(driver->addRenderTargetTexture(dimension2du(16, 16), "rt"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->DepthSurface, nullptr);
  EXPECT_EQ(log.count("Could not create DepthBuffer: out of video memory"), 1) << log.all();
  EXPECT_EQ(driver->getDepthBufferCount(), 1u);
}

TEST_F(D3D9Test, DepthBufferWithoutTargetIsDroppedAtReset) {
  open();
  ITexture* rt = driver->addRenderTargetTexture(dimension2du(16, 16), "rt");
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(driver->getDepthBufferCount(), 2u);
  driver->removeTexture(rt);
  // The size is the one already in use; the call is there for the reset it causes. Depth buffer 0
  // must come through it, and the one whose target was removed must not.
  driver->OnResize(dimension2du(qdtest::kD3DW, qdtest::kD3DH));
  EXPECT_EQ(driver->getDepthBufferCount(), 1u) << "released, not rebuilt";
}

// Two targets of the same requested size differ only by name. \"capture1\" is scaled to the screen
// and becomes 64 x 36, \"capture3\" keeps its 8 x 8, and the flag has to agree with the size in
// both cases.
TEST_F(D3D9Test, NamedTargetsKeepTheirFirstScreenScaledSize) {
  open();
  ITexture* named = driver->addRenderTargetTexture(dimension2du(8, 8), "capture1");
  ITexture* plain = driver->addRenderTargetTexture(dimension2du(8, 8), "capture3");
  ASSERT_TRUE(named && plain);
  EXPECT_EQ(named->getSize(), dimension2du(64, 36));
  EXPECT_TRUE(named->isScreenSizedTarget());
  EXPECT_EQ(plain->getSize(), dimension2du(8, 8));
  EXPECT_FALSE(plain->isScreenSizedTarget());
  // The window is changed first so that the resize below matches what the adapter reports. A size
  // calculated again from a 96 wide window would no longer be 64 x 36, which is what the last
  // check would catch.
  adapter.windowWidth = 96;
  driver->OnResize(dimension2du(96, 48));
  EXPECT_EQ(named->getSize(), dimension2du(64, 36)) << "the first size stays";
}

// ---- Texture formats ----

TEST_F(D3D9Test, TextureFormatsFromImages) {
  const struct {
    // Whether the adapter takes 24-bit textures. Without it an R8G8B8 image has to be widened to
    // X8R8G8B8.
    bool r8g8b8Support;
    irr::video::ECOLOR_FORMAT image;
    bool noAlpha;
    D3DFORMAT want;
    // The format flag set before (the game sets the quality flag; the glyph
    // pages ask for 32 bits, which clears it).
    irr::video::E_TEXTURE_CREATION_FLAG format = irr::video::ETCF_OPTIMIZED_FOR_QUALITY;
  } cases[] = {{false, irr::video::ECF_R8G8B8, true, D3DFMT_X8R8G8B8},
               {true, irr::video::ECF_R8G8B8, true, D3DFMT_R8G8B8},
               {false, irr::video::ECF_A8R8G8B8, false, D3DFMT_A8R8G8B8},
               {false, irr::video::ECF_A1R5G5B5, false, D3DFMT_A1R5G5B5},
               {false, irr::video::ECF_A8, false, D3DFMT_A1R5G5B5},
               {false, irr::video::ECF_R5G6B5, true, D3DFMT_R5G6B5},
               {false, irr::video::ECF_A8, false, D3DFMT_A8R8G8B8, irr::video::ETCF_ALWAYS_32_BIT},
               {false, irr::video::ECF_A1R5G5B5, false, D3DFMT_A8R8G8B8, irr::video::ETCF_ALWAYS_32_BIT},
               {false, irr::video::ECF_A8R8G8B8, false, D3DFMT_A1R5G5B5, irr::video::ETCF_ALWAYS_16_BIT},
               {false, irr::video::ECF_A8R8G8B8, false, D3DFMT_A1R5G5B5, irr::video::ETCF_OPTIMIZED_FOR_SPEED}};
  for (const auto& c : cases) {
    adapter.r8g8b8Textures = c.r8g8b8Support;
    if (c.r8g8b8Support) adapter.textureFormats.push_back(D3DFMT_R8G8B8);
    open();
    // Flags belong to the driver and are read when a texture is made, so they are set after
    // opening and before addTexture.
    driver->setTextureCreationFlag(c.format, true);
    driver->setTextureCreationFlag(irr::video::ETCF_NO_ALPHA_CHANNEL, c.noAlpha);
    irr::video::IImage* image = driver->createImage(c.image, dimension2du(4, 4));
    image->fill(irr::video::SColor(255, 10, 20, 30));
    auto* t = static_cast<CD3D9Texture*>(static_cast<irr::video::IVideoDriver*>(driver)->addTexture("t", image));
    // Gives up the test's reference before the texture is examined, so the result may not depend
    // on the test still holding the image.
    image->drop();
    ASSERT_NE(t, nullptr) << log.all();
    d3d9standin::TextureDesc desc;
    ASSERT_TRUE(d3d9standin::DescribeTexture(t->getDX9Texture(), &desc));
    // Prints the image format's number, since the rows have no names to tell which one failed.
    EXPECT_EQ(desc.format, c.want) << c.image;
    close();
  }
}

TEST_F(D3D9Test, BlockImagesKeepTheirBlocksAndEtcIsDecoded) {
  open();
  driver->setTextureCreationFlag(irr::video::ETCF_OPTIMIZED_FOR_QUALITY, true);
  // DXT1 8 x 4: two blocks copied as they are.
  std::vector<irr::u8> blocks(16);
  // The sixteen values run from 1 to 106 in steps of 7 and are all different, so swapped, shifted
  // or repeated blocks cannot compare equal.
  for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = (irr::u8)(i * 7 + 1);
  irr::video::IImage* dxt =
      new irr::video::CImage(irr::video::ECF_DXT1, dimension2du(8, 4), blocks.data(), false, false);
  auto* t = static_cast<CD3D9Texture*>(static_cast<irr::video::IVideoDriver*>(driver)->addTexture("dxt", dxt));
  dxt->drop();
  ASSERT_NE(t, nullptr) << log.all();
  d3d9standin::TextureDesc desc;
  ASSERT_TRUE(d3d9standin::DescribeTexture(t->getDX9Texture(), &desc));
  EXPECT_EQ(desc.format, D3DFMT_DXT1);
  // DXT1 stores each 4 x 4 block in 8 bytes, so an 8 x 4 picture is 16 bytes. Only these are
  // compared, as the texture may hold further bytes after its first level.
  EXPECT_EQ(std::vector<irr::u8>(desc.bytes.begin(), desc.bytes.begin() + 16), blocks);

  // ETC1 4 x 4: one block of one colour (differential mode, base 0x88 grey).
  std::vector<irr::u8> etc(64, 0);
  const irr::u8 block[8] = {0x88, 0x88, 0x88, 0x02, 0, 0, 0, 0};
  std::memcpy(etc.data(), block, 8);
  irr::video::IImage* etcImage =
      new irr::video::CImage(irr::video::ECF_R8G8B8_DMP, dimension2du(4, 4), etc.data(), false, false);
  auto* e = static_cast<CD3D9Texture*>(static_cast<irr::video::IVideoDriver*>(driver)->addTexture("etc", etcImage));
  etcImage->drop();
  ASSERT_NE(e, nullptr) << log.all();
  ASSERT_TRUE(d3d9standin::DescribeTexture(e->getDX9Texture(), &desc));
  // Direct3D 9 has no ETC format, so the blocks cannot be passed on as the DXT1 ones are; the
  // picture has to be decoded into plain pixels.
  EXPECT_EQ(desc.format, D3DFMT_A8R8G8B8);
  irr::u32 pixel;
  // Copied and not read through a cast pointer, because the byte buffer makes no promise about
  // type or alignment.
  std::memcpy(&pixel, desc.bytes.data(), 4);
  EXPECT_EQ(pixel >> 24, 255u) << "decoded, opaque";
  EXPECT_NE(pixel & 0xFFFFFF, 0u);

  // 32-bit ETC 4 x 4: the same colours with 4-bit alpha, 15 at pixel (0, 0)
  // and 0 elsewhere, decoded into a 32-bit texture.
  const irr::u8 alphaBlock[16] = {0x0F, 0, 0, 0, 0, 0, 0, 0, 0x88, 0x88, 0x88, 0x02, 0, 0, 0, 0};
  irr::video::IImage* etcAlpha = new irr::video::CImage(irr::video::ECF_A8R8G8B8_DMP, dimension2du(4, 4),
                                                        const_cast<irr::u8*>(alphaBlock), false, false);
  auto* a = static_cast<CD3D9Texture*>(static_cast<irr::video::IVideoDriver*>(driver)->addTexture("etc32", etcAlpha));
  etcAlpha->drop();
  ASSERT_NE(a, nullptr) << log.all();
  ASSERT_TRUE(d3d9standin::DescribeTexture(a->getDX9Texture(), &desc));
  EXPECT_EQ(desc.format, D3DFMT_A8R8G8B8);
  irr::u32 first, second;
  std::memcpy(&first, desc.bytes.data(), 4);
  // Four bytes on is pixel (1, 0), the first one whose alpha is 0.
  std::memcpy(&second, desc.bytes.data() + 4, 4);
  // The grey is 140 + 2 = 142, or 0x8E, in each channel, and the 4-bit alpha 15 widens to 0xFF.
  EXPECT_EQ(first, 0xFF8E8E8Eu);  // base 140, index 0: +2
  // Same colour with alpha 0: the decoder must keep the colour of a transparent pixel and not
  // multiply it by the alpha.
  EXPECT_EQ(second, 0x008E8E8Eu);
}

// ---- Multisampled companions and back-buffer copies ----

TEST_F(D3D9Test, MultisampledCompanionResolvesIntoTheTexture) {
  params.AntiAlias = 4;
  open();
  auto* rt = static_cast<CD3D9Texture*>(driver->addRenderTargetTexture(dimension2du(16, 16), "rt2"));
  ASSERT_NE(rt, nullptr);
  IDirect3DSurface9* ms = rt->getMultisampleSurface();
  ASSERT_NE(ms, nullptr);
  EXPECT_EQ(rt->getRenderTargetSurface(), ms) << "drawing goes to the companion";
  d3d9standin::SurfaceInfo info;
  ASSERT_TRUE(d3d9standin::DescribeSurface(ms, &info));
  EXPECT_EQ(info.desc.MultiSampleType, (D3DMULTISAMPLE_TYPE)4);
  std::vector<std::uint8_t> pattern(static_cast<size_t>(info.pitch) * 16);
  // 13 is odd, so the byte values do not repeat within 256 bytes and a row or column copied to the
  // wrong place shows up.
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(i * 13 + 5);
  ASSERT_TRUE(d3d9standin::FillSurface(ms, pattern, info.pitch));

  ASSERT_TRUE(driver->beginScene());
  // Bound without any clear, which would wipe the pattern before it could be resolved.
  ASSERT_TRUE(driver->setRenderTarget(rt, false, false));
  ASSERT_TRUE(driver->setRenderTarget((ITexture*)nullptr, false, false));
  d3d9standin::TextureDesc level;
  ASSERT_TRUE(d3d9standin::DescribeTexture(rt->getDX9Texture(), &level));
  // Compared row by row over 16 pixels of 4 bytes, because the two surfaces may have different
  // pitches and the padding at the end of a row means nothing.
  for (int y = 0; y < 16; ++y)
    EXPECT_EQ(0, std::memcmp(&level.bytes[y * level.pitch], &pattern[y * info.pitch], 16 * 4)) << "row " << y;
  EXPECT_TRUE(driver->endScene());
}

TEST_F(D3D9Test, BackBufferCopyIsClipped) {
  open();
  auto* t = static_cast<CD3D9Texture*>(driver->addRenderTargetTexture(dimension2du(16, 16), "copy"));
  ASSERT_NE(t, nullptr);
  // No other target has been bound since opening, so slot 0 still holds the back buffer.
  IDirect3DSurface9* back = d3d9standin::GetStats().renderTargets[0];
  d3d9standin::SurfaceInfo info;
  ASSERT_TRUE(d3d9standin::DescribeSurface(back, &info));
  std::vector<std::uint8_t> pattern(static_cast<size_t>(info.pitch) * qdtest::kD3DH);
  for (int y = 0; y < qdtest::kD3DH; ++y)
    for (int x = 0; x < qdtest::kD3DW; ++x) {
      // Each pixel carries its own position, y in green and x in blue, so a copied pixel tells
      // where it came from.
      const irr::u32 v = 0xFF000000u | (irr::u32)(y << 8) | (irr::u32)x;
      std::memcpy(&pattern[y * info.pitch + x * 4], &v, 4);
    }
  ASSERT_TRUE(d3d9standin::FillSurface(back, pattern, info.pitch));

  // 100 x 100 from x 60: only the 4 columns the screen has and 16 rows.
  driver->copyBackBufferToTexture(t, 0, 0, qdtest::kD3DW - 4, 2, 100, 100);
  d3d9standin::TextureDesc level;
  ASSERT_TRUE(d3d9standin::DescribeTexture(t->getDX9Texture(), &level));
  auto at = [&](int x, int y) {
    irr::u32 v;
    std::memcpy(&v, &level.bytes[y * level.pitch + x * 4], 4);
    return v;
  };
  // Source pixel (60, 2) on the 64 wide screen, so 0xFF00023C.
  EXPECT_EQ(at(0, 0), 0xFF000000u | (2u << 8) | (qdtest::kD3DW - 4));
  // The last pixel that is copied: column 60 + 3 = 63 and row 2 + 15 = 17.
  EXPECT_EQ(at(3, 15), 0xFF000000u | (17u << 8) | (qdtest::kD3DW - 1));
  EXPECT_EQ(at(4, 0), 0u) << "nothing beyond the screen";
  // Sources off the screen copy nothing (never a negative size).
  driver->copyBackBufferToTexture(t, 0, 0, qdtest::kD3DW + 10, 0, 8, 8);
  driver->copyBackBufferToTexture(t, 0, 0, 0, 0, -5, 8);
  driver->copyBackBufferToTexture(nullptr, 0, 0, 0, 0, 8, 8);
  // A bad rectangle that reached the device would be refused and logged, so the missing line shows
  // that the driver returned before calling it.
  EXPECT_FALSE(log.has("Could not StretchRect")) << log.all();
}

// The screen shot is the presented picture (not the back buffer drawn
// since), the window's size, opaque although the clear had no alpha.
TEST_F(D3D9Test, ScreenShotIsThePresentedPictureOpaque) {
  open();
  // The alpha of 0 is deliberate: the screen shot has to set it to 255 by itself.
  ASSERT_TRUE(driver->beginScene(true, true, irr::video::SColor(0, 10, 20, 30)));
  IDirect3DSurface9* back = d3d9standin::GetStats().renderTargets[0];
  d3d9standin::SurfaceInfo info;
  ASSERT_TRUE(d3d9standin::DescribeSurface(back, &info));
  // Starts as a copy of the cleared surface, so after the fill only pixel (7, 5) differs from the
  // clear colour. That one pixel reveals a picture that is flipped or has its x and y exchanged.
  std::vector<std::uint8_t> pattern(info.bytes);
  const irr::u32 marked = 0x00C08040u;
  std::memcpy(&pattern[5 * info.pitch + 7 * 4], &marked, 4);
  ASSERT_TRUE(d3d9standin::FillSurface(back, pattern, info.pitch));
  ASSERT_TRUE(driver->endScene());
  // Paints the back buffer red after the present. If the shot were read from there, the colours
  // below would be red.
  ASSERT_TRUE(driver->beginScene(true, true, irr::video::SColor(255, 200, 0, 0)));

  irr::video::IImage* shot = driver->createScreenShot();
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->getDimension(), dimension2du(qdtest::kD3DW, qdtest::kD3DH));
  EXPECT_EQ(shot->getColorFormat(), irr::video::ECF_A8R8G8B8);
  // The clear colour 10, 20, 30 is 0x0A, 0x14, 0x1E, now with full alpha. The opposite corner is
  // checked next to cover the whole picture.
  EXPECT_EQ(shot->getPixel(0, 0).color, 0xFF0A141Eu);
  EXPECT_EQ(shot->getPixel(qdtest::kD3DW - 1, qdtest::kD3DH - 1).color, 0xFF0A141Eu);
  EXPECT_EQ(shot->getPixel(7, 5).color, 0xFFC08040u);
  shot->drop();
  // Formats are not converted here: asking for R5G6B5 gives null, which callers have to expect.
  EXPECT_EQ(driver->createScreenShot(irr::video::ECF_R5G6B5), nullptr);
  driver->endScene();
}

// ---- Leaks ----

TEST_F(D3D9Test, NothingAliveAfterTheDriverEvenAfterALostDeviceReset) {
  // Multisampling adds companion surfaces to the targets, so these are part of the leak check as
  // well.
  params.AntiAlias = 2;
  open();
  ASSERT_NE(driver->addRenderTargetTexture(dimension2du(16, 16), "rt"), nullptr);
  ASSERT_NE(driver->addRenderTargetTexture(dimension2du(16, 16), "capture_bg"), nullptr);
  ASSERT_TRUE(driver->beginScene());
  d3d9standin::FailNextPresent(D3DERR_DEVICELOST);
  // With 0 the very next beginScene resets the device and goes on, unlike the 2 in the lost device
  // test, where one frame fails first.
  d3d9standin::LoseDevice(0);
  // The result is left unchecked because this present is bound to fail.
  driver->endScene();
  ASSERT_TRUE(driver->beginScene()) << log.all();
  ASSERT_TRUE(driver->endScene());
  // Shows that the counter does count while the driver lives; otherwise the zero below would prove
  // nothing.
  EXPECT_GT(d3d9standin::GetStats().comAlive, 0);
  close();
  EXPECT_EQ(d3d9standin::GetStats().comAlive, 0);
}

}  // namespace

namespace {

using irr::video::SColor;

// Render states are DWORDs, and Direct3D expects float states such as the fog distances as raw
// bits, not as converted numbers: 50.f has to arrive as 0x42480000 and not as 50. The copy through
// memcpy avoids breaking the aliasing rules.
DWORD FloatBits(float f) {
  DWORD bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

// The driver's fog settings reach the device at start-up, on each change
// and again after a reset (which forgets the device's states).
TEST_F(D3D9Test, FogIsAppliedAtStartOnChangeAndAfterAReset) {
  open();
  auto s = d3d9standin::GetStats();
  // The library's defaults: linear vertex fog from 50 to 100, no range fog.
  EXPECT_EQ(s.renderStates[D3DRS_FOGVERTEXMODE], (DWORD)D3DFOG_LINEAR);
  EXPECT_EQ(s.renderStates[D3DRS_FOGSTART], FloatBits(50.f));
  EXPECT_EQ(s.renderStates[D3DRS_FOGEND], FloatBits(100.f));
  // Only asks whether the colour was sent at all. Looking it up with [] would insert a zero and
  // hide a state that was never set.
  EXPECT_EQ(s.renderStates.count(D3DRS_FOGCOLOR), 1u);
  EXPECT_EQ(s.renderStates[D3DRS_RANGEFOGENABLE], 0u);

  // Exponential fog uses the density alone, so start and end are passed as 0. The first true
  // selects pixel fog, which is why the mode is looked for in FOGTABLEMODE below and not in
  // FOGVERTEXMODE.
  driver->setFog(SColor(255, 10, 20, 30), irr::video::EFT_FOG_EXP2, 0, 0, 0.25f, true, true);
  s = d3d9standin::GetStats();
  EXPECT_EQ(s.renderStates[D3DRS_FOGCOLOR], SColor(255, 10, 20, 30).color);
  EXPECT_EQ(s.renderStates[D3DRS_FOGTABLEMODE], (DWORD)D3DFOG_EXP2);
  EXPECT_EQ(s.renderStates[D3DRS_FOGDENSITY], FloatBits(0.25f));

  d3d9standin::ClearCallLog();
  // A new width forces the reset. The log was emptied just before, so the calls from start-up and
  // from setFog are not counted.
  driver->OnResize(irr::core::dimension2du(qdtest::kD3DW + 8, qdtest::kD3DH));
  s = d3d9standin::GetStats();
  const auto resets = d3d9standin::CallsStartingWith(s, "Reset");
  ASSERT_EQ(resets.size(), 1u);
  bool afterReset = false;
  std::vector<std::string> fogCalls;
  for (const std::string& call : s.calls) {
    if (call == "Reset") afterReset = true;
    // 18 is the length of the compared prefix. Calls before the reset are ignored, since the
    // device forgets them; RANGEFOGENABLE does not match because its name does not begin with FOG.
    if (afterReset && call.compare(0, 18, "SetRenderState FOG") == 0) fogCalls.push_back(call);
  }
  // The whole list is compared, order included. Only the settings in use may come back: the linear
  // fog's start and end are absent, and the 2 is D3DFOG_EXP2.
  const std::vector<std::string> want = {"SetRenderState FOGCOLOR " + std::to_string(SColor(255, 10, 20, 30).color),
                                         "SetRenderState FOGTABLEMODE 2",
                                         "SetRenderState FOGDENSITY " + std::to_string(FloatBits(0.25f))};
  EXPECT_EQ(fogCalls, want);
}

TEST_F(D3D9Test, LightsAndClipPlanesReachTheDevice) {
  open();
  EXPECT_EQ(driver->getMaximalDynamicLightAmount(), 8u);
  irr::video::SLight spot;
  spot.Type = irr::video::ELT_SPOT;
  spot.Radius = 5.f;
  // Cones are given in degrees from the axis to the edge, while Direct3D wants the full angle in
  // radians. The 10 and 20 here therefore become 20 and 40 degrees in Theta and Phi below.
  spot.InnerCone = 10.f;
  spot.OuterCone = 20.f;
  spot.Position.set(1, 2, 3);
  spot.DiffuseColor = irr::video::SColorf(0.5f, 0.25f, 1.f, 1.f);
  spot.Attenuation.set(1.f, 0.5f, 0.f);
  irr::video::SLight sun;
  sun.Type = irr::video::ELT_DIRECTIONAL;
  // The returned number is the device's light index, counted from 0 in the order of adding, and is
  // what turnLightOn takes.
  EXPECT_EQ(driver->addDynamicLight(spot), 0);
  EXPECT_EQ(driver->addDynamicLight(sun), 1);
  auto s = d3d9standin::GetStats();
  ASSERT_EQ(s.lights.size(), 2u);
  const D3DLIGHT9& l = s.lights[0];
  EXPECT_EQ(l.Type, D3DLIGHT_SPOT);
  EXPECT_FLOAT_EQ(l.Range, 5.f);
  EXPECT_FLOAT_EQ(l.Theta, 20.f * irr::core::DEGTORAD);
  EXPECT_FLOAT_EQ(l.Phi, 40.f * irr::core::DEGTORAD);
  EXPECT_FLOAT_EQ(l.Position.z, 3.f);
  EXPECT_FLOAT_EQ(l.Diffuse.g, 0.25f);
  EXPECT_FLOAT_EQ(l.Attenuation1, 0.5f);
  EXPECT_EQ(s.lights[1].Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_TRUE(s.lightsEnabled[0]);
  EXPECT_TRUE(s.lightsEnabled[1]);
  driver->turnLightOn(0, false);
  driver->turnLightOn(5, true);  // no such light: nothing
  s = d3d9standin::GetStats();
  EXPECT_FALSE(s.lightsEnabled[0]);
  // Uses count because [] would create the entry it is looking for.
  EXPECT_EQ(s.lightsEnabled.count(5), 0u);
  driver->deleteAllDynamicLights();
  s = d3d9standin::GetStats();
  // Light 0 was already off, so light 1 is the one that proves deleting also disables lights on
  // the device and not just in the driver's list.
  EXPECT_FALSE(s.lightsEnabled[1]);
  EXPECT_EQ(driver->getDynamicLightCount(), 0u);
  EXPECT_EQ(driver->addDynamicLight(sun), 0) << "numbering starts again";

  const irr::core::plane3df plane(irr::core::vector3df(0, 1, 0), -2.f);
  ASSERT_TRUE(driver->setClipPlane(2, plane, true));
  s = d3d9standin::GetStats();
  // The normal followed by the distance, passed on unchanged.
  EXPECT_EQ(s.clipPlanes[2], (std::array<float, 4>{0, 1, 0, -2}));
  // The state is a mask with one bit for each plane: plane 2 gives 1 << 2 = 4. Enabling plane 0
  // makes it 5, and disabling plane 2 leaves 1, so each call must change its own bit and keep the
  // others.
  EXPECT_EQ(s.renderStates[D3DRS_CLIPPLANEENABLE], 4u);
  driver->enableClipPlane(0, true);
  EXPECT_EQ(d3d9standin::GetStats().renderStates[D3DRS_CLIPPLANEENABLE], 5u);
  driver->enableClipPlane(2, false);
  EXPECT_EQ(d3d9standin::GetStats().renderStates[D3DRS_CLIPPLANEENABLE], 1u);
  // Valid indices end at 5, so 6 is refused by the return value.
  EXPECT_FALSE(driver->setClipPlane(6, plane, true));
}

}  // namespace
