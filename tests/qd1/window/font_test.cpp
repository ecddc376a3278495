// Bitmap fonts: the builder's block read back, character normalisation,
// fallbacks, refusal of damaged blocks and the glyph writer on plain memory
// layers (clipping, outlines, the English shift).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/display/display_settings.h"
#include "sir/sir_writer.h"
#include "window_fixture.h"

namespace {

using wintest::Code;
using wintest::MemoryFont;
using wintest::SolidGlyph;

class FontTest : public ::testing::Test {
 protected:
  void SetUp() override { TaggedHeapStartUp(); }
};

// A record written byte by byte, not by the builder: a misreading shared by
// builder and reader shows here.
TEST_F(FontTest, HandMadeRecordsReadAsLaidOut) {
  sirtool::SirWriter w;
  const auto root = w.Here();
  const auto pool = w.NewLabel();
  w.U32(2);
  w.U32(0);
  w.U32(22);
  w.Ptr(pool);
  w.U32(0);
  w.U32(0);  // 'A' at unit 0
  w.U32(8);  // 0x82A0 at unit 8 (16 bytes further)
  w.Bind(pool);
  // 'A': width 2, rows 1, outline 3 x 1.
  w.Bytes(std::string("\x41\x00" "abcd" "\x02\x01\x03\x01" "\x11\x22" "\x01\x02\x03" "\x00", 16));
  // 0x82A0: width 1, rows 2, outline 1 x 1.
  w.Bytes(std::string("\xA0\x82" "abcd" "\x01\x02\x01\x01" "\x33\x44" "\x55" "\x00", 14));
  w.Root(root);
  MemoryFont f(w.Finish(sirtool::SirFormat::kSir1));
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f.font().LineHeight(), 26);
  const uint8_t* a = f.font().FindGlyph('A');
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a[10], 0x11);
  const uint8_t* k = f.font().FindGlyph(0x82A0);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k[12], 0x55);  // outline after the 1 x 2 letter
  EXPECT_EQ(f.font().CharWidth('A'), 2);
  EXPECT_EQ(f.font().CharWidth(0x82A0), 1);
  EXPECT_EQ(f.font().FindGlyph('B'), nullptr);
}

TEST_F(FontTest, BuilderOutlineIsTheLetterDilatedByTwo) {
  fonttool::Glyph g = SolidGlyph('x', 1, 1, 90);
  ASSERT_EQ(g.outlineWidth, 5);
  ASSERT_EQ(g.outlineRows, 5);
  EXPECT_EQ(g.outline[2 * 5 + 2], 90);  // centre
  EXPECT_EQ(g.outline[0 * 5 + 2], 90);  // two up
  EXPECT_EQ(g.outline[2 * 5 + 0], 90);  // two left
}

TEST_F(FontTest, NormalisationAndFallbacksByLanguage) {
  std::vector<fonttool::Glyph> glyphs = {SolidGlyph('"', 7, 4), SolidGlyph(0x27, 3, 4), SolidGlyph(Code("Ｄ"), 21, 4),
                                         SolidGlyph(Code("ア"), 19, 4), SolidGlyph(Code("■"), 17, 4),
                                         SolidGlyph(' ', 5, 4)};
  MemoryFont f(fonttool::WriteFontBlock(glyphs, 22));
  ASSERT_TRUE(f.ok());
  struct Case {
    uint8_t language;
    uint16_t c;
    int width;
    uint16_t normalised;
  } cases[] = {
      {0, Code("Ｄ"), 7, '"'},         // English: Ｄ is drawn as "
      {1, Code("Ｄ"), 21, Code("Ｄ")},  // Japanese: itself
      {0, 0x8166, 3, 0x27},            // ’ in both languages
      {1, 0x8166, 3, 0x27},
      {1, 0xB1, 19, Code("ア")},  // hanKana position 3 -> zenKana bytes 6 and 7
      {1, 0xA0, 17, 0xA0},        // half-width byte not in the table: unchanged, ■ width
      {1, Code("猫"), 17, Code("猫")},  // missing glyph measures as ■
      {1, 0x84A0, 17, 0x84A0},   // box drawing uses 0x8366 in Japanese (missing: ■)
      {0, 0x84A0, 17, 0x84A0},   // ... and 'D' in English (missing here too)
  };
  for (const Case& c : cases) {
    wintest::RulesScope rules(c.language);
    SCOPED_TRACE(testing::Message() << "char 0x" << std::hex << c.c << " language " << int(c.language));
    EXPECT_EQ(f.font().NormalizeChar(c.c), c.normalised);
    EXPECT_EQ(f.font().CharWidth(c.c), c.width);
  }
}

TEST_F(FontTest, ShortZenKanaLeavesTheCharacterAlone) {
  texttable::TextTable t;
  t.Entry("hanKana", "｡｢｣ｱ").Entry("zenKana", "。「").End();
  const std::string ini = t.Build();
  CTextPool pool;
  pool.LoadText(16, 1024, ini.data(), ini.size());
  g_pTextPool = &pool;
  ResetTextRules();
  MemoryFont f(fonttool::WriteFontBlock({SolidGlyph(' ', 5, 4)}, 22));
  EXPECT_EQ(f.font().NormalizeChar(0xB1), 0xB1);
  EXPECT_EQ(f.font().NormalizeChar(0xA2), Code("「"));
  g_pTextPool = nullptr;
  ResetTextRules();
}

TEST_F(FontTest, WithoutBlackSquareMissingGlyphsTakeNoRoom) {
  MemoryFont f(fonttool::WriteFontBlock({SolidGlyph('a', 6, 4)}, 22));
  ASSERT_TRUE(f.ok());
  wintest::RulesScope rules(1);
  EXPECT_EQ(f.font().CharWidth('b'), 0);
  EXPECT_EQ(f.font().CharWidth(' '), 0);
  uint32_t px[16 * 16] = {};
  GlyphTarget t;
  t.text = {reinterpret_cast<uint8_t*>(px), 64, 0, 16};
  t.clipWidth = t.clipHeight = 16;
  EXPECT_EQ(f.font().DrawGlyph('b', 3, 0, t), 3);
  EXPECT_EQ(f.font().DrawGlyph(' ', 3, 0, t), 3);  // no space glyph either
  EXPECT_EQ(f.font().TextWidth("ab a"), 12);
}

// Damaged blocks: each edit of a sound block must be refused.
TEST_F(FontTest, DamagedBlocksAreRefused) {
  const std::string good = fonttool::WriteFontBlock({SolidGlyph('a', 4, 3), SolidGlyph('b', 4, 3)}, 22);
  struct Case {
    const char* name;
    std::function<void(uint8_t* root, uint8_t* pool)> edit;
  } cases[] = {
      {"count beyond the block", [](uint8_t* r, uint8_t*) { r[0] = 0xFF; r[1] = 0xFF; r[2] = 0xFF; }},
      {"index past the pool", [](uint8_t* r, uint8_t*) { r[20] = 0xFF; r[21] = 0xFF; r[22] = 0x0F; }},
      {"negative width", [](uint8_t*, uint8_t* p) { p[6] = 0x80; }},
      {"rows beyond the block", [](uint8_t*, uint8_t* p) { p[7] = 0x7F; p[9] = 0x7F; p[8] = 0x7F; p[6] = 0x7F; }},
      {"unsorted index", [](uint8_t* r, uint8_t*) { std::swap(r[20], r[24]); }},
      {"pool outside the block", [](uint8_t* r, uint8_t*) { std::memset(r + 12, 0, 4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFont f(good);
    ASSERT_TRUE(f.ok());
    uint8_t* root = f.root();
    uint32_t poolAddress;
    std::memcpy(&poolAddress, root + 12, 4);
    c.edit(root, reinterpret_cast<uint8_t*>(uintptr_t(poolAddress)));
    CKanji k;
    EXPECT_FALSE(k.Adopt(root, f.begin(), f.end()));
    EXPECT_EQ(k.FindGlyph('a'), nullptr);
    EXPECT_EQ(k.CharWidth('a'), 0);
    EXPECT_EQ(k.TextWidth("ab"), 0);
  }
}

// Plain memory layers for the glyph writer.
struct Layers {
  static constexpr int kW = 16, kH = 16;
  uint32_t text[kW * kH] = {};
  uint32_t shadow[(kW + 4) * (kH + 4)] = {};
  GlyphTarget Target(int origin = 0) {
    GlyphTarget t;
    t.text = {reinterpret_cast<uint8_t*>(text), kW * 4, origin, kH};
    t.shadow = {reinterpret_cast<uint8_t*>(shadow), (kW + 4) * 4, origin, kH + 4};
    t.clipWidth = kW;
    t.clipHeight = kH;
    return t;
  }
  uint32_t Text(int x, int y) const { return text[y * kW + x]; }
  uint32_t Shadow(int x, int y) const { return shadow[y * (kW + 4) + x]; }
};

TEST_F(FontTest, GlyphWriterClipsAtEveryEdge) {
  wintest::RulesScope rules(1);
  MemoryFont f(fonttool::WriteFontBlock({SolidGlyph('a', 6, 4, 200)}, 22));
  struct Case {
    int x, y;
    int firstX, lastX, firstY, lastY;  // drawn text pixels
  } cases[] = {
      {12, 2, 12, 15, 2, 5},   // right edge
      {-3, 2, 0, 2, 2, 5},     // left edge: visible columns stay in place
      {4, -2, 4, 9, 0, 1},     // top: rows above the layer are skipped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.x << "," << c.y);
    Layers l;
    EXPECT_EQ(f.font().DrawGlyph('a', c.x, c.y, l.Target()), c.x + 6);
    for (int y = 0; y < Layers::kH; ++y) {
      for (int x = 0; x < Layers::kW; ++x) {
        const bool inside = x >= c.firstX && x <= c.lastX && y >= c.firstY && y <= c.lastY;
        ASSERT_EQ(l.Text(x, y) >> 24, inside ? 200u : 0u) << x << "," << y;
      }
    }
    // The outline stops at the shadow layer's clip (box + 4).
    for (int y = 0; y < Layers::kH + 4; ++y) {
      for (int x = 0; x < Layers::kW + 4; ++x) {
        const bool inside = x >= std::max(0, c.x) && x < c.x + 10 && y >= std::max(0, c.y) && y < c.y + 8;
        if (!inside) {
          ASSERT_EQ(l.Shadow(x, y), 0u) << x << "," << y;
        }
      }
    }
  }
}

TEST_F(FontTest, ColourTableAndOverlappingOutlines) {
  g_DisplaySettings.direct3d = 0;
  wintest::RulesScope rules(1);
  fonttool::Glyph faint = SolidGlyph('a', 2, 2, 60);
  fonttool::Glyph dark = SolidGlyph('b', 2, 2, 250);
  MemoryFont f(fonttool::WriteFontBlock({faint, dark}, 22));
  Layers l;
  GlyphTarget t = l.Target();
  t.colourIndex = 1;
  f.font().DrawGlyph('b', 4, 4, t);
  t.colourIndex = 99;  // outside the table: white
  f.font().DrawGlyph('a', 5, 4, t);
  // Letter colours: the faint letter overwrote column 5; column 4 stays blue.
  EXPECT_EQ(l.Text(4, 4), 250u << 24 | TextColour(1));
  EXPECT_EQ(l.Text(5, 4), 60u << 24 | 0xFFFFFFu);
  EXPECT_EQ(TextColour(1) & 0xFFFFFF, 0xFF0000u);  // blue in OpenGL's byte order
  // The outlines overlap at shadow column 7: the darker alpha stays.
  EXPECT_EQ(l.Shadow(7, 6), 250u << 24);
  EXPECT_EQ(l.Shadow(10, 6), 60u << 24);
}

TEST_F(FontTest, EnglishGlyphsSitHigher) {
  MemoryFont f(fonttool::WriteFontBlock({SolidGlyph('a', 2, 2), SolidGlyph(Code("あ"), 2, 2)}, 22));
  struct Case {
    uint8_t language;
    uint16_t c;
    int row;
  } cases[] = {{1, 'a', 8}, {0, 'a', 4}, {0, Code("あ"), 5}, {1, Code("あ"), 8}};
  for (const Case& c : cases) {
    wintest::RulesScope rules(c.language);
    Layers l;
    f.font().DrawGlyph(c.c, 0, 8, l.Target());
    int first = -1;
    for (int y = 0; y < Layers::kH && first < 0; ++y) {
      if (l.Text(0, y)) first = y;
    }
    EXPECT_EQ(first, c.row) << "language " << int(c.language) << " char 0x" << std::hex << c.c;
  }
}

TEST_F(FontTest, RingRowsFollowTheLayerOrigin) {
  wintest::RulesScope rules(1);
  MemoryFont f(fonttool::WriteFontBlock({SolidGlyph('a', 1, 1, 77)}, 22));
  Layers l;
  f.font().DrawGlyph('a', 0, 3, l.Target(14));  // row 3 of a ring starting at 14 of 16
  EXPECT_EQ(l.Text(0, 1) >> 24, 77u);
}

TEST_F(FontTest, RenderedFacesCoverTheCharacterList) {
  const std::vector<fonttool::Glyph> glyphs = fonttool::RenderGlyphs(
      "Aあ", 20,
      {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf"});
  MemoryFont f(fonttool::WriteFontBlock(glyphs, fonttool::HeightBase(20)));
  ASSERT_TRUE(f.ok());
  wintest::RulesScope rules(1);
  for (uint16_t c : {uint16_t{' '}, uint16_t{'A'}, Code("あ"), Code("■")}) {
    const uint8_t* g = f.font().FindGlyph(c);
    ASSERT_NE(g, nullptr) << std::hex << c;
    int ink = 0;
    for (int i = 0; i < g[6] * g[7]; ++i) ink += g[10 + i] != 0;
    EXPECT_EQ(ink > 0, c != ' ') << std::hex << c;
  }
  EXPECT_GT(f.font().CharWidth(Code("あ")), f.font().CharWidth('A') / 2);
}

}  // namespace

namespace {

// The lowest row of a glyph that holds ink, -1 for none.
int LowestInk(const fonttool::Glyph& g) {
  for (int r = g.rows - 1; r >= 0; --r)
    for (int c = 0; c < g.width; ++c)
      if (g.letter[static_cast<size_t>(r * g.width + c)] != 0) return r;
  return -1;
}

// The tails of "g", "y" and "p" stay whole in the cell: they reach well
// below the baseline (the bottom of "a") and leave the cell's last rows
// empty, at the sizes the sample's fonts and pictures use.
TEST(FontToolTest, DescendersFitTheirCells) {
  for (int size : {20, 22, 26, 36, 42}) {
    std::map<uint16_t, fonttool::Glyph> by;
    for (fonttool::Glyph& g : fonttool::RenderGlyphs("agyp", size, fonttool::FaceFiles{})) by[g.code] = g;
    const int base = LowestInk(by['a']);
    for (char c : {'g', 'y', 'p'}) {
      const fonttool::Glyph& g = by[static_cast<uint16_t>(c)];
      EXPECT_GE(LowestInk(g) - base, size / 5) << c << " at " << size;
      EXPECT_LT(LowestInk(g), g.rows - 1) << c << " at " << size << " is cut by its cell";
    }
  }
}

}  // namespace
