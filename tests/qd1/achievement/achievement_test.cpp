/*
 * Drives the achievement object and its worker thread against the Steam test double, reading the
 * outcome from the double's call counters and stats file. A test optionally writes a stats file,
 * starts Steam, then the achievement object, and pumps callbacks until the achievement list
 * arrives. Unlocks requested after that are carried out by the worker, which sets the achievement
 * and stores the stats, adding the platinum once the other eight are there. The object, the Steam
 * state and the quit flag are shared by the whole process, so the fixture sets them up and clears
 * them around each test.
 */
#include "framework/achievement/achievement.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "steam/steam_testing.h"
#include "support/services/steam_pump.h"
#include "support/services/scoped_env.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
namespace steam = compat::steam;
namespace st = compat::steam::testing;

namespace {

constexpr const char* kPlatinum = kPlatinumAchievement;

bool PumpUntil(const std::function<bool()>& done) { return qdtest::PumpSteamUntil(done); }

// Lets the worker and the pump run for a while (for "nothing more happens").
void PumpFor(int ms) {
  // The init-capture works out the deadline once, when the lambda is made; computed inside the
  // body it would move on with each call and never be reached.
  PumpUntil([end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)] {
    return std::chrono::steady_clock::now() >= end;
  });
}

// The stats file's text, "" while it does not exist.
std::string StatsText() {
  return fs::exists(st::StatsFilePath()) ? qdtest::ReadFile(st::StatsFilePath()) : std::string();
}

// Atomic because a test sets it while the worker may be reading it through the quit check.
std::atomic<bool> g_quit{false};

class AchievementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.Set("XDG_DATA_HOME", qdtest::MakeTempDir("data"));
    st::Reset();
    g_quit = false;
    SetAchievementsQuitCheck([] { return g_quit.load(); });
    steam::AppDefinition def;
    def.appId = 0x1234567;  // only the low 24 bits make the game id
    def.storageName = "qd1";
    // Pushed in number order, which puts ACH_ZOZI_05 at list index 5;
    // UnlocksBeforeTheListArriveAreDropped depends on that match.
    for (int i = 0; i < kAchievementNameCount; ++i) def.achievements.push_back(AchievementNameById(i));
    steam::SetAppDefinition(def);
  }
  // The worker has to be stopped before the quit check and the Steam state it uses are taken away.
  // The result is ignored, since a test may have stopped the object itself and a second stop
  // returns false.
  void TearDown() override {
    AchievementsStop();
    SetAchievementsQuitCheck(nullptr);
    st::Reset();
  }
  // Steam's file holds these as unlocked before the run.
  void Preunlock(std::initializer_list<const char*> names) {
    // Builds one line per name, such as "achievement ACH_ZOZI_02 1". Call this before
    // StartAndWaitForList, because the list picks up the unlocked state when it is loaded.
    std::string text;
    for (const char* n : names) text += std::string("achievement ") + n + " 1\n";
    fs::create_directories(fs::path(st::StatsFilePath()).parent_path());
    qdtest::WriteFile(st::StatsFilePath(), text);
  }
  // A failing ASSERT leaves only this helper, not the test that called it. The wait works because
  // a started object answers -1 for a name until its list is there.
  void StartAndWaitForList() {
    ASSERT_TRUE(steam::Init());
    ASSERT_TRUE(AchievementsStart());
    ASSERT_TRUE(PumpUntil([] { return AchievementIndexByName("ACH_ZOZI_01") >= 0; }));
  }
  // Valid only once the list has arrived; before that it gives -1, and without a started object 0.
  static int IndexOfNumber(int number) { return AchievementIndexByName(AchievementNameById(number)); }

  qdtest::ScopedEnv env_;
};

TEST(AchievementNames, TableAndAnswersWithoutTheObject) {
  const struct { int number; const char* name; } table[] = {
      {0, "ACH_ZOZI_AND_DRQ2_PLATINUM"}, {1, "ACH_ZOZI_01"}, {2, "ACH_ZOZI_02"},
      {3, "ACH_ZOZI_03"}, {4, "ACH_ZOZI_04"}, {5, "ACH_ZOZI_05"}, {6, "ACH_ZOZI_06"},
      {7, "ACH_ZOZI_07"}, {8, "ACH_ZOZI_08"}, {9, nullptr}, {-1, nullptr}, {1000, nullptr},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.number);
    if (c.name) EXPECT_STREQ(AchievementNameById(c.number), c.name);
    else EXPECT_EQ(AchievementNameById(c.number), nullptr);
  }
  // Not started: the bracketed answers, and nothing breaks.
  EXPECT_EQ(AchievementIndexByName("ACH_ZOZI_01"), 0);
  EXPECT_FALSE(AchievementIsUnlocked(1));
  // -1 stands for no object at all; an object that is started but has no list yet answers 0
  // instead.
  EXPECT_EQ(AchievementUnlock(1), -1);
  EXPECT_EQ(AchievementApiNameByIndex(1), nullptr);
  AchievementUnlockChecked(1);
  PlatinumCheck();
  EXPECT_FALSE(AchievementsStop());
}

TEST_F(AchievementTest, UnlockingOneMarksItPendingThenTheWorkerStoresIt) {
  StartAndWaitForList();
  EXPECT_EQ(AchievementIndexByName("ACH_UNKNOWN"), -1);
  EXPECT_STREQ(AchievementApiNameByIndex(IndexOfNumber(3)), "ACH_ZOZI_03");
  // Taken as a baseline, so that only the stores caused by the unlock below are counted.
  const int calls = st::StoreStatsCalls();

  const int index = IndexOfNumber(3);
  AchievementUnlockChecked(index);
  ASSERT_TRUE(PumpUntil([&] { return AchievementIsUnlocked(index); }));
  // Gives the store time to follow the unlock, and a surplus second store time to show up in the
  // count.
  PumpFor(20);
  EXPECT_EQ(st::StoreStatsCalls() - calls, 1);
  EXPECT_EQ(st::SetAchievementCalls("ACH_ZOZI_03"), 1);
  EXPECT_FALSE(AchievementIsUnlocked(IndexOfNumber(0)));
  EXPECT_NE(StatsText().find("achievement ACH_ZOZI_03 1"),
            std::string::npos);
}

TEST_F(AchievementTest, TheLastMissingOneBringsThePlatinumOnce) {
  StartAndWaitForList();
  const int platinum = IndexOfNumber(0);
  AchievementUnlockChecked(IndexOfNumber(1));
  ASSERT_TRUE(PumpUntil([&] { return AchievementIsUnlocked(IndexOfNumber(1)); }));
  PumpFor(10);
  EXPECT_FALSE(AchievementIsUnlocked(platinum));

  // Number 1 is already unlocked, so this loop supplies the rest. The test never asks for the
  // platinum itself: the last unlock has to bring it.
  for (int n = 2; n < kAchievementNameCount; ++n) AchievementUnlockChecked(IndexOfNumber(n));
  ASSERT_TRUE(PumpUntil([&] { return AchievementIsUnlocked(platinum); }));
  // Unlocking again and checking again changes nothing.
  for (int n = 1; n < kAchievementNameCount; ++n) AchievementUnlockChecked(IndexOfNumber(n));
  PlatinumCheck();
  PumpFor(30);
  // The counter covers the automatic unlock, the repeated unlocks and the direct PlatinumCheck
  // together, so 1 means the later ones set nothing.
  EXPECT_EQ(st::SetAchievementCalls(kPlatinum), 1);
  for (int n = 1; n < kAchievementNameCount; ++n)
    EXPECT_EQ(st::SetAchievementCalls(AchievementNameById(n)), 1) << n;
}

TEST_F(AchievementTest, PlatinumFollowsAtStartWhenTheRestWereUnlockedBefore) {
  Preunlock({"ACH_ZOZI_01", "ACH_ZOZI_02", "ACH_ZOZI_03", "ACH_ZOZI_04", "ACH_ZOZI_05",
             "ACH_ZOZI_06", "ACH_ZOZI_07", "ACH_ZOZI_08"});
  StartAndWaitForList();
  // No unlock is requested here: the loaded list alone has to lead to the platinum.
  ASSERT_TRUE(PumpUntil([&] { return AchievementIsUnlocked(IndexOfNumber(0)); }));
  PumpFor(10);
  EXPECT_EQ(st::SetAchievementCalls(kPlatinum), 1);
  EXPECT_EQ(st::SetAchievementCalls("ACH_ZOZI_01"), 0) << "already unlocked in Steam";
}

TEST_F(AchievementTest, AlreadyUnlockedAchievementsAreNotSetAgain) {
  Preunlock({"ACH_ZOZI_02"});
  StartAndWaitForList();
  EXPECT_TRUE(AchievementIsUnlocked(IndexOfNumber(2)));
  AchievementUnlockChecked(IndexOfNumber(2));
  PumpFor(20);
  EXPECT_EQ(st::SetAchievementCalls("ACH_ZOZI_02"), 0);
}

TEST_F(AchievementTest, UnlocksBeforeTheListArriveAreDropped) {
  ASSERT_TRUE(steam::Init());
  ASSERT_TRUE(AchievementsStart());
  // The list is not there yet (its callback waits for the pump).
  EXPECT_EQ(AchievementIndexByName("ACH_ZOZI_05"), -1);
  // The request is refused rather than queued, which is why number 5 is still locked well after
  // its list has arrived.
  EXPECT_EQ(AchievementUnlock(5), 0);
  AchievementUnlockChecked(5);
  ASSERT_TRUE(PumpUntil([] { return AchievementIndexByName("ACH_ZOZI_05") == 5; }));
  PumpFor(20);
  EXPECT_FALSE(AchievementIsUnlocked(5));
  EXPECT_EQ(st::SetAchievementCalls("ACH_ZOZI_05"), 0);
}

TEST_F(AchievementTest, WithoutSteamNothingIsUnlocked) {
  // Steam never started: no interfaces, the worker gives up requesting.
  ASSERT_TRUE(AchievementsStart());
  PumpFor(10);
  EXPECT_EQ(AchievementIndexByName("ACH_ZOZI_01"), -1);
  EXPECT_EQ(AchievementUnlock(1), 0);
  PumpFor(10);
  EXPECT_FALSE(AchievementIsUnlocked(1));
  EXPECT_EQ(st::StoreStatsCalls(), 0);
}

TEST_F(AchievementTest, RefusedStoreIsRetriedUntilItWorks) {
  StartAndWaitForList();
  st::SetStoreAccepted(false);
  // With stores refused, the achievement is set once and only the store is repeated, hence at
  // least five store calls but a single SetAchievement call at the end.
  AchievementUnlock(IndexOfNumber(4));
  ASSERT_TRUE(PumpUntil([] { return st::StoreStatsCalls() >= 5; })) << "retried every step";
  EXPECT_EQ(StatsText().find("ACH_ZOZI_04 1"), std::string::npos);
  st::SetStoreAccepted(true);
  ASSERT_TRUE(PumpUntil([] {
    return StatsText().find("ACH_ZOZI_04 1") != std::string::npos;
  }));
  PumpFor(10);
  // Read after a short pump, so that a store already under way when the text appeared is not
  // mistaken for a new one.
  const int calls = st::StoreStatsCalls();
  PumpFor(20);
  EXPECT_EQ(st::StoreStatsCalls(), calls) << "no more stores once one went through";
  EXPECT_EQ(st::SetAchievementCalls("ACH_ZOZI_04"), 1);
}

TEST_F(AchievementTest, InvalidParameterStoreReloadsTheList) {
  StartAndWaitForList();
  AchievementUnlock(IndexOfNumber(6));
  ASSERT_TRUE(PumpUntil([&] { return AchievementIsUnlocked(IndexOfNumber(6)); }));
  // Lets the store of number 6 finish with a good result before results are switched to a
  // rejection; otherwise 6 could be lost along with 7.
  PumpFor(10);
  // Steam rejects the store: the list is read again from Steam's own state.
  st::SetStoreResult(steam::kResultInvalidParam);
  AchievementUnlock(IndexOfNumber(7));
  ASSERT_TRUE(PumpUntil([] { return st::StoreStatsCalls() >= 2; }));
  PumpFor(10);
  // Number 7 was marked only locally and disappears with the reload, while 6 had reached Steam's
  // state and survives it.
  EXPECT_FALSE(AchievementIsUnlocked(IndexOfNumber(7)));
  EXPECT_TRUE(AchievementIsUnlocked(IndexOfNumber(6)));
}

TEST_F(AchievementTest, PlatinumCheckGivesUpOnAStoppedWorker) {
  // With seven unlocked, number 8 is the last one missing, so its unlock is the case that would
  // normally lead on to the platinum.
  Preunlock({"ACH_ZOZI_01", "ACH_ZOZI_02", "ACH_ZOZI_03", "ACH_ZOZI_04", "ACH_ZOZI_05",
             "ACH_ZOZI_06", "ACH_ZOZI_07"});
  StartAndWaitForList();
  g_quit = true;  // the program is going down: the worker ends
  ASSERT_TRUE(PumpUntil([] { return !AchievementsWorkerRunning(); }));
  const auto start = std::chrono::steady_clock::now();
  AchievementUnlockChecked(IndexOfNumber(8));
  // Nobody performs unlocks any more; a direct check must return as well.
  PlatinumCheck();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_FALSE(AchievementIsUnlocked(IndexOfNumber(0)));
}

TEST_F(AchievementTest, StopJoinsTheWorkerAndLateCallbacksFindNothing) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    StartAndWaitForList();
    // Runs through 1 to 8 and starts over at 1 in round 8. An achievement stored in an earlier
    // round may be unlocked already, so the wait below accepts that as well as a queued callback.
    AchievementUnlock(IndexOfNumber(1 + round % 8));
    // Let the worker store, so that callbacks are queued, then stop at once.
    ASSERT_TRUE(PumpUntil([&] { return st::PendingCallbacks() > 0 || AchievementIsUnlocked(IndexOfNumber(1 + round % 8)); }));
    ASSERT_TRUE(AchievementsStop());
    EXPECT_FALSE(AchievementsWorkerRunning());
    st::SetOverlayActive(true);
    steam::RunCallbacks();  // must reach no freed object
    // 0 is the answer without an object; a live one with its list would give 1.
    EXPECT_EQ(AchievementIndexByName("ACH_ZOZI_01"), 0);
    steam::Shutdown();
  }
}

TEST_F(AchievementTest, WorkerRunsTheProgramsEntryGuardOnItsOwnThread) {
  // Static, because a lambda without captures can reach it only that way, and atomic, because the
  // worker writes it while the test reads it.
  static std::atomic<std::thread::id> entered{};
  entered = std::thread::id();
  // Has to be set before the start, since the guard runs as the worker's thread is entered.
  SetAchievementsWorkerGuards([] { entered = std::this_thread::get_id(); }, nullptr);
  StartAndWaitForList();
  SetAchievementsWorkerGuards(nullptr, nullptr);
  // A default id stands for no thread, so this shows that the guard ran at all and the next check
  // that it ran off the test's thread.
  EXPECT_NE(entered.load(), std::thread::id());
  EXPECT_NE(entered.load(), std::this_thread::get_id());
}

}  // namespace
