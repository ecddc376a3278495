// The linear step shared by the backgrounds, the named animations and the
// script built-ins: the value at step `step` of `steps` going from `from` to
// `to`, reaching `to` at the last step (and staying there).
#pragma once

#include <cstdint>

inline std::int32_t InterpolateStep(std::int32_t from, std::int32_t to, std::int32_t steps, std::int32_t step) {
  if (steps > 1 && step < steps - 1) {
    return static_cast<std::int32_t>((std::int64_t{to} * step + std::int64_t{from} * (steps - step - 1)) / (steps - 1));
  }
  return to;
}
