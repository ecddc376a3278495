// The placeholder game with the message window's data: after the title's
// fade the sample line prints glyph by glyph into the framed box.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fiber/fiber.h"
#include "framework/app/blank_game.h"
#include "framework/app/real_main.h"
#include "framework/fiber/frame_services.h"
#include "framework/fiber/game.h"
#include "framework/system/system.h"
#include "picture/picture.h"
#include "placeholder_run.h"
#include "window_fixture.h"

namespace {

// Carries the readings from the probe to the test: ProbeBox appends one count per counted call,
// and the test checks them by index once the game has ended.
struct BoxProbe {
  int frames = 0;
  std::vector<int> white;  // bright pixels in the box's first line, per frame
} g_probe;

void ProbeBox() {
  static void* mainFiber = nullptr;
  // The first call fixes the fiber whose calls count. Calls from another fiber return before
  // reading, so they add no extra entries and don't shift the indexes the test relies on.
  if (g_probe.frames == 0) mainFiber = GetCurrentFiber();
  if (GetCurrentFiber() != mainFiber) return;
  ++g_probe.frames;
  std::vector<unsigned char> p(680 * 40 * 4);
  // Window rows count from the bottom: the box's first line is y 390..430.
  glReadPixels(140, 544 - 430, 680, 40, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  int white = 0;
  // All three channels must exceed 230, so the blue title, the dark frame and the pure red
  // key-wait icon add nothing; only near-white letter pixels count.
  for (size_t i = 0; i < p.size(); i += 4) white += p[i] > 230 && p[i + 1] > 230 && p[i + 2] > 230;
  g_probe.white.push_back(white);
  // Equality, not >=, so the quit event is pushed once even if further frames arrive before the
  // game stops.
  if (g_probe.frames == 200) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  }
}

TEST(MessageDemo, TheSampleLinePrintsGlyphByGlyphAfterTheFade) {
  TaggedHeapStartUp();
  std::vector<ArchiveWriterEntry> entries = qdtest::ShaderEntries();
  entries.push_back({"bg/title.png", picturetool::EncodePng(qdtest::SolidPicture(960, 544, {40, 60, 120, 255}))});
  entries.push_back({"bg/sprite/window_frame.png",
                     picturetool::EncodePng(qdtest::SolidPicture(720, 150, {10, 12, 24, 190}))});
  entries.push_back({"bg/sprite/icon_keywait.png", picturetool::EncodePng(qdtest::SolidPicture(16, 16, {255, 0, 0, 255}))});
  texttable::TextTable t;
  t.Entry("MES_TOP", "。").Entry("NoMouthAnime", "。").Entry("DEMO_LINE_JA", "あいうえおあいうえお。▼").End();
  entries.push_back({"etc/game_text.ini", t.Build()});
  entries.push_back({"etc/kanji.dat",
                     fonttool::WriteFontBlock(fonttool::RenderGlyphs("あいうえお。", 26,
                                                                     {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                                                      "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf"}),
                                              fonttool::HeightBase(26))});
  const int status = qdtest::RunPlaceholderGame("demo", entries, ProbeBox, "width=960", "height=544");
  EXPECT_EQ(status, 0);
  // Must be fatal: the checks below index up to 120 and would read past the end of a shorter run.
  ASSERT_GE(g_probe.white.size(), 150u);
  EXPECT_EQ(g_probe.white[40], 0) << "nothing printed during the fade";
  int rises = 0;
  // Printed glyphs stay, so the count may pause between glyphs but must not fall.
  for (size_t i = 66; i < 120; ++i) {
    EXPECT_GE(g_probe.white[i], g_probe.white[i - 1]) << "frame " << i;
    rises += g_probe.white[i] > g_probe.white[i - 1];
  }
  // The line has eleven glyphs, ten kana and the full stop, so ten rises leave one to spare; text
  // appearing all at once would give a single rise.
  EXPECT_GE(rises, 10) << "one glyph after another";
  EXPECT_GT(g_probe.white[120], 500) << "a line of white letters";
}

}  // namespace
