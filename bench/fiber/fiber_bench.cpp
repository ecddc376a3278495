// Costs on the frame path: one switch to the game fiber and back (once per
// displayed frame), and one single-instance query at start-up.
#include <benchmark/benchmark.h>

#include "fiber/fiber.h"
#include "win32/instance.h"

namespace {

void* g_main = nullptr;

void Bounce(void*) {
  for (;;) SwitchToFiber(g_main);
}

void BM_FiberRoundTrip(benchmark::State& state) {
  g_main = ConvertThreadToFiber(nullptr);
  void* game = CreateFiber(0, Bounce, nullptr);
  for (auto _ : state) SwitchToFiber(game);
  DeleteFiber(game);
  ConvertFiberToThread();
}
BENCHMARK(BM_FiberRoundTrip);

void BM_CreateAndDeleteFiber(benchmark::State& state) {
  for (auto _ : state) {
    void* f = CreateFiber(0, Bounce, nullptr);
    benchmark::DoNotOptimize(f);
    DeleteFiber(f);
  }
}
BENCHMARK(BM_CreateAndDeleteFiber);

void BM_FindRunningWindow(benchmark::State& state) {
  auto beacon = compat::instance::Beacon::Open("BenchClass", "Bench Title", nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(compat::instance::IsWindowRunning("BenchClass", "Bench Title"));
}
BENCHMARK(BM_FindRunningWindow);

void BM_FindAbsentWindow(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(compat::instance::IsWindowRunning("BenchClass", "Nobody"));
}
BENCHMARK(BM_FindAbsentWindow);

}  // namespace
