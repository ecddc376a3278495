// The sample game's title on the headless harness: whether it shows, and the
// way to it from the start (any key skips the logos).  Needs
// QD1_SAMPLE_ARCHIVE, the path of the sample archive.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/game/director.h"
#include "game/game/modules.h"
#include "game/save/save_slots.h"
#include "support/qd1game/game_harness.h"
#include "support/qd1game/novel_reading.h"

namespace qdtest {

inline std::int32_t ScreenType() { return g_pRuredGame ? g_pRuredGame->CurrentScreenType() : -1; }
inline bool OnTitle() { return ScreenType() == kTypeStartMenu && CurrentScreen() != nullptr; }

// From the start of a run to the title (a key every 30 frames skips the
// logos), then 60 idle frames for its fades.
inline ::testing::AssertionResult SkipToTitle(GameHarness& game) {
  while (!OnTitle() && game.FrameCount() < 1500) {
    if (game.ScriptDone()) {
      game.Idle(30);
      game.Tap(kPadA);
    }
    if (!game.Frame()) return ::testing::AssertionFailure() << "the program ended before the title";
  }
  if (!OnTitle()) return ::testing::AssertionFailure() << "no title within 1500 frames";
  game.Idle(60);
  while (!game.ScriptDone()) {
    if (!game.Frame()) return ::testing::AssertionFailure() << "the program ended on the title";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace qdtest

namespace qdtest {

// A test on the sample game (or another archive built from its data):
// `game_` started (in `home` when given) and brought to its title; staff
// rolls run on the frame clock.
class SampleGameTest : public ::testing::Test {
 protected:
  void StartAtTitle(const std::string& home = "", const char* archive = QD1_SAMPLE_ARCHIVE) {
    clock_.reset();
    game_ = std::make_unique<GameHarness>(GameHarness::Options{archive, home});
    clock_ = std::make_unique<FrameEndingClock>(*game_);
    ASSERT_TRUE(game_->Start());
    ASSERT_TRUE(SkipToTitle(*game_));
  }
  // Writes the current slot's stored image into its file, ends the run and
  // starts a new one in the same home, brought to its title.
  void CommitSlotAndStartAgain() {
    BeginSlotWrite(GetCurrentSlot());
    ASSERT_TRUE(CommitCurrent());
    const std::string home = game_->Home();
    game_->Finish();
    game_.reset();
    StartAtTitle(home);
  }
  // Runs the queued pad script.
  void RunScript() {
    while (!game_->ScriptDone()) ASSERT_TRUE(game_->Frame());
  }
  // Queues the title's first row, the slot list's header, slot 1 and "Yes".
  void ChooseFirstSlot() {
    game_->Tap(kPadA);
    game_->Idle(60);
    game_->Tap(kPadA);
    game_->Idle(14);
    game_->Tap(kPadA);
    game_->Idle(8);
    game_->Tap(kPadUp);
    game_->Idle(2);
    game_->Tap(kPadA);
  }
  // The title's first row, the slot list's header, slot 1 and "Yes", then
  // the message that follows (a new game or a continued one).
  void ThroughSlotList() {
    ChooseFirstSlot();
    game_->Idle(40);
    game_->Tap(kPadA);
    RunScript();
  }

  // From the save screen opened in a game, at its first message: past it,
  // the slot list left with B; the end-game question follows.
  void LeaveTheSlotList() {
    game_->Idle(60);
    game_->Tap(kPadA);
    game_->Idle(20);
    game_->Tap(kPadB);
    RunScript();
    ASSERT_TRUE(game_->RunUntil(
        [this] { return game_->LogText().find("\tSystem message END_GAME2\n") != std::string::npos; }, 300,
        "the end-game question"));
    game_->Idle(30);
  }

  std::unique_ptr<GameHarness> game_;
  std::unique_ptr<FrameEndingClock> clock_;
};

}  // namespace qdtest
