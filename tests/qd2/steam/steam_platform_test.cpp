// Platform start-up, per-pass update and shutdown under a temporary HOME:
// the log lines in order, the save tree, the data archive and Steam.
#include "steam/SteamPlatform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Achievement.h"
#include "common/archive/ArchiveKeys.h"
#include "hooks/SysHooks.h"
#include "qd2/platform/archive/Archive.h"
#include "steam/Log.h"
#include "steam/SavePath.h"
#include "steam/steam_testing.h"
#include "support/services/scoped_env.h"
#include "support/test_env.h"
#include "tools/archive/ArchiveWriter.h"
#include "win32/message_box.h"

namespace st = compat::steam::testing;

namespace {

bool IsFolder(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

class SteamPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = qdtest::MakeTempDir("steam");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    // The archive is written under a relative name and start-up is expected to find it there, so
    // the test has to run inside its own folder. The old folder is kept for TearDown.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    env_.Set("XDG_DOCUMENTS_DIR", dir_ + "/docs");
    env_.Set("XDG_DATA_HOME", dir_ + "/data");
    root_ = dir_ + "/docs/My Games/Brindlecove/KTW/";

    st::Reset();
    compat::steam::AppDefinition app;
    app.appId = 0x13579;
    app.storageName = "qd2";
    // Two names are registered, which is the count the start-up test waits for.
    app.achievements = {"ACH_A", Achievement::kPlatinumName};
    compat::steam::SetAppDefinition(app);

    Steam::InputServices input;
    input.initializeActions = [&] { calls_.push_back("actions"); };
    input.initializeInput = [&](HWND) { calls_.push_back("input devices"); };
    input.initializeCursor = [&](HWND) { calls_.push_back("cursor images"); };
    input.update = [&] { calls_.push_back("update"); };
    input.releaseCursor = [&] { calls_.push_back("cursor"); };
    input.releaseInput = [&] { calls_.push_back("input"); };
    Steam::SetInputServices(input);
    SysSetDebugOutputSink([&](const char* text) { debugger_.emplace_back(text); });
    // Each box is kept as "caption|text", so one string comparison checks both parts.
    compat::win32::SetMessageBoxObserver([&](const char* text, const char* caption, UINT) {
      boxes_.push_back(std::string(caption) + "|" + text);
    });
  }

  void TearDown() override {
    compat::win32::SetMessageBoxObserver({});
    SysSetDebugOutputSink({});
    Steam::SetInputServices({});
    Steam::OpenLog(false);
    Steam::ResetSaveFolder();
    ArchiveTerm();
    st::Reset();
    EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
  }

  // The ASSERT macros return from this helper only, so after a failure here the calling test still
  // runs on.
  void WriteArchive() {
    ArchiveWriter writer(Qd2ArchiveOptions());
    ASSERT_TRUE(writer.Add("script/main.lua", "return 1\n"));
    ASSERT_TRUE(writer.WriteTo("qd2_data_en_us.bin"));
  }

  // Splits the log at newlines and drops a last piece that has none: "a\nb\nc" gives "a" and "b".
  // Reading goes through LogPath, so it works only while that still names the file.
  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::string text = qdtest::ReadFile(Steam::LogPath());
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
      lines.push_back(text.substr(start, nl - start));
    return lines;
  }

  qdtest::ScopedEnv env_;
  std::string dir_, oldCwd_, root_;
  std::vector<std::string> calls_, debugger_, boxes_;
};

TEST_F(SteamPlatformTest, StartUpPassesAndShutdownLogInOrder) {
  WriteArchive();
  // The log goes into "english", and opening it does not create that folder. Without this line no
  // log file would appear and the checks on its lines would fail.
  ASSERT_TRUE(SysMakeDirs(root_ + "english"));  // made by an earlier run's region choice
  ASSERT_TRUE(Steam::Initialize(true));
  EXPECT_TRUE(IsFolder(root_));
  EXPECT_TRUE(ArchiveIsOpen());
  EXPECT_TRUE(compat::steam::IsRunning());
  EXPECT_EQ(compat::steam::SteamUtils()->GetOverlayNotificationPosition(),
            compat::steam::NotificationPosition::kTopRight);
  EXPECT_TRUE(Steam::InitializeInput(nullptr));
  EXPECT_TRUE(Steam::InitializeCursor(nullptr));
  // The achievement count becomes available only after some passes of Update, so the loop polls up
  // to 50 times with 2 ms between passes, about 100 ms in sleeps, and ends early once the count is
  // there.
  for (int i = 0; i < 50 && Achievement::GetCount() == 0; ++i) {
    Steam::Update();
    usleep(2000);
  }
  EXPECT_EQ(Achievement::GetCount(), 2);
  st::SetOverlayActive(true);
  Steam::Update();
  EXPECT_TRUE(Steam::IsOverlayActive());
  Steam::Finalize();
  EXPECT_FALSE(ArchiveIsOpen());
  EXPECT_FALSE(compat::steam::IsRunning());
  EXPECT_EQ(Achievement::GetCount(), 0);

  std::vector<std::string> lines = LogLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "=================================== qd2.exe Log ===================================");
  // The real clock is in use here, so only the width of the time stamp is checked: 16 characters.
  EXPECT_EQ(lines[1].size(), std::string("2024.03.07 12:05").size());
  lines.erase(lines.begin(), lines.begin() + 2);
  // The whole remaining log is compared, so an added, missing or moved line fails the test. The
  // Update passes leave no line, which keeps the list the same however often the loop ran.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Start Steam::Initialize", "\tInitArchive", "\tStart InitSteam",
                       "End Steam::Initialize", "Start Steam::InitializeInput",
                       "End Steam::InitializeInput", "Start Steam::InitializeCursor",
                       "End Steam::InitializeCursor", "Start Steam::Finalize", "\tRelease Cursor",
                       "\tRelease Input", "\tRelease Archivement", "\tRelease Archive",
                       "\tRelease Steam", "End Steam::Finalize"}));
  // Three start-up calls, at least one update and two releases make 6. The check also keeps the
  // iterator ranges below inside the vector. The number of updates in between varies, so only the
  // two ends are compared.
  ASSERT_GE(calls_.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(calls_.begin(), calls_.begin() + 4),
            (std::vector<std::string>{"actions", "input devices", "cursor images", "update"}));
  EXPECT_EQ(std::vector<std::string>(calls_.end() - 2, calls_.end()),
            (std::vector<std::string>{"cursor", "input"}));
  EXPECT_TRUE(boxes_.empty());
}

// No archive is written, so start-up must show the error box and return false. The archive step
// comes before Steam's, which is why Steam must not be running afterwards.
TEST_F(SteamPlatformTest, MissingDataArchiveIsFatal) {
  EXPECT_FALSE(Steam::Initialize(false));
  EXPECT_EQ(boxes_, (std::vector<std::string>{"Fatal Error|Data file open error.\n"}));
  EXPECT_FALSE(compat::steam::IsRunning());
  EXPECT_EQ(Steam::LogPath(), "");  // no log without the debug flag
}

TEST_F(SteamPlatformTest, SteamRefusalEndsStartUpAndControllerFailureDoesNot) {
  WriteArchive();
  ASSERT_TRUE(SysMakeDirs(root_ + "english"));
  st::SetInitResult(false);
  EXPECT_FALSE(Steam::Initialize(true));
  std::vector<std::string> lines = LogLines();
  // The last line is the one written before Steam was asked, so a refusal leaves the log without
  // an "End Steam::Initialize".
  EXPECT_EQ(lines.back(), "\tStart InitSteam");
  // Finalize is not called after the refused start, so the test closes the archive itself before
  // starting up again.
  ArchiveTerm();

  st::SetInitResult(true);
  st::SetControllerInitResult(false);
  ASSERT_TRUE(Steam::Initialize(true));
  // A controller failure is only reported to the debug output; Initialize still returns true and
  // logs its end line.
  EXPECT_NE(std::find(debugger_.begin(), debugger_.end(), "SteamController()->Init failed.\n"),
            debugger_.end());
  EXPECT_EQ(LogLines().back(), "End Steam::Initialize");
  Steam::Finalize();
}

}  // namespace
