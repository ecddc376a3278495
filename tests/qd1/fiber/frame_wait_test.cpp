/*
 * Checks how game code waits for frames and draws random numbers while it runs on a fiber. The
 * game lambdas store results in globals, and the test drives them frame by frame and reads the
 * globals between frames. The fixture clears these before each test, since captureless lambdas
 * share them.
 */
#include "framework/fiber/frame_wait.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "host_fixture.h"

namespace {

using hosttest::HostTest;

int g_progress = 0;
int g_hookCalls = 0;
std::vector<std::int32_t> g_results;

std::int32_t DrawHook(std::int32_t argument) {
  ++g_hookCalls;
  YieldToMainFiber2();
  // The argument and the running call count are both visible in the answer: three calls with
  // argument 4 give 4 x 10 + 3 = 43, and the next single call gives 44.
  return argument * 10 + g_hookCalls;
}

class FrameWait : public HostTest {
 protected:
  void SetUp() override {
    g_progress = 0;
    g_hookCalls = 0;
    g_results.clear();
  }
};

TEST_F(FrameWait, WaitFrameWithoutHookUpdatesSoundAndStillYields) {
  static int soundUpdates;
  soundUpdates = 0;
  Start([] {
    for (;;) {
      ++g_progress;
      g_results.push_back(WaitFrame(nullptr, 7));
    }
  });
  GetFrameServices().soundUpdate = [] { ++soundUpdates; };
  ASSERT_TRUE(Frames(4));
  EXPECT_EQ(g_progress, 4) << "one wait per frame, not a spin";
  EXPECT_EQ(soundUpdates, 4);
  // Four waits have begun but three have returned; the fourth is still suspended when the last
  // frame ends.
  EXPECT_EQ(g_results, std::vector<std::int32_t>(3, 0));
}

TEST_F(FrameWait, WaitFramesCallsTheHookCountTimesAndAnswersTheLast) {
  Start([] {
    const struct {
      std::int32_t count;
      int calls;
    } cases[] = {{3, 3}, {1, 1}, {0, 0}, {-2, 0}};
    for (const auto& c : cases) {
      const int before = g_hookCalls;
      g_results.push_back(WaitFrames(DrawHook, c.count, 4));
      EXPECT_EQ(g_hookCalls - before, c.calls) << c.count;
    }
    // Keeps the game from returning, which would end the frame loop.
    for (;;) YieldToMainFiber();
  });
  ASSERT_TRUE(Frames(6));
  EXPECT_EQ(g_results, (std::vector<std::int32_t>{43, 44, 0, 0}));
}

TEST(RandomBelow, FollowsTheSeededGeneratorAndAnswersZeroForEmptyRanges) {
  const struct {
    std::int32_t n;
  } bounds[] = {{1}, {2}, {10}, {1000}, {0}, {-5}};
  std::vector<std::int32_t> got, expected;
  std::srand(0);
  for (const auto& b : bounds) got.push_back(RandomBelow(b.n));
  std::srand(0);
  for (const auto& b : bounds) expected.push_back(b.n > 0 ? std::rand() % b.n : 0);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(got[0], 0);
  for (int i = 0; i < 100; ++i) {
    const std::int32_t r = RandomBelow(6);
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 6);
  }
}

TEST_F(FrameWait, GameMainSeedsTheGeneratorWithZero) {
  Start([] {
    for (;;) {
      g_results.push_back(RandomBelow(1000000));
      YieldToMainFiber();
    }
  });
  // This seed is set before the first frame, so the expected numbers appear only if the start of
  // the game itself seeds with 0 afterwards.
  std::srand(12345);
  ASSERT_TRUE(Frames(3));
  std::srand(0);
  std::vector<std::int32_t> expected;
  for (int i = 0; i < 3; ++i) expected.push_back(std::rand() % 1000000);
  EXPECT_EQ(g_results, expected);
}

}  // namespace
