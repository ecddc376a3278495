// The gradient noise: its tables, its zeros, how each dimension's offsets
// reach the blend, the octave sums and the coordinates it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>

#include "CPerlinNoise.h"

namespace {

// Tests CPerlinNoise through its open tables as well as its results. The tables are built on the
// first noise call, which clears start, and their content follows the std::rand sequence, so the
// tests that need repeatable values call std::srand first. noise1 to noise3 give one layer of
// noise, and get1D to get3D are checked as weighted sums of those layers. One test clears start
// itself and writes its own tables, which makes the result computable by hand.
TEST(PerlinNoise, TablesArePermutationAndUnitGradientsRepeatedPastTheEnd) {
  std::srand(7);
  CPerlinNoise n;
  EXPECT_EQ(n.start, 1);
  n.noise1(0.5f);
  EXPECT_EQ(n.start, 0);
  // 256 distinct integers with a minimum of 0 and a maximum of 255 can only be a permutation of 0
  // to 255.
  std::set<int> seen(n.p, n.p + 256);
  EXPECT_EQ(seen.size(), 256u);
  EXPECT_EQ(*seen.begin(), 0);
  EXPECT_EQ(*seen.rbegin(), 255);
  // The last i is 257, so 256 + i reaches 513, the last of the 514 entries.
  for (int i = 0; i < 258; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(n.p[256 + i], n.p[i]);
    EXPECT_EQ(n.g1[256 + i], n.g1[i]);
    EXPECT_EQ(n.g3[256 + i][2], n.g3[i][2]);
    EXPECT_GE(n.g1[i], -1.0f);
    EXPECT_LT(n.g1[i], 1.0f);
    EXPECT_NEAR(std::hypot(n.g2[i][0], n.g2[i][1]), 1.0, 1e-5);
    EXPECT_NEAR(std::sqrt(n.g3[i][0] * n.g3[i][0] + n.g3[i][1] * n.g3[i][1] + n.g3[i][2] * n.g3[i][2]), 1.0,
                1e-5);
  }
}

TEST(PerlinNoise, OneSeedGivesEqualTablesAndEachInstanceDrawsItsOwn) {
  std::srand(1234);
  CPerlinNoise a, b;
  // The order of these two calls matters: a builds its tables here, and b takes the random numbers
  // that follow.
  const float first = a.noise3(0.3f, 0.7f, 1.1f);
  const float second = b.noise3(0.3f, 0.7f, 1.1f);
  std::srand(1234);
  CPerlinNoise again;
  EXPECT_EQ(again.noise3(0.3f, 0.7f, 1.1f), first);
  EXPECT_EQ(0, std::memcmp(again.p, a.p, sizeof a.p));
  EXPECT_EQ(0, std::memcmp(again.g3, a.g3, sizeof a.g3));
  // b was built from the numbers after a's: other tables.
  EXPECT_NE(0, std::memcmp(a.p, b.p, sizeof a.p));
  EXPECT_NE(first, second);
}

TEST(PerlinNoise, ZeroAtLatticePointsAndNotBetweenThem) {
  std::srand(99);
  CPerlinNoise n;
  // 300 lies past the 256 table entries and -3 below zero, so wrapping is covered along with the
  // plain cases.
  for (float x : {0.0f, 1.0f, 17.0f, -3.0f, 300.0f}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(n.noise1(x), 0.0f);
    EXPECT_EQ(n.noise2(x, 2.0f), 0.0f);
    EXPECT_EQ(n.noise3(x, -5.0f, 9.0f), 0.0f);
  }
  // Without this, noise that returned zero everywhere would pass the lattice checks above.
  bool nonZero = false;
  for (int i = 1; i < 20; ++i) {
    // 0.37 * i is not whole for any i below 20, so x stays off the lattice.
    const float f = 0.37f * static_cast<float>(i);
    const float v = n.noise3(f, f * 1.3f, f * 0.7f);
    EXPECT_LE(std::fabs(v), 1.0f);
    nonZero = nonZero || v != 0.0f;
  }
  EXPECT_TRUE(nonZero);
}

// Hand-made tables: identity permutation, every gradient along one axis.
// The noise is then the s-curve-blended offset along that axis alone:
// r - s(r) for the offset r, whatever the other coordinates are.
TEST(PerlinNoise, EachAxisOffsetReachesTheBlend) {
  CPerlinNoise n;
  // Marks the tables as built; otherwise the first noise call would replace the values written
  // below with random ones.
  n.start = 0;
  for (int i = 0; i < 514; ++i) {
    n.p[i] = i & 255;
    n.g1[i] = 1.0f;
  }
  // The near corner contributes r and the far one r - 1; blending them by s(r) leaves r - s(r).
  // For r = 0.25, s is 0.0625 * 2.5 = 0.15625 and the result 0.09375.
  const auto expected = [](float r) { return r - r * r * (3.0f - 2.0f * r); };
  EXPECT_NEAR(n.noise1(2.25f), expected(0.25f), 1e-6);
  for (int axis = 0; axis < 3; ++axis) {
    SCOPED_TRACE(axis);
    for (int i = 0; i < 514; ++i) {
      for (int k = 0; k < 3; ++k) n.g3[i][k] = k == axis ? 1.0f : 0.0f;
      for (int k = 0; k < 2; ++k) n.g2[i][k] = k == axis ? 1.0f : 0.0f;
    }
    // The other coordinates have fractions too, so an offset taken from the wrong axis would
    // change the result.
    float at[3] = {5.6f, 7.3f, 11.9f};
    at[axis] = 3.25f;
    EXPECT_NEAR(n.noise3(at[0], at[1], at[2]), expected(0.25f), 1e-5);
    // On axis 2 the two-dimensional gradients are all zero, so noise2 has nothing to check.
    if (axis < 2) {
      EXPECT_NEAR(n.noise2(at[0], at[1]), expected(0.25f), 1e-5);
    }
  }
}

TEST(PerlinNoise, OctaveSumsDoubleTheCoordinatesAndHalveTheWeight) {
  std::srand(5);
  CPerlinNoise n;
  const float x = 0.3f, y = 1.7f, z = 2.2f;
  EXPECT_EQ(n.get1D(x, 0), 0.0);
  EXPECT_EQ(n.get2D(x, y, 0), 0.0);
  EXPECT_EQ(n.get3D(x, y, z, 0), 0.0);
  EXPECT_EQ(n.get3D(x, y, z, -3), 0.0);
  EXPECT_NEAR(n.get1D(x, 2), n.noise1(x) + 0.5 * n.noise1(2 * x), 1e-6);
  EXPECT_NEAR(n.get2D(x, y, 2), n.noise2(x, y) + 0.5 * n.noise2(2 * x, 2 * y), 1e-6);
  EXPECT_NEAR(n.get3D(x, y, z, 3),
              n.noise3(x, y, z) + 0.5 * n.noise3(2 * x, 2 * y, 2 * z) + 0.25 * n.noise3(4 * x, 4 * y, 4 * z), 1e-6);
}

TEST(PerlinNoise, CoordinatesOutsideTheLatticeGiveZero) {
  std::srand(3);
  CPerlinNoise n;
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // 3e9 is above 2147483647, the largest 32-bit int, so it has no lattice cell although it is
  // finite.
  for (float bad : {inf, -inf, nan, 3e9f, -3e9f, 1e30f}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(n.noise1(bad), 0.0f);
    // One bad coordinate is enough to make the whole result zero.
    EXPECT_EQ(n.noise2(0.5f, bad), 0.0f);
    EXPECT_EQ(n.noise3(0.5f, 0.5f, bad), 0.0f);
  }
  // A huge octave count ends once the weights vanish.
  EXPECT_TRUE(std::isfinite(n.get3D(0.3f, 0.4f, 0.5f, std::numeric_limits<int>::max())));
}

}  // namespace
