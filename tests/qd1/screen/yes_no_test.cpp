// The yes/no dialog driven by a per-frame pad script: the default row,
// Up/Down without wrap, A only after it was released, clicks (the current
// row chooses, another row moves), cancel with and without permission,
// the row limit.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/input/pad.h"
#include "game/screen/screen_builtins.h"
#include "game/screen/yes_no.h"

namespace {

// Frame n of the script sets the pad state seen after the n-th frame wait.
std::vector<std::function<void(PadStateRecord&)>> g_script;
int g_frame = 0;

std::int32_t Hook(std::int32_t) {
  PadState = PadStateRecord{};
  PadState.pointerX = PadState.pointerY = PadState.pressX = PadState.pressY = -1;
  if (g_frame < static_cast<int>(g_script.size())) g_script[g_frame](PadState);
  if (++g_frame > 200) throw std::runtime_error("dialog did not end");
  return 0;
}

void Idle(PadStateRecord&) {}
auto Press(std::uint32_t bits) {
  return [bits](PadStateRecord& p) { p.triggered = p.held = bits; };
}
auto Repeat(std::uint32_t bits) {
  return [bits](PadStateRecord& p) { p.repeat = p.held = bits; };
}
auto Hold(std::uint32_t bits) {
  return [bits](PadStateRecord& p) { p.held = bits; };
}
auto Click(int x, int y) {
  return [x, y](PadStateRecord& p) {
    p.wasPressed = 0;  // as the pad has it: not pressed the frame before
    p.pressX = p.pointerX = static_cast<std::int16_t>(x);
    p.pressY = p.pointerY = static_cast<std::int16_t>(y);
  };
}

struct DialogCase {
  const char* name;
  int defaultRow;
  bool cancelAllowed;
  std::vector<std::function<void(PadStateRecord&)>> script;
  int result;
};
void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

class YesNoTest : public ::testing::TestWithParam<DialogCase> {};

// Rows are 100 pixels wide, so the window spans x 430..529; rows are 38
// pixels high from y 400.
TEST_P(YesNoTest, Answers) {
  const DialogCase& c = GetParam();
  g_script = c.script;
  g_frame = 0;
  CYesNo dialog(c.defaultRow, c.cancelAllowed);
  ASSERT_TRUE(dialog.AddRow("Yes", 100));
  ASSERT_TRUE(dialog.AddRow("No", 60));
  ASSERT_TRUE(dialog.AddRow("Later", 80));
  EXPECT_EQ(dialog.X(), 430);
  EXPECT_EQ(dialog.Select(&Hook, kPadB | kPadStart), c.result);
  PadState = PadStateRecord{};
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, YesNoTest,
    ::testing::Values(
        DialogCase{"AOnTheDefaultRow", 1, true, {Idle, Press(kPadA)}, 1},
        DialogCase{"AHeldFromBeforeCountsOnlyAfterRelease", 0, true,
                   {Press(kPadA), [](PadStateRecord& p) { p.held = kPadA; p.repeat = kPadDown; }, Idle, Press(kPadA)}, 1},
        DialogCase{"LBChooses", 2, true, {Idle, Press(kPadL)}, 2},
        DialogCase{"DownStopsAtTheLastRow", 0, true,
                   {Idle, Repeat(kPadDown), Repeat(kPadLeftStickDown), Repeat(kPadRightStickDown), Press(kPadA)}, 2},
        DialogCase{"UpStopsAtTheFirstRow", 2, true, {Idle, Repeat(kPadUp), Repeat(kPadUp), Repeat(kPadUp), Press(kPadA)},
                   0},
        DialogCase{"BCancels", 0, true, {Idle, Press(kPadB)}, -1},
        DialogCase{"StartCancels", 0, true, {Idle, Press(kPadStart)}, -1},
        DialogCase{"CancelRefusedWhenNotAllowed", 0, false, {Idle, Press(kPadB), Press(kPadA)}, 0},
        DialogCase{"ClickOnAnotherRowMovesThere", 0, true, {Click(480, 400 + 38 + 5), Press(kPadA)}, 1},
        DialogCase{"ClickOnTheCurrentRowChooses", 1, true, {Click(480, 400 + 38 + 5)}, 1},
        DialogCase{"ClickOutsideDoesNothing", 0, true, {Click(420, 405), Hold(0), Press(kPadA)}, 0}),
    [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

TEST(YesNoLimitTest, TakesAtMostTwelveRows) {
  CYesNo dialog(0, true);
  for (int i = 0; i < CYesNo::kMaxRows; ++i) EXPECT_TRUE(dialog.AddRow("row", 10));
  EXPECT_FALSE(dialog.AddRow("one too many", 10));
  EXPECT_EQ(dialog.RowCount(), CYesNo::kMaxRows);
}

TEST(YesNoLimitTest, PointersSitBesideTheCurrentRow) {
  g_script = {Idle, Repeat(kPadDown)};
  g_frame = 0;
  CYesNo dialog(0, true);
  dialog.AddRow("Yes", 100);
  dialog.AddRow("No", 60);
  g_script.push_back(Press(kPadA));
  EXPECT_EQ(dialog.Select(&Hook, kPadB), 1);
  EXPECT_EQ(dialog.LeftPointer().x, 430.0f - 28);
  EXPECT_EQ(dialog.RightPointer().x, 430.0f + 100 + 8);
  EXPECT_EQ(dialog.LeftPointer().y, 400.0f + 38 + 2);
  EXPECT_EQ(dialog.LeftPointer().visible, 0) << "hidden once answered";
  PadState = PadStateRecord{};
}

}  // namespace

// While the game plays itself the dialog answers on its first frame with a
// random row, without input; over many dialogs every row comes up.
TEST(YesNoAutoPlayTest, TheDebugAutoModePicksARandomRow) {
  g_DebugAutoMode = [] { return true; };
  std::vector<int> seen(3, 0);
  for (int i = 0; i < 60; ++i) {
    g_script = {};
    g_frame = 0;
    CYesNo dialog(0, true);
    dialog.AddRow("Yes", 100);
    dialog.AddRow("No", 60);
    dialog.AddRow("Later", 80);
    const int row = dialog.Select(&Hook, kPadB);
    ASSERT_GE(row, 0);
    ASSERT_LT(row, 3);
    EXPECT_EQ(g_frame, 1 + 6) << "one frame, then the chosen look";
    ++seen[row];
  }
  g_DebugAutoMode = nullptr;
  PadState = PadStateRecord{};
  for (int r = 0; r < 3; ++r) EXPECT_GT(seen[r], 0) << "row " << r;
}
