// Achievements through the Steam stand-in: the list, unlocks sent by the
// worker, the platinum, reset, refused stores and shutdown.
#include "Achievement.h"
#include "hooks/ScriptStubs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "steam/steam_testing.h"
#include "support/services/steam_pump.h"
#include "support/services/scoped_env.h"
#include "support/test_env.h"
#include "win32/message_box.h"

namespace steam = compat::steam;
namespace st = compat::steam::testing;

namespace {

const std::string kPlatinum = Achievement::kPlatinumName;

class AchievementTest : public ::testing::Test {
 protected:
  // Each test gets a new data directory before Start runs steam::Init, so nothing kept there by
  // one test can show up in the next.
  void SetUp() override { env_.Set("XDG_DATA_HOME", qdtest::MakeTempDir("data")); }
  void TearDown() override {
    // Finalize comes first so that the worker is stopped before its hooks and the Steam state are
    // taken away. It merely returns false when a test never started the object or has already
    // finalized it.
    Achievement::Finalize();
    Achievement::SetWorkerHooks({});
    Achievement::SetConfirmation({});
    st::Reset();
  }

  // `names` needs at least one non-empty entry, because the last step waits for a count above 0.
  // Worker hooks must be set before this call, since Initialize starts the worker.
  void Start(std::vector<std::string> names) {
    st::Reset();
    steam::AppDefinition def;
    def.appId = 0x2468AC;
    def.storageName = "qd2test";
    def.achievements = std::move(names);
    steam::SetAppDefinition(def);
    ASSERT_TRUE(steam::Init());
    ASSERT_TRUE(Achievement::Initialize());
    ASSERT_TRUE(PumpUntil([] { return Achievement::GetCount() > 0; })) << "list never arrived";
  }

  // Delivers callbacks until `done` holds (the worker runs meanwhile).
  static bool PumpUntil(const std::function<bool()>& done) {
    return qdtest::PumpSteamUntil(done, std::chrono::seconds(10));
  }

  // Lets the worker and the callbacks settle: nothing pending any more.
  static void Settle() {
    // Twenty quiet rounds in a row are required, about 40 ms at least. One pending callback sets
    // the count back to 0, so an answer that triggers more work on the worker restarts the wait.
    for (int quiet = 0; quiet < 20;) {
      steam::RunCallbacks();
      quiet = st::PendingCallbacks() == 0 ? quiet + 1 : 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  qdtest::ScopedEnv env_;
};

// Start is not called here, so no object exists. Unlock then answers -1, unlike the 0 it gives for
// an unknown index on a live list.
TEST_F(AchievementTest, WithoutTheObjectEveryQueryAnswersItsEmptyValue) {
  EXPECT_EQ(Achievement::GetCount(), 0);
  EXPECT_EQ(Achievement::GetName(0), nullptr);
  EXPECT_EQ(Achievement::GetId("ACH_A"), -1);
  EXPECT_FALSE(Achievement::IsUnlocked(0));
  EXPECT_EQ(Achievement::Unlock(0), -1);
  EXPECT_FALSE(Achievement::ResetAll());
  EXPECT_FALSE(Achievement::IsOverlayActive());
  EXPECT_FALSE(Achievement::Update());
  EXPECT_FALSE(Achievement::Finalize());
}

TEST_F(AchievementTest, ListMirrorsSteamInOrder) {
  Start({"ACH_A", "ACH_B", kPlatinum});
  EXPECT_EQ(Achievement::GetCount(), 3);
  EXPECT_STREQ(Achievement::GetName(0), "ACH_A");
  EXPECT_STREQ(Achievement::GetName(2), kPlatinum.c_str());
  EXPECT_EQ(Achievement::GetName(3), nullptr);
  EXPECT_EQ(Achievement::GetName(-1), nullptr);
  EXPECT_EQ(Achievement::GetId("ACH_B"), 1);
  EXPECT_EQ(Achievement::GetId("ach_b"), -1);  // exact names only
  EXPECT_EQ(Achievement::Unlock(-1), -1);
  EXPECT_EQ(Achievement::Unlock(7), 0);  // no such record: accepted, nothing happens
  EXPECT_FALSE(Achievement::IsUnlocked(0));
}

TEST_F(AchievementTest, TrophyFunctionsForScriptsForwardToTheList) {
  Start({"ACH_A", "ACH_B"});
  EXPECT_EQ(ScriptStubs::isEnableUnlockTrophy(), 1);
  EXPECT_EQ(ScriptStubs::getTrophyCount(), 2);
  EXPECT_STREQ(ScriptStubs::getTrophyName(1), "ACH_B");
  EXPECT_EQ(ScriptStubs::getTrophyNameToId("ACH_B"), 1);
  ScriptStubs::unlockTrophy(1);
  ASSERT_TRUE(PumpUntil([] { return ScriptStubs::isUnlockTrophy(1); }));
  EXPECT_FALSE(ScriptStubs::isUnlockTrophy(0));
}

TEST_F(AchievementTest, EmptyNamesAreSkippedAndTheListStillArrives) {
  // Steam counts three but names only two: the list ends after the count.
  Start({"ACH_A", "", kPlatinum});
  EXPECT_EQ(Achievement::GetCount(), 2);
  // Ids stay Steam's own indices, so the skipped name leaves a gap at 1 and the platinum keeps id
  // 2 although the count is 2. A loop up to GetCount() would miss it.
  EXPECT_EQ(Achievement::GetId("ACH_A"), 0);
  EXPECT_EQ(Achievement::GetId(kPlatinum.c_str()), 2);
  EXPECT_EQ(Achievement::GetName(1), nullptr);
}

TEST_F(AchievementTest, UnlocksReachSteamAndThePlatinumFollowsOnce) {
  Start({"ACH_A", "ACH_B", kPlatinum});
  ASSERT_EQ(Achievement::Unlock(0), 0);
  ASSERT_TRUE(PumpUntil([] { return st::SetAchievementCalls("ACH_A") == 1; }));
  // Without this wait the zero below would prove little: a wrongly queued platinum might just not
  // have been sent yet.
  Settle();
  EXPECT_TRUE(Achievement::IsUnlocked(0));
  EXPECT_EQ(st::SetAchievementCalls(kPlatinum), 0) << "ACH_B is still missing";

  ASSERT_EQ(Achievement::Unlock(1), 0);
  // The unlocked flag does not wait for Steam's answer, so Settle follows before the calls are
  // counted.
  ASSERT_TRUE(PumpUntil([] { return Achievement::IsUnlocked(2); })) << "platinum never queued";
  Settle();
  EXPECT_EQ(st::SetAchievementCalls(kPlatinum), 1);

  // Further stores leave the achieved platinum alone.
  Achievement::Unlock(0);
  Settle();
  EXPECT_EQ(st::SetAchievementCalls(kPlatinum), 1);
  EXPECT_EQ(st::SetAchievementCalls("ACH_A"), 1);
}

TEST_F(AchievementTest, UnlockingAnAchievedOneOnlyStores) {
  Start({"ACH_A", "ACH_B"});
  Achievement::Unlock(0);
  ASSERT_TRUE(PumpUntil([] { return st::SetAchievementCalls("ACH_A") == 1; }));
  Settle();
  // Taken only after Settle, so that a late store from the first unlock is not counted as the
  // second one's.
  const int stores = st::StoreStatsCalls();
  Achievement::Unlock(0);
  ASSERT_TRUE(PumpUntil([&] { return st::StoreStatsCalls() > stores; }));
  Settle();
  EXPECT_EQ(st::SetAchievementCalls("ACH_A"), 1);
  EXPECT_EQ(st::StoreStatsCalls(), stores + 1);
}

TEST_F(AchievementTest, AListWithoutThePlatinumNeverQueuesIt) {
  Start({"ACH_A"});
  Achievement::Unlock(0);
  ASSERT_TRUE(PumpUntil([] { return Achievement::IsUnlocked(0); }));
  Settle();
  // The list is complete once ACH_A is achieved, which is the moment a platinum would be due if
  // the list had one.
  EXPECT_EQ(st::SetAchievementCalls(kPlatinum), 0);
}

TEST_F(AchievementTest, ResetAsksFirstAndRebuildsTheList) {
  Start({"ACH_A", "ACH_B"});
  Achievement::Unlock(0);
  ASSERT_TRUE(PumpUntil([] { return st::SetAchievementCalls("ACH_A") == 1; }));
  Settle();

  // Headless, the yes/no box cannot be shown: the reset is declined.
  std::vector<std::string> boxes;
  compat::win32::SetMessageBoxObserver([&](const char* text, const char* caption, UINT type) {
    boxes.push_back(std::string(caption) + "|" + text + "|" + std::to_string(type));
  });
  // ResetAll returns true for a declined reset as well as a confirmed one; only the list's state
  // tells them apart.
  EXPECT_TRUE(Achievement::ResetAll());
  Settle();
  EXPECT_TRUE(Achievement::IsUnlocked(0)) << "declined reset changed something";
  // Comparing the whole vector also proves that no completion box followed the declined question.
  EXPECT_EQ(boxes, (std::vector<std::string>{"Alert|[Alert] Do you RESET All Achievement?|4"}));

  Achievement::SetConfirmation([](const char*, const char*) { return true; });
  EXPECT_TRUE(Achievement::ResetAll());
  ASSERT_TRUE(PumpUntil([] { return !Achievement::IsUnlocked(0); }));
  EXPECT_EQ(Achievement::GetCount(), 2);
  EXPECT_EQ(boxes.back(), "Complete|Completed RESET All Achievement.|0");
  // The observer holds a reference to the local `boxes`, so it is removed before the test ends.
  compat::win32::SetMessageBoxObserver({});
}

TEST_F(AchievementTest, RefusedStoreRebuildsTheListFromSteam) {
  Start({"ACH_A", "ACH_B"});
  // Set before the unlock so that the worker's very next store is the refused one.
  st::SetStoreResult(steam::kResultInvalidParam);
  const int stores = st::StoreStatsCalls();
  Achievement::Unlock(1);
  // Wait for the worker's store without delivering its answer yet.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // PumpUntil would not do here: it delivers callbacks, and the refusal could rebuild the list
  // before the check that the flag is already set.
  while (st::StoreStatsCalls() == stores && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GT(st::StoreStatsCalls(), stores);
  EXPECT_TRUE(Achievement::IsUnlocked(1));
  // Steam does not keep it; the refused store's answer rebuilds the list.
  ASSERT_TRUE(steam::SteamUserStats()->ClearAchievement("ACH_B"));
  ASSERT_TRUE(PumpUntil([] { return !Achievement::IsUnlocked(1); }));
  EXPECT_EQ(Achievement::GetCount(), 2);
}

TEST_F(AchievementTest, OverlayFlagFollowsTheNotifications) {
  Start({"ACH_A"});
  st::SetOverlayActive(true);
  // The overlay state changes through a callback, so it has to be pumped for rather than read at
  // once.
  ASSERT_TRUE(PumpUntil([] { return Achievement::IsOverlayActive(); }));
  st::SetOverlayActive(false);
  ASSERT_TRUE(PumpUntil([] { return !Achievement::IsOverlayActive(); }));
}

TEST_F(AchievementTest, FinalizeStopsTheWorkerAndForgetsTheList) {
  Start({"ACH_A"});
  Achievement::Unlock(0);
  // Called straight after Unlock with no pumping between, so the worker may still be busy with the
  // request or its answer undelivered.
  EXPECT_TRUE(Achievement::Finalize());
  EXPECT_EQ(Achievement::GetCount(), 0);
  EXPECT_EQ(Achievement::Unlock(0), -1);
  steam::RunCallbacks();  // nothing may reach the deleted object
  EXPECT_FALSE(Achievement::Finalize());
  // A new start works again.
  ASSERT_TRUE(Achievement::Initialize());
  ASSERT_TRUE(PumpUntil([] { return Achievement::GetCount() == 1; }));
}

TEST_F(AchievementTest, WorkerStartsThroughItsHookAndStopsOnTheQuitFlag) {
  std::atomic<bool> started{false}, quit{false};
  // The hooks run on the worker's side and refer to these locals, hence the atomics.
  Achievement::SetWorkerHooks({[&] { started = true; }, [&] { return quit.load(); }, {}});
  Start({"ACH_A", "ACH_B"});
  EXPECT_TRUE(started);
  quit = true;
  // Give the worker time to see the flag; afterwards no unlock is sent.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Achievement::Unlock(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  steam::RunCallbacks();
  EXPECT_EQ(st::SetAchievementCalls("ACH_A"), 0);
  // Finalize still returns true after the worker has quit by itself. Calling it here, not just in
  // TearDown, ends the object while `started` and `quit` still exist.
  EXPECT_TRUE(Achievement::Finalize());
}

}  // namespace
