// Textures and the texture cache on both back ends, from writer-made
// pictures in a test archive.
#include "game/render/texture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "d3d9/standin.h"
#include "game/render/dds_file.h"
#include "game/render/texture_manager.h"
#include "render_fixture.h"

namespace {

using picturetool::DdsFormat;
using picturetool::EncodeDds;
using picturetool::EncodePng;
using picturetool::Rgba;
using qdtest::Backend;
using qdtest::SolidPicture;

// Each channel is 0 or 255, which the 5 and 6 bit colours of DXT blocks hold exactly, so decoded
// pixels can be compared for equality.
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};

// Overwrites the four bytes at offset at with value in host byte order. The string comes in by
// value, so the caller's picture stays whole; at + 4 must not pass its end.
std::string Damaged(std::string dds, size_t at, uint32_t value) {
  std::memcpy(&dds[at], &value, 4);
  return dds;
}

std::vector<ArchiveWriterEntry> PictureEntries() {
  picturetool::Picture stripes(6, 3);  // odd width: rows are not 4-aligned in a packed file
  // Each column gets its own colour, so swapped or shifted pixels show. Column 5 is red 40 * 5 =
  // 200, green 200 - 30 * 5 = 50, blue 7 and alpha 255 - 5 = 250; no value leaves the byte range.
  for (int x = 0; x < 6; ++x) stripes.Fill(x, 0, 1, 3, Rgba{uint8_t(40 * x), uint8_t(200 - 30 * x), 7, uint8_t(255 - x)});
  // In a DDS file the height is at byte 12, the format code at byte 84, and the blocks start at
  // byte 128. A 16x16 DXT1 picture has 16 blocks of 8 bytes, so short.dds, cut after 15, lacks
  // just the last one. header.dds is 64 bytes long and ends inside the header.
  return {
      {"bg/a.b.png", EncodePng(SolidPicture(8, 4, kRed))},
      {"bg/both.png", EncodePng(SolidPicture(8, 4, kRed))},
      {"bg/both.dds", EncodeDds(SolidPicture(8, 4, kBlue), DdsFormat::kDxt1)},
      {"bg/stripes.png", EncodePng(stripes)},
      {"bg/odd.dds", EncodeDds(SolidPicture(30, 18, kBlue), DdsFormat::kDxt1)},
      {"bg/dxt3.dds", EncodeDds(SolidPicture(8, 8, Rgba{0, 255, 0, 136}), DdsFormat::kDxt3)},
      {"bg/dxt5.dds", EncodeDds(SolidPicture(8, 8, Rgba{255, 0, 0, 102}), DdsFormat::kDxt5)},
      {"bg/unknown.dds", Damaged(EncodeDds(SolidPicture(8, 8, kRed), DdsFormat::kDxt1), 84, 0x30303030)},
      {"bg/short.dds", EncodeDds(SolidPicture(16, 16, kRed), DdsFormat::kDxt1).substr(0, 128 + 8 * 15)},
      {"bg/huge.dds", Damaged(EncodeDds(SolidPicture(8, 8, kRed), DdsFormat::kDxt1), 12, 0x7FFFFFFF)},
      {"bg/header.dds", std::string("DDS ") + std::string(60, '\0')},
      {"bg/notpng.png", "this is not a picture"},
      {"bg/x.png", EncodePng(SolidPicture(4, 4, kRed))},
      {"bg/y.png", EncodePng(SolidPicture(4, 4, kBlue))},
  };
}

// The archive is opened once and serves the tests of both back ends, since it is only read; the
// heap and the display are started again for each test.
class TextureTest : public ::testing::TestWithParam<Backend> {
 protected:
  static void SetUpTestSuite() { qdtest::OpenArchive("textures", PictureEntries()); }
  static void TearDownTestSuite() { ArchiveClose(); }
  void SetUp() override {
    TaggedHeapStartUp();
    qdtest::OpenDisplay(GetParam(), 64, 64);
  }
  void TearDown() override { qdtest::CloseDisplay(); }
  bool gl() const { return GetParam() == Backend::kOpenGL; }
  // As a member it is built before SetUp and destroyed after TearDown, so it exists while the
  // display opens. A test that compares the whole log has to clear it first.
  qdtest::LogCapture log_;
};

TEST_P(TextureTest, NameIsCutAtItsLastDotAndDdsComesBeforePng) {
  struct Case {
    const char* name;
    int width;
    bool compressed;
  };
  // Cutting bg/a.b.dat at its first dot would ask for bg/a, which the archive does not hold.
  // bg/both exists as a red PNG and a blue DDS, so its colour tells which one was read.
  for (const Case& c : {Case{"bg/a.b.dat", 8, false}, Case{"bg/both.anything", 8, true}, Case{"bg/a.b.c", 8, false}}) {
    CTexture t;
    t.LoadAndCreate(c.name, true);
    EXPECT_EQ(t.width(), c.width) << c.name;
    // A loaded picture is held in one form: the DDS file as it is, or a decoded image.
    EXPECT_EQ(t.compressedFile() != nullptr, c.compressed) << c.name;
    EXPECT_EQ(t.image() != nullptr, !c.compressed) << c.name;
    if (gl()) {
      ASSERT_NE(t.glName(), 0u);
      const auto px = qdtest::ReadTexture(t.glName(), 8, 4);
      EXPECT_EQ(px[0], c.compressed ? 0 : 255) << c.name;
      EXPECT_EQ(px[2], c.compressed ? 255 : 0) << c.name;
    } else {
      EXPECT_NE(t.d3dTexture(), nullptr) << c.name;
    }
  }
}

TEST_P(TextureTest, MissingOrBrokenPicturesLeaveAnEmptyTextureAndOneNamedLine) {
  struct Case {
    const char* name;
    const char* line;
  };
  // When no file is found the line gives the name as asked for; when a file is found but broken it
  // gives that file's name, with .png or .dds in place of .dat.
  for (const Case& c : {Case{"bg/none.dat", "Can't find picture bg/none.dat\n"},
                        Case{"nodot", "Invalid picture name nodot\n"},
                        Case{"bg/notpng.dat", "Can't decode picture bg/notpng.png\n"},
                        Case{"bg/unknown.dat", "error 3 30303030\n"},
                        Case{"bg/short.dat", "Damaged picture bg/short.dds\n"},
                        Case{"bg/huge.dat", "Damaged picture bg/huge.dds\n"},
                        Case{"bg/header.dat", "Damaged picture bg/header.dds\n"}}) {
    // The cases share one capture, so lines of the case before would otherwise count against this
    // one.
    log_.Clear();
    CTexture t;
    t.LoadAndCreate(c.name, true);
    EXPECT_FALSE(t.HasPicture()) << c.name;
    EXPECT_EQ(t.width(), 0) << c.name;
    EXPECT_EQ(t.glName(), 0u) << c.name;
    EXPECT_EQ(t.d3dTexture(), nullptr) << c.name;
    // Comparing the whole list also fails on a second line, not just on a missing or different
    // one.
    EXPECT_EQ(log_.lines(), std::vector<std::string>{c.line}) << c.name;
  }
}

TEST_P(TextureTest, PngRowsKeepTheirColoursInTheBackEndsByteOrder) {
  CTexture t;
  t.LoadAndCreate("bg/stripes.dat", true);
  ASSERT_NE(t.image(), nullptr);
  ASSERT_EQ(t.width(), 6);
  // Row 1 is reached through the surface's pitch, because SDL may pad rows beyond 6 * 4 bytes. Row
  // 0 would not show a wrong pitch.
  const auto* row1 = static_cast<const uint8_t*>(t.image()->pixels) + t.image()->pitch;
  for (int x = 0; x < 6; ++x) {
    const uint8_t r = uint8_t(40 * x), g = uint8_t(200 - 30 * x), a = uint8_t(255 - x);
    const uint8_t* p = row1 + 4 * x;
    if (gl()) {
      EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{r, g, 7, a})) << x;
    } else {
      // Direct3D's A8R8G8B8 is a 32-bit value, which in little-endian memory lies as blue, green,
      // red, alpha. OpenGL takes the bytes as red, green, blue, alpha.
      EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{7, g, r, a})) << x;
    }
  }
  if (gl()) {
    const auto px = qdtest::ReadTexture(t.glName(), 6, 3);
    // This is the last pixel, row 2 and column 5: its red is at byte (2 * 6 + 5) * 4 = 68. A row
    // stride mistake during upload would move it.
    EXPECT_EQ(px[(2 * 6 + 5) * 4 + 0], 200);
    EXPECT_EQ(px[(2 * 6 + 5) * 4 + 3], 250);
  }
}

TEST_P(TextureTest, CompressedFormatsUploadTheirBlocks) {
  struct Case {
    const char* name;
    uint32_t glFormat;
    int blockSize;
    int r, g, b, a;
  };
  // A block covers 4x4 pixels and takes 8 bytes in DXT1, 16 in DXT3 and DXT5. Alpha 136 is 8 * 17,
  // so DXT3's 4-bit alpha holds it without rounding; DXT5 keeps 102 as an 8-bit end value.
  for (const Case& c : {Case{"bg/odd.dat", 0x83F1, 8, 0, 0, 255, 255}, Case{"bg/dxt3.dat", 0x83F2, 16, 0, 255, 0, 136},
                        Case{"bg/dxt5.dat", 0x83F3, 16, 255, 0, 0, 102}}) {
    CTexture t;
    t.LoadAndCreate(c.name, true);
    EXPECT_EQ(t.glFormat(), c.glFormat) << c.name;
    EXPECT_EQ(t.blockSize(), c.blockSize) << c.name;
    if (gl()) {
      const auto px = qdtest::ReadTexture(t.glName(), t.width(), t.height());
      EXPECT_EQ((std::vector<int>{px[4], px[5], px[6], px[7]}), (std::vector<int>{c.r, c.g, c.b, c.a})) << c.name;
    }
  }
}

TEST_P(TextureTest, CacheSharesByExactNameAndEvictsOneUnusedEntryPerCall) {
  ITextureManager* cache = ITextureManager::Create();
  ASSERT_NE(cache, nullptr);
  auto* impl = static_cast<CTextureManager*>(cache);
  {
    // These handles live to the end of the block and keep their entries in use, which is what
    // stops EvictOne from taking them.
    TexturePtr a = cache->Get("bg/y.dat");
    TexturePtr b = cache->Get("bg/y.dat");
    EXPECT_EQ(a.get(), b.get()) << "two sprites share one texture";
    // Both names lead to the file bg/y.png, yet they make two entries, because the lookup happens
    // before the extension is cut off.
    TexturePtr other = cache->Get("bg/y.png");
    EXPECT_NE(other.get(), a.get()) << "the key is the name as given";
    TexturePtr missing = cache->Get("bg/none.dat");
    EXPECT_FALSE(missing->HasPicture());
    // The returned handle is dropped at once, so this entry stays in the cache with no user. The
    // four entries are y.dat, y.png, none.dat and x.dat.
    cache->Get("bg/x.dat");
    EXPECT_EQ(impl->size(), 4u) << "a failed load is cached too";
    // Only bg/x.dat is unused while the others are held.
    EXPECT_TRUE(cache->EvictOne());
    EXPECT_EQ(impl->size(), 3u);
    EXPECT_FALSE(cache->EvictOne());
    EXPECT_EQ(cache->Get("bg/y.dat").get(), a.get());
  }
  // All three unused now: one per call, in name order.
  EXPECT_TRUE(cache->EvictOne());
  EXPECT_EQ(impl->size(), 2u);
  EXPECT_TRUE(cache->EvictOne());
  EXPECT_TRUE(cache->EvictOne());
  EXPECT_FALSE(cache->EvictOne());
  // The handles are gone by now and the cache is empty. Destroy also clears the caller's pointer,
  // but impl still holds the old address and must not be used after this.
  ITextureManager::Destroy(cache);
  EXPECT_EQ(cache, nullptr);
}

TEST_P(TextureTest, BackgroundDecodeFinishesOnItsThreadAndDeviceTextureComesAfter) {
  CTexture t;
  t.StartDecode("bg/stripes.dat");
  // Waits for at most 5000 sleeps of 1 ms, so a decode that never ends fails the test instead of
  // hanging it.
  for (int i = 0; i < 5000 && t.IsDecoding(); ++i) SDL_Delay(1);
  ASSERT_FALSE(t.IsDecoding());
  // The order is StartDecode, JoinDecode, then CreateDevice. The results are read only after the
  // join, and the device texture is made on the thread that opened the display.
  t.JoinDecode();
  EXPECT_STREQ(t.name(), "bg/stripes.dat");
  EXPECT_EQ(t.width(), 6);
  EXPECT_EQ(t.glName(), 0u) << "no device work on the decoding thread";
  EXPECT_EQ(t.d3dTexture(), nullptr);
  t.CreateDevice();
  EXPECT_TRUE(gl() ? t.glName() != 0 : t.d3dTexture() != nullptr);
}

INSTANTIATE_TEST_SUITE_P(Backends, TextureTest, ::testing::Values(Backend::kOpenGL, Backend::kDirect3D),
                         [](const auto& info) { return std::string(qdtest::BackendName(info.param)); });

// Direct3D specifics on the stand-in.
class Direct3DTextureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { qdtest::OpenArchive("d3d_textures", PictureEntries()); }
  static void TearDownTestSuite() { ArchiveClose(); }
  void SetUp() override {
    TaggedHeapStartUp();
    qdtest::OpenDisplay(Backend::kDirect3D, 64, 64);
  }
  void TearDown() override { qdtest::CloseDisplay(); }
  qdtest::LogCapture log_;
};

TEST_F(Direct3DTextureTest, Dxt1Of30x18GetsA32x20TextureAnd320Bytes) {
  CTexture t;
  t.LoadAndCreate("bg/odd.dat", true);
  d3d9standin::TextureDesc desc;
  ASSERT_TRUE(d3d9standin::DescribeTexture(t.d3dTexture(), &desc));
  EXPECT_EQ(desc.width, 32u);
  EXPECT_EQ(desc.height, 20u);
  EXPECT_EQ(desc.format, D3DFMT_DXT1);
  // Direct3D 9 keeps managed textures across a device Reset, while those in the default pool have
  // to be released first.
  EXPECT_EQ(desc.pool, D3DPOOL_MANAGED);
  ASSERT_EQ(desc.bytes.size(), 320u);
  // 30x18 rounds up to 32x20, which is 8 * 5 blocks of 8 bytes, or 320. They must arrive unchanged
  // from behind the file's 128 header bytes.
  EXPECT_EQ(0, std::memcmp(desc.bytes.data(), t.compressedFile() + 128, 320));
}

TEST_F(Direct3DTextureTest, UncompressedRowsLandAtThePaddedPitchAndSurviveAReset) {
  CTexture t;
  t.LoadAndCreate("bg/stripes.dat", true);
  d3d9standin::TextureDesc desc;
  ASSERT_TRUE(d3d9standin::DescribeTexture(t.d3dTexture(), &desc));
  // The padding check below reads byte 24 of each row, which is padding only if the pitch is
  // larger than the 24 bytes of pixels.
  ASSERT_GT(desc.pitch, 6 * 4);
  EXPECT_EQ(desc.format, D3DFMT_A8R8G8B8);
  for (int y = 0; y < 3; ++y) {
    const uint8_t* row = desc.bytes.data() + y * desc.pitch;
    EXPECT_EQ(row[5 * 4 + 2], 200) << "red of the last pixel, row " << y;
    EXPECT_EQ(row[6 * 4], 0xFF) << "the padding is filled with 0xFF";
  }
  D3DPRESENT_PARAMETERS p = Direct3DPresentParameters();
  ASSERT_EQ(Direct3DDevice()->Reset(&p), D3D_OK);
  d3d9standin::TextureDesc after;
  ASSERT_TRUE(d3d9standin::DescribeTexture(t.d3dTexture(), &after));
  EXPECT_EQ(after.bytes, desc.bytes);
}

TEST_F(Direct3DTextureTest, EachCreateAndLockFailureIsLoggedAndLeavesNoUpload) {
  struct Case {
    bool create;
    HRESULT result;
    const char* line;
  };
  for (const Case& c : {Case{true, E_OUTOFMEMORY, "CreateTexture:E_OUTOFMEMORY bg/x.dat\n"},
                        Case{true, D3DERR_OUTOFVIDEOMEMORY, "CreateTexture:D3DERR_OUTOFVIDEOMEMORY bg/x.dat\n"},
                        Case{true, D3DERR_INVALIDCALL, "CreateTexture:D3DERR_INVALIDCALL bg/x.dat\n"},
                        Case{false, D3DERR_WASSTILLDRAWING, "D3DERR_WASSTILLDRAWING\n"},
                        Case{false, D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL\n"}}) {
    log_.Clear();
    // The failure is armed before the load and meant for the next such call, so each case arms its
    // own.
    if (c.create) d3d9standin::FailNextCreateTexture(c.result);
    else d3d9standin::FailNextLockRect(c.result);
    CTexture t;
    t.LoadAndCreate("bg/x.dat", true);
    EXPECT_EQ(log_.lines(), std::vector<std::string>{c.line});
    // A failed create leaves no texture at all; a failed lock comes later, when the texture
    // already exists, so the pointer stays set.
    EXPECT_EQ(t.d3dTexture() != nullptr, !c.create) << c.line;
    if (!c.create) {
      d3d9standin::TextureDesc desc;
      ASSERT_TRUE(d3d9standin::DescribeTexture(t.d3dTexture(), &desc));
      EXPECT_EQ(desc.bytes[0], 0) << "the failed lock skipped the upload";
    }
  }
}

}  // namespace
