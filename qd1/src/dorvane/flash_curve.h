// The keyframe arithmetic of the timeline player, all integer fixed point
// (1/256 steps): `Curve`, a uniform quadratic B-spline held at both ends,
// `Ease`, the bisection of an easing table on it, and the evaluation of one
// keyframe into a transform.
#pragma once

#include <cstdint>

#include "dorvane/flash_records.h"

struct FlashPoint {
  std::int32_t x, y;
};

// n >= 3 points, t in 0..255.
FlashPoint Curve(const FlashPoint* points, int n, std::int32_t t);
// The eased progress for progress p of a table with count > 0 points.
std::int32_t Ease(const FlashPoints& table, std::int32_t p);
// Evaluates keyframe `k` (with `next` the record after it, null for the last)
// at the parent's frame `frame` into the local transform of `target`.
void EvaluateKeyframe(const FlashKeyframe& k, const FlashKeyframe* next, std::int32_t frame, FlashItem* target);
// Whether the keyframe's span holds `frame`.
inline bool KeyframeHolds(const FlashKeyframe& k, std::int32_t frame) {
  return k.start <= frame && std::int64_t{frame} < std::int64_t{k.start} + k.length;
}
