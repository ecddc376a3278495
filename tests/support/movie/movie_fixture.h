// Movie test helpers: clips made by the clip builder (cached per shape for
// the test process), waits with a real-time budget, clock steps that wait
// for the renderers, colour checks and the process's thread count.  Link qd_movie_builder.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <tuple>

#include <alframework.h>

#include <cmath>
#include <vector>

#include "dshow/clock.h"
#include "tools/movie/clip_builder.h"

namespace qdtest::movie {

inline std::string Clip(const qdtools::ClipShape& shape) {
  // Every field of the shape is part of the key: two shapes never share a clip.
  static std::map<std::tuple<int, int, int, int, int, bool, int, int, int, float>, std::string> cache;
  const auto key = std::make_tuple(static_cast<int>(shape.container), shape.width, shape.height, shape.frames, shape.fps,
                                   shape.audio, shape.sampleRate, shape.channels, shape.toneHz, shape.toneLevel);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  std::string bytes, error;
  EXPECT_TRUE(qdtools::BuildClip(shape, &bytes, &error)) << error;
  cache[key] = bytes;
  return bytes;
}

inline qdtools::ClipShape Shape(qdtools::ClipContainer container, int w, int h, int frames, bool audio = true) {
  qdtools::ClipShape s;
  s.container = container;
  s.width = w;
  s.height = h;
  s.frames = frames;
  s.audio = audio;
  return s;
}

// Threads of this process.  One thread is started and joined first: some
// runtimes (the thread sanitizer's) add a helper thread at the first start.
// A joined thread can stay listed for a moment after the join (the kernel
// wakes the joiner before it takes the task away), so the first count waits
// until that thread is gone; a busy machine made it count one too many.
inline int ThreadCount() {
  static const bool warmed = [] {
    long tid = 0;
    std::thread([&tid] { tid = syscall(SYS_gettid); }).join();
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    for (int i = 0; i < 2000 && access(task.c_str(), F_OK) == 0; ++i) usleep(1000);
    return true;
  }();
  (void)warmed;
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

// Polls `cond` for up to `budgetMs` of real time.
template <class F>
bool WaitFor(F cond, int budgetMs = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(budgetMs);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Waits until every running renderer has rendered all the clock has made
// due and holds its next sample (the budget only ends a hang).  After a
// step of a stepped clock the pictures and sounds are then exactly those
// due, however slowly the decoders run.
inline bool Settle(int budgetMs = 20000) { return WaitFor([] { return dshow::RenderersCaughtUp(); }, budgetMs); }

// Moves `clock` by `ms` and settles the renderers.
inline bool Step(dshow::CSteppedClock* clock, long ms) {
  clock->AdvanceMs(ms);
  return Settle();
}

// Steps `clock` by `stepMs` at a time, settling after each, until `cond`
// holds (false after `maxSteps` steps or a hang).
template <class F>
bool StepUntil(dshow::CSteppedClock* clock, F cond, int stepMs = 40, int maxSteps = 5000) {
  for (int i = 0; !cond(); ++i)
    if (i == maxSteps || !Step(clock, stepMs)) return false;
  return true;
}

// Whether a decoded colour is within `tolerance` of the clip's colour in
// every channel (the clips go through lossy codecs).
inline bool Near(const qdtools::ClipRgb& want, int r, int g, int b, int tolerance = 40) {
  return std::abs(want.r - r) <= tolerance && std::abs(want.g - g) <= tolerance && std::abs(want.b - b) <= tolerance;
}

// The RMS level of `steps` slices of 40 ms mixed on `device`, calling
// `step` before each slice.  Leading silence (up to `maxWait` slices, while
// the first sound is on its way) is left out.
template <class Step>
double LoopbackLevel(alframework::LoopbackDevice& device, Step step, int steps = 8, int maxWait = 25) {
  double sum = 0;
  size_t count = 0;
  for (int i = 0, measured = 0; measured < steps; ++i) {
    step();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::vector<float> mix = device.Render(device.rate() / 25);
    double slice = 0;
    for (float v : mix) slice += static_cast<double>(v) * v;
    if (slice == 0 && count == 0 && i < maxWait) continue;
    sum += slice;
    count += mix.size();
    ++measured;
  }
  return std::sqrt(sum / static_cast<double>(count ? count : 1));
}

// Makes a stepped clock the default of new graphs for the fixture's life.
class SteppedClockScope {
 public:
  SteppedClockScope() : clock_(new dshow::CSteppedClock) {
    clock_->AddRef();
    dshow::SetDefaultClock(clock_);
  }
  ~SteppedClockScope() {
    dshow::SetDefaultClock(nullptr);
    clock_->Release();
  }
  dshow::CSteppedClock* get() const { return clock_; }

 private:
  dshow::CSteppedClock* clock_;
};

}  // namespace qdtest::movie
