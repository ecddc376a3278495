// The keyframe arithmetic against values worked out by hand from the
// fixed-point rules (w*v = (w x v) >> 8, halves toward zero).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dorvane/flash_curve.h"

namespace {

// A point table record as the scene file holds it.
struct Table {
  explicit Table(std::vector<std::int32_t> xy) : words(1, static_cast<std::int32_t>(xy.size() / 2)) {
    words.insert(words.end(), xy.begin(), xy.end());
  }
  const FlashPoints& points() const { return *reinterpret_cast<const FlashPoints*>(words.data()); }
  std::vector<std::int32_t> words;
};

TEST(FlashCurve, QuadraticSplineMatchesHandComputedPoints) {
  const FlashPoint three[] = {{0, 0}, {256, 512}, {512, 0}};
  const FlashPoint five[] = {{0, 0}, {100, 0}, {200, 0}, {300, 0}, {400, 0}};
  struct Case {
    const FlashPoint* points;
    int n;
    std::int32_t t;
    FlashPoint expected;
  } cases[] = {
      // n = 3 is one Bezier segment: t = 128 gives A = 64, B = 128, E = 64.
      {three, 3, 0, {0, 0}},
      {three, 3, 128, {((128 * 256) >> 8) + ((64 * 512) >> 8), (128 * 512) >> 8}},
      // t = 255: A = 0, B = (510 x 1) >> 8 = 1, E = (255 x 255) >> 8 = 254.
      {three, 3, 255, {((1 * 256) >> 8) + ((254 * 512) >> 8), (1 * 512) >> 8}},
      // n = 5, three segments; t = 128: c = 384, d = 1 (a middle one), u = 128.
      {five, 5, 0, {0, 0}},
      {five, 5, 128, {(((64 * 300) >> 8) / 2) + ((128 * 200) >> 8) + (((64 * 500) >> 8) / 2), 0}},
      // t = 255: d = 2 = n - 3 (the last), u = 253: A = 0, B = 5, E = 250.
      {five, 5, 255, {((5 * 300) >> 8) + ((250 * 400) >> 8), 0}},
  };
  for (const Case& c : cases) {
    const FlashPoint p = Curve(c.points, c.n, c.t);
    EXPECT_EQ(p.x, c.expected.x) << "n " << c.n << " t " << c.t;
    EXPECT_EQ(p.y, c.expected.y) << "n " << c.n << " t " << c.t;
  }
}

TEST(FlashCurve, EaseWithOnePointBendsTowardIt) {
  const Table late({200, 40});
  const Table straight({128, 128});
  EXPECT_EQ(Ease(straight.points(), 0), 0);
  const std::int32_t middle = Ease(late.points(), 128);
  EXPECT_LT(middle, 100) << "a point low and right holds the progress back";
  EXPECT_GT(middle, 0);
  EXPECT_NEAR(Ease(straight.points(), 128), 128, 2) << "a point on the diagonal keeps the pace";
  EXPECT_GT(Ease(late.points(), 250), 200) << "the end still comes";
}

TEST(FlashCurve, KeyframeProgressSteppingAndPaths) {
  FlashKeyframe k{};
  k.start = 10;
  k.length = 256;
  k.x = 256 * 10;
  k.y = -256 * 3 + 100;
  k.anchorX = 1;
  k.anchorY = 2;
  k.alpha = 80;
  FlashKeyframe next = k;
  next.start = 266;
  next.x = 256 * 50;
  next.anchorX = 7;
  next.anchorY = 8;
  next.alpha = 20;
  FlashItem t;
  EvaluateKeyframe(k, &next, 10, &t);
  EXPECT_EQ(t.localX, 10);
  EXPECT_EQ(t.localY, (-768 + 100 + 128) >> 8) << "rounded by an arithmetic shift";
  EXPECT_EQ(t.localAlpha, 80);

  k.stepped = 1;
  struct Step {
    std::int32_t frame, alpha;
  } steps[] = {{10 + 127, 80}, {10 + 128, 20}, {10 + 129, 20}};
  for (const Step& s : steps) {
    EvaluateKeyframe(k, &next, s.frame, &t);
    EXPECT_EQ(t.localAlpha, s.alpha) << "progress " << s.frame - 10;
    EXPECT_EQ(t.localAnchorX, s.alpha == 80 ? 1 : 7);
  }

  // Length 1: progress 0 only.
  FlashKeyframe one = k;
  one.length = 1;
  one.stepped = 0;
  EvaluateKeyframe(one, nullptr, 10, &t);
  EXPECT_EQ(t.localX, 10);

  // A path starts at the keyframe's own place and nears the next one's.
  const Table path({256 * 30, 256 * 40});
  FlashKeyframe curved = k;
  curved.stepped = 0;
  std::uint64_t address = reinterpret_cast<std::uintptr_t>(&path.points());
  std::memcpy(static_cast<void*>(&curved.path), &address, sizeof address);
  EvaluateKeyframe(curved, &next, 10, &t);
  EXPECT_EQ(t.localX, 10);
  EvaluateKeyframe(curved, &next, 10 + 255, &t);
  EXPECT_NEAR(t.localX, 50, 1);
  EvaluateKeyframe(curved, &next, 10 + 128, &t);
  EXPECT_EQ(t.localX, (((64 * 2560) >> 8) + ((128 * 7680) >> 8) + ((64 * 12800) >> 8) + 128) >> 8);
  EXPECT_LT(t.localY, 40) << "near the inner point, not through it";
}

}  // namespace
