// The ETC and DDS image loaders against hand-made bytes and the DDS writer,
// and the ETC block decoder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CImageLoaderDDS.h"
#include "CImageLoaderETC.h"
#include "EtcDecoder.h"
#include "dds_writer.h"
#include "irrlicht.h"
#include "irrNullDevice.h"
#include "qd2/platform/memory/SysMemory.h"
#include "support/video/null_device.h"

using irr::core::dimension2du;
using irr::video::IImage;

namespace {

// Each test gets a fresh fixture: the two loaders are made with the members, then SetUp opens a
// null device whose messages go to the log. Tests build a file as a byte string, pass it through
// load(), and check the returned image or, for a refused file, the null result and the logged
// line. The parameterised DDS test derives from this fixture, so it shares the same path.
class Loaders : public ::testing::Test {
 protected:
  void SetUp() override {
    device = qdtest::OpenNullDevice(&log);
  }
  void TearDown() override {
    etc->drop();
    dds->drop();
    device->drop();
  }
  // The string's memory is lent to the read file, since the last argument false leaves it
  // undeleted when the file is dropped. The bytes therefore need to live only until this returns,
  // which a temporary argument does. The caller owns the image and must drop it; null means the
  // loader refused the file.
  IImage* load(irr::video::IImageLoader* loader, const std::string& bytes, const char* name) {
    irr::io::IReadFile* file = device->getFileSystem()->createMemoryReadFile(
        const_cast<char*>(bytes.data()), (irr::s32)bytes.size(), name, false);
    IImage* image = loader->loadImage(file);
    file->drop();
    return image;
  }

  // The device is given a pointer to this log, so the log must outlive it. TearDown drops the
  // device before the members are destroyed.
  qdtest::LogCapture log;
  irr::IrrlichtDevice* device = nullptr;
  irr::video::IImageLoader* etc = irr::video::createImageLoaderETC();
  irr::video::IImageLoader* dds = irr::video::createImageLoaderDDS();
};

// Low byte first, whatever the host's byte order.
void put16(std::string* s, unsigned v) {
  s->push_back(char(v & 0xFF));
  s->push_back(char((v >> 8) & 0xFF));
}

// An ETC file: header fields as given, then `payload`.
std::string EtcFile(unsigned sizeField, unsigned extra, dimension2du picture, dimension2du stored,
                    int bits, int format, const std::string& payload) {
  std::string s;
  // The 32-bit size goes out as two 16-bit halves, low half first, so 0xFFFFFFF0 becomes F0 FF FF
  // FF. With the fields below, the header comes to 16 bytes.
  put16(&s, sizeField & 0xFFFF);
  put16(&s, sizeField >> 16);
  put16(&s, extra);
  put16(&s, picture.Width);
  put16(&s, picture.Height);
  put16(&s, stored.Width);
  put16(&s, stored.Height);
  s.push_back(char(bits));
  s.push_back(char(format));
  return s + payload;
}

// The step of 7 is odd, so no value repeats within 256 bytes and a payload read from a shifted
// position fails the comparison. The bytes start 1, 8, 15.
std::string Payload(size_t n) {
  std::string p(n, '\0');
  for (size_t i = 0; i < n; ++i) p[i] = char(i * 7 + 1);
  return p;
}

TEST_F(Loaders, EtcHeadersChooseTheFormatAndKeepThePayload) {
  struct Case {
    int bits, format;
    irr::video::ECOLOR_FORMAT expected;
    size_t payload;  // 8 x 8 pixels: 4 blocks
  } cases[] = {{24, 0, irr::video::ECF_ETC_RGB, 32},
               {32, 0, irr::video::ECF_ETC_RGBA, 64},
               {24, 1, irr::video::ECF_R8G8B8_DMP, 32},
               {32, 1, irr::video::ECF_A8R8G8B8_DMP, 64},
               {24, 1, irr::video::ECF_R8G8B8_DMP, 48}};  // more than the blocks: kept
  // Bytes after the payload are left where they are.
  for (const Case& c : cases) {
    // The count is taken before the load and compared after the drop, so a buffer left behind by
    // either step shows up.
    const long before = SysDevBufferCount();
    const std::string payload = Payload(c.payload);
    // The size field covers the payload only. The four bytes of "tail" must not be added to the
    // image's data size, and the picture is one pixel wider than the stored 8 x 8.
    IImage* image = load(etc, EtcFile((unsigned)c.payload, 7, {9, 8}, {8, 8}, c.bits, c.format, payload) + "tail",
                         "tail.etc");
    ASSERT_NE(image, nullptr) << c.bits << "/" << c.format << "\n" << log.all();
    EXPECT_EQ(image->getColorFormat(), c.expected);
    EXPECT_EQ(image->getImageDataSizeInBytes(), c.payload);
    EXPECT_EQ(image->getPictureSize(), dimension2du(9, 8)) << "kept as the header says";
    EXPECT_EQ(std::memcmp(image->lock(), payload.data(), c.payload), 0);
    image->drop();
    EXPECT_EQ(SysDevBufferCount(), before);
  }
  for (const Case& c : cases) {
    const long before = SysDevBufferCount();
    const std::string payload = Payload(c.payload);
    // The second pass has no trailing bytes and a picture smaller than the stored size, which
    // shows that the two sizes are kept apart. 0xBEEF has its top bit set, so a sign-extended
    // 16-bit read would not compare equal.
    IImage* image = load(etc, EtcFile((unsigned)c.payload, 0xBEEF, {6, 7}, {8, 8}, c.bits, c.format, payload),
                         "t.etc");
    ASSERT_NE(image, nullptr) << c.bits << "/" << c.format << "\n" << log.all();
    EXPECT_EQ(image->getColorFormat(), c.expected);
    EXPECT_EQ(image->getDimension(), dimension2du(8, 8));
    EXPECT_EQ(image->getPictureSize(), dimension2du(6, 7));
    EXPECT_EQ(image->getExtraValue(), 0xBEEFu);
    EXPECT_EQ(image->getImageDataSizeInBytes(), c.payload);
    EXPECT_EQ(std::memcmp(image->lock(), payload.data(), c.payload), 0);
    EXPECT_EQ(SysDevBufferCount(), before + 1);  // the payload's own block
    image->drop();
    EXPECT_EQ(SysDevBufferCount(), before);
  }
}

// The two format 2 cases expect silence even when the bit count is also wrong, so the format is
// judged before the bits. The huge size field is chosen because adding the 16 header bytes to it
// in 32 bits would give 0 and slip past a length check.
TEST_F(Loaders, DamagedEtcFilesAreRefusedWithALogLine) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;  // null: refused without a line
  } cases[] = {
      {"16 bits", EtcFile(32, 0, {8, 8}, {8, 8}, 16, 1, Payload(32)), "Unsupported ETC format: bad.etc"},
      {"format 2", EtcFile(32, 0, {8, 8}, {8, 8}, 24, 2, Payload(32)), nullptr},
      {"format 2, 16 bits", EtcFile(32, 0, {8, 8}, {8, 8}, 16, 2, Payload(32)), nullptr},
      {"short payload", EtcFile(32, 0, {8, 8}, {8, 8}, 24, 1, Payload(20)), "shorter than its payload"},
      {"huge size field", EtcFile(0xFFFFFFF0u, 0, {8, 8}, {8, 8}, 24, 1, Payload(32)), "shorter than its payload"},
      {"fewer bytes than blocks", EtcFile(16, 0, {8, 8}, {8, 8}, 24, 1, Payload(16)), "shorter than the image's blocks"},
      // 16384 x 16384 blocks of 16 bytes are 4 GiB, a count a 32-bit size wraps to 0
      {"blocks past 32 bits", EtcFile(16, 0, {65535, 65535}, {65535, 65535}, 32, 0, Payload(16)),
       "shorter than the image's blocks"},
      {"header cut", std::string("\x20\0\0\0\0\0\x08\0", 8), "shorter than its header"},
  };
  for (const Case& c : cases) {
    // Lines from the device's start or an earlier case would otherwise satisfy the message check
    // or break the check for silence.
    log.lines.clear();
    const long before = SysDevBufferCount();
    EXPECT_EQ(load(etc, c.bytes, "bad.etc"), nullptr) << c.what;
    if (c.message)
      EXPECT_TRUE(log.has(c.message)) << c.what << "\n" << log.all();
    else
      EXPECT_TRUE(log.lines.empty()) << c.what << "\n" << log.all();
    EXPECT_EQ(SysDevBufferCount(), before) << c.what;
  }
}

TEST_F(Loaders, EtcExtensionTestIgnoresCase) {
  EXPECT_TRUE(etc->isALoadableFileExtension("tex.etc"));
  EXPECT_TRUE(etc->isALoadableFileExtension("dir/TEX.ETC"));
  // The extension must match to its end, not just begin with "etc".
  EXPECT_FALSE(etc->isALoadableFileExtension("tex.etc1"));
  EXPECT_FALSE(etc->isALoadableFileExtension("tex.png"));
}

// Every channel but blue varies with position, so swapped axes or channels are noticed: pixel (1,
// 2) is 0x281E645A. At the 6 x 5 size used for pixel comparison, no product exceeds 200 and each
// stays within its own byte.
std::vector<uint32_t> Gradient(unsigned w, unsigned h) {
  std::vector<uint32_t> p(w * h);
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x)
      p[y * w + x] = (uint32_t(x * 40) << 24) | (uint32_t(x * 30) << 16) | (uint32_t(y * 50) << 8) | 0x5A;
  return p;
}

struct DdsCase {
  const char* name;
  qdtools::DdsFormat format;
  irr::video::ECOLOR_FORMAT expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of its raw bytes.
void PrintTo(const DdsCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter; the test base already comes from Loaders, and
// TestWithParam would bring in a second one.
class DdsWriterRoundTrip : public Loaders, public ::testing::WithParamInterface<DdsCase> {};

TEST_P(DdsWriterRoundTrip, KeepsBlocksAndPixels) {
  const DdsCase& c = GetParam();
  // Neither side is a multiple of 4, so the DXT formats need partly filled blocks, and a 24-bit
  // row is 18 bytes, which would expose padding to 4 bytes.
  const unsigned w = 6, h = 5;
  const std::vector<uint32_t> pixels = Gradient(w, h);
  IImage* image = load(dds, qdtools::WriteDds(c.format, w, h, pixels), "t.dds");
  ASSERT_NE(image, nullptr) << log.all();
  EXPECT_EQ(image->getColorFormat(), c.expected);
  EXPECT_EQ(image->getDimension(), dimension2du(w, h));
  // The same encoder serves as the reference for the raw comparison below, so that branch shows
  // that the loader keeps the data, not that the encoding itself is right.
  const std::string data = qdtools::EncodeDdsData(c.format, w, h, pixels);
  const uint8_t* got = static_cast<const uint8_t*>(image->lock());
  switch (c.format) {
    case qdtools::DdsFormat::A8R8G8B8:
    case qdtools::DdsFormat::X8R8G8B8:
      for (unsigned i = 0; i < w * h; ++i) {
        uint32_t px;
        std::memcpy(&px, got + i * 4, 4);
        // A file without alpha must load as opaque: the first pixel, 0x0000005A, is expected back
        // as 0xFF00005A.
        const uint32_t want = c.format == qdtools::DdsFormat::X8R8G8B8 ? (pixels[i] | 0xFF000000u) : pixels[i];
        ASSERT_EQ(px, want) << i;
      }
      break;
    case qdtools::DdsFormat::R8G8B8:
      // the engine's 24-bit image holds red, green, blue
      for (unsigned i = 0; i < w * h; ++i) {
        ASSERT_EQ(got[i * 3 + 0], uint8_t(pixels[i] >> 16)) << i;
        ASSERT_EQ(got[i * 3 + 1], uint8_t(pixels[i] >> 8)) << i;
        ASSERT_EQ(got[i * 3 + 2], uint8_t(pixels[i])) << i;
      }
      break;
    case qdtools::DdsFormat::A1R5G5B5:
    default:
      // The sizes must agree first, as memcmp would otherwise read past the shorter buffer.
      ASSERT_EQ(image->getImageDataSizeInBytes(), data.size());
      EXPECT_EQ(std::memcmp(got, data.data(), data.size()), 0);
      break;
  }
  image->drop();
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DdsWriterRoundTrip,
    ::testing::Values(DdsCase{"DXT1", qdtools::DdsFormat::DXT1, irr::video::ECF_DXT1},
                      DdsCase{"DXT3", qdtools::DdsFormat::DXT3, irr::video::ECF_DXT3},
                      DdsCase{"DXT5", qdtools::DdsFormat::DXT5, irr::video::ECF_DXT5},
                      DdsCase{"A8R8G8B8", qdtools::DdsFormat::A8R8G8B8, irr::video::ECF_A8R8G8B8},
                      DdsCase{"X8R8G8B8", qdtools::DdsFormat::X8R8G8B8, irr::video::ECF_A8R8G8B8},
                      DdsCase{"R8G8B8", qdtools::DdsFormat::R8G8B8, irr::video::ECF_R8G8B8},
                      DdsCase{"R5G6B5", qdtools::DdsFormat::R5G6B5, irr::video::ECF_R5G6B5},
                      DdsCase{"A1R5G5B5", qdtools::DdsFormat::A1R5G5B5, irr::video::ECF_A1R5G5B5}),
    [](const ::testing::TestParamInfo<DdsCase>& info) { return std::string(info.param.name); });

// A hand-made 2 x 1 A8R8G8B8 file, so that a misreading shared by the writer
// and the loader does not hide.
std::string HandMadeDds() {
  std::string s = "DDS ";
  auto put32 = [&s](uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
  };
  put32(124);
  put32(0x100F);
  put32(1);  // height
  put32(2);  // width
  put32(8);
  put32(0);
  put32(1);
  for (int i = 0; i < 11; ++i) put32(0);
  // The pixel format begins here, at byte 76: 4 bytes of magic and 18 fields of 4 bytes. The
  // damage test patches by these offsets, so adding or removing a field above would shift its
  // targets.
  put32(32);
  put32(0x41);
  put32(0);
  put32(32);
  put32(0x00FF0000);
  put32(0x0000FF00);
  put32(0x000000FF);
  put32(0xFF000000u);
  put32(0x1000);
  for (int i = 0; i < 4; ++i) put32(0);
  s += std::string("\x01\x02\x03\x80\x10\x20\x30\xFF", 8);  // B, G, R, A
  return s;
}

TEST_F(Loaders, DdsHandMadeBytes) {
  IImage* image = load(dds, HandMadeDds(), "hand.dds");
  ASSERT_NE(image, nullptr) << log.all();
  EXPECT_EQ(image->getColorFormat(), irr::video::ECF_A8R8G8B8);
  // Read as a little-endian word, the bytes 01 02 03 80 give alpha 0x80, red 3, green 2 and blue
  // 1.
  EXPECT_EQ(image->getPixel(0, 0).color, 0x80030201u);
  EXPECT_EQ(image->getPixel(1, 0).color, 0xFF302010u);
  image->drop();
}

TEST_F(Loaders, DamagedDdsFilesAreRefusedWithALogLine) {
  const std::string good = HandMadeDds();
  // Returns a changed copy and leaves the good file alone. Offsets count from the start of the
  // file, hence the "4 +" for the magic in the cases below.
  auto patched = [&good](size_t offset, uint32_t value) {
    std::string s = good;
    for (int i = 0; i < 4; ++i) s[offset + i] = char((value >> (8 * i)) & 0xFF);
    return s;
  };
  const std::vector<uint32_t> pixels = Gradient(8, 8);
  const std::string dxt = qdtools::WriteDds(qdtools::DdsFormat::DXT1, 8, 8, pixels);
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"no magic", "DDX " + good.substr(4), "Not a DDS file"},
      {"header cut", good.substr(0, 60), "Not a DDS file"},
      {"header size", patched(4, 100), "header sizes are damaged"},
      {"zero width", patched(16, 0), "size out of range"},
      {"huge height", patched(12, 100000), "size out of range"},
      {"cube map", patched(4 + 108, 0x200), "cube maps"},
      {"pixels cut", good.substr(0, good.size() - 2), "shorter than its image"},
      {"blocks cut", dxt.substr(0, dxt.size() - 9), "shorter than its image"},
      {"DXT2", patched(4 + 76, 0) .replace(4 + 80, 4, "DXT2"), "not supported"},
      {"luminance", patched(4 + 76, 0x20000), "not supported"},
      {"odd masks", patched(4 + 88, 0x0000FFFF), "not supported"},
  };
  for (Case& c : cases) {
    // This replaces the bytes from the table before the load, so the loop takes its cases by
    // non-const reference.
    if (std::string(c.what) == "DXT2") {
      // DXT2 with the FOURCC flag set
      c.bytes = patched(4 + 76, 0x4).replace(4 + 80, 4, "DXT2");
    }
    // Several cases share a message, so a line left from the previous one could hide a missing
    // one.
    log.lines.clear();
    EXPECT_EQ(load(dds, c.bytes, "bad.dds"), nullptr) << c.what;
    EXPECT_TRUE(log.has(c.message)) << c.what << "\n" << log.all();
  }
}

// ETC1 blocks: 8 bytes, big-endian fields; see EtcDecoder.
TEST(EtcDecoder, IndividualAndDifferentialBlocks) {
  // Individual mode, side by side: red 15|0, green 0|15, blue 8|8, tables 0;
  // pixel (1, 2) has index 3 (minus the large modifier).
  const uint8_t individual[8] = {0xF0, 0x0F, 0x88, 0x00, 0x00, 0x40, 0x00, 0x40};
  // A 4-bit channel is multiplied by 17, so 15 gives 255 and 8 gives 136. Table 0 changes a pixel
  // by 2 or 8, and results are clamped to 0..255. Index bits run down the columns: pixel (1, 2) is
  // number 1 * 4 + 2 = 6, the 0x40 set in both index halves.
  std::vector<uint32_t> out(16);
  ASSERT_TRUE(qd2video::DecodeEtc1(individual, 8, 4, 4, out.data()));
  EXPECT_EQ(out[0], 0xFFFF028Au);           // left half: (255, 0, 136) + 2
  EXPECT_EQ(out[3], 0xFF02FF8Au);           // right half: (0, 255, 136) + 2
  EXPECT_EQ(out[2 * 4 + 1], 0xFFF70080u);   // (255, 0, 136) - 8

  // Differential mode, flipped (top and bottom halves): red 16 and 16 + 1,
  // green 0, blue 31 and 31 - 1.
  const uint8_t differential[8] = {0x81, 0x00, 0xFF, 0x03, 0x00, 0x00, 0x00, 0x00};
  // Five-bit channels repeat their top three bits at the bottom: 16 gives 132, 17 gives 140, 30
  // gives 247 and 31 gives 255. The second colour is the first plus a signed 3-bit step, where 7
  // means -1.
  ASSERT_TRUE(qd2video::DecodeEtc1(differential, 8, 4, 4, out.data()));
  EXPECT_EQ(out[0], 0xFF8602FFu);          // (132, 0, 255) + 2
  EXPECT_EQ(out[3 * 4 + 3], 0xFF8E02F9u);  // (140, 0, 247) + 2
}

TEST(EtcDecoder, PartialBlocksAndShortData) {
  // 6 x 5 pixels need 2 x 2 blocks; the decoder writes only inside the image.
  std::vector<uint8_t> blocks(32, 0);
  // The extra last element is a guard that must keep its value if the decoder stays within the 30
  // pixels.
  std::vector<uint32_t> out(6 * 5 + 1, 0xDEADBEEFu);
  ASSERT_TRUE(qd2video::DecodeEtc1(blocks.data(), blocks.size(), 6, 5, out.data()));
  EXPECT_EQ(out[6 * 5], 0xDEADBEEFu);
  // The last pixel lies in the fourth block, so that block was decoded too. An all-zero block is
  // black plus the small modifier 2.
  EXPECT_EQ(out[6 * 5 - 1], 0xFF020202u);
  // One byte less than the four blocks need is refused.
  EXPECT_FALSE(qd2video::DecodeEtc1(blocks.data(), 31, 6, 5, out.data()));
  EXPECT_EQ(qd2video::Etc1DataSize(6, 5), 32u);
}

}  // namespace
