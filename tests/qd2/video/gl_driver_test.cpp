// The OpenGL driver for real on SDL's offscreen driver (Mesa): a type-5
// device opens, clears and presents; render targets share depth buffers and
// follow resizes; multisampled targets resolve; back-buffer copies clip;
// DXT blocks upload as they are; locked images upload again; render contexts.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "CImage.h"
#include "CIrrDeviceWin32.h"
#include "COpenGLDriver.h"
#include "COpenGLTexture.h"
#include "GameHooks.h"
#include "ScreenScaledSize.h"
#include "SdlGLContextPlatform.h"
#include "SdlWindowPlatform.h"
#include "ShaderMode.h"
#include "irrlicht.h"
#include "support/video/gl_readback.h"
#include "support/video/log_capture.h"
#include "dds_writer.h"
#include "picture/picture.h"
#include "support/test_env.h"
#include "qd2/platform/memory/SysMemory.h"
#include "win32/cursor.h"
#include "win32/window.h"

using irr::core::dimension2du;
using irr::video::COpenGLDriver;
using irr::video::COpenGLFBOTexture;
using irr::video::COpenGLTexture;
using irr::video::SColor;

namespace {

// Fixture for tests that need a live OpenGL device. Each test calls open() itself, because it
// picks the antialiasing there, and TearDown releases what open() made. The log is a member, so it
// outlives the device that reports to it.
class GLDevice : public ::testing::Test {
 protected:
  void open(irr::u8 antiAlias = 0, dimension2du size = {64, 48}) {
    irr::SIrrlichtCreationParameters p;
    p.DriverType = irr::video::EDT_OPENGL;
    p.WindowSize = size;
    p.AntiAlias = antiAlias;
    p.ZBufferBits = 24;
    // The device sends its log events to this receiver, which is why a failed creation below can
    // print the whole log.
    p.EventReceiver = &log;
    p.LoggingLevel = irr::ELL_DEBUG;
    device = irr::createDeviceEx(p);
    ASSERT_NE(device, nullptr) << log.all();
    // The cast holds because EDT_OPENGL was asked for above.
    driver = static_cast<COpenGLDriver*>(device->getVideoDriver());
    // The sink is set after the device exists, so traces holds only lines from after the opening.
    // The lambda keeps a pointer to this fixture and must be taken out before the fixture dies.
    qd2video::SetDebugTraceSink([this](const std::string& line) { traces.push_back(line); });
  }
  void TearDown() override {
    // The sink goes first: lines traced while the device shuts down are not recorded, and no call
    // can reach the fixture once it is destroyed.
    qd2video::SetDebugTraceSink(nullptr);
    // Null when creation failed or when a test dropped the device itself.
    if (device) device->drop();
  }
  // Counts exact matches over everything traced since open(). The lines are stored with their line
  // ending, so the argument needs its "\n" too.
  int traceCount(const std::string& line) const {
    int n = 0;
    for (const std::string& t : traces) n += t == line;
    return n;
  }
  // A null result passes through the cast as null, so callers can test it.
  COpenGLFBOTexture* target(const char* name, dimension2du size) {
    return static_cast<COpenGLFBOTexture*>(driver->addRenderTargetTexture(size, name));
  }
  // An A8R8G8B8 texture filled with one colour.
  irr::video::ITexture* solidTexture(const char* name, dimension2du size, SColor colour) {
    irr::video::IImage* image = driver->createImage(irr::video::ECF_A8R8G8B8, size);
    image->fill(colour);
    irr::video::ITexture* t = video()->addTexture(name, image);
    // Gives up the reference createImage handed out; from here on the texture alone has to keep
    // whatever it needs of the image.
    image->drop();
    return t;
  }

  // The driver seen through its base interface; the tests call addTexture, getTexture and
  // set2DScreenSize this way.
  irr::video::IVideoDriver* video() { return driver; }

  qdtest::LogCapture log;
  std::vector<std::string> traces;
  // The fixture holds one reference, given back in TearDown. A test that drops the device early
  // must set this to null.
  irr::IrrlichtDevice* device = nullptr;
  // Borrowed from the device, without a reference of its own: it is not valid after the device is
  // dropped.
  COpenGLDriver* driver = nullptr;
};

TEST_F(GLDevice, OpensClearsAndPresents) {
  open();
  EXPECT_EQ(driver->getDriverType(), irr::video::EDT_OPENGL);
  // Contexts are numbered from 1, the main one; 0 stands for none selected, as the render context
  // test shows.
  EXPECT_EQ(driver->getSelectedRenderContext(), 1u);
  EXPECT_EQ(irr::core::stringc(driver->getName()).subString(0, 7), "OpenGL ");
  // The offscreen desktop is 32 bits deep.
  EXPECT_EQ(driver->getPixelFormat().colourBits, 32);

  ASSERT_TRUE(driver->beginScene(true, true, SColor(255, 10, 200, 30)));
  // Read before endScene, since the back buffer's content is no longer defined once it has been
  // presented. The clear colour 10, 200, 30 gives the bytes 0A, C8, 1E.
  const qdtest::Picture picture = qdtest::ReadGLPixels(0, 0, 64, 48);
  EXPECT_EQ(qdtest::ComparePicture(picture, "clear", [](int, int) { return 0xFF0AC81Eu; }), "");
  EXPECT_TRUE(driver->endScene());
}

TEST_F(GLDevice, TheTargetSizeOverrideKeepsTheTargetAndResetsShaderModes) {
  open();
  COpenGLFBOTexture* rt = target("rt2", {32, 32});
  ASSERT_TRUE(driver->setRenderTarget(rt, false, false));
  // Both modes start at values other than 0, so the zeros checked below can only come from
  // set2DScreenSize.
  g_RequestedShaderMode = 3;
  g_AppliedShaderMode = 2;
  // Called while a 32 x 32 target is set: the driver then reports 960 x 544 as the target size,
  // though the texture itself was made smaller.
  video()->set2DScreenSize(960, 544);
  EXPECT_EQ(driver->getCurrentRenderTargetSize(), dimension2du(960, 544));
  EXPECT_EQ(g_RequestedShaderMode, 0u);
  EXPECT_EQ(g_AppliedShaderMode, 0u);
  // Leaving the target brings the screen's size back.
  ASSERT_TRUE(driver->setRenderTarget(0, false, false));
  EXPECT_EQ(driver->getCurrentRenderTargetSize(), dimension2du(64, 48));
}

TEST_F(GLDevice, OnlyRtAndRt3ShareADepthBuffer) {
  open();
  COpenGLFBOTexture* rt = target("rt", {64, 64});
  COpenGLFBOTexture* rt3 = target("rt3", {64, 64});
  COpenGLFBOTexture* rt2 = target("rt2", {64, 64});
  ASSERT_TRUE(rt && rt2 && rt3);
  EXPECT_NE(rt->getDepthTexture(), nullptr);
  // Compares pointers: the two targets use one depth texture object, not two alike. rt2 has the
  // same size and gets none, so the name decides who has depth and the size decides who can share
  // it.
  EXPECT_EQ(rt->getDepthTexture(), rt3->getDepthTexture());
  EXPECT_EQ(rt2->getDepthTexture(), nullptr);
  // A target of another size gets its own.
  COpenGLFBOTexture* big = target("rt3", {128, 64});
  ASSERT_NE(big, nullptr);
  EXPECT_NE(big->getDepthTexture(), rt->getDepthTexture());
  EXPECT_EQ(big->getDepthTexture()->getSize(), dimension2du(128, 64));
}

TEST_F(GLDevice, ResizesRebuildTheNamedTargetsOnly) {
  open();
  COpenGLFBOTexture* rt = target("rt", {64, 64});
  COpenGLFBOTexture* capture = target("capture1", {32, 32});
  COpenGLFBOTexture* other = target("capture3", {16, 16});
  // The GL name is kept to show at the end that this texture was not made again, which an
  // unchanged size alone would not prove.
  const GLuint otherName = other->getOpenGLTextureName();
  EXPECT_TRUE(rt->isScreenSizedTarget());
  EXPECT_FALSE(other->isScreenSizedTarget());

  // Each step gives the new screen size and the size the named targets must then have; the second
  // step starts from targets already resized once.
  struct Step {
    dimension2du screen;
    dimension2du scaled;
  } steps[] = {{{1920, 1080}, {1905, 1080}}, {{1366, 768}, {1355, 768}}};
  int resizes = 0;
  for (const Step& s : steps) {
    driver->OnResize(s.screen);
    ++resizes;
    EXPECT_EQ(rt->getSize(), s.scaled);
    EXPECT_EQ(capture->getSize(), s.scaled);
    ASSERT_NE(rt->getDepthTexture(), nullptr);
    EXPECT_EQ(rt->getDepthTexture()->getSize(), s.scaled);
    EXPECT_EQ(capture->getDepthTexture(), nullptr);
    // One rebuild per named target per resize.
    EXPECT_EQ(traceCount("resize done..\n"), 2 * resizes);
    // Only rt has a depth texture, hence one line per resize. The count leaves no room for a line
    // from the creation of rt.
    EXPECT_EQ(traceCount("COpenGLFBODepthTexture : success\n"), resizes);
  }
  EXPECT_EQ(other->getSize(), dimension2du(16, 16));
  EXPECT_EQ(other->getOpenGLTextureName(), otherName);

  // The rebuilt target still renders.
  ASSERT_TRUE(driver->setRenderTarget(rt, true, true, SColor(255, 0, 0, 255)));
  // Read while the target is still set, so the pixels come from the rebuilt texture and not from
  // the screen.
  const qdtest::Picture picture = qdtest::ReadGLPixels(0, 0, 8, 8);
  driver->setRenderTarget(0, false, false);
  EXPECT_EQ(qdtest::ComparePicture(picture, "rebuilt", [](int, int) { return 0xFF0000FFu; }), "");
}

TEST(ScreenScaledSize, KeepsTheLogicalProportionAndFillsTheLimitingSide) {
  // The sizes keep the proportion 960:544, rounded down. For 1920 x 1080 the height limits: 1080 *
  // 960 / 544 = 1905.9, giving 1905. For 1280 x 1024 the width limits: 1280 * 544 / 960 = 725.3,
  // giving 725.
  struct Case {
    dimension2du screen, size;
  } cases[] = {{{1920, 1080}, {1905, 1080}},
               {{1366, 768}, {1355, 768}},
               {{1280, 1024}, {1280, 725}},
               {{960, 544}, {960, 544}}};
  for (const Case& c : cases)
    EXPECT_EQ(qd2video::ScreenScaledSize(c.screen), c.size) << c.screen.Width << "x" << c.screen.Height;
  for (const char* name : {"rt", "rt2d_a5", "capture_bg", "capture1", "capture2"})
    EXPECT_TRUE(qd2video::IsScreenScaledTargetName(name)) << name;
  // The whole name must match, case included: a longer name such as "capture1x" or another case
  // such as "RT" does not count, nor does an empty name.
  for (const char* name : {"RT", "rt3", "capture3", "capture1x", "rt2d_A5", ""})
    EXPECT_FALSE(qd2video::IsScreenScaledTargetName(name)) << name;
}

TEST_F(GLDevice, AMultisampledTargetResolvesWhenLeft) {
  open(4);
  // Four samples are only a request; the test needs at least 2 for the target to get a multisample
  // buffer.
  ASSERT_GE(driver->getAntiAlias(), 2);
  COpenGLFBOTexture* rt = target("ms", {32, 32});
  ASSERT_NE(rt, nullptr);
  ASSERT_NE(rt->getMultisampleFrameBuffer(), 0u);
  ASSERT_TRUE(driver->setRenderTarget(rt, true, true, SColor(255, 200, 100, 50)));
  // Leaving the target is what resolves the samples into the colour frame buffer, so the pixels
  // are not read before this call.
  ASSERT_TRUE(driver->setRenderTarget(0, false, false));

  // Binds the resolved buffer straight through GL, behind the driver's back. Frame buffer 0 is
  // bound again afterwards, to match the screen target the driver was last given.
  driver->extGlBindFramebuffer(GL_FRAMEBUFFER, rt->getColorFrameBuffer());
  const qdtest::Picture picture = qdtest::ReadGLPixels(0, 0, 32, 32);
  driver->extGlBindFramebuffer(GL_FRAMEBUFFER, 0);
  EXPECT_EQ(qdtest::ComparePicture(picture, "resolved", [](int, int) { return 0xFFC86432u; }), "");
}

// The first pixel of a target's texture.
irr::u32 TargetPixel(COpenGLDriver* driver, COpenGLFBOTexture* rt) {
  // Call this only after the target has been left: with antialiasing the colour frame buffer has
  // the picture only once it is resolved. One pixel is enough because the tests fill targets by
  // clearing them.
  driver->extGlBindFramebuffer(GL_FRAMEBUFFER, rt->getColorFrameBuffer());
  const qdtest::Picture picture = qdtest::ReadGLPixels(0, 0, 1, 1);
  driver->extGlBindFramebuffer(GL_FRAMEBUFFER, 0);
  return picture.at(0, 0);
}

// The array form draws into every valid target at once (a clear reaches them
// all); the checks stop at the first target that cannot take part.
TEST_F(GLDevice, MultipleTargetsAreDrawnTogether) {
  // Runs everything once without and once with multisampling, on a new device each time, since the
  // antialiasing is fixed at creation.
  for (irr::u8 antiAlias : {irr::u8(0), irr::u8(4)}) {
    open(antiAlias);
    ASSERT_GE(driver->MaxMultipleRenderTargets, 2);
    COpenGLFBOTexture* a = target("mrt_a", {16, 16});
    COpenGLFBOTexture* b = target("mrt_b", {16, 16});
    COpenGLFBOTexture* small = target("mrt_small", {8, 8});
    irr::video::ITexture* plain = solidTexture("mrt_plain", {16, 16}, SColor(255, 1, 2, 3));
    ASSERT_TRUE(a && b && small && plain);
    if (antiAlias) ASSERT_NE(b->getMultisampleFrameBuffer(), 0u);

    irr::core::array<irr::video::IRenderTarget> both;
    both.push_back(irr::video::IRenderTarget(a));
    both.push_back(irr::video::IRenderTarget(b));
    ASSERT_TRUE(driver->setRenderTarget(both, true, true, SColor(255, 200, 10, 20)));
    EXPECT_EQ(driver->getCurrentRenderTargetSize(), dimension2du(16, 16));
    // Leaving must resolve both targets when antialiasing is on; the two reads below would
    // otherwise miss the clear.
    ASSERT_TRUE(driver->setRenderTarget(0, false, false));
    EXPECT_EQ(TargetPixel(driver, a), 0xFFC80A14u) << int(antiAlias);
    EXPECT_EQ(TargetPixel(driver, b), 0xFFC80A14u) << int(antiAlias) << ": the second target too";

    // Alone again, the first target no longer draws into the second.
    ASSERT_TRUE(driver->setRenderTarget(a, true, true, SColor(255, 0, 90, 0)));
    ASSERT_TRUE(driver->setRenderTarget(0, false, false));
    EXPECT_EQ(TargetPixel(driver, a), 0xFF005A00u);
    EXPECT_EQ(TargetPixel(driver, b), 0xFFC80A14u);

    // The second target's pixel shows how far the list got. In {a, plain, b} the checks stop at
    // plain: a alone is set, the call succeeds, and b keeps its old C80A14 although it is valid. A
    // bad first entry leaves nothing to set and gives false. The row {b, a} must stay last, since
    // it turns b blue and the other rows expect the old colour.
    struct Case {
      std::vector<irr::video::ITexture*> targets;
      bool result;
      const char* line;       // logged
      irr::u32 second;        // b's pixel afterwards
    } cases[] = {
        {{a, plain, b}, true, "Tried to set a non FBO-RTT as render target.", 0xFFC80A14u},
        {{a, small}, true, "Render target texture has wrong size.", 0xFFC80A14u},
        {{a, nullptr}, true, "Missing render texture for MRT.", 0xFFC80A14u},
        {{plain, b}, false, "No valid MRTs.", 0xFFC80A14u},
        {{nullptr, b}, false, "Missing render texture for MRT.", 0xFFC80A14u},
        {{b, a}, true, nullptr, 0xFF0000FFu},
    };
    for (const Case& c : cases) {
      // Emptied for each case, so that a line left by the one before cannot satisfy the check.
      log.lines.clear();
      irr::core::array<irr::video::IRenderTarget> list;
      for (irr::video::ITexture* t : c.targets) list.push_back(irr::video::IRenderTarget(t));
      EXPECT_EQ(driver->setRenderTarget(list, true, true, SColor(255, 0, 0, 255)), c.result) << log.all();
      if (c.line) EXPECT_TRUE(log.hasLine(c.line)) << log.all();
      ASSERT_TRUE(driver->setRenderTarget(0, false, false));
      EXPECT_EQ(TargetPixel(driver, b), c.second) << log.all();
    }
    // Looks at the last case only, the one with two good targets: it must log nothing at all.
    EXPECT_TRUE(log.lines.empty()) << log.all();
    // An empty array is the frame buffer.
    ASSERT_TRUE(driver->setRenderTarget(b, false, false));
    EXPECT_TRUE(driver->setRenderTarget(irr::core::array<irr::video::IRenderTarget>(), false, false));
    EXPECT_EQ(driver->getCurrentRenderTargetSize(), dimension2du(64, 48));
    // The next round's open() overwrites the pointer, so this device has to go now; the null keeps
    // TearDown from dropping it a second time after the last round.
    device->drop();
    device = nullptr;
  }
}

TEST_F(GLDevice, BackBufferCopiesAreClippedToTheScreen) {
  open();
  irr::video::ITexture* tex = solidTexture("copy", {16, 16}, SColor(255, 0, 0, 255));
  ASSERT_NE(tex, nullptr);
  // The screen is red and the texture blue, so each pixel tells whether it was copied.
  driver->beginScene(true, true, SColor(255, 255, 0, 0));
  // From x 60 of a 64-wide screen: 4 columns.
  driver->copyBackBufferToTexture(tex, 0, 0, 60, 0, 16, 16);
  // A source beyond the screen copies nothing.
  driver->copyBackBufferToTexture(tex, 8, 0, 70, 0, 16, 16);
  // The copy marks the texture as a render target; the next test uses the same mark to see whether
  // a copy took place.
  EXPECT_TRUE(tex->isRenderTarget());

  const irr::u32* pixels = static_cast<const irr::u32*>(tex->lock(irr::video::ETLM_READ_ONLY));
  ASSERT_NE(pixels, nullptr);
  qdtest::Picture picture;
  picture.width = picture.height = 16;
  // Copied out before unlock, as the pointer is valid only while the texture is locked. The 256
  // values are 16 x 16 pixels.
  picture.argb.assign(pixels, pixels + 256);
  tex->unlock();
  // Columns 0 to 3 are red, because 64 - 60 = 4. Columns 8 and up stay blue, which shows that the
  // copy from x 70 wrote nothing.
  EXPECT_EQ(qdtest::ComparePicture(picture, "copied",
                                   [](int x, int) { return x < 4 ? 0xFFFF0000u : 0xFF0000FFu; }),
            "");
  driver->endScene();
}

TEST_F(GLDevice, TheKeepBindingCopyLeavesUnitZeroAsItWas) {
  open();
  irr::video::ITexture* held = solidTexture("held", {8, 8}, SColor(255, 0, 0, 255));
  irr::video::ITexture* copy = solidTexture("copy", {8, 8}, SColor(255, 0, 0, 255));
  driver->beginScene(true, true, SColor(255, 0, 255, 0));
  // Set through the driver, so both GL and the driver's own record name this texture before the
  // copy.
  ASSERT_TRUE(driver->setActiveTexture(0, held));
  driver->copyBackBufferToTextureKeepBinding(true, copy, 0, 0, 0, 0, 8, 8);
  GLint bound = 0;
  // GL's real binding and the driver's record are checked separately. If they came apart, a later
  // setActiveTexture could trust a record that no longer matches GL.
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ((GLuint)bound, static_cast<COpenGLTexture*>(held)->getOpenGLTextureName());
  EXPECT_EQ(driver->getCurrentTexture(0), held);
  EXPECT_TRUE(copy->isRenderTarget());
  // Disabled: nothing is copied.
  irr::video::ITexture* untouched = solidTexture("untouched", {8, 8}, SColor(255, 0, 0, 255));
  driver->copyBackBufferToTextureKeepBinding(false, untouched, 0, 0, 0, 0, 8, 8);
  EXPECT_FALSE(untouched->isRenderTarget());

  const irr::u32* pixels = static_cast<const irr::u32*>(copy->lock(irr::video::ETLM_READ_ONLY));
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels[0], 0xFF00FF00u);
  // The last of the 8 x 8 pixels; together with the first it shows the copy covered the texture
  // from corner to corner.
  EXPECT_EQ(pixels[63], 0xFF00FF00u);
  copy->unlock();
  driver->endScene();
}

TEST_F(GLDevice, DxtBlocksUploadAsTheyAre) {
  open();
  // 6 x 5 pixels in 2 x 2 blocks of one colour each, written by the DDS
  // writer and read by the DDS loader.
  const irr::u32 colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  std::vector<uint32_t> argb(6 * 5);
  // Pixel (5, 4) falls in block (1, 1) and takes colours[1 * 2 + 1], the white one. The right and
  // bottom blocks are only partly covered by the 6 x 5 picture.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) argb[y * 6 + x] = colours[(y / 4) * 2 + x / 4];
  const std::string dds = qdtools::WriteDds(qdtools::DdsFormat::DXT1, 6, 5, argb);
  // The last argument leaves the memory with the string, which must live until the file is
  // dropped.
  irr::io::IReadFile* file =
      device->getFileSystem()->createMemoryReadFile(const_cast<char*>(dds.data()), (irr::s32)dds.size(), "blocks.dds", false);
  irr::video::IImage* image = driver->createImageFromFile(file);
  file->drop();
  ASSERT_NE(image, nullptr) << log.all();
  // DXT1 takes 8 bytes per 4 x 4 block, and 6 x 5 pixels round up to 2 x 2 blocks: 4 * 8 = 32.
  ASSERT_EQ(image->getImageDataSizeInBytes(), 32u);
  irr::video::ITexture* tex = video()->addTexture("dxt", image);
  image->drop();
  ASSERT_NE(tex, nullptr) << log.all();
  EXPECT_EQ(tex->getColorFormat(), irr::video::ECF_DXT1);

  glBindTexture(GL_TEXTURE_2D, static_cast<COpenGLTexture*>(tex)->getOpenGLTextureName());
  GLint bytes = 0;
  // Asks GL what it stores: 32 bytes again means the texture stayed compressed, where 32-bit
  // pixels would need 6 * 5 * 4 = 120.
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &bytes);
  EXPECT_EQ(bytes, 32);
  std::vector<irr::u32> pixels(6 * 5);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(pixels[0], 0xFFFF0000u);          // block (0, 0)
  EXPECT_EQ(pixels[4], 0xFF00FF00u);          // block (1, 0)
  EXPECT_EQ(pixels[4 * 6 + 0], 0xFF0000FFu);  // block (0, 1)
  EXPECT_EQ(pixels[4 * 6 + 5], 0xFFFFFFFFu);  // block (1, 1)
}

// ".etc" files without a ".dds" twin, 24-bit and 32-bit, in both format
// bytes, written by the picture tool and found by name: each gives a 32-bit
// texture of its colours, the 32-bit ones with their alpha.
TEST_F(GLDevice, EtcFilesGiveTexturesWithTheirAlpha) {
  open();
  const std::string dir = qdtest::MakeTempDir("gl_etc");
  picturetool::Picture picture(8, 4);
  picture.Fill(0, 0, 4, 4, {250, 20, 20, 255});
  picture.Fill(4, 0, 4, 4, {20, 20, 250, 0});
  // Overwrites the lower half of the right block, which so has alpha 0 in rows 0 and 1 and alpha
  // 136 in rows 2 and 3.
  picture.Fill(4, 2, 4, 2, {20, 20, 250, 136});
  struct Case {
    const char* name;
    int bits, format;
    bool alpha;
  } cases[] = {{"t24f0.etc", 24, 0, false},
               {"t24f1.etc", 24, 1, false},
               {"t32f0.etc", 32, 0, true},
               {"t32f1.etc", 32, 1, true}};
  for (const Case& c : cases) qdtest::WriteFile(dir + "/" + c.name, picturetool::EncodeEtc(picture, c.bits, c.format));
  // Makes the bare file names below resolve to the temporary directory.
  ASSERT_TRUE(device->getFileSystem()->changeWorkingDirectoryTo(dir.c_str()));
  for (const Case& c : cases) {
    irr::video::ITexture* tex = video()->getTexture(c.name);
    ASSERT_NE(tex, nullptr) << c.name << "\n" << log.all();
    // Named after the file opened: a disk file opens under its full path.
    EXPECT_EQ(std::string(tex->getName().getPath().c_str()), dir + "/" + c.name);
    EXPECT_EQ(tex->getColorFormat(), irr::video::ECF_A8R8G8B8) << c.name;
    const irr::u32* pixels = static_cast<const irr::u32*>(tex->lock(irr::video::ETLM_READ_ONLY));
    ASSERT_NE(pixels, nullptr);
    // The samples are (0, 0) in the red block, (5, 0) in the upper half of the blue one and, at
    // index 3 * 8 + 6 = 30, (6, 3) in its lower half.
    const SColor left(pixels[0]), right(pixels[5]), lower(pixels[3 * 8 + 6]);
    // The colours are only held to bounds, as ETC compression loses some precision; the alphas
    // must be exact. The blue must survive even where the alpha is 0.
    EXPECT_GT(left.getRed(), 200u) << c.name;
    EXPECT_LT(left.getBlue(), 60u) << c.name;
    EXPECT_GT(right.getBlue(), 200u) << c.name;
    EXPECT_EQ(left.getAlpha(), 255u) << c.name;
    EXPECT_EQ(right.getAlpha(), c.alpha ? 0u : 255u) << c.name;
    EXPECT_EQ(lower.getAlpha(), c.alpha ? 136u : 255u) << c.name;
    tex->unlock();
  }
  EXPECT_FALSE(log.has("not supported")) << log.all();
}

TEST_F(GLDevice, ADxtImageShorterThanItsBlocksIsRefused) {
  open();
  // 6 x 5 pixels need 32 bytes of DXT1 blocks; this image holds 16.
  irr::video::IImage* image =
      new irr::video::CImage(irr::video::ECF_DXT1, {6, 5}, SysDevAlloc(16), irr::u32(16));
  EXPECT_EQ(video()->addTexture("short", image), nullptr);
  // A refused image still belongs to the caller and has to be dropped here.
  image->drop();
  EXPECT_TRUE(log.has("DXT image is shorter than its blocks")) << log.all();
}

TEST(GLDeviceCreation, AFailedDriverMeansNoDevice) {
  qdtest::LogCapture log;
  irr::SIrrlichtCreationParameters p;
  p.DriverType = irr::video::EDT_DIRECT3D9;
  p.WindowSize.set(64, 48);
  p.EventReceiver = &log;
  p.LoggingLevel = irr::ELL_DEBUG;
  // Null is the whole result: nothing is left for the caller to drop, and the reason is found in
  // the log.
  EXPECT_EQ(irr::createDeviceEx(p), nullptr);
  EXPECT_TRUE(log.has("Could not create DIRECT3D9 Driver."));
}

// The driver gives the game window its pixel format by making the SDL
// window again behind the same handle; the icon of the creation record is
// shown by the window the player gets, not only by the first one.
TEST(GLDeviceWindow, TheIconMovesToTheWindowMadeForThePixelFormat) {
  const char* const rows[] = {"rg", "by"};
  compat::win32::RegisterIconResource({9104, rows, 2});
  HICON icon = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(9104), IMAGE_ICON, 0, 0,
                                             LR_DEFAULTSIZE));
  ASSERT_NE(icon, nullptr);
  qdtest::LogCapture log;
  irr::SIrrlichtCreationParameters p;
  p.DriverType = irr::video::EDT_OPENGL;
  p.WindowSize.set(64, 48);
  p.WindowIcon = icon;
  p.EventReceiver = &log;
  irr::IrrlichtDevice* device = irr::createDeviceEx(p);
  ASSERT_NE(device, nullptr) << log.all();
  // Looked up through the handle after creation, which gives the window that stands behind it now
  // and not the first one made.
  SDL_Window* window = SDLWindowFromHandle(
      static_cast<HWND>(static_cast<irr::CIrrDeviceWin32*>(device)->getCreationParameters().WindowId));
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) << "the window made for the format";
  EXPECT_EQ(qd2video::WindowIconOf(window), icon);
  // The device goes before the icon, since its window is still showing it. The icon stays the
  // test's own: destroying it afterwards must still succeed.
  device->drop();
  EXPECT_TRUE(DestroyIcon(icon));
}

// Releases every context, then reports failure, as a display driver that
// refuses the release would.
class RefusingRelease : public qd2video::SdlGLContextPlatform {
 public:
  bool deleteContext(void* context) override {
    // The context is really released, so nothing leaks; only the answer is turned into a failure.
    SdlGLContextPlatform::deleteContext(context);
    return false;
  }
};

TEST(GLDeviceRelease, ARefusedReleaseOfTheMainContextIsWarned) {
  qdtest::LogCapture log;
  // Declared before the device is made and alive until after its drop, because the driver calls
  // deleteContext on it while shutting down.
  RefusingRelease platform;
  irr::SIrrlichtCreationParameters p;
  p.DriverType = irr::video::EDT_OPENGL;
  p.WindowSize.set(64, 48);
  p.EventReceiver = &log;
  p.LoggingLevel = irr::ELL_DEBUG;
  // Built directly and not through createDeviceEx, so that the factory passed in can hand the
  // driver this platform.
  auto* device = new irr::CIrrDeviceWin32(p, nullptr, [&platform](irr::CIrrDeviceWin32* d) {
    return irr::video::createOpenGLDriver(d->getCreationParameters(), d->getFileSystem(), d, &platform);
  });
  ASSERT_NE(device->getVideoDriver(), nullptr) << log.all();
  // Checked before the drop as well, so that the line found afterwards must come from releasing
  // the context.
  EXPECT_FALSE(log.hasLine("Release of rendering context failed."));
  device->drop();
  EXPECT_TRUE(log.hasLine("Release of rendering context failed.")) << log.all();
}

TEST_F(GLDevice, LockingAnAlphaTextureChangesWhatReadsBack) {
  open();
  irr::video::IImage* image = driver->createImage(irr::video::ECF_A8, {4, 4});
  ASSERT_NE(image, nullptr);
  // One byte per pixel, so 4 x 4 pixels are 16 bytes. The old value 0x10 lies outside the range
  // written later.
  std::memset(image->lock(), 0x10, 16);
  image->unlock();
  irr::video::ITexture* tex = video()->addTexture("alpha", image);
  ASSERT_NE(tex, nullptr);
  // The texture holds that very image.
  EXPECT_EQ(static_cast<COpenGLTexture*>(tex)->getHeldImage(), image);
  // The texture must hold a reference of its own, since its pixels are locked and changed after
  // this.
  image->drop();

  irr::u8* pixels = static_cast<irr::u8*>(tex->lock());
  ASSERT_NE(pixels, nullptr);
  // Sixteen different values, 0xC0 to 0xCF, so a swapped row or a shifted pixel would show.
  for (int i = 0; i < 16; ++i) pixels[i] = static_cast<irr::u8>(0xC0 + i);
  tex->unlock();

  std::vector<irr::u8> read(16);
  glBindTexture(GL_TEXTURE_2D, static_cast<COpenGLTexture*>(tex)->getOpenGLTextureName());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Reads from GL and not from the held image, so the new values appear only if the unlock
  // uploaded them.
  glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, read.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(read[i], 0xC0 + i) << i;
}

TEST_F(GLDevice, RenderContextsForFurtherWindows) {
  open();
  SDL_Window* second = SDL_CreateWindow("second", 0, 0, 32, 32, SDL_WINDOW_HIDDEN);
  ASSERT_NE(second, nullptr);
  // The driver knows windows by handle, so the SDL window needs one before it can be given a
  // context.
  HWND handle = RegisterSDLWindow(second, "SecondWindow");
  // Kept as the reference for the later checks, which recognise the main context by its HRc.
  const irr::video::SRenderContext main = driver->getMainRenderContext();

  const irr::u32 index = driver->addRenderContext(handle);
  // The main context has number 1, so the first one added gets 2; adding it also selects it.
  ASSERT_EQ(index, 2u) << log.all();
  EXPECT_EQ(driver->getSelectedRenderContext(), 2u);
  EXPECT_EQ(driver->getCurrentRenderContext().HWnd, handle);
  // The new context draws into its own window.
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(qdtest::ReadGLPixels(0, 0, 1, 1).at(0, 0), 0xFF00FF00u);

  // A frame begun with a context's video data makes that context current.
  const irr::video::SRenderContext added = driver->getCurrentRenderContext();
  // Goes back to the main context first, so that beginScene has a switch to make.
  driver->selectRenderContext(1);
  irr::video::SExposedVideoData data;
  data.OpenGLWin32.HDc = added.HDc;
  data.OpenGLWin32.HRc = added.HRc;
  data.OpenGLWin32.HWnd = added.HWnd;
  driver->beginScene(true, false, SColor(255, 0, 0, 255), data);
  EXPECT_EQ(driver->getCurrentRenderContext().HRc, added.HRc);
  EXPECT_EQ(qdtest::ReadGLPixels(0, 0, 1, 1).at(0, 0), 0xFF0000FFu);
  // Without video data the frame goes to the main context again.
  driver->beginScene(true, false);
  EXPECT_EQ(driver->getCurrentRenderContext().HRc, main.HRc);

  // The steps run in order and each starts from the state the one before left, so they cannot be
  // reordered. Selecting a removed or unknown number changes nothing, while 0 deselects and
  // empties the current record. A scene begun with none selected makes the main context current,
  // yet the selected number stays 0.
  struct Step {
    const char* what;
    void (*run)(COpenGLDriver*);
    irr::u32 selected;
    bool currentIsMain;
    bool currentIsEmpty;
  } steps[] = {
      {"select 1", [](COpenGLDriver* d) { d->selectRenderContext(1); }, 1, true, false},
      {"remove 2 (not selected)", [](COpenGLDriver* d) { d->removeRenderContext(2); }, 1, true, false},
      {"select the removed 2", [](COpenGLDriver* d) { d->selectRenderContext(2); }, 1, true, false},
      {"select 9", [](COpenGLDriver* d) { d->selectRenderContext(9); }, 1, true, false},
      {"select 0", [](COpenGLDriver* d) { d->selectRenderContext(0); }, 0, false, true},
      {"begin a scene with none selected", [](COpenGLDriver* d) { d->beginScene(); }, 0, true, false},
      {"remove the selected 1", [](COpenGLDriver* d) {
         d->selectRenderContext(1);
         // Hands in the window of context 1, selected just before, to get a number for it;
         // removing that number must leave none selected.
         const irr::u32 again = d->addRenderContext(d->getCurrentRenderContext().HWnd);
         d->removeRenderContext(again);
       }, 0, false, true},
  };
  for (const Step& s : steps) {
    s.run(driver);
    EXPECT_EQ(driver->getSelectedRenderContext(), s.selected) << s.what;
    EXPECT_EQ(driver->getCurrentRenderContext().HRc == main.HRc, s.currentIsMain) << s.what;
    EXPECT_EQ(driver->getCurrentRenderContext().isEmpty(), s.currentIsEmpty) << s.what;
  }
  driver->bindSelectedRenderContext();
  // Looked up before the handle is unregistered, while it still leads to the window. The pointer
  // in second may no longer be valid, as the driver made the window again. Context 2 was removed
  // in the steps above, so the window can go before the device.
  SDL_Window* made = SDLWindowFromHandle(handle);  // made again with an OpenGL format
  UnregisterSDLWindow(handle);
  SDL_DestroyWindow(made);
}

}  // namespace
