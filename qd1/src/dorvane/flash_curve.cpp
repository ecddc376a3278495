/*
 * Computes keyframe positions in integer arithmetic, with 256 standing for one whole.
 * EvaluateKeyframe turns a frame into progress, bends it through Ease and then follows the path to
 * the next keyframe. Ease and the path share CurveOf, which joins quadratic pieces and reads its
 * points through Count and At, so framed tables and plain arrays both fit.
 */
#include "dorvane/flash_curve.h"

#include <algorithm>
#include <cstring>

namespace {

// w * v as the curve weights it: (w x v) >> 8, arithmetic.
inline std::int64_t Weigh(std::int64_t w, std::int64_t v) { return (w * v) >> 8; }

// The first point, the table's points, the last point.
struct FramedPoints {
  FlashPoint first;
  const FlashPoints* table;
  FlashPoint last;
  int Count() const { return table->count + 2; }
  FlashPoint At(int i) const {
    if (i == 0) return first;
    if (i == Count() - 1) return last;
    FlashPoint p;
    // xy holds x and y in turn: point 1 starts at xy[0], point 2 at xy[2].
    std::memcpy(&p, &table->xy[2 * (i - 1)], sizeof p);
    return p;
  }
};

struct PlainPoints {
  const FlashPoint* points;
  int n;
  int Count() const { return n; }
  FlashPoint At(int i) const { return points[i]; }
};

template <class Points>
FlashPoint CurveOf(const Points& pts, std::int32_t t) {
  const int n = pts.Count();
  // Progress outside 0..255 (an easing table bent past its square) is held
  // at the ends.
  t = std::min<std::int32_t>(std::max<std::int32_t>(t, 0), 255);
  // n points make n - 2 pieces; d is the piece and u the place in it, 0 to 255. With n = 4 and t =
  // 192, c is 384, d is 1, u is 128, and the weights are 64, 128 and 64. Holding t at 255 keeps d
  // from passing the last piece.
  const std::int64_t c = std::int64_t{n - 2} * t;
  const std::int64_t d = c >> 8;
  const std::int64_t u = c - d * 256;
  const std::int64_t a = ((256 - u) * (256 - u)) >> 8;
  const std::int64_t b = ((2 * u) * (256 - u)) >> 8;
  const std::int64_t e = (u * u) >> 8;
  const int seg = static_cast<int>(d);
  auto coordinate = [&](auto get) -> std::int32_t {
    std::int64_t v;
    // Pieces meet halfway between neighbouring points, but the outer ends use the end points
    // themselves. Three points make a single piece that is both first and last, so this case must
    // come first.
    if (n == 3) {
      v = Weigh(a, get(0)) + Weigh(b, get(1)) + Weigh(e, get(2));
    } else if (seg == 0) {
      v = Weigh(a, get(0)) + Weigh(b, get(1)) + Weigh(e, get(1) + get(std::min(2, n - 1))) / 2;
    } else if (seg == n - 3) {
      v = Weigh(a, get(std::max(seg, 0)) + get(seg + 1)) / 2 + Weigh(b, get(seg + 1)) + Weigh(e, get(n - 1));
    } else {
      v = Weigh(a, get(std::max(seg, 0)) + get(seg + 1)) / 2 + Weigh(b, get(seg + 1)) +
          Weigh(e, get(seg + 1) + get(std::min(seg + 2, n - 1))) / 2;
    }
    return static_cast<std::int32_t>(v);
  };
  FlashPoint out;
  out.x = coordinate([&](int i) { return std::int64_t{pts.At(i).x}; });
  out.y = coordinate([&](int i) { return std::int64_t{pts.At(i).y}; });
  return out;
}

}  // namespace

FlashPoint Curve(const FlashPoint* points, int n, std::int32_t t) { return CurveOf(PlainPoints{points, n}, t); }

// Bisects for the progress whose x is p and returns the y there, which needs x to rise along the
// curve. With one table point (128, 128) and p = 64, mid goes from 128 to 64, matches and stays.
std::int32_t Ease(const FlashPoints& table, std::int32_t p) {
  const FramedPoints q{{0, 0}, &table, {256, 256}};
  std::int32_t lo = 0, hi = 256, mid = 128, answer = 0;
  for (int step = 0; step < 16; ++step) {
    const FlashPoint c = CurveOf(q, mid);
    answer = c.y;
    if (c.x < p) lo = mid;
    else if (c.x > p) hi = mid;
    mid = (lo + hi) / 2;
  }
  return answer;
}

void EvaluateKeyframe(const FlashKeyframe& k, const FlashKeyframe* next, std::int32_t frame, FlashItem* target) {
  // k.length must not be 0. With start 10 and length 20, frame 15 gives 64.
  std::int32_t p = static_cast<std::int32_t>(((std::int64_t{frame} - k.start) * 256) / k.length);
  // Chosen before easing, so a stepped change comes at half the time, not half the eased progress.
  const FlashKeyframe& look = k.stepped && next && p >= 128 ? *next : k;
  if (k.ease && k.ease->count > 0) p = Ease(*k.ease, p);
  // Without a path or a next keyframe the position stays at k's own.
  std::int64_t x = k.x, y = k.y;
  if (k.path && k.path->count > 0 && next) {
    const FramedPoints path{{k.x, k.y}, k.path.get(), {next->x, next->y}};
    const FlashPoint c = CurveOf(path, p);
    x = c.x;
    y = c.y;
  }
  // Rounds 1/256 units to the nearest whole, halves upwards: 384 gives 2 and -384 gives -1.
  target->localX = static_cast<std::int32_t>((x + 128) >> 8);
  target->localY = static_cast<std::int32_t>((y + 128) >> 8);
  target->localAnchorX = look.anchorX;
  target->localAnchorY = look.anchorY;
  target->localAlpha = look.alpha;
}
