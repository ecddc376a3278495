// The picture tool: its text form, its DXT blocks (read back by hand), the
// DDS header as the program's reader sees it, and the command line.
#include "picture/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "game/render/dds_file.h"
#include "support/test_env.h"

namespace {

using picturetool::DdsFormat;
using picturetool::Rgba;

// Parses short picture sources in memory, then checks single pixels, encoded blocks or whole DDS
// files against values worked out by hand. DDS output also goes through ReadDdsInfo, so the
// encoder and the reader are held to the same header layout. The last test runs the built
// executable on files in a temporary directory and looks only at exit codes and format marks. This
// helper copies four bytes with memcpy because an offset into a string need not be aligned; the
// expected numbers assume a little-endian host.
uint32_t U32(const std::string& s, size_t at) {
  uint32_t v;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

TEST(PictureSource, CommandsDrawAndMistakesNameTheirLine) {
  const picturetool::Picture p = picturetool::ParsePictureSource(
      "# comment\nsize 4 2\nfill 1 0 2 2 10 20 30 255  # inline\ngradient 0 1 4 1 0 0 0 255 255 0 0 255\n");
  EXPECT_EQ(p.width(), 4);
  EXPECT_EQ(p.At(0, 0).a, 0) << "starts transparent";
  // The fill covers columns 1 and 2 of rows 0 and 1, but the later gradient repaints row 1, so
  // only row 0 still shows the fill's colour.
  EXPECT_EQ(p.At(1, 0).g, 20);
  EXPECT_EQ(p.At(3, 1).r, 255);
  // The gradient reaches its end colours exactly on the first and last column: over 4 columns red
  // rises by 255 / 3, giving 0, 85, 170, 255.
  EXPECT_EQ(p.At(1, 1).r, 85);
  struct Case {
    const char* text;
    const char* error;
  };
  // Line numbers count from 1 and include the 'size' line. Only the empty source gives a message
  // without a number, as it has no line to blame. A missing and a negative disc radius share one
  // message.
  for (const Case& c : {Case{"fill 0 0 1 1 0 0 0 0\n", "line 1: 'size' must come first"},
                        Case{"size 2 2\nfill 0 0 1 1 0 0 300 0\n", "line 2: colour values are 0..255"},
                        Case{"size 2 2\nspray 0 0 1 1\n", "line 2: unknown command 'spray'"},
                        Case{"size 0 2\n", "line 1: size needs W H in 1..4096"},
                        Case{"size 2 2\nfill 0 0 1 1 1 2 3 4 5\n", "line 2: unexpected '5'"},
                        Case{"size 2 2\ntext left 0 20 0 0 0 255 A\n", "line 2: a text position is a number or \"mid\""},
                        Case{"size 2 2\ntext 0 0 2 0 0 0 255 A\n", "line 2: a text size is 4..100 pixels"},
                        Case{"size 2 2\ndisc 1 1\n", "line 2: disc needs CX CY RADIUS (0..4096)"},
                        Case{"size 2 2\ndisc 1 1 -1 0 0 0 255\n", "line 2: disc needs CX CY RADIUS (0..4096)"},
                        Case{"size 2 2\ndisc 1 1 1 0 0 0 255 9\n", "line 2: unexpected '9'"},
                        Case{"", "no 'size' line"}}) {
    try {
      picturetool::ParsePictureSource(c.text);
      // Reached only when the parser accepts the text, since a refusal leaves the try block by
      // exception.
      ADD_FAILURE() << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

// A disc covers the pixels whose middles lie within its radius, and a second
// disc over it cuts a crescent (the lock panel's moon is drawn so).
TEST(PictureSource, DiscsCoverPixelsWithinTheRadiusAndCutShapes) {
  const picturetool::Picture p = picturetool::ParsePictureSource(
      "size 40 40\ndisc 20 20 10 200 200 100 255\ndisc 26 16 8 0 0 0 0\ndisc 39 0 3 9 9 9 255\n");
  auto inked = [&](int x, int y) { return p.At(x, y).a == 255 && p.At(x, y).r == 200; };
  EXPECT_TRUE(inked(20, 28)) << "inside, below the cut";
  EXPECT_TRUE(inked(10, 20)) << "the left edge: middle 9.5 from the centre";
  EXPECT_FALSE(inked(9, 20)) << "middle 10.5 away";
  EXPECT_FALSE(inked(15, 29)) << "middle (4.5, 9.5) from the centre, beyond 10";
  // The middle (24.5, 16.5) lies within both discs. Alpha 0 here shows that a disc replaces pixels
  // instead of blending, because blending a fully transparent colour would leave the first disc
  // intact.
  EXPECT_EQ(p.At(24, 16).a, 0) << "cut by the second disc";
  // The middle (12.5, 14.5) is about 9.3 from the first centre, within 10, and about 13.6 from the
  // second, beyond 8.
  EXPECT_TRUE(inked(12, 14)) << "the crescent's horn, outside the cut";
  EXPECT_EQ(p.At(39, 0).r, 9) << "a disc at the edge is clipped";
  // The middle (35.5, 0.5) is about 3.5 from the centre (39, 0), just beyond the radius of 3.
  EXPECT_EQ(p.At(35, 0).a, 0);
}

// The box of the pixels that differ from the top-left one.
struct Box {
  // Starts inside out, so the first differing pixel sets all four sides. 1 << 20 exceeds the
  // largest picture side of 4096, and right stays -1 when nothing differs, which the tests use as
  // the sign of an empty picture.
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
};
// Scans every pixel and widens the box to take in each one that differs in any channel; the sides
// are inclusive. The top-left pixel must be plain background, otherwise the background itself
// would count as drawn.
Box Inked(const picturetool::Picture& p) {
  Box b;
  const Rgba ground = p.At(0, 0);
  for (int y = 0; y < p.height(); ++y) {
    for (int x = 0; x < p.width(); ++x) {
      const Rgba c = p.At(x, y);
      if (c.r == ground.r && c.g == ground.g && c.b == ground.b && c.a == ground.a) continue;
      b.left = std::min(b.left, x);
      b.right = std::max(b.right, x);
      b.top = std::min(b.top, y);
      b.bottom = std::max(b.bottom, y);
    }
  }
  return b;
}

TEST(PictureSource, TextDrawsWordsInTheSampleFont) {
  const std::string bar = "size 160 44\nfill 0 0 160 44 20 30 70 255\n";
  const picturetool::Picture blank = picturetool::ParsePictureSource(bar + "text mid mid 22 250 250 250 255\n");
  EXPECT_EQ(Inked(blank).right, -1) << "no words given: nothing drawn";

  const picturetool::Picture save = picturetool::ParsePictureSource(bar + "text mid mid 22 250 250 250 255\n", "Save");
  const Box b = Inked(save);
  ASSERT_GE(b.right, 0) << "the picture's words are drawn";
  // Compares the two side margins: the last column is 159, so a box from 60 to 99 would leave 60
  // on both sides. The tolerance allows for the uneven edges of the letters.
  EXPECT_NEAR(b.left, 159 - b.right, 3) << "centred across";
  EXPECT_NEAR(b.top, 43 - b.bottom, 5) << "centred down";
  EXPECT_GT(b.right - b.left, 30);
  EXPECT_LT(b.bottom - b.top, 26);
  // The middle of the box may fall on a letter or between two, so only alpha is checked, which
  // must be 255 in both cases.
  const Rgba ink = save.At((b.left + b.right) / 2, (b.top + b.bottom) / 2);
  EXPECT_EQ(ink.a, 255) << "blended over an opaque bar stays opaque";

  const picturetool::Picture quit = picturetool::ParsePictureSource(bar + "text mid mid 22 250 250 250 255\n", "Quit");
  EXPECT_NE(save.pixels(), quit.pixels()) << "other words, another picture";
  const picturetool::Picture own =
      picturetool::ParsePictureSource(bar + "text 4 2 22 250 250 250 255 Quit\n", "Save");
  EXPECT_NE(own.pixels(), save.pixels()) << "a line's own words win";
  EXPECT_LE(Inked(own).left, 8) << "placed at its position";
  // The escapes are three katakana in UTF-8, three bytes each.
  const picturetool::Picture kana =
      picturetool::ParsePictureSource(bar + "text mid mid 22 250 250 250 255 \xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96\n");
  EXPECT_GE(Inked(kana).right, 0) << "two-byte characters from the second face";
}

TEST(PictureBlocks, Dxt1ModesAndTheTransparentMarker) {
  Rgba clear[16] = {};
  for (Rgba& p : clear) p = Rgba{9, 9, 9, 0};
  const std::string none = picturetool::EncodeBlock(clear, DdsFormat::kDxt1);
  // The first colour is the low half of the word. A first colour not above the second selects
  // three-colour mode, in which index 3 means transparent.
  EXPECT_EQ(U32(none, 0), 0xFFFF0000u) << "colours 0x0000, 0xFFFF";
  EXPECT_EQ(U32(none, 4), 0xFFFFFFFFu) << "every index 3";

  Rgba two[16];
  for (int i = 0; i < 16; ++i) two[i] = i % 2 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255};
  const std::string opaque = picturetool::EncodeBlock(two, DdsFormat::kDxt1);
  const uint16_t c0 = uint16_t(U32(opaque, 0)), c1 = uint16_t(U32(opaque, 0) >> 16);
  EXPECT_GT(c0, c1) << "four-colour mode";
  // Colours are packed as 5-6-5 bits: full red is 31 << 11 = 0xF800 and full blue is 31 = 0x001F.
  EXPECT_EQ(c0, 0xF800);
  EXPECT_EQ(c1, 0x001F);
  // Each pixel takes two bits, lowest first, so a blue and red pair gives binary 0001 and two
  // pairs make the byte 0x11.
  EXPECT_EQ(U32(opaque, 4), 0x11111111u) << "even pixels index 1 (blue), odd index 0 (red)";

  Rgba holed[16];
  for (int i = 0; i < 16; ++i) holed[i] = i == 5 ? Rgba{0, 0, 0, 0} : Rgba{0, 255, 0, 255};
  const std::string cut = picturetool::EncodeBlock(holed, DdsFormat::kDxt1);
  // Equal colours also select this mode, and one flat green may well give two equal ones.
  EXPECT_LE(uint16_t(U32(cut, 0)), uint16_t(U32(cut, 0) >> 16)) << "three-colour mode";
  // Pixel 5 has its two bits at 5 x 2 = 10.
  EXPECT_EQ((U32(cut, 4) >> 10) & 3u, 3u) << "pixel 5 transparent";

  Rgba alpha[16];
  // 17 is 255 / 15, so pixel i falls exactly on the 4-bit alpha i and no rounding enters the
  // expected bytes.
  for (int i = 0; i < 16; ++i) alpha[i] = Rgba{0, 0, 0, uint8_t(i * 17)};
  const std::string dxt3 = picturetool::EncodeBlock(alpha, DdsFormat::kDxt3);
  ASSERT_EQ(dxt3.size(), 16u);
  EXPECT_EQ(uint8_t(dxt3[0]), 0x10) << "pixels 0 and 1: alpha 0 and 1 (of 15)";
  // The last alpha byte holds pixel 14 in its low half and pixel 15 in its high half: 0xE and 0xF.
  EXPECT_EQ(uint8_t(dxt3[7]), 0xFE);
  const std::string dxt5 = picturetool::EncodeBlock(alpha, DdsFormat::kDxt5);
  // A DXT5 block opens with its two alpha end points. The larger one first selects the mode with
  // six steps between them.
  EXPECT_EQ(uint8_t(dxt5[0]), 255);
  EXPECT_EQ(uint8_t(dxt5[1]), 0);
}

TEST(PictureFiles, DdsHeaderReadsBackAndShortFilesAreRefused) {
  struct Case {
    DdsFormat format;
    const char* fourCC;
    int blockSize;
  };
  for (const Case& c : {Case{DdsFormat::kDxt1, "DXT1", 8}, Case{DdsFormat::kDxt3, "DXT3", 16},
                        Case{DdsFormat::kDxt5, "DXT5", 16}}) {
    // Neither side is a multiple of 4, so both round up: 30 x 18 pixels take 8 x 5 = 40 blocks.
    // With the 128-byte header that makes 448 bytes for DXT1 and 768 for the other two.
    const std::string dds = picturetool::EncodeDds(picturetool::Picture(30, 18), c.format);
    EXPECT_EQ(dds.substr(0, 4), "DDS ");
    EXPECT_EQ(dds.substr(84, 4), c.fourCC);
    // Height comes before width in the header; the unequal sides would expose a swap.
    EXPECT_EQ(U32(dds, 12), 18u);
    EXPECT_EQ(U32(dds, 16), 30u);
    EXPECT_EQ(dds.size(), 128u + 8 * 5 * c.blockSize);
    DdsInfo info;
    const auto* bytes = reinterpret_cast<const uint8_t*>(dds.data());
    ASSERT_EQ(ReadDdsInfo(bytes, dds.size(), &info), DdsCheck::kOk) << c.fourCC;
    EXPECT_EQ(info.blockBytes, uint32_t(8 * 5 * c.blockSize));
    EXPECT_EQ(ReadDdsInfo(bytes, dds.size() - 1, &info), DdsCheck::kDamaged) << c.fourCC;
    EXPECT_EQ(ReadDdsInfo(bytes, 127, &info), DdsCheck::kDamaged);
  }
  // Hand-made: a 4 x 4 "DXT5" header with its one block.
  std::string hand(128 + 16, '\0');
  // Everything but height, width and format code stays zero, even the leading magic, and the
  // reader must still accept it.
  hand[12] = 4;
  hand[16] = 4;
  std::memcpy(&hand[84], "DXT5", 4);
  DdsInfo info;
  EXPECT_EQ(ReadDdsInfo(reinterpret_cast<const uint8_t*>(hand.data()), hand.size(), &info), DdsCheck::kOk);
  EXPECT_EQ(info.glFormat, 0x83F3u);
  std::memcpy(&hand[84], "ATI2", 4);
  EXPECT_EQ(ReadDdsInfo(reinterpret_cast<const uint8_t*>(hand.data()), hand.size(), &info), DdsCheck::kUnknownFormat);
  // The code is reported even for a refused format. It reads as a little-endian word, so 'A'
  // (0x41) is the lowest byte and '2' (0x32) the highest.
  EXPECT_EQ(info.fourCC, 0x32495441u);
}

TEST(PictureTool, CommandLineWritesPngOrDds) {
  const std::string dir = qdtest::MakeTempDir("picture_tool");
  qdtest::WriteFile(dir + "/a.txt", "size 8 4\nfill 0 0 8 4 255 0 0 255\n");
  qdtest::WriteFile(dir + "/bad.txt", "size 8 4\nblot\n");
  const std::string exe = PICTURE_EXE;
  EXPECT_EQ(std::system((exe + " " + dir + "/a.txt " + dir + "/a.png").c_str()), 0);
  // A PNG file starts with a non-text byte, so its letters begin at offset 1.
  EXPECT_EQ(qdtest::ReadFile(dir + "/a.png").substr(1, 3), "PNG");
  EXPECT_EQ(std::system((exe + " " + dir + "/a.txt " + dir + "/a.dds --dxt5").c_str()), 0);
  EXPECT_EQ(qdtest::ReadFile(dir + "/a.dds").substr(84, 4), "DXT5");
  // The tool must fail here, so its complaint is kept out of the test log.
  EXPECT_NE(std::system((exe + " " + dir + "/bad.txt " + dir + "/b.png 2>/dev/null").c_str()), 0);
  EXPECT_NE(std::system((exe + " 2>/dev/null").c_str()), 0);
}

}  // namespace
