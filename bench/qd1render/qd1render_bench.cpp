// One frame of the node tree on OpenGL (SDL's offscreen driver without a
// display): clear, 2D set-up, the sorted tree draw of 100 or 1,000 textured
// sprites in ten groups, and glFinish.  Run by hand with scripts/bench.
#include <benchmark/benchmark.h>

#include <GL/glew.h>
#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "framework/display/device.h"
#include "framework/display/display_settings.h"
#include "framework/display/window.h"
#include "game/render/draw2d.h"
#include "game/render/sprite.h"
#include "ruz/tagged_heap.h"

namespace {

// Opens a window and OpenGL device, builds a two-level tree of group nodes and sprites, and times
// drawing it. The tree is built once and only drawn in the loop, so its construction is not in the
// figures. The window must exist before the canvas is made and must outlast every object drawn
// with it.
void BM_DrawSpriteTree(benchmark::State& state) {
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
    // The inner scope ends before DestroyWindowAndDevice, so the nodes, sprites and canvas are
    // destroyed while the device still exists.
    const int count = static_cast<int>(state.range(0));
    CNode root;
    std::vector<std::unique_ptr<CNode>> groups;
    std::vector<std::unique_ptr<CSprite1>> sprites;
    CSprite1 canvas;
    canvas.CreateCanvas(64, 64, false);
    for (int g = 0; g < 10; ++g) {
      groups.emplace_back(new CNode);
      // Orders run from 10 down to 1, so the groups are added in the reverse of ascending order.
      groups.back()->drawOrder = 10 - g;
      root.AddChild(groups.back().get());
    }
    for (int i = 0; i < count; ++i) {
      sprites.emplace_back(new CSprite1);
      CSprite1& s = *sprites.back();
      // All sprites share the one canvas texture.
      s.texture = canvas.texture;
      s.width = s.sourceWidth = 64;
      s.height = s.sourceHeight = 64;
      s.x = static_cast<float>((i * 37) % 900);
      s.y = static_cast<float>((i * 53) % 480);
      // Within a group the orders take five values, 0, 20, 40, 10 and 30 in group 0, so 100
      // sprites already give ties.
      s.drawOrder = (i * 7) % 50;
      s.alpha = (i % 4 == 0) ? 0.5f : 1.0f;
      s.blendMode = i % 3;
      groups[static_cast<size_t>(i % 10)]->AddChild(&s);
    }
    for (auto _ : state) {
      OpenGLBeginFrame();
      SetUp2D();
      root.DrawTree();
      // Waits until the drawing is done; without it the loop could time little more than the
      // queuing of commands.
      glFinish();
    }
    state.counters["sprites"] = count;
    // The tree lets go of its children before the sprites are deleted, and the sprites go before
    // the canvas whose texture they borrow. Left to scope end, the canvas, declared last, would go
    // first.
    root.ClearChildren();
    sprites.clear();
  }
  DestroyWindowAndDevice();
  SDL_Quit();
}
BENCHMARK(BM_DrawSpriteTree)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
