// getTexture prefers the ".dds" twin of a ".png" or ".etc" name, on a folder
// of files, hands the caller the name it opened, names the texture after the
// file opened and asks for quality textures on every call.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include <string>
#include <vector>

#include "dds_writer.h"
#include "irrlicht.h"
#include "CMemoryFile.h"
#include "irrNullDevice.h"
#include "support/test_env.h"
#include "support/video/null_device.h"

namespace {

class TextureLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    // Files outside the archives open under the name asked, as the game's
    // file layer opens them.
    irr::io::setFileHooks(OpenAsNamed, ExistsAsNamed);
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
  void TearDown() override {
    device->drop();
    irr::io::setFileHooks(nullptr, nullptr);
  }

  static irr::io::IReadFile* OpenAsNamed(const irr::io::path& name) {
    std::ifstream in(name.c_str(), std::ios::binary);
    if (!in) return nullptr;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    irr::c8* memory = new irr::c8[bytes.size() + 1];
    std::memcpy(memory, bytes.data(), bytes.size());
    return new irr::io::CMemoryFile(memory, (long)bytes.size(), name, true);
  }
  static bool ExistsAsNamed(const irr::io::path& name) { return access(name.c_str(), F_OK) == 0; }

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

TEST_F(TextureLookup, TheCallersNameBecomesTheNameOpened) {
  struct Case {
    const char* request;
    const char* after;
  } cases[] = {{"a.png", "a.dds"}, {"b.png", "b.png"}, {"d.png.etc", "d.dds"}, {"missing.png", "missing.png"}};
  for (const Case& c : cases) {
    irr::io::path name = c.request;
    driver->getTexture(name);
    EXPECT_EQ(std::string(name.c_str()), c.after) << c.request;
  }
}

TEST_F(TextureLookup, ATextureIsNamedAfterTheFileItOpened) {
  // Files of a mounted folder open under their full path: the texture takes
  // that name (not the one asked), and asking by the short name again finds
  // it by that name.
  const std::string sub = dir + "/mounted";
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  qdtest::WriteFile(sub + "/only.dds", qdtools::WriteDds(qdtools::DdsFormat::A8R8G8B8, 2, 2,
                                                        std::vector<uint32_t>(4, 0xFF405060u)));
  ASSERT_TRUE(device->getFileSystem()->addFileArchive(sub.c_str(), true, false, irr::io::EFAT_FOLDER));
  irr::io::IReadFile* file = device->getFileSystem()->createAndOpenFile("only.dds");
  ASSERT_NE(file, nullptr);
  const std::string opened = file->getFileName().c_str();
  file->drop();
  ASSERT_NE(opened, "only.dds");

  EXPECT_EQ(nameOf("only.dds"), opened);
  EXPECT_EQ(nameOf("only.dds"), opened);
  EXPECT_EQ(driver->getTextureCount(), 1u);
}

}  // namespace
