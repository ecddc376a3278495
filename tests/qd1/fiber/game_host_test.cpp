#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/app/fatal.h"
#include "host_fixture.h"

namespace {

using hosttest::HostTest;
using hosttest::Sleeps;

int g_steps = 0;
std::vector<std::string> g_trace;

// What a game does each frame: draw (clear, end scene), yield, then the
// frame tick on resumption.
void CountingGame() {
  for (;;) {
    ++g_steps;
    Direct3DBeginFrame();
    Direct3DDevice()->EndScene();
    YieldToMainFiber2();
    FrameTick();
  }
}

class GameHost : public HostTest {
 protected:
  void SetUp() override { g_steps = 0; g_trace.clear(); }
};

TEST_F(GameHost, EachFrameRunsOneGameStepOneTickAndOnePresent) {
  Start(CountingGame);
  GetFrameServices().padUpdate = [] { g_trace.push_back("pad"); };
  GetFrameServices().soundUpdate = [] { g_trace.push_back("sound"); };
  EXPECT_EQ(g_steps, 0) << "the game fiber waits for the first frame";
  const int ticks = FrameCounter();
  const int presents = d3d9standin::GetStats().presents;
  ASSERT_TRUE(Frames(5));
  EXPECT_EQ(g_steps, 5);
  EXPECT_EQ(FrameCounter() - ticks, 5);
  // The game calls FrameTick after its yield, so the tick for a frame runs when the next frame
  // resumes it. After the fifth frame the fifth tick is still outstanding.
  EXPECT_EQ(LastHandledFrame(), FrameCounter() - 1) << "the tick of the last frame comes with the next";
  EXPECT_EQ(d3d9standin::GetStats().presents - presents, 5);
  EXPECT_EQ(Sleeps(), std::vector<unsigned>(5, 13u));
  // Per frame: the hook's pad sample on the main fiber; from the second
  // frame on, the game's FrameTick samples pad and sound first.
  const std::vector<std::string> expected = {"pad", "pad", "sound", "pad", "pad", "sound", "pad",
                                             "pad", "sound", "pad", "pad",   "sound", "pad"};
  // One entry for the first frame and three for each of the other four make 13.
  EXPECT_EQ(g_trace, expected);
}

TEST_F(GameHost, QuitEndsTheLoopBeforeTheGameRunsAgain) {
  Start(CountingGame);
  ASSERT_TRUE(Frames(2));
  const int ticks = FrameCounter();
  const int presents = d3d9standin::GetStats().presents;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  // The queued quit is handled before the game is resumed, so steps, frame count and presents stay
  // as they were.
  EXPECT_FALSE(game_->Frame());
  EXPECT_EQ(g_steps, 2);
  EXPECT_EQ(FrameCounter(), ticks);
  EXPECT_EQ(d3d9standin::GetStats().presents, presents);
}

TEST_F(GameHost, BackgroundWindowSuspendsOnceAndResumesOnce) {
  Start(CountingGame);
  FrameServices& s = GetFrameServices();
  s.endingSuspend = [] { g_trace.push_back("ending suspend"); };
  s.endingResume = [] { g_trace.push_back("ending resume"); };
  s.movieSuspend = [] { g_trace.push_back("movie suspend"); };
  s.movieResume = [] { g_trace.push_back("movie resume"); };
  s.soundPauseAll = [] { g_trace.push_back("sound pause all"); };
  s.soundResumeAll = [] { g_trace.push_back("sound resume all"); };
  ASSERT_TRUE(Frames(1));
  const int ticks = FrameCounter();
  const int presents = d3d9standin::GetStats().presents;

  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(Frames(3));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Suspend\n");
  EXPECT_EQ(g_trace, (std::vector<std::string>{"ending suspend", "movie suspend", "sound pause all"}));
  EXPECT_EQ(g_steps, 1) << "the game stands still in the background";
  EXPECT_EQ(FrameCounter() - ticks, 3) << "the frame hook still runs";
  EXPECT_EQ(d3d9standin::GetStats().presents - presents, 3);

  g_trace.clear();
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  ::testing::internal::CaptureStdout();
  // When the game resumes, its first FrameTick finds its own frame and the three background frames
  // waiting, 1 + 3 = 4. The second tick is back in step and logs nothing.
  ASSERT_TRUE(Frames(2));
  // The frame hook kept counting while the game stood still: a drop follows.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Resume\ndrop 4\n");
  EXPECT_EQ(g_trace, (std::vector<std::string>{"ending resume", "movie resume", "sound resume all"}));
  EXPECT_EQ(g_steps, 3);
}

TEST_F(GameHost, SuspendWithoutRegisteredModulesOnlyLogs) {
  Start(CountingGame);
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(Frames(1));
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  ASSERT_TRUE(Frames(1));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Suspend\nResume\n");
  // The window was already in the background at the first frame, so the game takes its first step
  // after the resume. It has not come to a FrameTick yet, hence no drop line despite the missed
  // frame.
  EXPECT_EQ(g_steps, 1);
}

struct Placement {
  int w, h, x, y;
  bool fullScreenFlag;
};

// Size comes from the program's settings, position and flag from SDL itself. The flag differs from
// g_DisplaySettings.fullScreen: a borderless desktop window counts as full screen there while SDL
// reports an ordinary window.
Placement Observe() {
  Placement p{};
  p.w = g_DisplaySettings.windowWidth;
  p.h = g_DisplaySettings.windowHeight;
  SDL_GetWindowPosition(g_DisplaySettings.window, &p.x, &p.y);
  const Uint32 flags = SDL_GetWindowFlags(g_DisplaySettings.window);
  p.fullScreenFlag = (flags & SDL_WINDOW_FULLSCREEN) != 0;
  return p;
}

TEST_F(GameHost, AltEnterPlacesTheWindowForEachWindowMode) {
  // Screen 1920 by 1080; requested 1280 by 720; a framed 960 by 544 window
  // centred sits at ((1920 - 960) / 2, (1080 - 544) / 2).
  const struct {
    int mode;
    bool fullAfterFirst;
    Placement first, second;
  } cases[] = {
      // framed window -> borderless desktop at (0, 0) -> framed again where it was
      {0, true, {1920, 1080, 0, 0, false}, {1280, 720, 100, 50, false}},
      // exclusive full screen -> framed 960x544 centred -> full screen again
      {1, false, {960, 544, 480, 268, false}, {1280, 720, 0, 0, true}},
      // borderless desktop -> framed 960x544 centred -> borderless desktop at (0, 0)
      {2, false, {960, 544, 480, 268, false}, {1920, 1080, 0, 0, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("window mode " + std::to_string(c.mode));
    Start(CountingGame, c.mode);
    // Moving the window off its starting place shows that the second toggle restores the
    // remembered position; the row expects (100, 50) again.
    if (c.mode == 0) SDL_SetWindowPosition(g_DisplaySettings.window, 100, 50);
    ASSERT_TRUE(Frames(1));
    const int resets = d3d9standin::GetStats().resets;

    PushAltEnter();
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(Frames(1));
    const std::string said = ::testing::internal::GetCapturedStdout();
    // rfind with position 0 can match at the very start alone, so this tests a prefix and lets
    // further log lines follow.
    EXPECT_EQ(said.rfind("alt+enter\n", 0), 0u) << said;
    EXPECT_EQ(g_DisplaySettings.fullScreen, c.fullAfterFirst);
    Placement p = Observe();
    EXPECT_EQ(p.w, c.first.w);
    EXPECT_EQ(p.h, c.first.h);
    EXPECT_EQ(p.x, c.first.x);
    EXPECT_EQ(p.y, c.first.y);
    EXPECT_EQ(p.fullScreenFlag, c.first.fullScreenFlag);
    EXPECT_EQ(d3d9standin::GetStats().resets, resets + 1) << "the device follows the new style";
    EXPECT_EQ(d3d9standin::GetStats().parameters.BackBufferWidth, static_cast<UINT>(c.first.w));
    EXPECT_EQ(Sleeps().back(), 13u);
    // The toggle adds a wait of 1000 to the recorded sleeps, ahead of the pass's usual 13.
    EXPECT_NE(std::find(Sleeps().begin(), Sleeps().end(), 1000u), Sleeps().end());

    PushAltEnter();
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(Frames(1));
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_DisplaySettings.fullScreen, !c.fullAfterFirst);
    p = Observe();
    EXPECT_EQ(p.w, c.second.w);
    EXPECT_EQ(p.h, c.second.h);
    EXPECT_EQ(p.x, c.second.x);
    EXPECT_EQ(p.y, c.second.y);
    EXPECT_EQ(p.fullScreenFlag, c.second.fullScreenFlag);
    EXPECT_EQ(d3d9standin::GetStats().resets, resets + 2);
    // Ends this mode's host so that the next round can start its own. The framework calls TearDown
    // once more after the test, so it has to cope with a host that is already gone.
    TearDown();
  }
}

TEST_F(GameHost, AltEnterIgnoresKeyRepeatAndPressesDuringAReset) {
  Start(CountingGame, 0);
  ASSERT_TRUE(Frames(1));
  const int resets = d3d9standin::GetStats().resets;
  PushAltEnter(/*repeat=*/true);
  ASSERT_TRUE(Frames(1));
  EXPECT_FALSE(g_DisplaySettings.fullScreen) << "a held key does not toggle again";
  EXPECT_EQ(d3d9standin::GetStats().resets, resets);

  // Two presses before the next present: the second comes while the device
  // is being reset and is ignored.
  PushAltEnter();
  PushAltEnter();
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(Frames(1));
  ::testing::internal::GetCapturedStdout();
  // Were the second press obeyed, the window would be framed again and this would be false.
  EXPECT_TRUE(g_DisplaySettings.fullScreen);
  EXPECT_EQ(d3d9standin::GetStats().resets, resets + 1);
}

TEST_F(GameHost, DisplayChangeRecomputesTheWindowInModes0And2Only) {
  const struct {
    int mode;
    int w, h;
    int resets;
  } cases[] = {{0, 1280, 720, 1}, {1, 1280, 720, 0}, {2, 1600, 900, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE("window mode " + std::to_string(c.mode));
    Start(CountingGame, c.mode);
    ASSERT_TRUE(Frames(1));
    const int resets = d3d9standin::GetStats().resets;
    // The impossible width serves as a marker: after the change to 1600 by 900, mode 0 puts back
    // its requested 1280 by 720, mode 2 takes the whole screen, and mode 1 leaves the 1 untouched
    // without a reset.
    g_DisplaySettings.windowWidth = 1;  // must be recomputed (or left in mode 1)
    compat::win32::OverrideScreenSize(1600, 900);
    compat::win32::NotifyDisplayChange(1600, 900);
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(Frames(1));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "WM_DISPLAYCHANGE 1600 x 900\n");
    EXPECT_EQ(d3d9standin::GetStats().resets - resets, c.resets);
    if (c.mode != 1) {
      EXPECT_EQ(g_DisplaySettings.windowWidth, c.w);
      EXPECT_EQ(g_DisplaySettings.windowHeight, c.h);
    } else {
      EXPECT_EQ(g_DisplaySettings.windowWidth, 1);
    }
    TearDown();
  }
}

// The window's size changes under the game (the player drags its edge, the
// window manager tiles it): the next pass takes the size the window has now
// for the picture and the back buffer, once per burst of changes.
TEST_F(GameHost, AResizedWindowIsDrawnAtItsNewSize) {
  Start(CountingGame, 0);
  ASSERT_TRUE(Frames(1));
  ASSERT_EQ(g_DisplaySettings.windowWidth, 1280);
  const int resets = d3d9standin::GetStats().resets;

  SDL_SetWindowSize(g_DisplaySettings.window, 1000, 600);
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(Frames(1));
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("SDL_WINDOWEVENT_SIZE_CHANGED\n"), std::string::npos);
  EXPECT_EQ(g_DisplaySettings.windowWidth, 1000);
  EXPECT_EQ(g_DisplaySettings.windowHeight, 600);
  EXPECT_EQ(d3d9standin::GetStats().resets, resets + 1);
  EXPECT_EQ(d3d9standin::GetStats().parameters.BackBufferWidth, 1000u);
  EXPECT_EQ(d3d9standin::GetStats().parameters.BackBufferHeight, 600u);

  // Two changes before a pass: one reset, to the size the window ended at.
  SDL_SetWindowSize(g_DisplaySettings.window, 900, 500);
  SDL_SetWindowSize(g_DisplaySettings.window, 1100, 650);
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(Frames(2));
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(g_DisplaySettings.windowWidth, 1100);
  EXPECT_EQ(g_DisplaySettings.windowHeight, 650);
  // One reset from the first resize and one for both later changes; the second of the two frames
  // shows that no further reset trails behind.
  EXPECT_EQ(d3d9standin::GetStats().resets, resets + 2);
  EXPECT_EQ(d3d9standin::GetStats().parameters.BackBufferWidth, 1100u);
}

// A game that misses its frame ticks for a while.
void DroppingGame() {
  // The yield comes first, so round 0 ticks in the second frame, rounds 1 and 2 skip theirs, and
  // round 3 ticks in the fifth. Three frames have passed since the last tick, which gives "drop
  // 3".
  for (int i = 0;; ++i) {
    YieldToMainFiber2();
    if (i == 0 || i >= 3) FrameTick();
  }
}

TEST_F(GameHost, MissedFrameTicksAreReportedAsDrops) {
  Start(DroppingGame);
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(Frames(5));
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("drop 3\n"), std::string::npos) << log;
  // Searches on from just behind the first report, so a second drop line of whatever size fails
  // the test.
  EXPECT_EQ(log.find("drop", log.find("drop 3") + 1), std::string::npos) << log;
}

void ReturningGame() {
  ++g_steps;
  YieldToMainFiber();
}

TEST_F(GameHost, GameThatReturnsEndsTheLoopAndTeardownRunsShutdown) {
  Start(ReturningGame);
  static int shutdowns = 0;
  shutdowns = 0;
  // The program can still be replaced after Start because the game does not run before the first
  // Frame. The counter is static so that the captureless lambda can reach it.
  SetGameProgram(GameProgram{nullptr, ReturningGame, [] { ++shutdowns; }});
  // The first pass runs the game to its yield. The second resumes it, the function returns, and
  // Frame answers false.
  EXPECT_TRUE(game_->Frame());
  EXPECT_FALSE(game_->Frame());
  EXPECT_EQ(g_steps, 1);
  delete game_;
  // Cleared so that the fixture's teardown does not delete the host a second time.
  game_ = nullptr;
  EXPECT_EQ(shutdowns, 1);
}

TEST_F(GameHost, ShutdownSkippedWhenTheGameNeverStarted) {
  Start(CountingGame);
  static int shutdowns = 0;
  shutdowns = 0;
  SetGameProgram(GameProgram{nullptr, CountingGame, [] { ++shutdowns; }});
  // No Frame was called, so the game function was never entered and there is nothing for the
  // shutdown callback to undo.
  delete game_;
  game_ = nullptr;
  EXPECT_EQ(shutdowns, 0);
}

void ThrowingGame() { throw std::runtime_error("game failure"); }

TEST_F(GameHost, ExceptionOnTheGameFiberEndsWithTheFatalErrorBox) {
  Start(ThrowingGame);
  // The statement runs in a child process, so the exit ends that process and not the test run; the
  // text is matched against what the child writes to stderr.
  EXPECT_EXIT(game_->Frame(), ::testing::ExitedWithCode(255), "An application error occurred!");
}

}  // namespace
