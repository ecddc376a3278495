/*
 * Checks three pure timing and layout helpers against worked numbers. A parameterised table feeds
 * window sizes to ComputeLetterbox. LimitFrameRate runs against FakeClock, whose callbacks replace
 * real time and sleep, so waits are exact and instant. The caller owns the limiter's base and the
 * delta's last time; both are passed by pointer and carried from one call to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrameTiming.h"
#include "Letterbox.h"

namespace {

struct LetterboxCase {
  const char* name;
  std::uint32_t w, h;
  float scale;
  // These are edges, not sizes. For 1920x1080 the picture is 1905 wide after truncation, so right
  // is 7 + 1905 = 1912.
  std::int32_t left, top, right, bottom;
};

class LetterboxTable : public testing::TestWithParam<LetterboxCase> {};

TEST_P(LetterboxTable, ScalesAndCentres) {
  const LetterboxCase& c = GetParam();
  const Letterbox b = ComputeLetterbox(c.w, c.h);
  EXPECT_FLOAT_EQ(b.scale, c.scale);
  EXPECT_EQ(b.x, c.left);
  EXPECT_EQ(b.y, c.top);
  EXPECT_EQ(b.left, c.left);
  EXPECT_EQ(b.top, c.top);
  EXPECT_EQ(b.right, c.right);
  EXPECT_EQ(b.bottom, c.bottom);
  EXPECT_EQ(b.screenWidth, c.w);
  EXPECT_EQ(b.screenHeight, c.h);
}

const LetterboxCase kLetterboxCases[] = {
    {"Wide1920x1080", 1920, 1080, 1.9852941f, 7, 0, 1912, 1080},
    {"Tall1280x800", 1280, 800, 1.3333334f, 0, 37, 1280, 762},
    {"Exact960x544", 960, 544, 1.0f, 0, 0, 960, 544},
    // The f32 constants make s a hair above 0.625: the offset truncates to 129.
    {"Square600x600", 600, 600, 0.625f, 0, 129, 600, 469},
};

INSTANTIATE_TEST_SUITE_P(Table, LetterboxTable, testing::ValuesIn(kLetterboxCases),
                         [](const testing::TestParamInfo<LetterboxCase>& i) { return std::string(i.param.name); });

TEST(LetterboxEdges, ZeroSizedWindowDoesNotDivideByZero) {
  const Letterbox b = ComputeLetterbox(0, 0);
  EXPECT_EQ(b.scale, 0.0f);
  EXPECT_EQ(b.right, 0);
  EXPECT_EQ(b.bottom, 0);
}

// A clock that only the limiter's sleeps advance.
struct FakeClock {
  std::uint32_t now = 0;
  std::uint32_t sleeps = 0;
  std::uint32_t RealTime() const { return now; }
  void Sleep() {
    ++now;
    ++sleeps;
  }
  // One Sleep call moves the clock by exactly one tick, so sleeps equals the ticks waited in the
  // limiter.
  void Limit(std::uint32_t fps, std::uint32_t* base) {
    LimitFrameRate(fps, base, [this] { return RealTime(); }, [this] { Sleep(); });
  }
};

TEST(FrameLimiter, HoldsThePeriodOfEachRate) {
  // Periods are 1000 / fps cut to whole milliseconds: 1000 / 60 gives 16 and 1000 / 30 gives 33.
  struct {
    std::uint32_t fps, period;
  } rates[] = {{60, 16}, {30, 33}, {20, 50}};
  for (const auto& r : rates) {
    FakeClock clock;
    std::uint32_t base = 0;
    std::vector<std::uint32_t> ends;
    for (int frame = 0; frame < 4; ++frame) {
      clock.now += 3;  // the frame's own work
      clock.Limit(r.fps, &base);
      ends.push_back(clock.now);
    }
    // Each frame ends one period after the previous one.
    for (size_t i = 1; i < ends.size(); ++i) EXPECT_EQ(ends[i] - ends[i - 1], r.period) << r.fps;
    // The base moves by whole periods, not to the clock's reading, so small overshoots do not add
    // up: four frames at 60 give 64.
    EXPECT_EQ(base, 4 * r.period) << r.fps;
  }
}

TEST(FrameLimiter, ZeroRunsUnthrottled) {
  FakeClock clock;
  std::uint32_t base = 5;
  clock.Limit(0, &base);
  EXPECT_EQ(clock.sleeps, 0u);
  EXPECT_EQ(base, 5u);
}

TEST(FrameLimiter, LongFrameNeverSleepsAndStallReBases) {
  FakeClock clock;
  std::uint32_t base = 0;
  // The base steps to 16, not 20, so the next frame can win back the 4 ms this one ran over.
  clock.now = 20;  // behind by more than one period, less than two
  clock.Limit(60, &base);
  EXPECT_EQ(clock.sleeps, 0u);
  EXPECT_EQ(base, 16u);

  clock.now = 1000;  // a stall: no run of catch-up frames afterwards
  clock.sleeps = 0;
  clock.Limit(60, &base);
  EXPECT_EQ(base, 1000u);
  EXPECT_LE(clock.sleeps, 1u);
  const std::uint32_t before = clock.now;
  clock.Limit(60, &base);
  EXPECT_EQ(before, 1001u);
  // The deadline is 1000 + 16 = 1016 and the wait ends one tick past it, just as the stalled frame
  // ended at 1001.
  EXPECT_EQ(clock.now, 1017u) << "the next frame waits a whole period";
}

TEST(FrameDeltaClamp, ClampsAt100AndCarriesTime) {
  struct {
    std::uint32_t last, now, ms;
    // The last row crosses the 32-bit wrap: unsigned 5 - 0xFFFFFFF0 is 21.
    float seconds;
  } cases[] = {{0, 16, 16, 0.016f}, {100, 199, 99, 0.099f}, {0, 100, 100, 0.1f}, {0, 3000, 100, 0.1f},
               {0xFFFFFFF0u, 5, 21, 0.021f}};
  for (const auto& c : cases) {
    std::uint32_t last = c.last;
    const FrameDelta d = NextFrameDelta(c.now, &last);
    EXPECT_EQ(d.ms, c.ms) << c.now;
    EXPECT_FLOAT_EQ(d.seconds, c.seconds) << c.now;
    // This holds for clamped frames too: after 0 to 3000 the time beyond 100 ms is dropped, not
    // handed to later frames.
    EXPECT_EQ(last, c.now);
  }
}

}  // namespace
