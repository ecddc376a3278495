// The item screen's turning once per frame while an item is dragged: the
// turn by the pointer's movement, the rotation matrix for the viewer and
// the item table's x 4096 values.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "game/screen/item_turn.h"

namespace {

void BM_ItemTurnFrame(benchmark::State& state) {
  ItemTurn turn;
  float matrix[16];
  std::int32_t table[4];
  float dx = 3.0f;
  for (auto _ : state) {
    turn = TurnItem(turn, dx, -2.0f);
    ItemTurnMatrix(turn, matrix);
    ItemTurnToTable(turn, table);
    benchmark::DoNotOptimize(matrix);
    benchmark::DoNotOptimize(table);
    dx = -dx;
  }
}
BENCHMARK(BM_ItemTurnFrame);

}  // namespace
