/*
 * Clamps the frame time and paces the loop; both subtract unsigned times, so a wrap of the clock
 * does no harm.
 */
#include "FrameTiming.h"

FrameDelta NextFrameDelta(std::uint32_t now, std::uint32_t* last) {
  FrameDelta d;
  const std::uint32_t ms = now - *last;
  if (ms >= 100) {
    d.ms = 100;
    d.seconds = 0.1f;
  } else {
    d.ms = ms;
    d.seconds = static_cast<float>(ms) * 0.001f;
  }
  *last = now;
  return d;
}

void LimitFrameRate(std::uint32_t fps, std::uint32_t* base, const std::function<std::uint32_t()>& realTime,
                    const std::function<void()>& sleep1ms) {
  if (fps == 0) return;
  // Rounded down: 60 fps gives 16 ms, and re-basing starts beyond 33.
  const std::uint32_t period = 1000 / fps;
  for (;;) {
    const std::uint32_t n = realTime();
    if (n - *base > 2000 / fps) *base = n - period;
    if (n - *base > period) break;
    sleep1ms();
  }
  *base += period;
}
