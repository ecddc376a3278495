// Glyph-cache faces: names of the cache files, the rasterizing mode against
// FreeType itself, the reading mode against hand-made bytes, and damaged
// files.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include "font_fixture.h"
#include "font/GlyphBitmapLzma.h"

namespace {

using qdtest::FontFixture;
using qdtest::HandCache;
using qdtest::HandGlyph;
using qdtest::HandSize;

const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kDejaVuOblique = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf";

// Rasterizes `chars` (and the kerning of every ordered pair of them) of a
// font file at `size` into `out` through the face's rasterizing mode.
void Rasterize(const std::string& fontFile, irr::u32 size, const std::u32string& chars, const std::string& out) {
  CGlyphCacheFace* face = nullptr;
  ASSERT_EQ(CGlyphCacheFace::open(nullptr, fontFile, size, 1, face), 0);
  face->cachePath = out;
  face->selectSize(size, 0);
  for (char32_t c : chars) face->loadGlyph(face->glyphNumber(c), 0x4);
  for (char32_t l : chars)
    for (char32_t r : chars) face->kerningOf(face->glyphNumber(l), face->glyphNumber(r));
  face->finish();
  delete face;
}

CGlyphCacheFace* Read(irr::io::IFileSystem* fs, const std::string& font, irr::u32 size) {
  CGlyphCacheFace* face = nullptr;
  EXPECT_EQ(CGlyphCacheFace::open(fs, font, size, 0, face), 0);
  face->selectSize(size, 0);
  return face;
}

TEST(GlyphCacheName, PixelSizeHasAtLeastTwoDigits) {
  EXPECT_EQ(CGlyphCacheFace::CachePathFor("font/gothic.ttf", 9), "font/gothic.ttf.09.dat");
  EXPECT_EQ(CGlyphCacheFace::CachePathFor("font/gothic.ttf", 26), "font/gothic.ttf.26.dat");
  EXPECT_EQ(CGlyphCacheFace::CachePathFor("font/gothic.ttf", 120), "font/gothic.ttf.120.dat");
}

using GlyphCacheFace = FontFixture;

// The cache of DejaVu Sans 26 read back gives FreeType's own metrics,
// bitmaps and kerning.
TEST_F(GlyphCacheFace, RasterizedCacheReadsBackAsFreeTypeRendersIt) {
  const std::u32string chars = U"AVg \u00E9";
  const std::string font = folder + "/DejaVuSans.ttf";
  Rasterize(kDejaVuSans, 26, chars, CGlyphCacheFace::CachePathFor(font, 26));
  CGlyphCacheFace* face = Read(device->getFileSystem(), font, 26);
  EXPECT_EQ(face->familyName, "DejaVu Sans");
  EXPECT_EQ(face->styleName, "Book");
  EXPECT_TRUE(face->faceFlags & kFaceHasKerning);

  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face ft;
  ASSERT_EQ(FT_New_Face(lib, kDejaVuSans, 0, &ft), 0);
  FT_Set_Pixel_Sizes(ft, 26, 0);
  EXPECT_EQ(face->ascender, ft->size->metrics.ascender);
  for (char32_t c : chars) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    const irr::u32 n = face->glyphNumber(c);
    ASSERT_NE(n, 0u);
    ASSERT_EQ(face->loadGlyph(n, 0x4), 0);
    ASSERT_EQ(FT_Load_Char(ft, c, FT_LOAD_RENDER), 0);
    const FT_GlyphSlot slot = ft->glyph;
    EXPECT_EQ(face->glyph.advanceX, slot->advance.x);
    EXPECT_EQ(face->glyph.left, slot->bitmap_left);
    EXPECT_EQ(face->glyph.top, slot->bitmap_top);
    EXPECT_EQ(face->glyph.rows, slot->bitmap.rows);
    EXPECT_EQ(face->glyph.width, slot->bitmap.width);
    EXPECT_EQ(face->glyph.pitch, slot->bitmap.pitch);
    EXPECT_EQ(face->glyph.pixelMode, 2);
    const std::vector<irr::u8> expected(slot->bitmap.buffer,
                                        slot->bitmap.buffer + slot->bitmap.rows * slot->bitmap.pitch);
    EXPECT_EQ(face->glyph.bitmap, expected);
  }
  FT_Vector av;
  FT_Get_Kerning(ft, FT_Get_Char_Index(ft, 'A'), FT_Get_Char_Index(ft, 'V'), FT_KERNING_DEFAULT, &av);
  const irr::core::vector2di k = face->kerningOf(face->glyphNumber('A'), face->glyphNumber('V'));
  EXPECT_EQ(k.X, av.x);
  EXPECT_EQ(k.X / 64, -2);
  FT_Done_Face(ft);
  FT_Done_FreeType(lib);
  delete face;
}

// A space has an empty bitmap: one data byte 0 and no rows, width or pitch;
// reading it decodes nothing.
TEST_F(GlyphCacheFace, SpaceIsStoredAsOneZeroByte) {
  const std::string out = folder + "/space.dat";
  CGlyphCacheFace* face = nullptr;
  ASSERT_EQ(CGlyphCacheFace::open(nullptr, kDejaVuSans, 20, 1, face), 0);
  face->cachePath = out;
  face->selectSize(20, 0);
  const irr::u32 n = face->glyphNumber(' ');
  face->loadGlyph(n, 0x4);
  const SCachedGlyph& g = face->selected->glyphs[n];
  EXPECT_EQ(g.data, std::vector<irr::u8>(1, 0));
  EXPECT_EQ(g.rows + g.width + g.pitch, 0);
  EXPECT_TRUE(face->glyph.bitmap.empty());
  EXPECT_GT(face->glyph.advanceX, 0);
  delete face;
}

// A glyph wider than 255 pixels does not fit the cache's records: it is
// stored empty (its advance kept).
TEST_F(GlyphCacheFace, OversizedRasterizedGlyphIsStoredEmpty) {
  CGlyphCacheFace* face = nullptr;
  ASSERT_EQ(CGlyphCacheFace::open(nullptr, kDejaVuSans, 300, 1, face), 0);
  face->cachePath = folder + "/big.dat";
  face->selectSize(300, 0);
  const irr::u32 n = face->glyphNumber('W');
  face->loadGlyph(n, 0x4);
  const SCachedGlyph& g = face->selected->glyphs[n];
  EXPECT_EQ(g.data, std::vector<irr::u8>(1, 0));
  EXPECT_EQ(g.rows + g.width + g.pitch, 0);
  EXPECT_GT(g.advanceX, 255 * 64);
  EXPECT_TRUE(face->glyph.bitmap.empty());
  delete face;
}

// Glyph numbers are handed out across faces: the second font's numbers
// continue after the first's and its glyph list begins with empty records.
TEST_F(GlyphCacheFace, TwoFontsRasterizedInOneRunShareTheNumbering) {
  const std::string first = folder + "/a.ttf", second = folder + "/b.ttf";
  const irr::u32 start = GlyphCacheNextGlyphNumber();
  Rasterize(kDejaVuSans, 20, U"ab", CGlyphCacheFace::CachePathFor(first, 20));
  Rasterize(kDejaVuOblique, 20, U"ac", CGlyphCacheFace::CachePathFor(second, 20));
  EXPECT_EQ(GlyphCacheNextGlyphNumber(), start + 4);
  EXPECT_EQ(GlyphCacheLiveFaces(), 0u);
  EXPECT_FALSE(GlyphCacheLibraryReady());

  CGlyphCacheFace* b = Read(device->getFileSystem(), second, 20);
  EXPECT_EQ(b->glyphNumber('a'), start + 2);
  EXPECT_EQ(b->glyphNumber('c'), start + 3);
  ASSERT_EQ(b->selected->glyphs.size(), start + 4);
  for (irr::u32 n = 0; n < start + 2; ++n) EXPECT_TRUE(b->selected->glyphs[n].data.empty()) << n;
  EXPECT_EQ(b->loadGlyph(start + 3, 0), 0);
  EXPECT_FALSE(b->glyph.bitmap.empty());
  delete b;
}

// A process that rasterizes unrelated fonts one after another may start the
// numbering again, but only while no face lives.
TEST_F(GlyphCacheFace, NumberingStartsAgainOnlyWithoutLiveFaces) {
  CGlyphCacheFace* face = nullptr;
  ASSERT_EQ(CGlyphCacheFace::open(nullptr, kDejaVuSans, 20, 1, face), 0);
  face->cachePath = folder + "/restart.ttf.20.dat";
  face->glyphNumber('a');
  const irr::u32 next = GlyphCacheNextGlyphNumber();
  EXPECT_FALSE(GlyphCacheRestartNumbering()) << "a face lives";
  EXPECT_EQ(GlyphCacheNextGlyphNumber(), next);
  delete face;
  EXPECT_TRUE(GlyphCacheRestartNumbering());
  EXPECT_EQ(GlyphCacheNextGlyphNumber(), 1u);
  Rasterize(kDejaVuSans, 20, U"b", CGlyphCacheFace::CachePathFor(folder + "/again.ttf", 20));
  EXPECT_EQ(GlyphCacheNextGlyphNumber(), 2u);
}

HandCache TwoSizes() {
  HandCache c;
  c.faceFlags = 0x41;
  c.charMap = {{'A', 1}, {'B', 2}};
  HandSize s20, s26;
  s20.pixelSize = 20;
  s20.ascender = 18 * 64;
  s26.pixelSize = 26;
  s26.ascender = 24 * 64;
  s20.glyphs = {HandGlyph(), qdtest::BoxGlyph(3, 4, 9, 1, 4), qdtest::BoxGlyph(2, 2, 7, 0, 2)};
  s26.glyphs = {HandGlyph(), qdtest::BoxGlyph(5, 6, 12, 1, 6), qdtest::BoxGlyph(4, 3, 10, 0, 3)};
  s26.kerning = {std::make_tuple(1u, 2u, -128, 0)};
  c.sizes = {s20, s26};
  return c;
}

// Hand-made bytes read as the face's own: size 26 out of 20 and 26, an
// unknown size reads empty, an absent character is entered as 0.
TEST_F(GlyphCacheFace, HandMadeBytesReadAlike) {
  const std::string font = WriteCache("hand.ttf", 26, qdtest::WriteGlyphCache(TwoSizes()));
  CGlyphCacheFace* face = Read(device->getFileSystem(), font, 26);
  EXPECT_EQ(face->faceFlags, 0x41u);
  EXPECT_EQ(face->glyphCount, 3u);
  EXPECT_EQ(face->ascender, 24 * 64);
  ASSERT_EQ(face->loadGlyph(face->glyphNumber('A'), 0), 0);
  EXPECT_EQ(face->glyph.width, 5);
  EXPECT_EQ(face->glyph.rows, 6);
  EXPECT_EQ(face->glyph.advanceX, 12 * 64);
  EXPECT_EQ(face->glyph.bitmap, std::vector<irr::u8>(30, 0xFF));
  EXPECT_EQ(face->kerningOf(1, 2), irr::core::vector2di(-128, 0));
  EXPECT_EQ(face->kerningOf(2, 1), irr::core::vector2di(0, 0));

  EXPECT_EQ(face->glyphNumber('Z'), 0u);
  EXPECT_EQ(face->charMap.count('Z'), 1u);
  EXPECT_EQ(face->glyphNumber('Z'), 0u);

  face->selectSize(24, 0);
  EXPECT_EQ(face->ascender, 0);
  EXPECT_TRUE(face->selected->glyphs.empty());
  EXPECT_NE(face->loadGlyph(1, 0), 0);
  face->selectSize(20, 0);
  EXPECT_EQ(face->ascender, 18 * 64);
  delete face;
}

// liblzma's raw LZMA1 encoder and ours store the same stream format.
TEST(GlyphBitmapPacking, IndependentEncoderDecodes) {
  std::string bitmap;
  for (int i = 0; i < 31 * 17; ++i) bitmap += static_cast<char>((i * 37) & 0xFF);
  const std::string packed = qdtest::PackWithLiblzma(bitmap);
  ASSERT_GT(packed.size(), 5u);
  std::vector<irr::u8> out;
  ASSERT_TRUE(UnpackGlyphBitmap(std::vector<irr::u8>(packed.begin(), packed.end()), bitmap.size(), out));
  EXPECT_EQ(std::string(out.begin(), out.end()), bitmap);
  // Ours: the fixed property bytes, and a size other than the stored one
  // is refused.
  const std::vector<irr::u8> ours = PackGlyphBitmap(reinterpret_cast<const irr::u8*>(bitmap.data()), bitmap.size());
  EXPECT_EQ(std::vector<irr::u8>(ours.begin(), ours.begin() + 5), (std::vector<irr::u8>{0x5D, 0, 0, 1, 0}));
  EXPECT_TRUE(UnpackGlyphBitmap(ours, bitmap.size(), out));
  EXPECT_FALSE(UnpackGlyphBitmap(ours, bitmap.size() + 1, out));
  EXPECT_FALSE(UnpackGlyphBitmap(ours, bitmap.size() - 1, out));
}

// Every cut of a valid file is refused whole: the face is empty, as for a
// missing file.
TEST_F(GlyphCacheFace, TruncatedFilesLeaveAnEmptyFace) {
  const std::string bytes = qdtest::WriteGlyphCache(TwoSizes());
  for (std::size_t cut = 1; cut < bytes.size(); cut += 3) {
    SCOPED_TRACE(cut);
    const std::string font = WriteCache("cut.ttf", 26, bytes.substr(0, cut));
    CGlyphCacheFace* face = Read(device->getFileSystem(), font, 26);
    EXPECT_EQ(face->glyphCount, 0u);
    EXPECT_EQ(face->ascender, 0);
    EXPECT_EQ(face->glyphNumber('A'), 0u);
    delete face;
  }
}

// Inconsistent records: each damage fails only what it touches.
TEST_F(GlyphCacheFace, InconsistentRecordsFailOnlyTheirGlyph) {
  HandCache c = TwoSizes();
  c.glyphCount = 9;
  c.charMap.push_back({'C', 12});  // beyond the glyph count
  HandSize& s = c.sizes[1];
  s.glyphs[2].pitch = 3;  // too small for its width of 4
  s.glyphs.push_back(qdtest::BoxGlyph(2, 2, 5, 0, 2));
  s.glyphs.back().data = std::string("\x5D\x00\x00\x01\x00garbage", 12);  // does not decode
  const std::string font = WriteCache("odd.ttf", 26, qdtest::WriteGlyphCache(c));
  CGlyphCacheFace* face = Read(device->getFileSystem(), font, 26);
  EXPECT_EQ(face->glyphNumber('C'), 0u);
  EXPECT_NE(face->loadGlyph(face->glyphNumber('B'), 0), 0);
  // A glyph count beyond every list is cut to the longest list.
  EXPECT_EQ(face->glyphCount, 4u);
  EXPECT_EQ(face->loadGlyph(face->glyphNumber('A'), 0), 0);
  // A stream that does not decode to the bitmap gives a blank glyph.
  ASSERT_EQ(face->loadGlyph(3, 0), 0);
  EXPECT_EQ(face->glyph.bitmap, std::vector<irr::u8>(4, 0));
  // Within the glyph count, outside the size's list.
  EXPECT_NE(face->loadGlyph(5, 0), 0);
  delete face;

  // Numbers up to the stated count but beyond every list name no glyph.
  c.glyphCount = 0xFFFF0005u;
  c.charMap.push_back({'F', 7});
  const std::string huge = WriteCache("huge.ttf", 26, qdtest::WriteGlyphCache(c));
  face = Read(device->getFileSystem(), huge, 26);
  EXPECT_EQ(face->glyphCount, 4u);
  EXPECT_EQ(face->glyphNumber('F'), 0u);
  EXPECT_EQ(face->glyphNumber('A'), 1u);
  delete face;
}

}  // namespace
