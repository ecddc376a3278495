#include "steam/steam.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "steam/steam_testing.h"
#include "support/services/scoped_env.h"
#include "support/services/virtual_pad.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
namespace steam = compat::steam;
namespace st = compat::steam::testing;

namespace {

// Records every callback it receives, with the receiving thread.
struct Recorder {
  std::vector<steam::UserStatsReceived> received;
  std::vector<steam::UserStatsStored> stored;
  std::vector<std::string> achievements;
  std::vector<int> overlay;
  // Gets one entry per callback of whatever kind, in order of delivery.
  std::vector<std::thread::id> threads;

  // The pointed-to struct is copied, so the test can look at it after the delivery is over.
  void OnReceived(const steam::UserStatsReceived* p) { received.push_back(*p); Seen(); }
  void OnStored(const steam::UserStatsStored* p) { stored.push_back(*p); Seen(); }
  void OnAchievement(const steam::UserAchievementStored* p) {
    achievements.emplace_back(p->achievementName);
    Seen();
  }
  void OnOverlay(const steam::GameOverlayActivated* p) { overlay.push_back(p->active); Seen(); }
  void Seen() { threads.push_back(std::this_thread::get_id()); }

  // The callbacks are declared after the vectors they fill, so they register last and unregister
  // first: no delivery can reach a vector that is not alive. They hold this, so a Recorder must
  // stay at one address.
  steam::Callback<Recorder, steam::UserStatsReceived> cbReceived{this, &Recorder::OnReceived};
  steam::Callback<Recorder, steam::UserStatsStored> cbStored{this, &Recorder::OnStored};
  steam::Callback<Recorder, steam::UserAchievementStored> cbAch{this, &Recorder::OnAchievement};
  steam::Callback<Recorder, steam::GameOverlayActivated> cbOverlay{this, &Recorder::OnOverlay};
};

class SteamTest : public ::testing::Test {
 protected:
  // The order matters: the data folder is redirected before anything can touch the disk, and the
  // app is defined before Init so that it starts with these three achievements and one stat.
  void SetUp() override {
    env_.Set("XDG_DATA_HOME", qdtest::MakeTempDir("data"));
    st::Reset();
    steam::AppDefinition def;
    def.appId = 4242;
    def.storageName = "game";
    def.achievements = {"ACH_A", "ACH_B", "ACH_C"};
    def.stats = {"PLAYS"};
    steam::SetAppDefinition(def);
    ASSERT_TRUE(steam::Init());
  }
  void TearDown() override { st::Reset(); }

  // Requests the stats and delivers the answer.
  void Request() {
    // A failed assertion here leaves only this helper; the calling test would go on.
    ASSERT_TRUE(steam::SteamUserStats()->RequestCurrentStats());
    steam::RunCallbacks();
  }

  // Destroyed after TearDown has run, so the data folder is still the temporary one during the
  // final reset.
  qdtest::ScopedEnv env_;
};

TEST_F(SteamTest, InterfacesExistOnlyWhileRunning) {
  EXPECT_NE(steam::SteamUserStats(), nullptr);
  EXPECT_NE(steam::SteamUser(), nullptr);
  EXPECT_EQ(steam::SteamUtils()->GetAppID(), 4242u);
  EXPECT_NE(steam::SteamController(), nullptr);
  steam::Shutdown();
  EXPECT_FALSE(steam::IsRunning());
  EXPECT_EQ(steam::SteamUserStats(), nullptr);
  EXPECT_EQ(steam::SteamUtils(), nullptr);
  EXPECT_EQ(steam::SteamController(), nullptr);
  st::SetInitResult(false);
  EXPECT_FALSE(steam::Init());
  EXPECT_EQ(steam::SteamUser(), nullptr);
}

TEST_F(SteamTest, CallbacksWaitForThePumpAndReachOnlyTheirReceivers) {
  Recorder rec;
  // Requested on another thread, delivered on this one.
  std::thread([] { steam::SteamUserStats()->RequestCurrentStats(); }).join();
  st::SetOverlayActive(true);
  EXPECT_TRUE(rec.received.empty());
  // The two are the stats answer and the overlay change. The join above makes the count certain,
  // as the request is queued before the thread ends.
  EXPECT_EQ(st::PendingCallbacks(), 2);
  steam::RunCallbacks();
  ASSERT_EQ(rec.received.size(), 1u);
  EXPECT_EQ(rec.received[0].gameId, 4242u);
  EXPECT_EQ(rec.received[0].result, steam::kResultOk);
  EXPECT_EQ(rec.overlay, std::vector<int>{1});
  EXPECT_TRUE(rec.stored.empty());
  for (auto id : rec.threads) EXPECT_EQ(id, std::this_thread::get_id());

  // A receiver that is gone gets nothing; the others still do.
  {
    // This one is registered when the overlay change is queued but destroyed before the pump runs.
    // Receivers are therefore matched at delivery, not at queueing, and rec still gets its 0.
    Recorder gone;
    st::SetOverlayActive(false);
  }
  steam::RunCallbacks();
  EXPECT_EQ(rec.overlay, (std::vector<int>{1, 0}));
}

TEST_F(SteamTest, AReceiverMayUnregisterAnotherDuringDelivery) {
  struct Killer {
    std::unique_ptr<Recorder>* victim;
    void On(const steam::GameOverlayActivated*) { victim->reset(); }
    steam::Callback<Killer, steam::GameOverlayActivated> cb{this, &Killer::On};
  };
  std::unique_ptr<Recorder> victim;
  Killer killer{&victim};  // registered before the victim, so it runs first
  victim = std::make_unique<Recorder>();
  st::SetOverlayActive(true);
  steam::RunCallbacks();  // the victim must not be called after its death
  EXPECT_EQ(victim, nullptr);
}

TEST_F(SteamTest, AchievementsPersistThroughTheStatsFile) {
  Recorder rec;
  bool done = true;
  EXPECT_FALSE(steam::SteamUserStats()->GetAchievement("ACH_A", &done)) << "before the request";
  Request();
  auto* stats = steam::SteamUserStats();
  EXPECT_EQ(stats->GetNumAchievements(), 3u);
  EXPECT_STREQ(stats->GetAchievementName(1), "ACH_B");
  EXPECT_STREQ(stats->GetAchievementName(3), "");
  ASSERT_TRUE(stats->GetAchievement("ACH_B", &done));
  EXPECT_FALSE(done);
  EXPECT_FALSE(stats->GetAchievement("ACH_NOPE", &done));

  EXPECT_TRUE(stats->SetAchievement("ACH_B"));
  EXPECT_TRUE(stats->SetStat("PLAYS", 7));
  EXPECT_TRUE(stats->StoreStats());
  EXPECT_TRUE(stats->StoreStats());  // nothing new: no second achievement callback
  steam::RunCallbacks();
  // Both stores are answered, so there are two stored callbacks, but ACH_B is announced once
  // because the second store found it already saved.
  EXPECT_EQ(rec.stored.size(), 2u);
  EXPECT_EQ(rec.achievements, std::vector<std::string>{"ACH_B"});
  // The file lists every defined achievement in the order of the definition, with 0 for those not
  // earned, and the stats after them.
  EXPECT_EQ(qdtest::ReadFile(st::StatsFilePath()),
            "achievement ACH_A 0\nachievement ACH_B 1\nachievement ACH_C 0\nstat PLAYS 7\n");

  // A later run reads them back.
  steam::Shutdown();
  ASSERT_TRUE(steam::Init());
  // A restart alone does not make the stats readable; the new run has to request them before ACH_B
  // and PLAYS can be read.
  Request();
  ASSERT_TRUE(steam::SteamUserStats()->GetAchievement("ACH_B", &done));
  EXPECT_TRUE(done);
  int32_t plays = 0;
  EXPECT_TRUE(steam::SteamUserStats()->GetStat("PLAYS", &plays));
  EXPECT_EQ(plays, 7);
}

TEST_F(SteamTest, DamagedOrForeignLinesInTheFileAreSkippedAndKept) {
  // Nothing has been stored yet, so the folder for the file may not exist.
  fs::create_directories(fs::path(st::StatsFilePath()).parent_path());
  // Only the ACH_C line is usable. The first PLAYS value is too large for 32 bits and the last has
  // none, so PLAYS stays 0. ACH_OTHER_GAME is not among the defined names, yet it has to survive
  // the rewrite done by StoreStats.
  qdtest::WriteFile(st::StatsFilePath(),
                    "achievement ACH_C 1\n"
                    "garbage\n"
                    "stat PLAYS 99999999999999\n"
                    "achievement " + std::string(300, 'N') + " 1\n"
                    "achievement ACH_OTHER_GAME 1\n"
                    "stat PLAYS\n");
  Request();
  auto* stats = steam::SteamUserStats();
  bool done = false;
  ASSERT_TRUE(stats->GetAchievement("ACH_C", &done));
  EXPECT_TRUE(done);
  // Starts at -1 so that the 0 read below must have been written by GetStat.
  int32_t plays = -1;
  ASSERT_TRUE(stats->GetStat("PLAYS", &plays));
  EXPECT_EQ(plays, 0);
  ASSERT_TRUE(stats->StoreStats());
  const std::string text = qdtest::ReadFile(st::StatsFilePath());
  EXPECT_NE(text.find("achievement ACH_OTHER_GAME 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("achievement ACH_C 1\n"), std::string::npos) << text;
}

TEST_F(SteamTest, FailedStoresAndRequestsAreReportedAndKeepTheFile) {
  Recorder rec;
  Request();
  steam::SteamUserStats()->SetAchievement("ACH_A");
  ASSERT_TRUE(steam::SteamUserStats()->StoreStats());
  steam::RunCallbacks();
  // Taken after a successful store, so it holds ACH_A as earned; the failed store further down
  // must leave exactly this text.
  const std::string before = qdtest::ReadFile(st::StatsFilePath());

  st::SetStoreResult(steam::kResultFail);
  steam::SteamUserStats()->SetAchievement("ACH_C");
  // A store that is going to fail still returns true: the call only says that it was accepted, and
  // the failure comes with the callback.
  ASSERT_TRUE(steam::SteamUserStats()->StoreStats());
  st::SetRequestResult(steam::kResultFail);
  steam::SteamUserStats()->RequestCurrentStats();
  steam::RunCallbacks();
  ASSERT_EQ(rec.stored.size(), 2u);
  EXPECT_EQ(rec.stored[1].result, steam::kResultFail);
  EXPECT_EQ(rec.received.back().result, steam::kResultFail);
  // ACH_C was set in memory, but its store failed, so no achievement callback may announce it.
  EXPECT_EQ(rec.achievements, std::vector<std::string>{"ACH_A"});
  EXPECT_EQ(qdtest::ReadFile(st::StatsFilePath()), before);
  EXPECT_EQ(st::StoreStatsCalls(), 2);
  EXPECT_EQ(st::SetAchievementCalls("ACH_C"), 1);
}

TEST_F(SteamTest, UnknownAchievementsWarnThroughTheHook) {
  // Static because the hook is a lambda without captures and can reach only such a variable. The
  // list outlives the test, hence the clear before use.
  static std::vector<std::string> warnings;
  warnings.clear();
  steam::SteamUtils()->SetWarningMessageHook(
      [](int, const char* text) { warnings.emplace_back(text); });
  Request();
  EXPECT_FALSE(steam::SteamUserStats()->SetAchievement("ACH_MISSING"));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("ACH_MISSING"), std::string::npos);
}

TEST_F(SteamTest, CrashDumpsAreRecordedWithTheirComment) {
  steam::SetMiniDumpComment("Minidump comment: qd1.exe buildID=20160303\n");
  steam::WriteMiniDump(0xC0000005u, nullptr, 20160303u);
  auto dumps = st::MiniDumps();
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_EQ(dumps[0].exceptionCode, 0xC0000005u);
  EXPECT_EQ(dumps[0].buildId, 20160303u);
  EXPECT_EQ(dumps[0].comment, "Minidump comment: qd1.exe buildID=20160303\n");
  // The exception code is written in hex and the build number in decimal. The comment brings its
  // own newline, and the record still ends in just one.
  const std::string onDisk =
      qdtest::ReadFile(std::string(std::getenv("XDG_DATA_HOME")) + "/game/crashdumps.txt");
  EXPECT_EQ(onDisk, "code=0xc0000005 build=20160303 comment=Minidump comment: qd1.exe buildID=20160303\n");
}

// A fault inside the stand-in's own work (here its warning hook, which runs
// under the stand-in's lock) still gets its dump: the crash reporter does
// not wait for that lock.
class SteamDeathTest : public SteamTest {};

TEST_F(SteamDeathTest, CrashInsideTheStandInStillWritesItsDump) {
  EXPECT_EXIT(
      {
        alarm(10);  // a hang ends the child instead of the test run
        steam::SteamUtils()->SetWarningMessageHook([](int, const char*) {
          steam::SetMiniDumpComment("inside\n");
          steam::WriteMiniDump(0xC0000005u, nullptr, 7u);
          std::_Exit(3);
        });
        steam::SteamUserStats()->SetAchievement("ACH_MISSING");
      },
      ::testing::ExitedWithCode(3), "");
  // The child inherited the same data folder, so the parent can read the dump it left behind.
  EXPECT_EQ(qdtest::ReadFile(std::string(std::getenv("XDG_DATA_HOME")) + "/game/crashdumps.txt"),
            "code=0xc0000005 build=7 comment=inside\n");
}

TEST_F(SteamTest, OverlayNotificationPositionIsKept) {
  steam::SteamUtils()->SetOverlayNotificationPosition(steam::NotificationPosition::kTopRight);
  EXPECT_EQ(steam::SteamUtils()->GetOverlayNotificationPosition(),
            steam::NotificationPosition::kTopRight);
}

// --- Controllers ----------------------------------------------------------

class SteamControllerTest : public SteamTest {
 protected:
  // The base part comes first, so the app is running before SDL starts; teardown goes the opposite
  // way.
  void SetUp() override {
    SteamTest::SetUp();
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  }
  void TearDown() override {
    st::Reset();  // closes the stand-in's controllers before SDL goes
    SDL_Quit();
  }
};

TEST_F(SteamControllerTest, InjectedControllersAnswerTheirActions) {
  auto* input = steam::SteamController();
  ASSERT_TRUE(input->Init());
  // One slot more than the maximum, all zero at the start.
  steam::ControllerHandle list[steam::kMaxControllers + 1] = {};
  EXPECT_EQ(input->GetConnectedControllers(list), 0);

  auto pad = st::AddController();
  st::SetDigital(pad, "BUTTON_A", true);
  st::SetAnalog(pad, "Stick_L", 0.75f, -0.5f);
  ASSERT_EQ(input->GetConnectedControllers(list), 1);
  EXPECT_EQ(list[0], pad);

  const auto a = input->GetDigitalActionHandle("BUTTON_A");
  const auto b = input->GetDigitalActionHandle("BUTTON_B");
  const auto stick = input->GetAnalogActionHandle("Stick_L");
  // Zero is the answer for an unknown name, so a real handle must differ from it, and two actions
  // must not share one.
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(input->GetDigitalActionHandle("Stick_L"), 0u) << "an analog name is no digital action";
  EXPECT_EQ(input->GetDigitalActionHandle("NO_SUCH_ACTION"), 0u);
  EXPECT_NE(input->GetActionSetHandle("DefaultControls"), 0u);

  auto da = input->GetDigitalActionData(pad, a);
  EXPECT_TRUE(da.active && da.state);
  // BUTTON_B was never set. It reads as active but not pressed, which is different from the
  // inactive answer for a controller or handle that does not exist.
  da = input->GetDigitalActionData(pad, b);
  EXPECT_TRUE(da.active && !da.state);
  auto an = input->GetAnalogActionData(pad, stick);
  EXPECT_TRUE(an.active);
  EXPECT_FLOAT_EQ(an.x, 0.75f);
  EXPECT_FLOAT_EQ(an.y, -0.5f);
  // Unknown controllers and handles read as inactive.
  EXPECT_FALSE(input->GetDigitalActionData(pad + 100, a).active);
  EXPECT_FALSE(input->GetDigitalActionData(pad, 999).active);

  st::RemoveController(pad);
  EXPECT_EQ(input->GetConnectedControllers(list), 0);
  EXPECT_FALSE(input->GetDigitalActionData(pad, a).active);
}

TEST_F(SteamControllerTest, HandlesAndControllersNeedAStartedInterface) {
  // Added before the interface is started: it is not reported yet, but it is not lost either and
  // shows up once Init has succeeded.
  auto pad = st::AddController();
  steam::ControllerHandle list[steam::kMaxControllers] = {};
  auto* input = steam::SteamController();
  EXPECT_EQ(input->GetConnectedControllers(list), 0) << "before Init";
  EXPECT_EQ(input->GetDigitalActionHandle("DPAD_UP"), 0u);

  st::SetControllerInitResult(false);
  EXPECT_FALSE(input->Init());
  st::SetControllerInitResult(true);
  ASSERT_TRUE(input->Init());
  // Even after Init the handles can be unavailable for a while and come back as 0, so a caller has
  // to ask again instead of keeping the first answer.
  st::SetActionHandlesReady(false);
  EXPECT_EQ(input->GetDigitalActionHandle("DPAD_UP"), 0u);
  EXPECT_EQ(input->GetActionSetHandle("DefaultControls"), 0u);
  st::SetActionHandlesReady(true);
  EXPECT_NE(input->GetDigitalActionHandle("DPAD_UP"), 0u);
  EXPECT_EQ(input->GetConnectedControllers(list), 1);
  EXPECT_EQ(list[0], pad);

  st::SetControllerAvailable(false);
  EXPECT_EQ(steam::SteamController(), nullptr);
}

TEST_F(SteamControllerTest, ReportsNoMoreThanSixteen) {
  ASSERT_TRUE(steam::SteamController()->Init());
  for (int i = 0; i < 20; ++i) st::AddController();
  steam::ControllerHandle list[steam::kMaxControllers + 1];
  // Fills the extra slot with a marker. With 20 controllers added, slots 0 to 15 may be written,
  // while slot 16 must still hold the marker.
  std::fill(std::begin(list), std::end(list), ~0ull);
  EXPECT_EQ(steam::SteamController()->GetConnectedControllers(list), steam::kMaxControllers);
  EXPECT_EQ(list[steam::kMaxControllers], ~0ull) << "wrote past the 16 handles";
}

// An SDL virtual game controller stands for a real pad.
TEST_F(SteamControllerTest, SdlGameControllersAreReportedWithTheirActions) {
  auto pad = qdtest::VirtualDevice::Controller();
  ASSERT_TRUE(SDL_IsGameController(pad.index));

  auto* input = steam::SteamController();
  ASSERT_TRUE(input->Init());
  steam::ControllerHandle list[steam::kMaxControllers] = {};
  ASSERT_EQ(input->GetConnectedControllers(list), 1);

  pad.Button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
  pad.Axis(SDL_CONTROLLER_AXIS_RIGHTX, -1.0f);
  pad.Axis(SDL_CONTROLLER_AXIS_RIGHTY, 0.5f);
  auto l1 = input->GetDigitalActionData(list[0], input->GetDigitalActionHandle("L1"));
  auto r1 = input->GetDigitalActionData(list[0], input->GetDigitalActionHandle("R1"));
  EXPECT_TRUE(l1.active && l1.state);
  EXPECT_TRUE(r1.active && !r1.state);
  auto stick = input->GetAnalogActionData(list[0], input->GetAnalogActionHandle("Stick_R"));
  // The horizontal axis keeps its sign, while the vertical one is flipped: 0.5 in SDL becomes
  // -0.5. The tolerance on y allows for SDL's 16-bit axis values, which cannot hold one half
  // exactly.
  EXPECT_FLOAT_EQ(stick.x, -1.0f);
  EXPECT_NEAR(stick.y, -0.5f, 0.001f) << "SDL's down is the action's negative y";

  pad.Detach();
  EXPECT_EQ(input->GetConnectedControllers(list), 0);
}

}  // namespace
