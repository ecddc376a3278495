// SetText of a full message box of kanji on OpenGL (SDL's offscreen driver
// without a display): layout, glyph writes into both layers and the texture
// upload of the end draw; CPU time per box.  Run by hand with scripts/bench.
#include <benchmark/benchmark.h>

#include <GL/glew.h>
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "font/font_block.h"
#include "framework/display/device.h"
#include "framework/display/display_settings.h"
#include "framework/display/window.h"
#include "framework/file/sir_block.h"
#include "game/window/text.h"
#include "ruz/tagged_heap.h"
#include "texttable/sjis.h"

namespace {

const char kKanji[] = "夜浜辺波音静響灯遠";

void BM_SetTextFullBox(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no video");
    return;
  }
  TaggedHeapStartUp();
  g_DisplaySettings = DisplaySettings{};
  g_DisplaySettings.direct3d = 0;
  g_DisplaySettings.windowMode = 0;
  g_DisplaySettings.windowWidth = 960;
  g_DisplaySettings.windowHeight = 544;
  if (!CreateWindowAndDevice("bench", 960, 544, 0)) {
    state.SkipWithError("no OpenGL window");
    SDL_Quit();
    return;
  }
  {
    const std::string block = fonttool::WriteFontBlock(
        fonttool::RenderGlyphs(kKanji, 26,
                               {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf"}),
        fonttool::HeightBase(26));
    auto* mem = static_cast<uint8_t*>(TaggedHeapAlloc(block.size() + 64, 1, "bench font"));
    std::memcpy(mem, block.data(), block.size());
    auto* root = static_cast<uint8_t*>(RelocateSirBlock(mem, block.size(), block.size() + 64));
    CKanji font;
    if (!font.Adopt(root, mem, mem + block.size() + 64)) state.SkipWithError("font refused");
    // Three lines of 680 - 16 pixels: about 25 kanji each.
    std::string text;
    const std::string kanji = texttable::Utf8ToSjis(kKanji);
    while (text.size() < 3 * 25 * 2) text += kanji;
    CText box;
    const int32_t rect[4] = {140, 390, 680, 120};
    box.Init(rect, nullptr, &font, 0);
    int glyphs = 0;
    for (auto _ : state) {
      box.Clear();
      box.SetText(text.c_str(), 0, -1, 1, 0);
      glyphs = box.GetLineCount();
      benchmark::ClobberMemory();
    }
    glFinish();
    state.counters["lines"] = glyphs;
    TaggedHeapFree(mem);
  }
  DestroyWindowAndDevice();
  SDL_Quit();
}
BENCHMARK(BM_SetTextFullBox)->Unit(benchmark::kMicrosecond);

}  // namespace
