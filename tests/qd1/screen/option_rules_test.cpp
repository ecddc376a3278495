// The option rows' Left and Right rules with their mute switches (the
// two-value rows switch either way), Enter's switch, the
// defaults, and leaving: a change writes the system save (valid CRC, the
// new values), no change writes nothing, a folder that refuses the write
// keeps the stored options and reports the failure once per run.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "framework/system/save_folder.h"
#include "game/screen/option_rules.h"
#include "support/services/scoped_env.h"
#include "support/test_env.h"

namespace {

// One press of Left or Right on one row, with the option values before it and those expected after
// it. The level and muted columns belong to slider row - 3. On the other rows they are set and
// checked on slider 0, which shows that a press there leaves a slider alone.
struct RuleCase {
  const char* name;
  int row;
  bool right;
  std::int32_t voice, skip, speed, level, muted;  // before (level/muted of row 3..5)
  std::int32_t voiceAfter, skipAfter, speedAfter, levelAfter, mutedAfter;
  bool changed;
};
// GoogleTest finds this overload through the argument's namespace and prints the case's name
// instead of a dump of the struct's bytes.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class OptionRuleTest : public ::testing::TestWithParam<RuleCase> {};

// Starts from the defaults and overwrites only the fields the case names, so each case states its
// full starting point for the values checked. The press changes o in place, so its return value is
// checked first and the fields after it.
TEST_P(OptionRuleTest, LeftAndRight) {
  const RuleCase& c = GetParam();
  SystemOptions o = DefaultSystemOptions();
  o.voiceLanguage = c.voice;
  o.option2 = c.skip;
  o.option3 = c.speed;
  // Rows 3, 4 and 5 map to indices 0, 1 and 2; any other row falls back to 0 so that the index
  // stays inside the arrays.
  const int slider = c.row >= 3 && c.row <= 5 ? c.row - 3 : 0;
  o.levels[slider] = c.level;
  o.switches[slider] = static_cast<std::uint8_t>(c.muted);
  EXPECT_EQ(c.right ? OptionRight(o, c.row) : OptionLeft(o, c.row), c.changed);
  EXPECT_EQ(o.voiceLanguage, c.voiceAfter);
  EXPECT_EQ(o.option2, c.skipAfter);
  EXPECT_EQ(o.option3, c.speedAfter);
  EXPECT_EQ(o.levels[slider], c.levelAfter);
  EXPECT_EQ(o.switches[slider], c.mutedAfter);
}

// The values are positional: row, direction, five values before, five after, then whether the
// press reports a change. EffectsRightUnmutesToOne starts muted at level 5 and ends unmuted at 1,
// not 6: Right on a muted slider drops the old level. The names also become the test names, so
// they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, OptionRuleTest,
    ::testing::Values(RuleCase{"VoiceLeftJapanese", 0, false, 1, 1, 1, 8, 0, 0, 1, 1, 8, 0, true},
                      // The two-value rows show only their value: either
                      // direction switches to the other one.
                      RuleCase{"VoiceLeftAgainSwitchesBack", 0, false, 0, 1, 1, 8, 0, 1, 1, 1, 8, 0, true},
                      RuleCase{"VoiceRightFromEnglishSwitches", 0, true, 1, 1, 1, 8, 0, 0, 1, 1, 8, 0, true},
                      RuleCase{"SkipRightOff", 1, true, 1, 0, 1, 8, 0, 1, 1, 1, 8, 0, true},
                      RuleCase{"SkipRightFromOffSkipsUnread", 1, true, 1, 1, 1, 8, 0, 1, 0, 1, 8, 0, true},
                      RuleCase{"SkipLeftFromOnBackOff", 1, false, 1, 0, 1, 8, 0, 1, 1, 1, 8, 0, true},
                      RuleCase{"SpeedRightToFast", 2, true, 1, 1, 1, 8, 0, 1, 1, 2, 8, 0, true},
                      RuleCase{"SpeedRightStopsAtFast", 2, true, 1, 1, 2, 8, 0, 1, 1, 2, 8, 0, false},
                      RuleCase{"SpeedLeftStopsAtSlow", 2, false, 1, 1, 0, 8, 0, 1, 1, 0, 8, 0, false},
                      RuleCase{"MusicLeft", 3, false, 1, 1, 1, 8, 0, 1, 1, 1, 7, 0, true},
                      RuleCase{"MusicLeftStopsAtZero", 3, false, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1, false},
                      RuleCase{"EffectsLeftWhileMutedNothing", 4, false, 1, 1, 1, 5, 1, 1, 1, 1, 5, 1, false},
                      RuleCase{"EffectsRightUnmutesToOne", 4, true, 1, 1, 1, 5, 1, 1, 1, 1, 1, 0, true},
                      RuleCase{"VoicesRightStopsAtTen", 5, true, 1, 1, 1, 10, 0, 1, 1, 1, 10, 0, false},
                      RuleCase{"DefaultsRowTakesNoLeft", 6, false, 1, 1, 1, 8, 0, 1, 1, 1, 8, 0, false}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// Enter (and a click on the shown value) switches the two-value rows and
// nothing else.
TEST(OptionRulesTest, SwitchTurnsTheTwoValueRowsOnly) {
  SystemOptions o = DefaultSystemOptions();
  EXPECT_TRUE(OptionSwitch(o, 1));
  EXPECT_EQ(o.option2, 0) << "skip takes unread text too";
  EXPECT_TRUE(OptionSwitch(o, 1));
  EXPECT_EQ(o.option2, 1);
  EXPECT_TRUE(OptionSwitch(o, 0));
  EXPECT_EQ(o.voiceLanguage, 0);
  // Taken after the accepted switches, so the comparison below covers only the refused rows, among
  // them -1 and 7, which lie outside the table's rows 0 to 6.
  const SystemOptions before = o;
  for (int row : {2, 3, 4, 5, 6, -1, 7}) EXPECT_FALSE(OptionSwitch(o, row)) << row;
  EXPECT_FALSE(OptionsDiffer(o, before));
}

// Follows slider 0 through 1, 0 and back to 1. The mute switch is read only after MuteSilentLevels
// has run on the lowered level.
TEST(OptionRulesTest, LoweredToZeroMutesAndRightBringsOne) {
  SystemOptions o = DefaultSystemOptions();
  o.levels[0] = 1;
  EXPECT_TRUE(OptionLeft(o, 3));
  MuteSilentLevels(o);
  EXPECT_EQ(o.levels[0], 0);
  EXPECT_EQ(o.switches[0], 1);
  EXPECT_TRUE(OptionRight(o, 3));
  EXPECT_EQ(o.levels[0], 1);
  EXPECT_EQ(o.switches[0], 0);
  // Slider 0 stands at 1 here, so its return to 8 shows that the defaults overwrite a changed
  // value.
  OptionDefaults(o);
  EXPECT_EQ(o.voiceLanguage, 1);
  EXPECT_EQ(o.option2, 1);
  EXPECT_EQ(o.option3, 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(o.levels[i], 8);
    EXPECT_EQ(o.switches[i], 0);
  }
}

// Gives each test a temporary documents folder and equal live and stored options, so a test begins
// with nothing to write. The failure state is reset on both sides because it outlasts a single
// leave and would otherwise carry over into the next test.
class OptionLeaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    docs_ = qdtest::MakeTempDir("option_leave");
    // Both variables are set before SaveFolderInit, so a folder looked up through them is the
    // temporary one.
    env_.Set("XDG_DOCUMENTS_DIR", docs_);
    env_.Set("HOME", docs_);
    ASSERT_TRUE(SaveFolderInit());
    LiveOptions() = StoredOptions() = DefaultSystemOptions();
    ResetOptionFailureForTest();
  }
  void TearDown() override {
    // Removes the folder that the failed-write test puts in the file's place. rmdir takes only an
    // empty directory; on a regular file or a missing path it fails without effect, and the result
    // is ignored.
    rmdir(SaveFilePath(kSystemSaveName).c_str());
    LiveOptions() = StoredOptions() = DefaultSystemOptions();
    ResetOptionFailureForTest();
    SaveFolderClear();
  }
  // A file that can't be opened yields an empty string, so an empty result means either no file or
  // one without content.
  static std::string FileBytes() {
    std::ifstream in(SaveFilePath(kSystemSaveName), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  qdtest::ScopedEnv env_;
  std::string docs_;
};

TEST_F(OptionLeaveTest, WritesOnlyWhatChanged) {
  EXPECT_EQ(LeaveOptions(), OptionLeave::kUnchanged);
  EXPECT_TRUE(FileBytes().empty()) << "leaving unchanged writes nothing";
  // Row 4 is slider 1, whose level goes from the default 8 to 7.
  OptionLeft(LiveOptions(), 4);
  EXPECT_EQ(LeaveOptions(), OptionLeave::kWritten);
  const std::string bytes = FileBytes();
  ASSERT_EQ(bytes.size(), sizeof(SystemOptions));
  // The file is valid and holds the new level.
  LiveOptions() = StoredOptions() = DefaultSystemOptions();
  ASSERT_TRUE(AcceptSystemSave(bytes.data(), bytes.size()));
  EXPECT_EQ(LiveOptions().levels[1], StoredOptions().levels[1]);
  struct stat before {};
  ASSERT_EQ(stat(SaveFilePath(kSystemSaveName).c_str(), &before), 0);
  // Unchanged here also shows that accepting the save left the live and stored options equal.
  EXPECT_EQ(LeaveOptions(), OptionLeave::kUnchanged);
  struct stat after {};
  ASSERT_EQ(stat(SaveFilePath(kSystemSaveName).c_str(), &after), 0);
  // Writing in place would move the modification time, while renaming a new file over the old one
  // would change the inode, so both are compared.
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_ino, before.st_ino) << "not replaced";
}

TEST_F(OptionLeaveTest, AFailedWriteKeepsTheStoredOptionsAndReportsOnce) {
  // A folder in the file's place refuses the write, even to root.
  ASSERT_EQ(mkdir(SaveFilePath(kSystemSaveName).c_str(), 0755), 0);
  // Skip goes from 1 to 0 in the live options only, which gives LeaveOptions a difference to
  // write.
  ASSERT_TRUE(OptionLeft(LiveOptions(), 1));
  const SystemOptions stored = StoredOptions();
  EXPECT_EQ(LeaveOptions(), OptionLeave::kFailed);
  EXPECT_FALSE(OptionsDiffer(StoredOptions(), stored)) << "the stored options stay";
  // The second leave tries again and fails again, since the change is still not stored; only the
  // result differs, so the failure is reported once.
  EXPECT_EQ(LeaveOptions(), OptionLeave::kFailedQuietly);
}

}  // namespace
