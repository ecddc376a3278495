#include "framework/fiber/frame_wait.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "framework/fiber/frame_services.h"
#include "framework/fiber/game.h"

std::int32_t WaitFrame(FrameFunction hook, std::int32_t argument) {
  if (hook) return hook(argument);
  SoundUpdate();
  // A wait must give the frame back even without a hook, or a modal loop
  // would spin without ever letting the window loop run.
  YieldToMainFiber();
  return 0;
}

std::int32_t WaitFrames(FrameFunction hook, std::int32_t count, std::int32_t argument) {
  std::int32_t result = 0;
  for (std::int32_t i = 0; i < count; ++i) result = WaitFrame(hook, argument);
  return result;
}

void SoundUpdate() {
  if (auto update = GetFrameServices().soundUpdate) update();
}

void SleepMilliseconds(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::int32_t RandomBelow(std::int32_t n) {
  if (n <= 0) return 0;
  return std::rand() % n;
}
