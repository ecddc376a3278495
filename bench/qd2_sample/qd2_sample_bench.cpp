// CPU time per frame in each scene of the sample game: the program's main
// runs in this process on SDL's offscreen driver with build/bin's sample
// files and is driven through its scenes by an input replay (see
// support/qd2game/replay.h); in each scene 300 frames are timed with the
// process's CPU clock (all threads: Mesa's rasterizer and the movie decoder
// included).  The save lasts only the frames its writes take: its times are
// those from the movie's end to the ending.  Counters:
// <scene>_mean_ms and <scene>_worst_ms, and <scene>_frames.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <numeric>

#include "support/qd2game/replay.h"
#include "support/test_env.h"

namespace {

using qdtest::After;
using qdtest::Announced;
using qdtest::Replay;
using qdtest::ReplayStep;

constexpr int kFrames = 300;

double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct SceneTimes {
  std::string scene;
  std::vector<double> ms;  // one per frame
};

// A step that times the frames while `until` is not yet true: the CPU time
// between two passes of the main loop is one frame.
ReplayStep Measure(std::shared_ptr<SceneTimes> times, std::function<bool(Replay&)> until) {
  auto last = std::make_shared<double>(-1);
  return {"measure " + times->scene, std::move(until), kFrames + 600, nullptr, [times, last](Replay&) {
            const double now = ProcessCpuMs();
            if (*last >= 0) times->ms.push_back(now - *last);
            *last = now;
          }};
}

void BM_SampleGameScenes(benchmark::State& state) {
  qdtest::SetUpProcessEnvironment();
  const std::string folder = qdtest::MakeTempDir("qd2_sample_bench");
  std::filesystem::copy_file(QD2_SAMPLE_DATA, folder + "/qd2_data_en_us.bin");
  std::filesystem::copy_file(QD2_SAMPLE_SCRIPTS, folder + "/script.zip");
  std::vector<std::shared_ptr<SceneTimes>> scenes;
  auto scene = [&](const char* name) {
    scenes.push_back(std::make_shared<SceneTimes>(SceneTimes{name, {}}));
    return scenes.back();
  };
  auto pressEvery = [](Replay& r) {
    if (r.FramesInStep() % 15 == 14) r.PressReturn();
  };
  auto click = [](double x, double y) { return [x, y](Replay& r) { r.Click(x, y); }; };
  for (auto _ : state) {
    std::filesystem::remove_all(qdtest::TempHome() + "/Documents/My Games");
    scenes.clear();
    auto save = scene("save");
    std::vector<ReplayStep> steps = {
        {"title", Announced("title"), 120, nullptr},
        Measure(scene("title"), After(kFrames + 1)),
        {"start", After(1), 5, click(400, 440)},
        {"message", Announced("message:voice"), 120, nullptr},
        Measure(scene("message"), After(kFrames + 1)),
        {"to the choice", Announced("message:choice"), 600, nullptr, pressEvery},
        {"choose", After(1), 5, click(300, 300)},
        {"to the stage", Announced("stage"), 600, nullptr, pressEvery},
        Measure(scene("stage"), After(kFrames + 1)),
        {"the character", After(1), 5, click(480, 420)},
        {"movie", Announced("movie"), 30, nullptr},
        Measure(scene("movie"), After(kFrames + 1)),
        {"skip", After(1), 5, click(480, 272)},
        Measure(save, [](Replay& r) { return r.Step().rfind("ending:", 0) == 0; }),
        Measure(scene("ending"), After(kFrames + 1)),
        {"quit", After(1), 5, [](Replay& r) { r.Quit(); }},
    };
    Replay replay(960, 544);
    replay.Run(folder, std::move(steps));
    if (!replay.Finished()) state.SkipWithError("the replay did not reach the end of the game");
  }
  for (const auto& s : scenes) {
    if (s->ms.empty()) continue;
    const double sum = std::accumulate(s->ms.begin(), s->ms.end(), 0.0);
    state.counters[s->scene + "_mean_ms"] = sum / static_cast<double>(s->ms.size());
    state.counters[s->scene + "_worst_ms"] = *std::max_element(s->ms.begin(), s->ms.end());
    state.counters[s->scene + "_frames"] = static_cast<double>(s->ms.size());
  }
}
BENCHMARK(BM_SampleGameScenes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
