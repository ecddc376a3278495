// Glyph pages: slots, page sizes and names, the copy of one glyph into its
// slot (both pixel modes, clipped to the page), reset, and the refresh of
// page textures on both drivers.
#include <gtest/gtest.h>

#include "font_fixture.h"

namespace {

using qdtest::FontFixture;
using qdtest::HandCache;
using qdtest::HandGlyph;

std::u32string Letters(std::size_t n) {
  std::u32string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char32_t>(0x4E00 + i);
  return s;
}

struct SlotCase {
  irr::u32 pixelSize, slot, perPage;
};

class GlyphPages : public FontFixture, public testing::WithParamInterface<SlotCase> {};

// A page holds (512 / slot)^2 glyphs; the next glyph opens page "_1" at its
// top left corner.
TEST_P(GlyphPages, FillOnePageThenOpenTheNext) {
  const SlotCase c = GetParam();
  const std::u32string chars = Letters(c.perPage + 1);
  const std::string path =
      WriteCache("Slots.ttf", c.pixelSize, qdtest::WriteGlyphCache(qdtest::FixedMetricCache(c.pixelSize, chars, 2, 2, 3)));
  CGUITTFont* font = Load(path, c.pixelSize);
  ASSERT_NE(font, nullptr);
  for (std::size_t i = 0; i < c.perPage; ++i) ASSERT_NE(font->glyphFor(chars[i]), 0u);
  ASSERT_EQ(font->getPages().size(), 1u);
  EXPECT_EQ(font->getPages()[0]->freeSlots, 0u);
  EXPECT_EQ(font->getPages()[0]->usedSlots, c.perPage);
  const std::string prefix = "TTFontGlyphPage_Hand.Made." + std::to_string(c.pixelSize) + "_";
  EXPECT_EQ(std::string(font->getPages()[0]->name.c_str()), prefix + "0");
  // The last glyph of page 0 sits in the last slot.
  const SFontGlyph& last = font->getGlyphs()[font->glyphFor(chars[c.perPage - 1]) - 1];
  const irr::u32 columns = 512 / c.slot;
  EXPECT_EQ(last.sourceRect.UpperLeftCorner, irr::core::position2di(irr::s32((columns - 1) * c.slot),
                                                                    irr::s32((columns - 1) * c.slot)));

  const SFontGlyph& next = font->getGlyphs()[font->glyphFor(chars[c.perPage]) - 1];
  ASSERT_EQ(font->getPages().size(), 2u);
  EXPECT_EQ(std::string(font->getPages()[1]->name.c_str()), prefix + "1");
  EXPECT_EQ(next.page, 1u);
  EXPECT_EQ(next.sourceRect, irr::core::rect<irr::s32>(0, 0, 2, 2));
  font->drop();
}

INSTANTIATE_TEST_SUITE_P(Sizes, GlyphPages,
                         testing::Values(SlotCase{26, 39, 169}, SlotCase{20, 30, 289}, SlotCase{42, 63, 64}),
                         [](const testing::TestParamInfo<SlotCase>& i) {
                           return "Px" + std::to_string(i.param.pixelSize);
                         });

using GlyphPage = FontFixture;

// An empty bitmap still takes a slot; a one-bit bitmap expands to 0xFF and
// 0x00 pixels; a one-byte bitmap is copied unscaled.
TEST_F(GlyphPage, BitmapsLandInTheirSlots) {
  HandCache c = qdtest::FixedMetricCache(20, U" ab", 0, 0, 5);
  HandGlyph& a = c.sizes[0].glyphs[2];
  a = HandGlyph();
  a.pixelMode = 1;
  a.numGrays = 2;
  a.width = 10;
  a.rows = 2;
  a.pitch = 2;
  a.data = qdtest::PackWithLiblzma(std::string("\xA0\xC0\x01\x80", 4));
  HandGlyph& b = c.sizes[0].glyphs[3];
  b = HandGlyph();
  b.width = 3;
  b.rows = 1;
  b.pitch = 4;
  b.data = qdtest::PackWithLiblzma(std::string("\x10\x7F\xFE\x55", 4));
  CGUITTFont* font = Load(WriteCache("Bits.ttf", 20, qdtest::WriteGlyphCache(c)), 20);
  ASSERT_NE(font, nullptr);
  const SFontGlyph& space = font->getGlyphs()[font->glyphFor(' ') - 1];
  EXPECT_TRUE(space.loaded);
  EXPECT_EQ(space.sourceRect, irr::core::rect<irr::s32>(0, 0, 0, 0));
  const SFontGlyph& ga = font->getGlyphs()[font->glyphFor('a') - 1];
  EXPECT_EQ(ga.sourceRect, irr::core::rect<irr::s32>(30, 0, 40, 2));
  const SFontGlyph& gb = font->getGlyphs()[font->glyphFor('b') - 1];
  EXPECT_EQ(gb.sourceRect, irr::core::rect<irr::s32>(60, 0, 63, 1));

  irr::video::IImage* page = font->getPages()[0]->image;
  const irr::u8* p = static_cast<const irr::u8*>(page->lock());
  const std::vector<irr::u8> row0(p + 30, p + 41), row1(p + 512 + 30, p + 512 + 41);
  EXPECT_EQ(row0, (std::vector<irr::u8>{0xFF, 0, 0xFF, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0}));
  EXPECT_EQ(row1, (std::vector<irr::u8>{0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0}));
  EXPECT_EQ(std::vector<irr::u8>(p + 60, p + 64), (std::vector<irr::u8>{0x10, 0x7F, 0xFE, 0}));
  page->unlock();
  font->drop();
}

TEST_F(GlyphPage, PageSizeFollowsTheDriverLimit) {
  driver->maxSize.set(256, 1024);
  CGUITTFont* font =
      Load(WriteCache("Limit.ttf", 20, qdtest::WriteGlyphCache(qdtest::FixedMetricCache(20, U"a", 2, 2, 3))), 20);
  font->glyphFor('a');
  EXPECT_EQ(font->getPages()[0]->image->getDimension(), irr::core::dimension2du(256, 1024));
  EXPECT_EQ(font->getPages()[0]->usedSlots + font->getPages()[0]->freeSlots, (256u / 30) * (1024u / 30));
  font->drop();
  // No limit reported: 512 pages; a slot larger than the page: no font.
  driver->maxSize.set(0, 0);
  font = Load(WriteCache("Limit.ttf", 20, qdtest::WriteGlyphCache(qdtest::FixedMetricCache(20, U"a", 2, 2, 3))), 20);
  font->glyphFor('a');
  EXPECT_EQ(font->getPages()[0]->image->getDimension(), irr::core::dimension2du(512, 512));
  font->drop();
  driver->maxSize.set(40, 40);
  EXPECT_EQ(Load(folder + "/Limit.ttf", 28), nullptr);  // 42-pixel slots
  font = Load(folder + "/Limit.ttf", 26);                // 39-pixel slots fit
  EXPECT_NE(font, nullptr);
  if (font) font->drop();
}

// Glyph images grow to powers of two and squares when the driver asks.
TEST_F(GlyphPage, GlyphImagesFollowTextureFeatures) {
  const std::string path =
      WriteCache("Feat.ttf", 20, qdtest::WriteGlyphCache(qdtest::FixedMetricCache(20, U"abc", 5, 2, 3)));
  struct Case {
    bool npot, nsquare;
    irr::core::dimension2du image;
  } cases[] = {{true, true, {6, 3}}, {false, true, {8, 4}}, {true, false, {6, 6}}, {false, false, {8, 8}}};
  for (const Case& c : cases) {
    driver->npot = c.npot;
    driver->nsquare = c.nsquare;
    CGUITTFont* font = Load(path, 20);
    driver->imageSizes.clear();
    font->glyphFor('a');
    font->glyphFor('b');
    // The first image is the glyph's; the page's follows it.
    ASSERT_GE(driver->imageSizes.size(), 2u);
    EXPECT_EQ(driver->imageSizes[0], c.image) << c.npot << c.nsquare;
    EXPECT_EQ(driver->imageSizes[1], irr::core::dimension2du(512, 512));
    EXPECT_EQ(driver->imageSizes[2], c.image);
    font->drop();
  }
}

// A glyph larger than its slot is cut at the page's edges.
TEST_F(GlyphPage, OversizedGlyphIsClippedToThePage) {
  driver->maxSize.set(64, 64);
  const std::string path =
      WriteCache("Big.ttf", 20, qdtest::WriteGlyphCache(qdtest::FixedMetricCache(20, U"abcd", 60, 60, 3)));
  CGUITTFont* font = Load(path, 20);
  for (char32_t c : std::u32string(U"abcd")) font->glyphFor(c);
  ASSERT_EQ(font->getPages().size(), 1u);
  EXPECT_EQ(font->getPages()[0]->usedSlots, 4u);
  EXPECT_TRUE(driver->GuardsIntact());
  const irr::u8* p = static_cast<const irr::u8*>(font->getPages()[0]->image->lock());
  EXPECT_EQ(p[63 * 64 + 63], 0xFF);
  font->getPages()[0]->image->unlock();
  font->drop();
}

TEST_F(GlyphPage, ResetStartsAgainAtPageZeroSlotZero) {
  const std::string path =
      WriteCache("Reset.ttf", 20, qdtest::WriteGlyphCache(qdtest::FixedMetricCache(20, U"ab", 2, 2, 3)));
  CGUITTFont* font = Load(path, 20);
  font->glyphFor('a');
  EXPECT_EQ(font->getGlyphs()[font->glyphFor('b') - 1].sourceRect.UpperLeftCorner.X, 30);
  font->reset_images();
  EXPECT_TRUE(font->getPages().empty());
  EXPECT_FALSE(font->getGlyphs()[0].loaded);
  const SFontGlyph& b = font->getGlyphs()[font->glyphFor('b') - 1];
  EXPECT_EQ(b.page, 0u);
  EXPECT_EQ(b.sourceRect.UpperLeftCorner, irr::core::position2di(0, 0));
  EXPECT_EQ(std::string(font->getPages()[0]->name.c_str()), "TTFontGlyphPage_Hand.Made.20_0");
  font->drop();
}

// The first refresh makes the texture from the page; later refreshes copy
// the page into the locked texture (Direct3D 9) or lock and unlock it so it
// uploads its image again (OpenGL).
TEST_F(GlyphPage, RefreshBringsNewGlyphsToTheTexture) {
  for (irr::video::E_DRIVER_TYPE type : {irr::video::EDT_DIRECT3D9, irr::video::EDT_OPENGL}) {
    driver->textureType = type;
    const std::string path =
        WriteCache("Tex.ttf", 20, qdtest::WriteGlyphCache(qdtest::FixedMetricCache(20, U"ab", 4, 4, 6)));
    CGUITTFont* font = Load(path, 20);
    TextBatchList batches;
    font->appendText(batches, u"a", irr::core::rect<irr::f32>(0, 0, 10, 10), 0xFFFFFFFF, 1.f);
    SGlyphPage* page = font->getPages()[0];
    auto* texture = static_cast<qdtest::FontTestTexture*>(page->texture);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->locks, 0);
    EXPECT_EQ(texture->pixels[30], 0);  // 'b' not yet there
    EXPECT_EQ(driver->getTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS), true);

    font->appendText(batches, u"b", irr::core::rect<irr::f32>(0, 0, 10, 10), 0xFFFFFFFF, 1.f);
    EXPECT_EQ(page->texture, texture);
    EXPECT_EQ(texture->locks, 1);
    EXPECT_EQ(texture->unlocks, 1);
    if (type == irr::video::EDT_DIRECT3D9) {
      const irr::u8* p = static_cast<const irr::u8*>(page->image->lock());
      EXPECT_EQ(texture->pixels, std::vector<irr::u8>(p, p + 512 * 512));
      EXPECT_EQ(texture->pixels[30], 0xFF);
      page->image->unlock();
    }
    // Nothing changed: no refresh.
    font->appendText(batches, u"ab", irr::core::rect<irr::f32>(0, 0, 10, 10), 0xFFFFFFFF, 1.f);
    EXPECT_EQ(texture->locks, 1);
    batches.clear();
    font->drop();
  }
}

}  // namespace
