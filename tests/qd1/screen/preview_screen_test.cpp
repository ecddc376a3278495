// The preview screen over slot fixtures: which endings it lists, where their
// panels sit, how Left and Right move the selection, and the remembered
// ending; with no ending it leaves at once.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/input/pad.h"
#include "game/save/save_slots.h"
#include "slot_progress.h"
#include "game/screen/preview_screen.h"
#include "pad_script.h"
#include "ruz/tagged_heap.h"

namespace {

qdtest::PadScript g_pad;

std::int32_t Hook(std::int32_t) {
  g_pad.Step();
  return 0;
}

void AddSlot(int slot, const std::vector<const char*>& flags) { qdtest::AddSlotWithProgress(slot, flags); }

struct PreviewCase {
  const char* name;
  std::vector<std::vector<const char*>> slots;
  std::int32_t remembered;
  std::vector<std::uint32_t> repeats;  // one direction a frame, then B
  std::int32_t listed;
  // After the script: the panels' pictures and x positions.
  std::vector<std::string> panels;
  std::vector<std::int32_t> xs;
  std::int32_t rememberedAfter;
};
void PrintTo(const PreviewCase& c, std::ostream* os) { *os << c.name; }

class PreviewScreenTest : public ::testing::TestWithParam<PreviewCase> {
 protected:
  void SetUp() override {
    TaggedHeapStartUp();
    ResetSaveSlotsForTest();
  }
  void TearDown() override {
    RememberedPreviewEnding() = 0;
    PadState = PadStateRecord{};
    ResetSaveSlotsForTest();
  }
};

TEST_P(PreviewScreenTest, ListsMovesAndRemembers) {
  const PreviewCase& c = GetParam();
  for (size_t i = 0; i < c.slots.size(); ++i) AddSlot(static_cast<int>(i), c.slots[i]);
  RememberedPreviewEnding() = c.remembered;
  g_pad.frames.assign(3, qdtest::ScriptPad(0));
  for (std::uint32_t r : c.repeats) {
    g_pad.frames.push_back(qdtest::ScriptPad(0, r));
    g_pad.frames.push_back(qdtest::ScriptPad(0));
  }
  g_pad.frames.push_back(qdtest::ScriptPad(kPadB));
  g_pad.frame = 0;
  auto* screen = static_cast<CPreviewScreen*>(CPreviewScreen::Create());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->Main(&Hook, 0, 0, 0), 0);
  EXPECT_EQ(screen->Listed(), c.listed);
  if (c.listed == 0) {
    EXPECT_EQ(g_pad.frame, 0) << "left without a frame";
  }
  for (size_t i = 0; i < c.panels.size(); ++i) {
    EXPECT_STREQ(screen->Panel(static_cast<int>(i)).name, c.panels[i].c_str()) << i;
    EXPECT_EQ(screen->Panel(static_cast<int>(i)).x, c.xs[i]) << i;
  }
  EXPECT_EQ(RememberedPreviewEnding(), c.rememberedAfter);
  CPreviewScreen::Destroy(screen);
}

INSTANTIATE_TEST_SUITE_P(
    Slots, PreviewScreenTest,
    ::testing::Values(
        PreviewCase{"NoEndingLeavesAtOnce", {{"$MEMORY_ENABLE"}}, 0, {}, 0, {}, {}, 0},
        // One ending: moved 64 to the left (ending 1), Left and Right keep it.
        PreviewCase{"OneEnding", {{"$NOVEL_ED_A1"}}, 0, {kPadRight, kPadLeftStickLeft}, 1, {"b_s"}, {-64}, 1},
        PreviewCase{"OneEndingB", {{}, {"$NOVEL_ED_B1"}}, 1, {kPadLeft}, 1, {"a_s"}, {64}, 0},
        // Two endings from two slots: both panels at 0; the remembered one
        // is selected first, Left wraps to the other.
        PreviewCase{"TwoEndingsRememberedSecond",
                    {{"$NOVEL_ED_B1"}, {"$NOVEL_ED_A1"}}, 1, {}, 2, {"a", "b_s"}, {0, 0}, 1},
        PreviewCase{"TwoEndingsLeftWraps", {{"$NOVEL_ED_B1", "$NOVEL_ED_A1"}}, 1, {kPadLeft}, 2, {"a_s", "b"}, {0, 0}, 0},
        PreviewCase{"TwoEndingsRightTwice",
                    {{"$NOVEL_ED_B1", "$NOVEL_ED_A1"}}, 0, {kPadRight, kPadRightStickRight}, 2, {"a_s", "b"}, {0, 0}, 0}),
    [](const ::testing::TestParamInfo<PreviewCase>& info) { return std::string(info.param.name); });

// The screen's pictures hang under its node, so that the node hidden for
// an ending's movie hides them all.
CPreviewScreen* g_preview = nullptr;
int g_hiddenFrames = 0;
std::int32_t WatchingHook(std::int32_t) {
  g_pad.Step();
  const CNode& node = g_preview->Node();
  const CNode* parts[] = {&g_preview->Background().sprite, &g_preview->Return().sprite, &g_preview->Panel(0).sprite};
  for (const CNode* part : parts) EXPECT_EQ(part->parent(), &node);
  if (!node.visible) ++g_hiddenFrames;
  return 0;
}

TEST_F(PreviewScreenTest, ThePartsHangUnderTheScreenNodeThatAMovieHides) {
  AddSlot(0, {"$NOVEL_ED_A1"});
  g_pad.frames.assign(3, qdtest::ScriptPad(0));
  g_pad.frames.push_back(qdtest::ScriptPad(kPadA, kPadA));  // play (no movie here: one frame)
  g_pad.frames.push_back(qdtest::ScriptPad(0));
  g_pad.frames.push_back(qdtest::ScriptPad(kPadB));
  g_pad.frame = 0;
  g_hiddenFrames = 0;
  g_preview = static_cast<CPreviewScreen*>(CPreviewScreen::Create());
  ASSERT_NE(g_preview, nullptr);
  EXPECT_EQ(g_preview->Main(&WatchingHook, 0, 0, 0), 0);
  EXPECT_GT(g_hiddenFrames, 0) << "the node was hidden for the movie";
  IGameScreen* s = g_preview;
  CPreviewScreen::Destroy(s);
  g_preview = nullptr;
}

}  // namespace
