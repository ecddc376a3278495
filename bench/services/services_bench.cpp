// The services' hot paths: how long an achievement unlock takes to reach
// Steam through the worker (it should land within one frame, ~16 ms), and
// what one pad update and consume costs.
#include <benchmark/benchmark.h>
#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "framework/achievement/achievement.h"
#include "framework/input/pad.h"
#include "ruz/tagged_heap.h"
#include "steam/steam.h"
#include "steam/steam_testing.h"
#include "support/services/private_data_home.h"

namespace steam = compat::steam;

namespace {

// Times the span from the unlock request until the achievement reads back as unlocked, cycling
// through 64 achievements so that each request has a fresh one to set.
void BM_AchievementUnlockReachesSteam(benchmark::State& state) {
  qdtest::UsePrivateDataHome("qd-services-bench");
  steam::testing::Reset();
  steam::AppDefinition def;
  def.appId = 1;
  def.storageName = "bench";
  for (int i = 0; i < 64; ++i) def.achievements.push_back("ACH_" + std::to_string(i));
  steam::SetAppDefinition(def);
  steam::Init();
  AchievementsStart();
  // Unlocks go by index, so timing waits until the last registered name resolves, pumping
  // callbacks meanwhile.
  while (AchievementIndexByName("ACH_63") < 0) {
    steam::RunCallbacks();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  int next = 0;
  for (auto _ : state) {
    const int index = next++ % 64;
    // next is already incremented here: at index 63 it is 64, so the reset comes before that
    // unlock. Index 63 then opens the new round, followed by 0 to 62, and none repeats between
    // resets.
    if (next % 64 == 0) {
      state.PauseTiming();
      steam::SteamUserStats()->ResetAllStats(true);
      steam::SteamUserStats()->StoreStats();
      AchievementsStop();
      AchievementsStart();
      while (AchievementIndexByName("ACH_63") < 0) steam::RunCallbacks();
      state.ResumeTiming();
    }
    AchievementUnlock(index);
    while (!AchievementIsUnlocked(index)) std::this_thread::yield();
  }
  AchievementsStop();
  steam::Shutdown();
}
// Wall-clock time, because the benchmark thread waits for work done on another thread.
BENCHMARK(BM_AchievementUnlockReachesSteam)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PadUpdateAndConsume(benchmark::State& state) {
  // Must precede SDL_Init, which picks the video driver.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
  TaggedHeapStartUp();
  IPad* pad = IPad::Create();
  // One iteration is two updates and one consume, so the reported time covers all three calls.
  for (auto _ : state) {
    pad->Update();
    pad->Update();
    benchmark::DoNotOptimize(pad->Consume());
  }
  // The pad goes back to the tagged heap while SDL is still running.
  TaggedHeapDestroy(pad, "CPad");
  SDL_Quit();
}
BENCHMARK(BM_PadUpdateAndConsume)->Unit(benchmark::kMicrosecond);

}  // namespace
