// The headless harness itself: a pad script reaches the game's pad through
// SDL, the run's clocks follow the frame count, and a window close ends the
// program with its modules torn down on the main fiber.
#include <SDL.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "game/game/director.h"
#include "game/game/modules.h"
#include "support/qd1game/game_harness.h"

namespace {

TEST(GameHarnessTest, PadScriptReachesThePadAndAWindowCloseEndsTheRun) {
  qdtest::GameHarness game({QD1_SAMPLE_ARCHIVE});
  ASSERT_TRUE(game.Start());
  ASSERT_TRUE(game.RunUntil([] { return g_pRuredGame != nullptr; }, 120, "the director exists"));

  // A tap makes the pressed bit once; a hold makes repeats after a while.
  std::uint32_t pressedA = 0, pressedFrames = 0, repeatFrames = 0;
  game.Idle(2);
  game.Tap(kPadA);
  game.Hold(kPadDown, 60);
  game.Idle(2);
  while (!game.ScriptDone()) {
    ASSERT_TRUE(game.Frame());
    if (PadState.triggered & kPadA) ++pressedA;
    if (PadState.triggered & kPadDown) ++pressedFrames;
    if (PadState.repeat & kPadDown) ++repeatFrames;
  }
  EXPECT_EQ(pressedA, 1u);
  EXPECT_EQ(pressedFrames, 1u);
  EXPECT_GT(repeatFrames, 2u);
  EXPECT_LT(repeatFrames, 60u);

  // A click: the press position lands where the pointer was.
  game.Click(480, 272);
  int presses = 0, pressX = -1, pressY = -1;
  while (!game.ScriptDone()) {
    ASSERT_TRUE(game.Frame());
    if (PadState.pressX >= 0) {
      ++presses;
      pressX = PadState.pressX;
      pressY = PadState.pressY;
    }
  }
  EXPECT_EQ(presses, 1);
  EXPECT_NEAR(pressX, 480, 2);
  EXPECT_NEAR(pressY, 272, 2);

  // A condition that never comes fails the test at the cap.
  static qdtest::GameHarness* running = &game;
  const int before = game.FrameCount();
  EXPECT_NONFATAL_FAILURE(running->RunUntil([] { return false; }, 3, "never"), "not within 3 frames: never");
  EXPECT_EQ(game.FrameCount(), before + 3);

  // The window closes while the logo screen is on show.
  ASSERT_NE(CurrentScreen(), nullptr);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_EQ(game.RunToExit(5), 0);
  EXPECT_TRUE(game.ShutdownRanOnMainFiber());
  EXPECT_EQ(g_pRuredGame, nullptr);
  EXPECT_EQ(qdtest::GameHarness::PoolBlocksInUse(), 0u) << "every module and the screen on show are gone";
  EXPECT_NE(game.LogText().find("Finish ShutdownModules()"), std::string::npos);
}

}  // namespace
