// A headless device for the font tests: the null driver with page limits
// and texture features the test sets, 8-bit images that carry guard bytes
// behind their pixels, textures that keep their pixels and count locks
// (reporting OpenGL or Direct3D 9), and a record of draw2DMeshBuffer calls.
// Glyph-cache files are written into a temporary folder.
#pragma once

#include <irrlicht.h>

#include <CIrrDeviceNull.h>
#include <CNullDriver.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "font/CGUITTFont.h"
#include "font/CGlyphCacheFace.h"
#include "support/glyphcache/glyph_cache_writer.h"

namespace qdtest {

// Length of the tail behind each 8-bit image: an 8x4 image gets 32 + 64 = 96 bytes, with guards at
// offsets 32 to 95.
constexpr std::size_t kGuardBytes = 64;
constexpr irr::u8 kGuard = 0xAB;

// Owns a copy of the image's pixels, so the source image can change or go without altering what
// the texture holds.
class FontTestTexture : public irr::video::ITexture {
 public:
  // Size, format and pitch come from the image too, so the rows in the copied block keep their
  // layout. The lock here is on the image and leaves the texture's own counters at zero.
  FontTestTexture(const irr::io::path& name, irr::video::IImage* image, irr::video::E_DRIVER_TYPE type)
      : ITexture(name), size(image->getDimension()), format(image->getColorFormat()), pitch(image->getPitch()),
        type(type), pixels(image->getImageDataSizeInBytes()) {
    std::memcpy(pixels.data(), image->lock(), pixels.size());
    image->unlock();
  }
  // Ignores mode and mip level and hands out the live storage, so whatever the caller writes stays
  // and can be read from `pixels` afterwards.
  void* lock(irr::video::E_TEXTURE_LOCK_MODE = irr::video::ETLM_READ_WRITE, irr::u32 = 0) override {
    ++locks;
    return pixels.data();
  }
  void unlock() override { ++unlocks; }
  const irr::core::dimension2du& getOriginalSize() const override { return size; }
  const irr::core::dimension2du& getSize() const override { return size; }
  irr::video::E_DRIVER_TYPE getDriverType() const override { return type; }
  irr::video::ECOLOR_FORMAT getColorFormat() const override { return format; }
  irr::u32 getPitch() const override { return pitch; }
  void regenerateMipMapLevels(void* = 0) override {}

  irr::core::dimension2du size;
  irr::video::ECOLOR_FORMAT format;
  irr::u32 pitch;
  irr::video::E_DRIVER_TYPE type;
  std::vector<irr::u8> pixels;
  int locks = 0, unlocks = 0;
};

// The pointers are borrowed, not grabbed: inspect a record while its texture and mesh buffer are
// still alive.
struct Drawn2D {
  const irr::video::ITexture* texture;
  const irr::scene::IMeshBuffer* buffer;
  irr::core::vector2df position;
  irr::video::SColorf colour;
  irr::core::matrix4 matrix;
  bool recording;  // the draw-command recording flag during the draw
};

class FontTestDriver : public irr::video::CNullDriver {
 public:
  FontTestDriver(irr::io::IFileSystem* fs) : CNullDriver(fs, irr::core::dimension2du(960, 544)) {}
  using CNullDriver::createImage;

  irr::core::dimension2du getMaxTextureSize() const override { return maxSize; }
  bool queryFeature(irr::video::E_VIDEO_DRIVER_FEATURE f) const override {
    if (f == irr::video::EVDF_TEXTURE_NPOT) return npot;
    if (f == irr::video::EVDF_TEXTURE_NSQUARE) return nsquare;
    return CNullDriver::queryFeature(f);
  }
  // 8-bit images sit in memory with guard bytes behind them.
  irr::video::IImage* createImage(irr::video::ECOLOR_FORMAT format, const irr::core::dimension2du& size) override {
    // Recorded before the format check, so sizes of other formats passing through this overload
    // are listed as well.
    imageSizes.push_back(size);
    if (format != irr::video::ECF_A8) return CNullDriver::createImage(format, size);
    // The guard value fills the whole block, pixels included, so a fresh image starts as 0xAB
    // rather than zero.
    memory.emplace_back(new std::vector<irr::u8>(size.getArea() + kGuardBytes, kGuard));
    // The two flags make the image work directly on this block without deleting it; `memory` stays
    // the owner until the driver goes.
    return createImageFromData(format, size, memory.back()->data(), true, false);
  }
  // Checks every block handed out so far, also those of images already dropped, because nothing is
  // taken out of `memory`. With no 8-bit image made the result is true.
  bool GuardsIntact() const {
    for (const auto& m : memory)
      for (std::size_t i = m->size() - kGuardBytes; i < m->size(); ++i)
        if ((*m)[i] != kGuard) return false;
    return true;
  }
  void draw2DMeshBuffer(const irr::video::ITexture* texture, const irr::scene::IMeshBuffer* mb,
                        const irr::core::vector2df& position, irr::u32, const irr::video::SColorf& colour, bool,
                        const irr::core::matrix4& matrix) override {
    // The braces fill Drawn2D by position, so this order must follow its fields. The recording
    // flag is global state and has to be read now, during the call.
    draws.push_back({texture, mb, position, colour, matrix, irr::scene::SCommandCache::Recording});
  }

  irr::core::dimension2du maxSize{4096, 4096};
  bool npot = true, nsquare = true;
  // Looked up on each texture creation, so a test can switch it between two draws and see a failed
  // page recover.
  bool failTextures = false;
  irr::video::E_DRIVER_TYPE textureType = irr::video::EDT_OPENGL;
  std::vector<irr::core::dimension2du> imageSizes;
  std::vector<Drawn2D> draws;
  std::vector<std::unique_ptr<std::vector<irr::u8>>> memory;

 protected:
  irr::video::ITexture* createDeviceDependentTexture(irr::video::IImage* surface, const irr::io::path& name,
                                                     void*) override {
    if (failTextures) return nullptr;
    return new FontTestTexture(name, surface, textureType);
  }
};

class FontTestDevice : public irr::CIrrDeviceNull {
 public:
  // Scene manager and GUI go before the driver they were built on, and are nulled so that
  // createGUIAndScene() builds new ones around the test driver.
  explicit FontTestDevice(const irr::SIrrlichtCreationParameters& params) : CIrrDeviceNull(params) {
    if (SceneManager) SceneManager->drop();
    SceneManager = nullptr;
    if (GUIEnvironment) GUIEnvironment->drop();
    GUIEnvironment = nullptr;
    if (VideoDriver) VideoDriver->drop();
    driver = new FontTestDriver(FileSystem);
    VideoDriver = driver;
    createGUIAndScene();
  }
  bool run() override { return true; }
  void yield() override {}
  void sleep(irr::u32, bool) override {}
  // Same object as VideoDriver with its test type; the device holds the reference, so it is not
  // dropped separately.
  FontTestDriver* driver;
};

// A device and a temporary folder holding glyph-cache files.
class FontFixture : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, which needs a writable array and gives each test its own
    // folder.
    char pattern[] = "/tmp/qdfontXXXXXX";
    folder = mkdtemp(pattern);
    irr::SIrrlichtCreationParameters p;
    p.DriverType = irr::video::EDT_NULL;
    p.LoggingLevel = irr::ELL_NONE;
    device = new FontTestDevice(p);
    driver = device->driver;
  }
  void TearDown() override {
    device->drop();
    std::string cmd = "rm -rf '" + folder + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  // Writes `bytes` as the cache of font `name` at `size`; returns the font
  // path to load.
  std::string WriteCache(const std::string& name, irr::u32 size, const std::string& bytes) {
    const std::string font = folder + "/" + name;
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // path is returned. Load() needs the same name and size to find it.
    std::ofstream(CGlyphCacheFace::CachePathFor(font, size), std::ios::binary) << bytes;
    return font;
  }
  // The final false selects reading the cache instead of rasterizing. The caller drops the
  // returned font.
  CGUITTFont* Load(const std::string& font, irr::u32 size) {
    return CGUITTFont::create(device, font.c_str(), size, false);
  }

  std::string folder;
  FontTestDevice* device = nullptr;
  FontTestDriver* driver = nullptr;
};

}  // namespace qdtest
