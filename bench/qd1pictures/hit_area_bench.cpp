// HitTestAreas on a room-sized table: 24 areas of 48-point outlines spread
// over the 256 x 192 picture space, points swept across it with the search
// cursor's tolerance.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>

#include "framework/file/sir_block.h"
#include "game/render/hit_area.h"
#include "picture/sprite_def.h"
#include "ruz/tagged_heap.h"

namespace {

// Builds a sprite definition of 24 round areas in memory, relocates it in a heap block and times
// hit tests against the area table found inside it. The definition is written and relocated before
// timing starts, so the loop measures the lookup alone.
std::string RoomDefinition() {
  picturetool::SpriteDefinitionSource d{0, 0, 256, 192, 256, 192};
  for (int a = 0; a < 24; ++a) {
    // Six areas to a row: area 7 is column 1, row 1, centred on (62, 66). Centres 42 apart with
    // radius 16 leave a gap of 10 between neighbours.
    const double cx = 20 + (a % 6) * 42, cy = 20 + (a / 6) * 46, r = 16;
    picturetool::HitAreaSource area{"area" + std::to_string(a), {}};
    area.paths.push_back({0, {{static_cast<int>(cx + r), static_cast<int>(cy)}}});
    picturetool::AreaPathSource lines{1, {}};
    // Starts at 1 because the first path already holds the point at angle 0; k = 48 is the full
    // turn and ends within a unit of it.
    for (int k = 1; k <= 48; ++k) {
      const double t = k * 2 * M_PI / 48;
      lines.points.push_back({static_cast<int>(cx + r * std::cos(t)), static_cast<int>(cy + r * std::sin(t))});
    }
    area.paths.push_back(lines);
    d.areas.push_back(area);
  }
  return picturetool::WriteSpriteDefinition(d);
}

void BM_HitTestAreasRoom(benchmark::State& state) {
  TaggedHeapStartUp();
  const std::string file = RoomDefinition();
  const size_t capacity = SirRelocatedSize(file.data(), file.size());
  auto* block = static_cast<unsigned char*>(TaggedHeapAlloc(capacity, kTagFile, "bench"));
  std::memcpy(block, file.data(), file.size());
  auto* root = static_cast<unsigned char*>(RelocateSirBlock(block, file.size(), capacity));
  const void* table = SpriteDefinitionHitAreas(root, block + capacity - root, block, block + capacity);
  if (!table) {
    state.SkipWithError("table refused");
    return;
  }
  int i = 0;
  for (auto _ : state) {
    // Both steps share no factor with their range, so the sweep visits 768 different points before
    // it repeats.
    const AreaPoint p{(i * 37) % 256, (i * 53) % 192};
    benchmark::DoNotOptimize(HitTestAreas(table, p, static_cast<std::int32_t>(state.range(0))));
    ++i;
  }
  TaggedHeapFree(block);
}
BENCHMARK(BM_HitTestAreasRoom)->Arg(0)->Arg(4);

}  // namespace
