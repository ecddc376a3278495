// The program's arenas against the C heap on a mixed workload of small and
// medium blocks.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "qd2/platform/memory/SysArenas.h"

namespace {

// Each pass picks one of 4096 slots with a linear congruential generator, frees its block and
// allocates 16 to 2063 bytes there. The fixed seed gives both allocators the same sequence.
template <typename Alloc, typename Free>
void Workload(benchmark::State& state, Alloc alloc, Free release) {
  std::vector<void*> live(4096, nullptr);
  uint32_t seed = 1;
  for (auto _ : state) {
    seed = seed * 1664525u + 1013904223u;
    void*& slot = live[(seed >> 8) % live.size()];
    if (slot) release(slot);
    slot = alloc(16 + (seed >> 20) % 2048);
    benchmark::DoNotOptimize(slot);
  }
  // Slots the loop did not reach are still null here, so release gets nulls too.
  for (void* p : live) release(p);
  state.SetItemsProcessed(state.iterations());
}

void BM_ArenaPairAllocFree(benchmark::State& state) {
  // Static, so reruns share the arenas, and the lambdas need no capture.
  static SysArenaPair pair(64u << 20, 8u << 20);
  pair.EnableLock();
  Workload(state, [](size_t n) { return pair.Alloc(n); }, [](void* p) { pair.Free(p); });
}
BENCHMARK(BM_ArenaPairAllocFree);

void BM_CHeapAllocFree(benchmark::State& state) {
  Workload(state, [](size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); });
}
BENCHMARK(BM_CHeapAllocFree);

}  // namespace
