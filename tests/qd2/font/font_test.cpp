// The font over hand-made caches on a headless driver: measuring, the quads
// and batches of appendText, fallbacks, reset, and the graphics object's
// font list.
#include <gtest/gtest.h>

#include <fstream>

#include "CGraphics.h"
#include "font_fixture.h"

namespace {

using qdtest::FontFixture;
using qdtest::HandCache;

using Font = FontFixture;

// Glyph 'A' 4x5 with advance 10, 'g' 3x6 reaching 2 below the baseline,
// a space of advance 5, U+FFFD optional; ascender 20 pixels.
HandCache Basic(bool withReplacement, bool kerning) {
  HandCache c = qdtest::FixedMetricCache(20, withReplacement ? U"A g\uFFFD" : U"A g", 4, 5, 10);
  auto& glyphs = c.sizes[0].glyphs;
  glyphs[2] = qdtest::BoxGlyph(0, 0, 5, 0, 0);
  glyphs[3] = qdtest::BoxGlyph(3, 6, 8, 1, 4);
  if (withReplacement) glyphs[4] = qdtest::BoxGlyph(6, 6, 14, 0, 20);
  if (kerning) {
    c.faceFlags |= kFaceHasKerning;
    // (left, right) in 26.6: "A A" -> -2 px, " A" -> -3 px.
    c.sizes[0].kerning = {std::make_tuple(1u, 1u, -128, 0), std::make_tuple(2u, 1u, -192, 0)};
  }
  return c;
}

TEST_F(Font, TextSizeOfEmptyAndPlainText) {
  CGUITTFont* font = Load(WriteCache("Basic.ttf", 20, qdtest::WriteGlyphCache(Basic(false, false))), 20);
  ASSERT_NE(font, nullptr);
  // Height: 'g' reaches 20 - 4 + 6 = 22 rows, plus one blank row; 'j' and
  // '_' have no glyph and fall back to half the ascender.
  EXPECT_EQ(font->textSize(std::u16string()), irr::core::dimension2du(0, 23));
  EXPECT_EQ(font->textSize(u"AA A").Width, 10u + 10 + 5 + 10);
  font->drop();
}

// Characters without a glyph: U+FFFD's glyph when there is one, else the
// fallback widths (full ascender from U+2000 on, half below) and no quad.
TEST_F(Font, MissingCharactersUseReplacementOrFallbackWidths) {
  CGUITTFont* with = Load(WriteCache("Rep.ttf", 20, qdtest::WriteGlyphCache(Basic(true, false))), 20);
  CGUITTFont* without = Load(WriteCache("NoRep.ttf", 20, qdtest::WriteGlyphCache(Basic(false, false))), 20);
  EXPECT_EQ(with->textSize(u"z").Width, 14u);
  EXPECT_EQ(with->textSize(u"\u3042").Width, 14u);
  EXPECT_EQ(without->textSize(u"z").Width, 10u);
  EXPECT_EQ(without->textSize(u"\u3042").Width, 20u);
  EXPECT_EQ(without->textSize(u"\u1FFF").Width, 10u);

  TextBatchList batches;
  without->appendText(batches, u"z\u3042", irr::core::rect<irr::f32>(0, 0, 0, 0), 0xFFFFFFFF, 1.f);
  EXPECT_TRUE(batches.empty());
  with->appendText(batches, u"z", irr::core::rect<irr::f32>(0, 0, 0, 0), 0xFFFFFFFF, 1.f);
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].mesh->GetMeshBuffer()->getVertexCount(), 4u);
  with->drop();
  without->drop();
}

// One glyph: four vertices at the pen (moved by left and by ascender - top),
// texture coordinates of its slot, two triangles.
TEST_F(Font, OneGlyphQuad) {
  CGUITTFont* font = Load(WriteCache("Quad.ttf", 20, qdtest::WriteGlyphCache(Basic(false, false))), 20);
  TextBatchList batches;
  font->appendText(batches, u" g", irr::core::rect<irr::f32>(10.7f, 30.f, 0, 0), 0x80FF0000, 2.f);
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].colour, 0x80FF0000u);
  EXPECT_EQ(batches[0].texture, font->getPages()[0]->texture);
  const auto* mb = batches[0].mesh->GetMeshBuffer();
  ASSERT_EQ(mb->getVertexCount(), 4u);
  // Pen x = 10.7 + 5 * 2 (the space), plus left 1 * 2; y = 30 + (20 - 4) * 2;
  // positions are cut to whole pixels; 'g' lies in slot 1 (x 30) of the page.
  const irr::video::S3DVertex* v = mb->Vertices.const_pointer();
  const float W = 512.f;
  const irr::f32 expected[4][4] = {{22, 62, 30 / W, 0},
                                   {28, 62, 33 / W, 0},
                                   {28, 74, 33 / W, 6 / W},
                                   {22, 74, 30 / W, 6 / W}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[i].Pos.X, expected[i][0]) << i;
    EXPECT_FLOAT_EQ(v[i].Pos.Y, expected[i][1]) << i;
    EXPECT_FLOAT_EQ(v[i].Pos.Z, 0.f);
    EXPECT_FLOAT_EQ(v[i].TCoords.X, expected[i][2]) << i;
    EXPECT_FLOAT_EQ(v[i].TCoords.Y, expected[i][3]) << i;
    EXPECT_EQ(v[i].Color.color, 0x80FF0000u);
    EXPECT_EQ(v[i].Normal, irr::core::vector3df(0, 0, 0));
  }
  ASSERT_EQ(mb->getIndexCount(), 6u);
  const irr::u16* idx = mb->getIndices();
  EXPECT_EQ(std::vector<irr::u16>(idx, idx + 6), (std::vector<irr::u16>{0, 2, 1, 0, 3, 2}));
  font->drop();
}

// Kerning comes from the previous character of the text, invisible ones
// included; the first character gets none.  textSize adds every pair's
// kerning, appendText only before visible glyphs, so a kerned space makes
// the two differ.
TEST_F(Font, KerningMeasuredAndDrawn) {
  CGUITTFont* font = Load(WriteCache("Kern.ttf", 20, qdtest::WriteGlyphCache(Basic(false, true))), 20);
  EXPECT_EQ(font->kerningWidth('A', 0), 0);
  EXPECT_EQ(font->kerningWidth('A', 'A'), -2);
  EXPECT_EQ(font->kerningWidth('A', ' '), -3);
  EXPECT_EQ(font->textSize(u"A").Width, 10u);
  EXPECT_EQ(font->textSize(u"AA").Width, 18u);
  EXPECT_EQ(font->textSize(u"A A").Width, 10u + 5 + 10 - 3);

  TextBatchList batches;
  font->appendText(batches, u"AA A", irr::core::rect<irr::f32>(0, 0, 0, 0), 0xFFFFFFFF, 1.f);
  const auto* v = batches.at(0).mesh->GetMeshBuffer()->Vertices.const_pointer();
  ASSERT_EQ(batches[0].mesh->GetMeshBuffer()->getVertexCount(), 12u);
  EXPECT_FLOAT_EQ(v[0].Pos.X, 0);
  EXPECT_FLOAT_EQ(v[4].Pos.X, 8);           // 10 - 2
  EXPECT_FLOAT_EQ(v[8].Pos.X, 8 + 10 + 5 - 3);  // after the space: (" ", "A") = -3
  font->drop();
}

TEST_F(Font, BatchesPerTextureAndColourGrowAndSplit) {
  CGUITTFont* font = Load(WriteCache("Batch.ttf", 20, qdtest::WriteGlyphCache(Basic(false, false))), 20);
  TextBatchList batches;
  const irr::core::rect<irr::f32> at(0, 0, 0, 0);
  font->appendText(batches, u"A", at, 0xFFFFFFFF, 1.f);
  font->appendText(batches, u"A", at, 0xFFFFFFFF, 1.f);
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].mesh->GetMeshBuffer()->getVertexCount(), 8u);
  font->appendText(batches, u"A", at, 0xFF00FF00, 1.f);
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[1].colour, 0xFF00FF00u);

  // Past the first 400 vertices the buffer is replaced by a larger copy.
  const std::u16string line(120, u'A');
  auto* before = batches[0].mesh->GetMeshBuffer();
  font->appendText(batches, line, at, 0xFFFFFFFF, 1.f);
  auto* after = batches[0].mesh->GetMeshBuffer();
  EXPECT_NE(after, before);
  ASSERT_EQ(after->getVertexCount(), 8u + 480);
  EXPECT_GE(after->Vertices.allocated_size(), 8u + 480 + 400);
  EXPECT_EQ(after->getIndexCount(), 12u + 720);
  EXPECT_EQ(after->getIndices()[6], 4);  // the first call's second quad kept

  // 16-bit indices: a batch stops at 65,536 vertices and goes on in another
  // batch of the same texture and colour.
  TextBatchList big;
  font->appendText(big, std::u16string(16385, u'A'), at, 0xFFFFFFFF, 1.f);
  ASSERT_EQ(big.size(), 2u);
  EXPECT_EQ(big[0].mesh->GetMeshBuffer()->getVertexCount(), 65536u);
  EXPECT_EQ(big[1].mesh->GetMeshBuffer()->getVertexCount(), 4u);
  EXPECT_EQ(big[1].texture, big[0].texture);
  font->drop();
}

TEST_F(Font, ResetRebuildsPagesUnderTheSameNames) {
  CGUITTFont* font = Load(WriteCache("Again.ttf", 20, qdtest::WriteGlyphCache(Basic(false, false))), 20);
  TextBatchList first, second;
  font->appendText(first, u"A", irr::core::rect<irr::f32>(0, 0, 0, 0), 0xFFFFFFFF, 1.f);
  const irr::core::stringc name = font->getPages()[0]->texture->getName().getPath();
  font->reset_images();
  EXPECT_EQ(driver->getTextureCount(), 0u);
  font->appendText(second, u"A", irr::core::rect<irr::f32>(0, 0, 0, 0), 0xFFFFFFFF, 1.f);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NE(second[0].texture, nullptr);
  EXPECT_EQ(irr::core::stringc(second[0].texture->getName().getPath()), name);
  EXPECT_EQ(driver->getTextureCount(), 1u);
  font->drop();
}

// No cache file: no glyphs, zero widths, nothing drawn.
TEST_F(Font, MissingCacheMeasuresZeroAndDrawsNothing) {
  CGUITTFont* font = Load(folder + "/absent.ttf", 26);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->getAscender(), 0);
  EXPECT_EQ(font->textSize(u"Hello \u3042"), irr::core::dimension2du(0, 1));
  TextBatchList batches;
  font->appendText(batches, u"Hello", irr::core::rect<irr::f32>(0, 0, 0, 0), 0xFFFFFFFF, 1.f);
  EXPECT_TRUE(batches.empty());
  EXPECT_TRUE(font->getPages().empty());
  font->drop();
}

// The invisible set: spaces by default; a script string with a byte-order
// mark replaces it.
TEST_F(Font, InvisibleCharactersFromBytesWithMark) {
  CGUITTFont* font = Load(WriteCache("Inv.ttf", 20, qdtest::WriteGlyphCache(Basic(false, false))), 20);
  EXPECT_EQ(font->getInvisible().findChar(' '), 0);
  font->setInvisibleCharacters(std::string("\xFF\xFE" "A\0", 4));
  EXPECT_EQ(font->getInvisible().toUTF8(), "A");
  TextBatchList batches;
  font->appendText(batches, u"A g", irr::core::rect<irr::f32>(0, 0, 0, 0), 0xFFFFFFFF, 1.f);
  ASSERT_EQ(batches.size(), 1u);
  // 'A' is invisible now, the space is drawn (an empty quad) and so is 'g'.
  EXPECT_EQ(batches[0].mesh->GetMeshBuffer()->getVertexCount(), 8u);
  font->setInvisibleCharacters(std::string("\xEF\xBB\xBF g", 5));
  EXPECT_EQ(font->getInvisible().toUTF8(), " g");
  font->drop();
}

// A negative advance counts as 0; a glyph whose bitmap cannot go to a page
// (pixel mode 3) stays unloaded and counts as missing: fallback width, no
// quad.
TEST_F(Font, NegativeAdvanceAndUnloadableGlyphs) {
  HandCache c = Basic(false, false);
  c.sizes[0].glyphs[1].advanceX = -5 * 64;
  c.sizes[0].glyphs[3].pixelMode = 3;
  CGUITTFont* font = Load(WriteCache("Odd.ttf", 20, qdtest::WriteGlyphCache(c)), 20);
  EXPECT_EQ(font->width('A'), 0u);
  EXPECT_EQ(font->width('g'), 10u);
  EXPECT_FALSE(font->getGlyphs()[2].loaded);
  TextBatchList batches;
  font->appendText(batches, u"gAg", irr::core::rect<irr::f32>(0, 0, 0, 0), 0xFFFFFFFF, 1.f);
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].mesh->GetMeshBuffer()->getVertexCount(), 4u);
  EXPECT_FLOAT_EQ(batches[0].mesh->GetMeshBuffer()->Vertices[0].Pos.X, 10);
  font->drop();
}

// Damaged metrics: a negative ascender gives no fallback extent (not a
// huge unsigned one); far-off kerning keeps sizes finite.
TEST_F(Font, DamagedMetricsStayBounded) {
  HandCache c = Basic(false, true);
  c.sizes[0].ascender = -40 * 64;
  c.sizes[0].kerning = {std::make_tuple(1u, 1u, 0x7FFFFF00, 0)};
  CGUITTFont* font = Load(WriteCache("Damaged.ttf", 20, qdtest::WriteGlyphCache(c)), 20);
  EXPECT_EQ(font->width('z'), 0u);
  EXPECT_EQ(font->width(0x3042), 0u);
  EXPECT_EQ(font->textSize(u"zz").Width, 0u);
  TextBatchList batches;
  font->appendText(batches, std::u16string(40, u'A'), irr::core::rect<irr::f32>(0, 0, 0, 0), 0xFFFFFFFF, 1.f);
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_FLOAT_EQ(batches[0].mesh->GetMeshBuffer()->Vertices[4 * 39].Pos.X, 1.0e9f);
  font->drop();
}

// A page whose texture the driver cannot make adds no quads (no white
// boxes); the next refresh after a change tries again.
TEST_F(Font, PageWithoutTextureDrawsNothing) {
  CGUITTFont* font = Load(WriteCache("NoTex.ttf", 20, qdtest::WriteGlyphCache(Basic(false, false))), 20);
  driver->failTextures = true;
  TextBatchList batches;
  font->appendText(batches, u"A", irr::core::rect<irr::f32>(0, 0, 0, 0), 0xFFFFFFFF, 1.f);
  EXPECT_TRUE(batches.empty());
  EXPECT_EQ(font->getPages()[0]->texture, nullptr);
  driver->failTextures = false;
  font->appendText(batches, u"Ag", irr::core::rect<irr::f32>(0, 0, 0, 0), 0xFFFFFFFF, 1.f);
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].mesh->GetMeshBuffer()->getVertexCount(), 8u);
  font->drop();
}

// A font in rasterizing mode writes, when it goes, the cache that a reading
// font then measures alike.
TEST_F(Font, RasterizingFontWritesTheCacheItsReaderMeasuresAlike) {
  const std::string font = folder + "/DejaVuSans.ttf";
  {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::ofstream(font, std::ios::binary) << in.rdbuf();
  }
  CGUITTFont* writer = CGUITTFont::create(device, font.c_str(), 20, true);
  ASSERT_NE(writer, nullptr);
  const irr::core::dimension2du size = writer->textSize(u"AVAg j_");
  EXPECT_GT(size.Width, 0u);
  EXPECT_LT(writer->kerningWidth('V', 'A'), 0);
  writer->drop();
  EXPECT_FALSE(GlyphCacheLibraryReady());

  CGUITTFont* reader = Load(font, 20);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->textSize(u"AVAg j_"), size);
  EXPECT_EQ(reader->getCacheFace()->familyName, "DejaVu Sans");
  reader->drop();
  EXPECT_EQ(CGUITTFont::create(device, (folder + "/none.ttf").c_str(), 20, true), nullptr);
}

// The graphics object's font list makes glyph-page fonts: one font per name
// and size, kept until its last removal.
TEST_F(Font, GraphicsFontListSharesFonts) {
  const std::string path = WriteCache("List.ttf", 20, qdtest::WriteGlyphCache(Basic(false, false)));
  SetGraphicsDeviceFactory([this](const irr::SIrrlichtCreationParameters&) -> irr::IrrlichtDevice* {
    device->grab();
    return device;
  });
  {
    CGraphics graphics(LaunchSettings{});
    ASSERT_TRUE(graphics.IsValid());
    irr::IReferenceCounted* a = graphics.LoadFont(path.c_str(), 20);
    CGUITTFont* font = dynamic_cast<CGUITTFont*>(a);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(graphics.LoadFont(path.c_str(), 20), a);
    EXPECT_EQ(font->textSize(u"A").Width, 10u);
    graphics.RemoveFont(a);
    ASSERT_EQ(graphics.Fonts().size(), 1u);
    graphics.ResetFontImages();
    EXPECT_TRUE(font->getPages().empty());
    graphics.RemoveFont(a);
    EXPECT_TRUE(graphics.Fonts().empty());
  }
  SetGraphicsDeviceFactory(nullptr);
}

}  // namespace
