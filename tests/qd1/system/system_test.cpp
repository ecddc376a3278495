/*
 * Starts and stops the whole system layer (save folder, log, data archive, Steam and achievements)
 * in a temporary home directory. Tests prepare Steam's state through the hooks in st, call
 * SystemStartUp, and then use SteamFrame as one pass of the window loop. Controllers, overlay
 * changes and the achievement list show up through those passes, so a test that changes Steam's
 * state has to run a frame before it looks. Failed starts are judged by the message box they show
 * and by what they leave open.
 */
#include "framework/system/system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "framework/achievement/achievement.h"
#include "framework/system/log.h"
#include "framework/system/save_folder.h"
#include "paths/paths.h"
#include "qd1/src/framework/archive/Archive.h"
#include "steam/steam_testing.h"
#include "support/archive/archive_fixture.h"
#include "support/services/scoped_env.h"
#include "support/test_env.h"
#include "win32/message_box.h"

namespace fs = std::filesystem;
namespace steam = compat::steam;
namespace st = compat::steam::testing;

namespace {

std::vector<std::string> g_debug;
void CollectDebug(const char* text) { g_debug.emplace_back(text); }
// Compares whole texts, so the closing line feed has to be part of the argument.
bool DebugSaid(const std::string& text) {
  return std::find(g_debug.begin(), g_debug.end(), text) != g_debug.end();
}

// Collects the message boxes shown while it exists ("caption|text").
struct BoxRecorder {
  std::vector<std::string> seen;
  BoxRecorder() {
    // The observer holds this recorder's address, so the object must stay where it is until its
    // destructor removes the observer. Two recorders at once would not work: the first one
    // destroyed clears the observer for both.
    compat::win32::SetMessageBoxObserver([this](const char* text, const char* caption, UINT) {
      seen.push_back(std::string(caption) + "|" + text);
    });
  }
  ~BoxRecorder() { compat::win32::SetMessageBoxObserver({}); }
};

// The first number is the start of 2026. Forty days on is 10 February, because January takes 31 of
// them, and the last term adds ten hours.
std::time_t FixedClock() { return 1767225600 + 86400 * 40 + 3600 * 10; }  // 2026-02-10 10:00 UTC

// A temporary home with a documents folder and a small data archive.
class SystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = qdtest::MakeTempDir("home");
    env_.Set("HOME", home_);
    // With this variable unset, the documents folder is expected at Documents below HOME, which is
    // the path English() spells out.
    env_.Set("XDG_DOCUMENTS_DIR", nullptr);
    env_.Set("XDG_CONFIG_HOME", home_ + "/.config");
    env_.Set("XDG_DATA_HOME", home_ + "/.local/share");
    env_.Set("TZ", "UTC");
    tzset();
    SetLogClock(FixedClock);
    st::Reset();
    g_debug.clear();
    SetDebugOutputObserver(CollectDebug);
    // The path has to be in place before SystemStartUp, which opens the archive. Its one file
    // holds the five bytes "hello", the size a test asks for later.
    SetDataArchivePath(qdtest::WriteTestArchive("arc", {{"etc/a.txt", "hello", true, false}},
                                                Qd1ArchiveOptions()));
  }
  // Runs after failed starts too, and after a test that has already shut down, so SystemShutDown
  // has to accept being called with nothing running.
  void TearDown() override {
    SystemShutDown();
    StopLogFile();
    SetDataArchivePath("");
    SetDebugOutputObserver(nullptr);
    SetLogClock(nullptr);
    st::Reset();
  }
  std::string English() const { return home_ + "/Documents/My Games/Brindlecove/OSV/english"; }

  // Runs window-loop passes until `done` (at most two seconds).
  static bool FramesUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 2000; ++i) {
      // The pass comes before the check, so at least one frame runs even if the condition already
      // holds.
      SteamFrame();
      if (done()) return true;
      // The pause gives work outside this thread time to finish between two passes.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  qdtest::ScopedEnv env_;
  std::string home_;
};

TEST_F(SystemTest, StartBringsUpEveryServiceWithoutALog) {
  ASSERT_TRUE(SystemStartUp(false));
  EXPECT_TRUE(fs::is_directory(English()));
  EXPECT_TRUE(fs::is_empty(English())) << "no log without the debug option";
  EXPECT_TRUE(ArchiveIsOpen());
  EXPECT_EQ(ArchiveFileSize("etc/a.txt"), 5);
  EXPECT_TRUE(steam::IsRunning());
  EXPECT_EQ(steam::SteamUtils()->GetOverlayNotificationPosition(),
            steam::NotificationPosition::kTopRight);
  // The achievement list arrives through the window loop's Steam work.
  ASSERT_TRUE(FramesUntil([] { return AchievementIndexByName("ACH_ZOZI_08") == 8; }));
  EXPECT_TRUE(DebugSaid("Received stats and achievements from Steam\n"));

  SystemShutDown();
  EXPECT_FALSE(ArchiveIsOpen());
  EXPECT_FALSE(steam::IsRunning());
  EXPECT_FALSE(AchievementsWorkerRunning());
  EXPECT_EQ(AchievementIndexByName("ACH_ZOZI_08"), 0) << "achievements released";
  EXPECT_EQ(SaveRoot(), "");
  EXPECT_EQ(LanguageFolder(), "");
}

TEST_F(SystemTest, DebugStartWritesTheDatedLog) {
  ASSERT_TRUE(SystemStartUp(true));
  const std::string log = English() + "/qd1_20260210.log";
  EXPECT_EQ(LogFilePath(), log);
  ASSERT_TRUE(fs::exists(log));
  LogFile("\n---- qd1 start ----------------------------------\n");
  LogTimeStamp();
  // The file holds exactly what this test wrote, so the debug start itself adds no text to it.
  EXPECT_EQ(qdtest::ReadFile(log),
            "\n---- qd1 start ----------------------------------\n2026.02.10 10:00\n");
}

TEST_F(SystemTest, MissingArchiveStopsTheStartWithAMessage) {
  SetDataArchivePath(home_ + "/nowhere/qd1_data.bin");
  BoxRecorder boxes;
  // The console text is captured just to keep it out of the test output; the message box is what
  // counts.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(SystemStartUp(true));
  testing::internal::GetCapturedStdout();
  // Comparing the whole list also proves that exactly one box was shown.
  EXPECT_EQ(boxes.seen, (std::vector<std::string>{"Fatal Error|Data file open error.\n"}));
  EXPECT_FALSE(steam::IsRunning());
  EXPECT_EQ(LogFilePath(), "");
}

TEST_F(SystemTest, SteamThatWillNotStartStopsTheStartWithAMessage) {
  st::SetInitResult(false);
  BoxRecorder boxes;
  EXPECT_FALSE(SystemStartUp(false));
  EXPECT_EQ(boxes.seen, (std::vector<std::string>{"Fatal Error|Steam could not be started.\n"}));
  EXPECT_FALSE(ArchiveIsOpen()) << "a failed start leaves nothing open";
  EXPECT_FALSE(AchievementsWorkerRunning());
}

// A controller interface that fails to start is no reason to stop: the start succeeds, the failure
// goes to the debug output, and later queries answer as if no controller were connected.
TEST_F(SystemTest, ControllerInterfaceFailureIsOnlyReported) {
  st::SetControllerInitResult(false);
  ASSERT_TRUE(SystemStartUp(false));
  EXPECT_TRUE(DebugSaid("SteamController()->Init failed.\n"));
  SteamFrame();
  EXPECT_EQ(SteamControllerCount(), 0);
  EXPECT_FALSE(SteamDigitalAction(0, kSteamButtonA));
}

TEST_F(SystemTest, SteamControllersAndTheirActions) {
  // With SDL controllers left out of the report, the counts below depend on the pads added through
  // st.
  st::SetReportSdlControllers(false);
  ASSERT_TRUE(SystemStartUp(false));
  SteamFrame();
  EXPECT_EQ(SteamControllerCount(), 0) << "Steam running, nothing connected";
  EXPECT_FALSE(SteamDigitalAction(0, kSteamDpadUp));

  const auto pad = st::AddController();
  st::SetDigital(pad, "BUTTON_Y", true);
  st::SetAnalog(pad, "Stick_R", -0.25f, 0.5f);
  SteamFrame();
  ASSERT_EQ(SteamControllerCount(), 1);
  // The last two rows lie just outside the range of actions, at -1 and at the count itself, and
  // must read as not pressed.
  const struct { int action; bool pressed; } digital[] = {
      {kSteamButtonY, true}, {kSteamButtonX, false}, {kSteamDpadUp, false}, {-1, false},
      {kSteamDigitalCount, false},
  };
  for (const auto& d : digital) EXPECT_EQ(SteamDigitalAction(0, d.action), d.pressed) << d.action;
  EXPECT_FALSE(SteamDigitalAction(1, kSteamButtonY)) << "index not below the count";
  EXPECT_FALSE(SteamDigitalAction(-1, kSteamButtonY));
  // Neither a real reading nor the zero fallback would leave a 9, so an output that is not written
  // shows up.
  float x = 9, y = 9;
  SteamAnalogAction(0, kSteamStickR, &x, &y);
  EXPECT_FLOAT_EQ(x, -0.25f);
  EXPECT_FLOAT_EQ(y, 0.5f);
  // There is no controller 3. Both outputs are set to zero and do not keep the -0.25 and 0.5 of
  // the call before.
  SteamAnalogAction(3, kSteamStickR, &x, &y);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);

  // Another controller in place of the first, same count: the new one counts.
  st::RemoveController(pad);
  const auto other = st::AddController();
  st::SetDigital(other, "START", true);
  SteamFrame();
  // The count is 1 before and after the swap, so a list refreshed only when the count changes
  // would still hold the removed pad.
  ASSERT_EQ(SteamControllerCount(), 1);
  EXPECT_TRUE(SteamDigitalAction(0, kSteamStart));
}

TEST_F(SystemTest, ControllerListHoldsAllSixteen) {
  st::SetReportSdlControllers(false);
  ASSERT_TRUE(SystemStartUp(false));
  std::vector<steam::ControllerHandle> pads;
  // Two pads more than the list can hold. Index 15 is its last slot, and the button set on
  // pads[15] shows that this slot belongs to the sixteenth pad added.
  for (int i = 0; i < 18; ++i) pads.push_back(st::AddController());
  st::SetDigital(pads[15], "R1", true);
  SteamFrame();  // the handles (the interface starts after the first fetch)
  SteamFrame();  // the list
  EXPECT_EQ(SteamControllerCount(), steam::kMaxControllers);
  EXPECT_TRUE(SteamDigitalAction(15, kSteamR1));
}

TEST_F(SystemTest, HandlesAreFetchedOnceSteamDeliversThem) {
  st::SetReportSdlControllers(false);
  st::SetActionHandlesReady(false);
  // The pad and its button are set before the start, so the handles are the one thing that holds
  // back the count. Two frames pass first because a fetch and a refresh need one each; a count of
  // 0 is then not just the usual delay.
  const auto pad = st::AddController();
  st::SetDigital(pad, "DPAD_UP", true);
  ASSERT_TRUE(SystemStartUp(false));
  SteamFrame();
  SteamFrame();
  EXPECT_EQ(SteamControllerCount(), 0) << "no handles, no controller list yet";
  st::SetActionHandlesReady(true);
  SteamFrame();  // fetches the handles
  SteamFrame();  // refreshes the list
  ASSERT_EQ(SteamControllerCount(), 1);
  EXPECT_TRUE(SteamDigitalAction(0, kSteamDpadUp));
}

TEST_F(SystemTest, OverlayFollowsItsCallbacks) {
  ASSERT_TRUE(SystemStartUp(false));
  EXPECT_FALSE(IsOverlayActive());
  st::SetOverlayActive(true);
  EXPECT_FALSE(IsOverlayActive()) << "only the pump delivers";
  // IsOverlayActive answers from what the callbacks last reported, so its value is as old as the
  // latest frame. Closing the overlay takes a frame just as opening it does.
  SteamFrame();
  EXPECT_TRUE(IsOverlayActive());
  st::SetOverlayActive(false);
  SteamFrame();
  EXPECT_FALSE(IsOverlayActive());
  SystemShutDown();
  EXPECT_FALSE(IsOverlayActive());
}

TEST(SystemArchivePath, DefaultsToTheProgramFolder) {
  // An empty path brings back the default, so this test needs no fixture and no started system.
  SetDataArchivePath("");
  const std::string path = DataArchivePath();
  EXPECT_EQ(fs::path(path).filename(), "qd1_data.bin");
  // This holds only if ProgramFolder() ends with a separator: the parent of "/a/b/" is "/a/b", but
  // the parent of "/a/b" is "/a".
  EXPECT_EQ(fs::path(path).parent_path(), fs::path(compat::paths::ProgramFolder()).parent_path());
}

}  // namespace
