// addTexture2 on the OpenGL driver (Mesa, offscreen): a copy of the same
// size and format holds its source's pixels; one larger than the source is
// refused.
#include <gtest/gtest.h>

#include <irrlicht.h>
#include <luabind/luabind.hpp>

#include <cstdint>
#include <cstring>
#include <vector>

#include "script_fixture.h"
#include "support/video/device_in_folder.h"

namespace {

// A device on the OpenGL driver is made for each test, and a Lua script copies a texture with a
// known byte pattern through addTexture2. The pixels are read back through the driver's lock, so
// the comparison covers the stored texture data and not only its size and name. Tear-down ends the
// script state before it drops the device that the script's handles refer to.
class VideoInterfaceGL : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    irr::SIrrlichtCreationParameters p;
    p.DriverType = irr::video::EDT_OPENGL;
    p.WindowSize.set(64, 48);
    p.LoggingLevel = irr::ELL_NONE;
    device = qdtest::video::CreateDeviceIn(QD2_DEMO_DIR, p);
    ASSERT_NE(device, nullptr);
    driver = device->getVideoDriver();
    luabind::globals(L)["VIDEO"] = driver;
  }
  void TearDown() override {
    ScriptFixture::TearDown();
    if (device) device->drop();
  }

  // The texture's pixel rows, as the driver's lock gives them.
  static std::vector<std::uint8_t> Pixels(irr::video::ITexture* t) {
    // The pitch is the length of a row in bytes, including any padding.
    const irr::u32 bytes = t->getPitch() * t->getSize().Height;
    const auto* p = static_cast<const std::uint8_t*>(t->lock(irr::video::ETLM_READ_ONLY));
    std::vector<std::uint8_t> out = p ? std::vector<std::uint8_t>(p, p + bytes) : std::vector<std::uint8_t>();
    t->unlock();
    return out;
  }

  irr::IrrlichtDevice* device = nullptr;
  irr::video::IVideoDriver* driver = nullptr;
};

TEST_F(VideoInterfaceGL, SameSizeCopyHoldsTheSourcePixelsAndAnOversizedOneIsRefused) {
  irr::video::ITexture* source = driver->addTexture(irr::core::dimension2du(8, 4), "source", irr::video::ECF_A8R8G8B8);
  ASSERT_NE(source, nullptr);
  auto* p = static_cast<std::uint8_t*>(source->lock());
  ASSERT_NE(p, nullptr);
  // The bytes wrap at 256, and as 7 and 256 share no factor, no value repeats within 256 bytes.
  // Swapped rows or channels would therefore show.
  for (irr::u32 i = 0; i < source->getPitch() * 4; ++i) p[i] = static_cast<std::uint8_t>(i * 7 + 3);
  source->unlock();
  luabind::globals(L)["src"] = source;

  Run("copy = VIDEO:addTexture2(dimension2du(8, 4), 'copy', COLOR_FORMAT.A8R8G8B8, src)");
  irr::video::ITexture* copy = driver->findTexture("copy");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Eval("VIDEO:getTextureName(copy)"), "copy");
  EXPECT_EQ(copy->getSize(), source->getSize());
  const std::vector<std::uint8_t> want = Pixels(source);
  // Pixels gives an empty vector when a lock fails, and two failed locks would compare as equal.
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(Pixels(copy), want);

  // Five rows exceed the source by just one, the nearest size that must fail.
  EXPECT_EQ(Eval("VIDEO:addTexture2(dimension2du(8, 5), 'big', COLOR_FORMAT.A8R8G8B8, src)"), "nil");
  EXPECT_EQ(Eval("VIDEO:addTexture2(dimension2du(16, 16), 'big', COLOR_FORMAT.A8R8G8B8, src)"), "nil");
  EXPECT_EQ(driver->findTexture("big"), nullptr);
  EXPECT_EQ(Pixels(source), want) << "the refused copies left the source alone";
}

}  // namespace
