/*
 * Checks that the save folder tree and the dated debug log end up where they should, inside a
 * temporary documents directory. The fixture points the environment at that directory, sets the
 * zone to UTC and gives the log a clock the tests can move, so paths and time stamps compare as
 * exact strings. Tests that log call SaveFolderInit first, because the log file lies in the
 * language folder it creates. Debug output is collected in a global list that SetUp empties.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/system/log.h"
#include "framework/system/save_folder.h"
#include "support/services/scoped_env.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace {

std::time_t g_now = 0;
std::time_t FakeClock() { return g_now; }

std::vector<std::string> g_debugLines;
void CollectDebug(const char* text) { g_debugLines.emplace_back(text); }

// A missing directory gives the same empty list as an empty one. The names are sorted because
// directory_iterator promises no order.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (!fs::is_directory(dir)) return names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A fresh documents folder per test, UTC dates and a fixed clock.
class SaveFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    docs_ = qdtest::MakeTempDir("docs");
    env_.Set("XDG_DOCUMENTS_DIR", docs_);
    env_.Set("TZ", "UTC");
    // The C library reads TZ again here; without the call it could keep using the zone from before
    // the change.
    tzset();
    SetLogClock(FakeClock);
    SetAt(2026, 3, 7, 9, 5);
    g_debugLines.clear();
    SetDebugOutputObserver(CollectDebug);
  }
  // The clock and the observer are set through free functions and would outlive the fixture, so
  // they are put back here.
  void TearDown() override {
    StopLogFile();
    SaveFolderClear();
    SetLogClock(nullptr);
    SetDebugOutputObserver(nullptr);
  }
  // std::tm counts years from 1900 and months from 0, so 2026 and 3 are stored as 126 and 2.
  // timegm reads the fields as UTC, matching TZ.
  static void SetAt(int y, int mo, int d, int h, int mi) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    g_now = timegm(&tm);
  }
  std::string English() const { return docs_ + "/My Games/Brindlecove/OSV/english"; }

  qdtest::ScopedEnv env_;
  std::string docs_;
};

TEST_F(SaveFolderTest, FreshAccountGetsTheWholeTree) {
  ASSERT_TRUE(SaveFolderInit());
  for (const char* level : {"/My Games", "/My Games/Brindlecove", "/My Games/Brindlecove/OSV",
                            "/My Games/Brindlecove/OSV/english"}) {
    EXPECT_TRUE(fs::is_directory(docs_ + level)) << level;
  }
  EXPECT_EQ(SaveRoot(), docs_ + "/My Games/Brindlecove/OSV/");
  EXPECT_EQ(LanguageFolder(), "english");
  EXPECT_EQ(SaveFilePath("ZAVE_SaveData01.dat"), English() + "/ZAVE_SaveData01.dat");
  // A backslash in a relative name comes out as a slash.
  EXPECT_EQ(SaveFilePath("sub\\x.dat"), English() + "/sub/x.dat");
  // Nothing else is created: no log without the debug option.
  StartLogFile(false);
  EXPECT_TRUE(FilesIn(English()).empty());
}

TEST_F(SaveFolderTest, UncreatableRootFallsBackToTheWorkingDirectory) {
  // A plain file already has the name of the first folder level, so that directory cannot be
  // created. The root then stays empty and paths become relative, still with the language folder
  // in front.
  qdtest::WriteFile(docs_ + "/My Games", "a file in the way");
  EXPECT_FALSE(SaveFolderInit());
  EXPECT_EQ(SaveRoot(), "");
  EXPECT_EQ(SaveFilePath("ZAVE_SystemSaveData.dat"), "english/ZAVE_SystemSaveData.dat");
}

TEST_F(SaveFolderTest, WithoutDebugNothingIsLoggedButLogPrintStillPrints) {
  ASSERT_TRUE(SaveFolderInit());
  StartLogFile(false);
  EXPECT_EQ(LogFilePath(), "");
  LogFile("hidden %d\n", 1);
  LogTimeStamp();
  testing::internal::CaptureStdout();
  LogPrint("shown %s %d\n", "line", 2);
  // LogPrint reaches both stdout and the debug observer, whether or not a log file was started.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "shown line 2\n");
  EXPECT_EQ(g_debugLines, std::vector<std::string>{"shown line 2\n"});
  EXPECT_TRUE(FilesIn(English()).empty());
}

TEST_F(SaveFolderTest, DebugLogIsDatedAppendedAndOnePerDay) {
  ASSERT_TRUE(SaveFolderInit());
  StartLogFile(true);
  EXPECT_EQ(LogFilePath(), English() + "/qd1_20260307.log");
  EXPECT_EQ(qdtest::ReadFile(LogFilePath()), "");  // created empty at start
  LogFile("\n---- qd1 start ----------------------------------\n");
  LogTimeStamp();
  LogFile("Start  IGame::Create()\n");

  // A second start on the same day appends to the same file.
  StopLogFile();
  // 23:59 is still 7 March, so the file name stays the same and the text of the first run must
  // survive the second start.
  SetAt(2026, 3, 7, 23, 59);
  StartLogFile(true);
  LogFile("second run %02d\n", 7);
  EXPECT_EQ(qdtest::ReadFile(English() + "/qd1_20260307.log"),
            "\n---- qd1 start ----------------------------------\n"
            "2026.03.07 09:05\n"
            "Start  IGame::Create()\n"
            "second run 07\n");

  // The next day gets its own file beside the first.
  StopLogFile();
  SetAt(2026, 3, 8, 0, 1);
  StartLogFile(true);
  LogTimeStamp();
  EXPECT_EQ(FilesIn(English()), (std::vector<std::string>{"qd1_20260307.log", "qd1_20260308.log"}));
  EXPECT_EQ(qdtest::ReadFile(English() + "/qd1_20260308.log"), "2026.03.08 00:01\n");
}

TEST_F(SaveFolderTest, OverlongTextsAreCutNotOverrun) {
  ASSERT_TRUE(SaveFolderInit());
  StartLogFile(true);
  const std::string longText(3000, 'x');
  LogFile("%s|tail", longText.c_str());
  // The x's alone fill the 511 characters, so "|tail" is lost. FormatString and LogPrint below
  // have the same limit.
  EXPECT_EQ(qdtest::ReadFile(LogFilePath()), std::string(511, 'x'));

  std::string out;
  FormatString(out, "%s%s", longText.c_str(), "end");
  EXPECT_EQ(out, std::string(511, 'x'));
  // The string still holds 511 x's from the last call; formatting replaces them and does not
  // append.
  FormatString(out, "%d-%s", 42, "short");
  EXPECT_EQ(out, "42-short");

  testing::internal::CaptureStdout();
  LogPrint("%s", longText.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout().size(), 511u);
}

}  // namespace
