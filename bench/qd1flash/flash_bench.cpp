// One frame of a timeline scene (Update: three walks, composition, draw
// list) for 200 clip instances in 20 clips of 10, each with a picture, an
// easing keyframe and a motion-path keyframe, all playing.  No pictures are
// loaded and no script runs: this is the player's own work per frame.
#include <benchmark/benchmark.h>

#include <string>

#include "dorvane/flash_player.h"
#include "flash/flash_builder.h"
#include "ruz/tagged_heap.h"
#include "support/gamestate/state_builders.h"

namespace {

std::string Scene() {
  std::string s =
      "def 1 3 1 1 0 0 \"./resource/group\"\ndef 2 3 1 1 0 0 \"./resource/piece\"\n"
      "def 3 2 8 8 0 0 \"./resource/dot\"\nroot\n";
  for (int g = 0; g < 20; ++g) s += "place 1\nkey 1 1 " + std::to_string(g * 40) + " 0 0 0 100\n";
  s += "list 1\n";
  for (int p = 0; p < 9; ++p)
    s += "place 2\nkey 1 30 " + std::to_string(p * 10) + " 0 4 4 100\nease 64 200 180 40\n"
         "key 31 30 100 100 0 0 50\npath 120 20 140 80 60 140\nkey 61 1 0 0 0 0 100\n";
  s += "list 2\nplace 3\nkey 1 20 0 0 0 0 100\nease 128 30\nkey 21 20 5 5 0 0 80\npath 10 10 20 0\nkey 41 1 0 0 0 0 0\n";
  return s;
}

void BM_FlashUpdate200Instances(benchmark::State& state) {
  TaggedHeapStartUp();
  qdtest::RelocatedBlock block(flashtool::WriteFlashScene(flashtool::ParseFlashSource(Scene())));
  CFlash* flash = TaggedHeapCreate<CFlash>("CFlash");
  const std::size_t size =
      static_cast<std::size_t>(static_cast<char*>(block.end()) - static_cast<char*>(block.begin()));
  if (!flash->UseScene(block.root(), block.begin(), size, "~bench")) {
    state.SkipWithError("scene refused");
    return;
  }
  flash->Update();
  for (auto _ : state) {
    flash->Update();
    benchmark::DoNotOptimize(flash->DrawList().data());
  }
  state.counters["instances"] = static_cast<double>(flash->Instances().size());
  state.counters["items"] = static_cast<double>(flash->DrawItems().size());
  TaggedHeapDestroy(flash, "CFlash");
}
BENCHMARK(BM_FlashUpdate200Instances)->Unit(benchmark::kMicrosecond);

}  // namespace
