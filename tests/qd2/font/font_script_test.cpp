// The font functions scripts call: "loadFont" shares a font per name and
// size, "removeFont" counts down, "setInvisibleCharacters" reads marked
// bytes, "font" offers reset_images; the end of a run resets and drops
// every font.
#include <gtest/gtest.h>

#include <fstream>

#include "font/CGUITTFont.h"
#include "qd2/game/game_fixture.h"
#include "support/glyphcache/glyph_cache_writer.h"

namespace {

using FontScripts = qdtest::GameFixture;

TEST_F(FontScripts, LoadRemoveAndInvisibleCharacters) {
  std::filesystem::create_directories(folder / "font");
  std::ofstream(folder / "font" / "Hand.ttf.20.dat", std::ios::binary)
      << qdtest::WriteGlyphCache(qdtest::FixedMetricCache(20, U"AB", 3, 3, 7));
  WriteMain(
      "ULCD = Layer()\n"
      "a = loadFont('font/Hand.ttf', 20)\n"
      "b = loadFont('font/Hand.ttf', 20)\n"
      "c = loadFont('font/Hand.ttf', 26)\n"
      "function main_thread() end\n");
  MakeGame();
  game->InitializeGame();
  ASSERT_FALSE(g_ScriptErrorMode);
  CGraphics* graphics = game->GetGraphics();
  ASSERT_EQ(graphics->Fonts().size(), 2u);
  EXPECT_EQ(graphics->Fonts()[0].useCount, 2);
  auto* font = dynamic_cast<CGUITTFont*>(graphics->Fonts()[0].font);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->textSize(u"AB").Width, 14u);

  EXPECT_EQ(Eval("(removeFont(b))"), "nil");
  EXPECT_EQ(graphics->Fonts()[0].useCount, 1);
  // UTF-8 with its mark, then UTF-16 with its mark (a zero byte inside).
  EXPECT_EQ(Eval("(setInvisibleCharacters(a, '\\239\\187\\191 B'))"), "nil");
  EXPECT_EQ(font->getInvisible().toUTF8(), " B");
  EXPECT_EQ(Eval("(setInvisibleCharacters(a, '\\255\\254A\\0'))"), "nil");
  EXPECT_EQ(font->getInvisible().toUTF8(), "A");

  font->glyphFor('A');
  ASSERT_EQ(font->getPages().size(), 1u);
  EXPECT_EQ(Eval("(a:reset_images())"), "nil");
  EXPECT_TRUE(font->getPages().empty());

  font->glyphFor('A');
  TextBatchList batches;
  font->appendText(batches, u"A", irr::core::rect<irr::f32>(0, 0, 0, 0), 0xFFFFFFFF, 1.f);
  game->FinalizeGame();
  EXPECT_TRUE(graphics->Fonts().empty());
  EXPECT_EQ(device->getVideoDriver()->getTextureCount(), 0u);
}

}  // namespace
