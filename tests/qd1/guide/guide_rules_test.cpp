// The guide bar's stateless rules: which menu entries are available, where
// the cursor stops, how the read mode cycles and what it is called, the
// slide offsets, the move icon's box, the pad pointer's speed and rings.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "game/guide/guide_rules.h"

namespace {

// One row of the table. The name doubles as the test's name, so it must be unique and made of
// letters, digits or underscores; the list must hold six values, because the test reads indexes 0
// to 5.
struct AvailabilityCase {
  const char* name;
  MenuConditions conditions;
  // Entries 2..7: documents, calculator, flowchart, save, map, read mode.
  std::vector<bool> available;
};
// GoogleTest finds this by argument lookup, which needs it in the namespace of the type. Failures
// then print the row's name instead of its raw bytes.
void PrintTo(const AvailabilityCase& c, std::ostream* os) { *os << c.name; }

// Conditions not set here keep the defaults of MenuConditions; the other two builders start from
// this one.
MenuConditions Novel(bool file, bool map, bool choice) {
  MenuConditions c;
  c.fileEnable = file;
  c.anyMap = map;
  c.choiceWaiting = choice;
  return c;
}
// No choice is ever waiting in these rows, so a missing flowchart in the room has another cause.
MenuConditions Room(bool file, bool map, bool helpSeen, bool mapFlag, bool memoryCall) {
  MenuConditions c = Novel(file, map, false);
  c.roomGuide = true;
  c.helpSeen = helpSeen;
  c.roomMapFlag = mapFlag;
  c.memoryCall = memoryCall;
  return c;
}
// File and map are both on, which makes all six entries available in the novel. The flowchart and
// save entries lost in this row are therefore due to autoPlay alone.
MenuConditions AutoPlay() {
  MenuConditions c = Novel(true, true, false);
  c.autoPlay = true;
  return c;
}

class AvailabilityTest : public ::testing::TestWithParam<AvailabilityCase> {};

TEST_P(AvailabilityTest, EntriesFollowTheFlagsAndTheSection) {
  const AvailabilityCase& c = GetParam();
  const MenuAvailability a = AvailableEntries(c.conditions);
  EXPECT_TRUE(a[kEntryMenu]) << "the menu button is never disabled";
  // The list starts at entry 2, hence the shift: entry 5, save, is compared with element 3.
  for (int i = 2; i <= 7; ++i) EXPECT_EQ(a[static_cast<size_t>(i)], c.available[static_cast<size_t>(i - 2)]) << "entry " << i;
}

// Neighbouring rows differ in few conditions, so a failure points at one rule. The file flag
// carries documents and calculator together, and a waiting choice takes only the flowchart. In the
// room the map needs the map condition, the room's map flag and the seen help panel at once:
// RoomMapButtonOff lacks the second, RoomBeforeHelpSeen the third.
INSTANTIATE_TEST_SUITE_P(
    Table, AvailabilityTest,
    ::testing::Values(
        AvailabilityCase{"NovelNothingSet", Novel(false, false, false), {false, false, true, true, false, true}},
        AvailabilityCase{"NovelChoiceWaiting", Novel(false, false, true), {false, false, false, true, false, true}},
        AvailabilityCase{"NovelFileEnable", Novel(true, false, false), {true, true, true, true, false, true}},
        AvailabilityCase{"NovelMapFlag", Novel(false, true, false), {false, false, true, true, true, true}},
        // The room: read mode never; the rest waits for the help panel's poll.
        AvailabilityCase{"RoomBeforeHelpSeen", Room(true, true, false, true, false),
                         {false, false, false, true, false, false}},
        AvailabilityCase{"RoomHelpSeen", Room(true, true, true, true, false), {true, true, true, true, true, false}},
        AvailabilityCase{"RoomMapButtonOff", Room(true, true, true, false, false),
                         {true, true, true, true, false, false}},
        AvailabilityCase{"RoomMemoryCallNoFlow", Room(false, false, true, true, true),
                         {false, false, false, true, false, false}},
        AvailabilityCase{"DebugAutoPlayNoFlowNoSave", AutoPlay(), {true, true, false, false, true, true}}),
    [](const ::testing::TestParamInfo<AvailabilityCase>& info) { return std::string(info.param.name); });

TEST(MenuCursorTest, StopsOnlyOnAvailableEntriesAndWraps) {
  // Nothing set and a choice waiting: only save (5) and read mode (7).
  const MenuAvailability few = AvailableEntries(Novel(false, false, true));
  // From 7 the step passes 1, which is available but no stop, then 2, 3 and 4, which are
  // unavailable, and lands on 5.
  EXPECT_EQ(StepMenuCursor(few, 7, 1), 5) << "right from read mode wraps past 1 to save";
  EXPECT_EQ(StepMenuCursor(few, 5, 1), 7);
  EXPECT_EQ(StepMenuCursor(few, 5, -1), 7) << "left from save wraps past 1 to read mode";
  EXPECT_EQ(StepMenuCursor(few, 7, -1), 5);
  // Everything available: plain steps, 7 -> 2 and 2 -> 7.
  const MenuAvailability all = AvailableEntries(Novel(true, true, false));
  EXPECT_EQ(StepMenuCursor(all, 3, 1), 4);
  EXPECT_EQ(StepMenuCursor(all, 7, 1), 2);
  EXPECT_EQ(StepMenuCursor(all, 2, -1), 7);
  // No stop at all: the cursor stays.
  MenuAvailability none{};
  // With no entry available the search has to end after one round instead of looping.
  // AvailableEntries always sets the menu entry, so this array is built by hand.
  EXPECT_EQ(StepMenuCursor(none, 4, 1), 4);
  EXPECT_EQ(StepMenuCursor(none, 4, -1), 4);
}

TEST(MenuCursorTest, OpeningCursorMovesOffAnUnavailableEntry) {
  const MenuAvailability few = AvailableEntries(Novel(false, false, true));
  // The saved position 2 is unavailable, as are 3 and 4, so the cursor opens on 5. An available
  // position, like 7 in the next check, is kept.
  EXPECT_EQ(OpeningCursor(few, 2), 5);
  EXPECT_EQ(OpeningCursor(few, 7), 7);
  // The fallback is the fixed entry 2, though it is unavailable itself; the old position 6 is not
  // kept.
  EXPECT_EQ(OpeningCursor(MenuAvailability{}, 6), 2) << "2 when nothing is available";
  EXPECT_EQ(OpeningCursor(AvailableEntries(Novel(true, false, false)), 2), 2);
}

TEST(ReadModeTest, CycleAndSkipPermission) {
  struct Case {
    std::int32_t mode;
    bool skipOption, novel, read;
    std::int32_t next;
  };
  for (const Case& c : {
           Case{0, false, true, false, 1},
           Case{1, false, true, false, 2},  // the option off: skip always
           Case{1, true, true, true, 2},    // on: only over a message read before
           Case{1, true, true, false, 0},
           Case{1, true, false, true, 0},   // and only in the novel
           Case{2, false, true, true, 0},
       }) {
    // The modes run 0, 1, 2 and back to 0, and without permission 1 goes straight to 0. Row four:
    // option on, in the novel, message unread, so SkipPermitted is false and mode 1 leads to 0.
    EXPECT_EQ(NextReadMode(c.mode, c.skipOption, SkipPermitted(c.skipOption, c.novel, c.read)), c.next)
        << c.mode << " option " << c.skipOption << " novel " << c.novel << " read " << c.read;
  }
  // With the option off, neither the novel nor a read message is required.
  EXPECT_TRUE(SkipPermitted(false, false, false));
}

TEST(ReadModeTest, EntryAndIconNames) {
  EXPECT_STREQ(ReadModeEntryName(0, true), "stop");
  EXPECT_STREQ(ReadModeEntryName(1, false), "aout");
  // For mode 2 the flag picks the name: true gives skip, false all_skip. The icon names below
  // follow the same split.
  EXPECT_STREQ(ReadModeEntryName(2, true), "skip");
  EXPECT_STREQ(ReadModeEntryName(2, false), "all_skip");
  EXPECT_STREQ(ReadModeIconName(0, false), "icon_stop_s");
  EXPECT_STREQ(ReadModeIconName(1, true), "icon_aout_s");
  EXPECT_STREQ(ReadModeIconName(2, true), "icon_skip_s");
  EXPECT_STREQ(ReadModeIconName(2, false), "icon_allskip_s");
}

TEST(GuideSlideTest, InAndOutStayWithin0To88) {
  EXPECT_EQ(kSlideIn[0], 88);
  EXPECT_EQ(kSlideIn[kSlideFrames - 1], 0);
  // 616 is 7 * 88, so the offset falls by a seventh of 88 per frame with the fraction cut only at
  // the end: 88, 75, 62 and so on to 12. Rounding each step separately would drift from these
  // values.
  for (int k = 0; k < 7; ++k) EXPECT_EQ(kSlideIn[k], (616 - 88 * k) / 7) << k;
  // Sliding out is the same table read backwards, so it begins at 0 and ends at 88.
  for (int k = 0; k < kSlideFrames; ++k) EXPECT_EQ(kSlideOut[k], kSlideIn[kSlideFrames - 1 - k]) << k;
}

TEST(MoveIconTest, CentredByIndexSize) {
  struct Case {
    std::int32_t x, y, index;
    IconBox corner;
    const char* name;
  };
  // The distance from point to corner depends on the index: 14 and 6 for 0 and 2, 10 and 7 for 1.
  // Index 7 is out of range and acts as 0, in the box and in the name. The corner is not clamped
  // to the screen, so a point at 0, 0 gives -14, -6.
  for (const Case& c : {Case{100, 50, 0, {86, 44}, "move_left"}, Case{100, 50, 1, {90, 43}, "move_center"},
                        Case{101, 51, 2, {87, 45}, "move_right"}, Case{0, 0, 7, {-14, -6}, "move_left"}}) {
    const IconBox b = MoveIconCorner(c.x, c.y, c.index);
    EXPECT_EQ(b.x, c.corner.x) << c.index;
    EXPECT_EQ(b.y, c.corner.y) << c.index;
    EXPECT_STREQ(MoveIconName(c.index), c.name);
  }
}

TEST(PadPointerRulesTest, SpeedByOptionAndX) {
  // Each option step adds 2.5 to the base of 5, and the flag multiplies by 1.5: option 2 gives 10,
  // or 15 with it.
  EXPECT_FLOAT_EQ(PadPointerSpeed(0, false), 5.0f);
  EXPECT_FLOAT_EQ(PadPointerSpeed(1, false), 7.5f);
  EXPECT_FLOAT_EQ(PadPointerSpeed(2, false), 10.0f);
  EXPECT_FLOAT_EQ(PadPointerSpeed(2, true), 15.0f);
  EXPECT_FLOAT_EQ(PadPointerSpeed(9, false), 10.0f) << "a damaged option is clamped";
  // Clamping works at the lower end too: -1 counts as option 0.
  EXPECT_FLOAT_EQ(PadPointerSpeed(-1, false), 5.0f);
}

TEST(PadPointerRulesTest, ClickRingsGrowOneAfterTheOther) {
  // Each group's ring pops to 0.45 one row after the one before it.
  EXPECT_FLOAT_EQ(ClickRingScale(2, 2), 0.45f);
  // A row lasts two frames, so frames 2, 4 and 6 are rows 1, 2 and 3. Group 2 starts first and
  // group 0 last.
  EXPECT_FLOAT_EQ(ClickRingScale(1, 4), 0.45f);
  EXPECT_FLOAT_EQ(ClickRingScale(0, 6), 0.45f);
  EXPECT_FLOAT_EQ(ClickRingAlpha(0, 0), 0.0f);
  EXPECT_FLOAT_EQ(ClickRingAlpha(2, 3), 0.5f) << "frame 3 uses row 1";
  // Frame 19 is the last one, row 9. The ring is fully transparent there but still has a scale of
  // 0.22.
  EXPECT_FLOAT_EQ(ClickRingAlpha(0, 19), 0.0f);
  EXPECT_FLOAT_EQ(ClickRingScale(0, 19), 0.22f);
}

TEST(PadPointerRulesTest, CircleTurnsByTheClock) {
  EXPECT_FLOAT_EQ(CircleAngle(0.0f), 0.0f);
  // The input is about 4.7124 and the angle 1. A tolerance is used because the product and
  // quotient are rounded in float.
  EXPECT_NEAR(CircleAngle(3.1415925f * 180.0f / 120.0f), 1.0f, 1e-5f);
}

}  // namespace
