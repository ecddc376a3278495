// Frame timing: the clamped frame delta and the frame limiter.
#pragma once

#include <cstdint>
#include <functional>

struct FrameDelta {
  std::uint32_t ms = 0;
  float seconds = 0.0f;
};

// The delta from *last to now (unsigned), at most 100 ms; *last = now.
FrameDelta NextFrameDelta(std::uint32_t now, std::uint32_t* last);

// The frame limiter at `fps` frames per second (0: no limit): waits in 1 ms
// sleeps until more than one period has passed since *base, re-basing to one
// period back when more than two periods have passed, then advances *base by
// one period.  `realTime` reads the clock, `sleep1ms` sleeps.
void LimitFrameRate(std::uint32_t fps, std::uint32_t* base, const std::function<std::uint32_t()>& realTime,
                    const std::function<void()>& sleep1ms);
