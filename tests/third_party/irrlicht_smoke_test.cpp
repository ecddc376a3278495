// Our trimmed engine build runs headless: the null device answers
// createDevice(EDT_NULL) with a file system, a timer and a scene manager, and
// its PNG loader and writer (on the system libpng) read and write images.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <irrlicht.h>

#include "support/test_env.h"

namespace {

using irr::u32;

struct Pixel {
  uint8_t r, g, b, a;
};

// 3 x 2 pixels, every channel different, so swapped channels, rows or
// columns show.
const std::vector<Pixel> kPixels = {
    {255, 0, 0, 255}, {0, 255, 0, 255},  {0, 0, 255, 255},
    {10, 20, 30, 40}, {200, 100, 50, 0}, {1, 2, 3, 128},
};
// The product must match the six entries of kPixels, which is read by y * kWidth + x: (1, 1) is
// entry 4, {200, 100, 50, 0}.
constexpr u32 kWidth = 3, kHeight = 2;

// Writes an RGBA PNG with libpng directly, independent of the engine.
void WritePngWithLibpng(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng jumps back here with a nonzero value when a later call fails, which turns a write error
  // into a test failure.
  ASSERT_EQ(setjmp(png_jmpbuf(png)), 0);
  png_init_io(png, f);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (u32 y = 0; y < kHeight; ++y) {
    std::vector<png_byte> row;
    for (u32 x = 0; x < kWidth; ++x) {
      const Pixel& p = kPixels[y * kWidth + x];
      // Appends in the byte order of PNG_COLOR_TYPE_RGBA, so a finished row holds 3 * 4 = 12
      // bytes.
      row.insert(row.end(), {p.r, p.g, p.b, p.a});
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// Holds the device for one test and drops it when the scope ends, also when a failed ASSERT
// returns early. Images and files must be dropped before that, as the tests do.
struct NullDevice {
  irr::IrrlichtDevice* dev =
      irr::createDevice(irr::video::EDT_NULL, irr::core::dimension2d<u32>(64, 48));
  ~NullDevice() {
    if (dev) dev->drop();
  }
};

// A failed ASSERT leaves only this helper and the calling test goes on, so callers still check the
// image for null before they drop it.
void ExpectPixels(irr::video::IImage* img) {
  ASSERT_NE(img, nullptr);
  ASSERT_EQ(img->getDimension(), irr::core::dimension2d<u32>(kWidth, kHeight));
  for (u32 y = 0; y < kHeight; ++y)
    for (u32 x = 0; x < kWidth; ++x) {
      // Entry 4 keeps its colour under alpha 0, so a loader or writer that multiplied colour by
      // alpha would fail here.
      const Pixel& p = kPixels[y * kWidth + x];
      const irr::video::SColor c = img->getPixel(x, y);
      EXPECT_EQ(c.getRed(), p.r) << x << "," << y;
      EXPECT_EQ(c.getGreen(), p.g) << x << "," << y;
      EXPECT_EQ(c.getBlue(), p.b) << x << "," << y;
      EXPECT_EQ(c.getAlpha(), p.a) << x << "," << y;
    }
}

TEST(IrrlichtSmoke, NullDeviceRunsHeadlessWithItsServices) {
  NullDevice d;
  ASSERT_NE(d.dev, nullptr);
  irr::video::IVideoDriver* driver = d.dev->getVideoDriver();
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(driver->getDriverType(), irr::video::EDT_NULL);
  // Must equal the size that NullDevice passes to createDevice.
  EXPECT_EQ(driver->getScreenSize(), irr::core::dimension2d<u32>(64, 48));
  ASSERT_NE(d.dev->getFileSystem(), nullptr);
  ASSERT_NE(d.dev->getTimer(), nullptr);
  irr::scene::ISceneManager* smgr = d.dev->getSceneManager();
  ASSERT_NE(smgr, nullptr);

  irr::scene::IMesh* cube = smgr->getGeometryCreator()->createCubeMesh();
  irr::scene::IMeshSceneNode* node = smgr->addMeshSceneNode(cube);
  // Gives up the reference that createCubeMesh returned; the scene node holds its own. The node
  // came from an add method, so it is not dropped here.
  cube->drop();
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(d.dev->run());
  driver->beginScene();
  smgr->drawAll();
  driver->endScene();

  d.dev->closeDevice();
  // After closeDevice, run returns false, which is how an engine main loop learns to end.
  EXPECT_FALSE(d.dev->run());
}

TEST(IrrlichtSmoke, LoadsPngWrittenByLibpngThroughItsFileSystem) {
  const std::string dir = qdtest::MakeTempDir("irr_png");
  WritePngWithLibpng(dir + "/colours.png");
  NullDevice d;
  ASSERT_NE(d.dev, nullptr);
  irr::io::IFileSystem* fs = d.dev->getFileSystem();
  // The file is opened below by its bare name, so this only works once the engine's working folder
  // is the one libpng wrote to.
  ASSERT_TRUE(fs->changeWorkingDirectoryTo(dir.c_str()));
  irr::io::IReadFile* file = fs->createAndOpenFile("colours.png");
  ASSERT_NE(file, nullptr);
  irr::video::IImage* img = d.dev->getVideoDriver()->createImageFromFile(file);
  file->drop();
  ExpectPixels(img);
  if (img) img->drop();
}

TEST(IrrlichtSmoke, PngWriterRoundTripsAnImage) {
  const std::string path = qdtest::MakeTempDir("irr_png_rt") + "/out.png";
  NullDevice d;
  ASSERT_NE(d.dev, nullptr);
  irr::video::IVideoDriver* driver = d.dev->getVideoDriver();
  irr::video::IImage* src = driver->createImage(irr::video::ECF_A8R8G8B8,
                                                irr::core::dimension2d<u32>(kWidth, kHeight));
  ASSERT_NE(src, nullptr);
  for (u32 y = 0; y < kHeight; ++y)
    for (u32 x = 0; x < kWidth; ++x) {
      const Pixel& p = kPixels[y * kWidth + x];
      // SColor takes alpha first, so the pixel {10, 20, 30, 40} is passed as (40, 10, 20, 30).
      src->setPixel(x, y, irr::video::SColor(p.a, p.r, p.g, p.b));
    }
  EXPECT_TRUE(driver->writeImageToFile(src, path.c_str()));
  src->drop();
  irr::video::IImage* back = driver->createImageFromFile(path.c_str());
  ExpectPixels(back);
  if (back) back->drop();
}

// The 18 bytes are 8 of signature, 4 of chunk length (13), 4 of chunk name and only 2 of the 13
// promised data bytes. The length is given explicitly because a string built from the bare literal
// would end at its first zero byte.
TEST(IrrlichtSmoke, DamagedPngIsRefusedWithoutCrash) {
  const std::string dir = qdtest::MakeTempDir("irr_png_bad");
  // A PNG signature followed by a cut-off header chunk.
  qdtest::WriteFile(dir + "/bad.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0", 18));
  NullDevice d;
  ASSERT_NE(d.dev, nullptr);
  irr::video::IImage* img =
      d.dev->getVideoDriver()->createImageFromFile((dir + "/bad.png").c_str());
  EXPECT_EQ(img, nullptr);
  if (img) img->drop();
}

}  // namespace
