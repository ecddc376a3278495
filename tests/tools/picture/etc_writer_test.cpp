// The ETC1 writer against qd2's own decoder and a hand-made block: what the
// writer stores must decode to (nearly) the picture it was given.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "EtcDecoder.h"
#include "picture/picture.h"

namespace {

using picturetool::Picture;
using picturetool::Rgba;

std::uint32_t U16At(const std::string& s, std::size_t at) {
  return static_cast<std::uint8_t>(s[at]) | (static_cast<std::uint8_t>(s[at + 1]) << 8);
}

std::vector<std::uint32_t> Decode(const std::string& file, unsigned w, unsigned h) {
  std::vector<std::uint32_t> out(w * h, 0);
  EXPECT_TRUE(qd2video::DecodeEtc1(reinterpret_cast<const std::uint8_t*>(file.data()) + 16, file.size() - 16, w,
                                   h, out.data()));
  return out;
}

int Distance(std::uint32_t argb, Rgba c) {
  const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  return std::max({std::abs(r - c.r), std::abs(g - c.g), std::abs(b - c.b)});
}

struct PictureCase {
  const char* name;
  int width, height;
  Rgba left, right;  // the left half and the right half of the picture
  int tolerance;
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class EtcWriter : public testing::TestWithParam<PictureCase> {};

TEST_P(EtcWriter, DecodesBackToThePicture) {
  const PictureCase& c = GetParam();
  Picture p(c.width, c.height);
  p.Fill(0, 0, c.width / 2, c.height, c.left);
  p.Fill(c.width / 2, 0, c.width - c.width / 2, c.height, c.right);
  const std::string file = picturetool::EncodeEtc(p);
  const std::size_t blocks = std::size_t((c.width + 3) / 4) * ((c.height + 3) / 4);
  ASSERT_EQ(file.size(), 16 + blocks * 8);
  EXPECT_EQ(U16At(file, 0) | (U16At(file, 2) << 16), blocks * 8);  // payload size
  EXPECT_EQ(U16At(file, 6), static_cast<std::uint32_t>(c.width));
  EXPECT_EQ(U16At(file, 8), static_cast<std::uint32_t>(c.height));
  EXPECT_EQ(U16At(file, 10), static_cast<std::uint32_t>(c.width));
  EXPECT_EQ(U16At(file, 12), static_cast<std::uint32_t>(c.height));
  EXPECT_EQ(file[14], 24);
  EXPECT_EQ(file[15], 0);
  const std::vector<std::uint32_t> pixels = Decode(file, c.width, c.height);
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      EXPECT_LE(Distance(pixels[y * c.width + x], x < c.width / 2 ? c.left : c.right), c.tolerance)
          << x << "," << y;
}

const PictureCase kPictures[] = {
    {"SolidRed", 8, 8, {255, 0, 0, 255}, {255, 0, 0, 255}, 4},
    {"SolidWhite", 4, 4, {255, 255, 255, 255}, {255, 255, 255, 255}, 4},
    {"SolidGrey", 12, 4, {128, 128, 128, 255}, {128, 128, 128, 255}, 4},
    {"SolidOrangeOddSize", 5, 3, {240, 130, 20, 255}, {240, 130, 20, 255}, 6},
    // Halves of far-apart colours in one block need the individual mode.
    {"BlackAndWhiteHalves", 4, 4, {0, 0, 0, 255}, {255, 255, 255, 255}, 8},
    {"RedAndBlueHalves", 8, 4, {220, 20, 20, 255}, {20, 20, 220, 255}, 12},
};

INSTANTIATE_TEST_SUITE_P(Pictures, EtcWriter, testing::ValuesIn(kPictures),
                         [](const testing::TestParamInfo<PictureCase>& i) { return std::string(i.param.name); });

TEST(EtcWriterBlock, SolidBlockMatchesTheHandMadeEncoding) {
  // Grey 138 is exact in the differential mode: code 17 (140) with the
  // smallest modifier taken away (index 2, -2) at every pixel.
  Rgba pixels[16];
  for (Rgba& p : pixels) p = {138, 138, 138, 255};
  const std::string block = picturetool::EncodeEtc1Block(pixels);
  const std::uint8_t hand[8] = {0x88, 0x88, 0x88, 0x02, 0xFF, 0xFF, 0x00, 0x00};
  EXPECT_EQ(block, std::string(reinterpret_cast<const char*>(hand), 8));
  std::uint32_t out[16];
  ASSERT_TRUE(qd2video::DecodeEtc1(hand, 8, 4, 4, out));
  for (std::uint32_t v : out) EXPECT_EQ(v, 0xFF8A8A8Au);
}

TEST(EtcWriterBlock, EmptyPictureWritesNothing) {
  EXPECT_TRUE(picturetool::EncodeEtc(Picture()).empty());
  EXPECT_TRUE(picturetool::EncodeEtc(Picture(4, 4), 16).empty());
}

// 32 bits: each block's 4-bit alpha in ETC's column order before its colours,
// checked against hand-made bytes and decoded by qd2's decoder.
TEST(EtcWriterBlock, AlphaBlocksHoldFourBitsAPixelInColumnOrder) {
  Picture p(6, 4);
  p.Fill(0, 0, 6, 4, {40, 200, 90, 0});
  p.Fill(0, 0, 1, 4, {40, 200, 90, 255});  // column 0 opaque
  p.Set(1, 0, {40, 200, 90, 136});          // alpha 8 * 17
  p.Set(5, 3, {40, 200, 90, 68});           // second block, pixel (1, 3): 4 * 17
  const std::string file = picturetool::EncodeEtc(p, 32, 1);
  ASSERT_EQ(file.size(), 16u + 2 * 16);
  EXPECT_EQ(U16At(file, 0), 32u);
  EXPECT_EQ(file[14], 32);
  EXPECT_EQ(file[15], 1);
  // Block 0: pixels (0, 0..3) at nibbles 0..3, (1, 0) at nibble 4.
  const std::uint8_t alpha0[8] = {0xFF, 0xFF, 0x08, 0, 0, 0, 0, 0};
  EXPECT_EQ(file.substr(16, 8), std::string(reinterpret_cast<const char*>(alpha0), 8));
  // Block 1 covers x 4..5 with its columns 2 and 3 copies of x 5: (1, 3) is nibble 7,
  // and (2, 3), (3, 3) nibbles 11 and 15.
  const std::uint8_t alpha1[8] = {0, 0, 0, 0x40, 0, 0x40, 0, 0x40};
  EXPECT_EQ(file.substr(32, 8), std::string(reinterpret_cast<const char*>(alpha1), 8));

  std::vector<std::uint32_t> out(6 * 4, 0);
  ASSERT_TRUE(qd2video::DecodeEtcAlpha(reinterpret_cast<const std::uint8_t*>(file.data()) + 16, 32, 6, 4, out.data()));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const std::uint32_t a = x == 0 ? 255 : (x == 1 && y == 0) ? 136 : (x == 5 && y == 3) ? 68 : 0;
      EXPECT_EQ(out[y * 6 + x] >> 24, a) << x << "," << y;
      EXPECT_LE(Distance(out[y * 6 + x], {40, 200, 90, 255}), 8) << x << "," << y;
    }
  EXPECT_FALSE(qd2video::DecodeEtcAlpha(reinterpret_cast<const std::uint8_t*>(file.data()) + 16, 31, 6, 4, out.data()))
      << "one byte short of its blocks";
}

}  // namespace
