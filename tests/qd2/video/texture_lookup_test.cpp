// getTexture prefers the ".dds" twin of a ".png" or ".etc" name, on a folder
// of files, and asks for quality textures on every call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dds_writer.h"
#include "irrlicht.h"
#include "irrNullDevice.h"
#include "support/test_env.h"
#include "support/video/null_device.h"

namespace {

class TextureLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    device = qdtest::OpenNullDevice(&log);
    driver = device->getVideoDriver();
    dir = qdtest::MakeTempDir("textures");
    ASSERT_TRUE(device->getFileSystem()->changeWorkingDirectoryTo(dir.c_str()));

    irr::video::IImage* image = driver->createImage(irr::video::ECF_A8R8G8B8, {4, 4});
    image->fill(irr::video::SColor(255, 1, 2, 3));
    for (const char* png : {"a.png", "b.png", ".png", "e.png"})
      ASSERT_TRUE(driver->writeImageToFile(image, png)) << png;
    image->drop();
    const std::string dds = qdtools::WriteDds(qdtools::DdsFormat::A8R8G8B8, 2, 2,
                                              std::vector<uint32_t>(4, 0xFF102030u));
    for (const char* name : {"a.dds", "c.dds", "d.dds", ".dds"}) qdtest::WriteFile(dir + "/" + name, dds);
    qdtest::WriteFile(dir + "/c.etc", "not read");
    qdtest::WriteFile(dir + "/d.png.etc", "not read");
  }
  void TearDown() override { device->drop(); }

  std::string nameOf(const char* request) {
    irr::video::ITexture* t = driver->getTexture(request);
    return t ? std::string(t->getName().getPath().c_str()) : std::string("(none)");
  }

  qdtest::LogCapture log;
  irr::IrrlichtDevice* device = nullptr;
  irr::video::IVideoDriver* driver = nullptr;
  std::string dir;
};

TEST_F(TextureLookup, PrefersTheDdsTwin) {
  struct Case {
    const char* request;
    const char* loaded;
  } cases[] = {
      {"a.png", "a.dds"},      // the twin exists
      {"b.png", "b.png"},      // no twin
      {"c.etc", "c.dds"},      // an ETC name
      {"d.png.etc", "d.dds"},  // both patterns go
      {".png", ".png"},        // the pattern at the start: no fallback
      {"a.png", "a.dds"},      // asked again: the cached twin
  };
  for (const Case& c : cases) EXPECT_EQ(nameOf(c.request), c.loaded) << c.request << "\n" << log.all();
  EXPECT_EQ(driver->getTextureCount(), 5u);
}

TEST_F(TextureLookup, ACachedTwinIsFoundWithoutItsFile) {
  ASSERT_EQ(nameOf("a.png"), "a.dds");
  std::remove((dir + "/a.dds").c_str());
  EXPECT_EQ(nameOf("a.png"), "a.dds");
  EXPECT_EQ(driver->getTextureCount(), 1u);
}

TEST_F(TextureLookup, EveryCallAsksForQualityTextures) {
  ASSERT_EQ(nameOf("e.png"), "e.png");
  driver->setTextureCreationFlag(irr::video::ETCF_OPTIMIZED_FOR_SPEED, true);
  EXPECT_FALSE(driver->getTextureCreationFlag(irr::video::ETCF_OPTIMIZED_FOR_QUALITY));
  ASSERT_EQ(nameOf("e.png"), "e.png");  // cached
  EXPECT_TRUE(driver->getTextureCreationFlag(irr::video::ETCF_OPTIMIZED_FOR_QUALITY));
  EXPECT_FALSE(driver->getTextureCreationFlag(irr::video::ETCF_OPTIMIZED_FOR_SPEED));
}

TEST_F(TextureLookup, MissingAndUnreadableFilesAreLogged) {
  EXPECT_EQ(nameOf("missing.png"), "(none)");
  EXPECT_TRUE(log.has("Could not open file of texture: missing.png")) << log.all();
  qdtest::WriteFile(dir + "/broken.dds", "DDS nonsense");
  EXPECT_EQ(nameOf("broken.dds"), "(none)");
  EXPECT_TRUE(log.has("Could not load texture: broken.dds")) << log.all();
}

}  // namespace
