// The save folder, the "savedata0:" mapping and the dated log, under a
// temporary documents folder.
#include "steam/Log.h"
#include "steam/SavePath.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "support/services/scoped_env.h"
#include "support/test_env.h"

namespace {

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Gives 12:05 on 7 March 2024 in local time. tm_mon counts from 0 and tm_year from 1900, and
// tm_isdst of -1 leaves daylight saving to mktime, so the hour holds in any time zone. The log
// test relies on these values for its file name and its first line.
std::time_t FixedNoon() {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 2;  // March
  t.tm_mday = 7;
  t.tm_hour = 12;
  t.tm_min = 5;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// The save folder, region, log and clock live in the Steam namespace and not in the fixture, so
// SetUp resets and TearDown clears what a test changed. The documents variable has to be set
// before InitializeSaveFolder, which builds the root beneath it.
class SaveFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    docs_ = qdtest::MakeTempDir("docs");
    env_.Set("XDG_DOCUMENTS_DIR", docs_);
    Steam::ResetSaveFolder();
    Steam::SetLogClock(FixedNoon);
    Steam::InitializeSaveFolder();
    root_ = docs_ + "/My Games/Brindlecove/KTW/";
  }
  void TearDown() override {
    Steam::OpenLog(false);
    Steam::SetLogClock(nullptr);
    Steam::ResetSaveFolder();
  }

  qdtest::ScopedEnv env_;
  std::string docs_, root_;
};

TEST_F(SaveFolderTest, SaveRootIsCreatedUnderTheDocumentsFolder) {
  EXPECT_EQ(Steam::SaveRoot(), root_);
  EXPECT_TRUE(IsFolder(root_));
}

TEST_F(SaveFolderTest, SaveNamesMapIntoTheRootAndRegion) {
  struct {
    const char* name;
    const char* noRegion;  // relative to the root unless it starts with '!'
    const char* english;
  } cases[] = {
      {"savedata0:sys.dat", "sys.dat", "english/sys.dat"},
      {"savedata0:slot\\01.dat", "slot/01.dat", "english/slot/01.dat"},
      {"savedata0:a..b", "a..b", "english/a..b"},
      {"x/savedata0:sys.dat", "!x/savedata0:sys.dat", "!x/savedata0:sys.dat"},
      {"data:/opt.dat", "!data:/opt.dat", "!data:/opt.dat"},
  };
  // Turns a table entry into a full path: "sys.dat" becomes root_ + "sys.dat", while
  // "!data:/opt.dat" loses its mark and stays outside the root.
  auto expect = [&](const char* want) {
    return want[0] == '!' ? std::string(want + 1) : root_ + want;
  };
  for (const auto& c : cases) EXPECT_EQ(SysMapSavePath(c.name), expect(c.noRegion)) << c.name;

  // These values are tried before a region has been chosen, so the folder is still empty
  // afterwards. Further down, 7 follows region 1 and "japanese" has to remain.
  for (int region : {0, 3, -1}) {
    Steam::SetSaveRegion(region);
    EXPECT_EQ(Steam::SaveRegionFolder(), "") << region;
  }
  Steam::SetSaveRegion(2);
  EXPECT_TRUE(IsFolder(root_ + "english"));
  for (const auto& c : cases) EXPECT_EQ(SysMapSavePath(c.name), expect(c.english)) << c.name;
  Steam::SetSaveRegion(1);
  EXPECT_EQ(SysMapSavePath("savedata0:sys.dat"), root_ + "japanese/sys.dat");
  Steam::SetSaveRegion(7);
  EXPECT_EQ(Steam::SaveRegionFolder(), "japanese");

  // The prefix counts here even in the middle of a name, although SysMapSavePath leaves that same
  // name unchanged.
  EXPECT_TRUE(SysIsSavePath("x/savedata0:sys.dat"));
  EXPECT_FALSE(SysIsSavePath("savedata/sys.dat"));
}

// An empty result means the name was refused. "../escape.dat" is refused although one step up from
// "english/" would still be inside the root. Backslashes count as separators, and "a..b" in the
// mapping test shows that two dots within a name are allowed.
TEST_F(SaveFolderTest, SaveNamesNeverLeaveTheSaveFolder) {
  Steam::SetSaveRegion(2);
  for (const char* name : {"savedata0:../escape.dat", "savedata0:..", "savedata0:slot/../../x",
                           "savedata0:..\\..\\x", "savedata0:/etc/passwd", "savedata0:\\tmp\\x"}) {
    EXPECT_EQ(SysMapSavePath(name), "") << name;
  }
}

TEST_F(SaveFolderTest, WithoutASaveFolderSaveNamesStayRelative) {
  // A documents "folder" that is a file: the save folder cannot be made.
  const std::string file = qdtest::MakeTempDir("blocked") + "/docs";
  qdtest::WriteFile(file, "");
  env_.Set("XDG_DOCUMENTS_DIR", file);
  // SetUp has already made a working root, so it must be forgotten before the blocked path can
  // take effect.
  Steam::ResetSaveFolder();
  Steam::InitializeSaveFolder();
  EXPECT_EQ(Steam::SaveRoot(), "");
  // Only the prefix is dropped here. The result is not empty, so it can be told apart from a
  // refused name.
  EXPECT_EQ(SysMapSavePath("savedata0:sys.dat"), "sys.dat");
}

TEST_F(SaveFolderTest, MakeDirsCreatesEveryLevelAndStopsAtAFile) {
  std::string base = qdtest::MakeTempDir("dirs");
  EXPECT_TRUE(SysMakeDirs(base + "\\a\\b/c"));
  EXPECT_TRUE(IsFolder(base + "/a/b/c"));
  qdtest::WriteFile(base + "/file", "x");
  EXPECT_FALSE(SysMakeDirs(base + "/file/sub"));
}

TEST_F(SaveFolderTest, LogIsDatedAppendedAndOnlyWrittenWithTheDebugFlag) {
  const std::string log = root_ + "english/qd2_20240307.log";
  Steam::OpenLog(false);
  Steam::LogPrintf("nothing %d\n", 1);
  EXPECT_EQ(Steam::LogPath(), "");

  // The "english" folder does not exist yet: lines are dropped silently.
  Steam::OpenLog(true);
  Steam::LogPrintf("dropped\n");
  EXPECT_FALSE(Exists(log));

  // Choosing the region creates "english", which is what lets the next OpenLog produce a file.
  Steam::SetSaveRegion(2);  // a run that chose English made the folder
  Steam::OpenLog(true);
  EXPECT_EQ(Steam::LogPath(), log);
  Steam::LogTime();
  Steam::LogPrintf("Start %s\n", "Steam::Initialize");
  // A second run on the same day appends.
  Steam::OpenLog(true);
  // One call writes at most 511 characters, so the 700 letters are cut and the newline after them
  // is lost.
  Steam::LogPrintf("%s\n", std::string(700, 'y').c_str());
  EXPECT_EQ(qdtest::ReadFile(log),
            "2024.03.07 12:05\nStart Steam::Initialize\n" + std::string(511, 'y'));
}

}  // namespace
