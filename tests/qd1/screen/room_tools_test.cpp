// The room-escape tool screens: the top view's entry lookup (the last
// record of the script, the exact view, then the name cut at "■"), its
// screen leaving with A or B and at once under the debug auto-play, and the
// calculator playing "~calculator" with 0x3E7 through the timeline player.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/archive/Archive.h"
#include "framework/input/pad.h"
#include "game/game/global_string.h"
#include "game/screen/calc_screen.h"
#include "dorvane/flash.h"
#include "support/qd1builtins/flash_double.h"
#include "game/screen/screen_builtins.h"
#include "game/screen/topview_screen.h"
#include "pad_script.h"
#include "qd1/gamestate/state_rig.h"
#include "support/archive/archive_fixture.h"
#include "support/qd1screens/screen_tables.h"

namespace {

using qdtest::ScriptPad;

// Checks the top view's lookup directly on a table built in memory, then runs the top view and
// calculator screens inside a fixture. The fixture supplies strings, flags, a small archive and a
// double for the timeline player, and takes them down again after each test. The screens are
// driven by the hook, which steps this shared script once a frame, so the frame counter also tells
// how long a screen stayed.
qdtest::PadScript g_pad;

std::int32_t Hook(std::int32_t) {
  g_pad.Step();
  return 0;
}

TEST(TopViewEntryTest, LastRecordThenExactViewThenTheNameCutAtTheSquare) {
  TaggedHeapStartUp();
  // The script name A10 occurs twice on purpose, with A11 between, so a search that stopped at the
  // first record would return "old". The literals are split after \xA1 because a hex escape takes
  // in every hex digit that follows, and the d and e of "desk" would join it.
  qdtest::RelocatedBlock t(qdtest::CameraDatBytes({
      {"A10", {{"old", "old_pic", "hall", 1, 1, 1}}},
      {"A11", {{"other", "o", "hall", 0, 0, 0}}},
      {"A10",
       {{"Hall", "hall_top", "hall", 10, 20, 3},
        {"Desk", "desk_top", "hall\x81\xA1" "desk", 30, 40, 4},
        {"Hall again", "hall2", "hall", 0, 0, 0}}},
  }));
  ASSERT_NE(t.root(), nullptr);
  const BlockView view(t.begin(), t.end());
  const char* root = static_cast<const char*>(t.root());
  struct Case {
    const char* script;
    const char* view;
    const char* caption;  // null: none found
  };
  // The queries carry a leading ~ or @ that the table's names lack. For "hall■chair" no entry
  // matches exactly, so the part before the square, "hall", is looked up and gives "Hall";
  // "kitchen" has no square to cut at and fails.
  const Case cases[] = {
      {"~A10", "@hall", "Hall"},                          // the last A10 record, its first match
      {"~A10", "@hall\x81\xA1" "desk", "Desk"},           // exact beats the cut
      {"~A10", "@hall\x81\xA1" "chair", "Hall"},          // cut before the square
      {"~A10", "@kitchen", nullptr},                      // no square, no entry
      {"~A12", "@hall", nullptr},                         // no record for the script
      {"~A11", "@hall", "other"},
  };
  for (const Case& c : cases) {
    // A fresh entry for each case keeps an earlier caption from passing for this one.
    TopViewEntry e{};
    const bool found = FindTopViewEntry(view, root, c.script, c.view, &e);
    EXPECT_EQ(found, c.caption != nullptr) << c.script << " " << c.view;
    // EXPECT_EQ lets the loop go on after a mismatch, so the null caption has to be ruled out
    // again before the string comparison.
    if (found && c.caption) {
      EXPECT_STREQ(e.caption, c.caption) << c.view;
    }
  }
  TopViewEntry e{};
  ASSERT_TRUE(FindTopViewEntry(view, root, "~A10", "@hall", &e));
  EXPECT_STREQ(e.picture, "hall_top");
  EXPECT_EQ(e.x, 10);
  EXPECT_EQ(e.y, 20);
  EXPECT_EQ(e.icon, 3);
  // The entry table cut before its end: absent.
  const BlockView cut(t.begin(), root + 16 * 3);
  // The query is the one that just succeeded; only the end of the view has moved, to 48 bytes past
  // the root, so the failure comes from the bounds.
  EXPECT_FALSE(FindTopViewEntry(cut, root, "~A10", "@hall", &e));
}

class RoomToolsTest : public qdtest::StateTest {
 protected:
  void SetUp() override {
    std::vector<std::string> names = DefaultNames();
    names.push_back("~calculator");
    LoadStrings(names);
    MakeFlags();
    PadState = ScriptPad(0);
    // The list of played scenes is shared between tests and must start empty for the count of
    // exactly one to hold.
    qdtest::FlashDouble::Played().clear();
    qdtest::FlashDouble::Install<qdtest::FlashDouble>();
    // The archive's only script record has no entries, so the top view has nothing to find here.
    ASSERT_TRUE(ArchiveOpen(qdtest::WriteTestArchive(
                                "room_tools", {{"etc/camera.dat", qdtest::CameraDatBytes({{"A10", {}}})}},
                                Qd1ArchiveOptions())
                                .c_str()));
  }
  void TearDown() override {
    ArchiveClose();
    qdtest::FlashDouble::Uninstall();
    // These globals outlive the fixture; an auto-play hook left set would make a later screen
    // leave at once.
    g_DebugAutoMode = nullptr;
    PadState = PadStateRecord{};
    GetPartDefaults() = PartDefaults{};
    StateTest::TearDown();
  }
};

TEST_F(RoomToolsTest, TopViewLeavesWithAOrBAndAtOnceUnderAutoPlay) {
  struct Case {
    const char* name;
    std::uint32_t press;
    bool autoPlay;
    int frames;
  };
  // The three idle frames put the press in the fourth, so A and B end at 4. X is passed over,
  // seven more idle frames follow, and the closing B is the twelfth. Under auto-play Main returns
  // before the hook has run at all.
  for (const Case& c : {Case{"A", kPadA, false, 4}, Case{"B", kPadB, false, 4}, Case{"AutoPlay", 0, true, 0},
                        Case{"XIsIgnored", kPadX, false, 12}}) {
    g_pad.frames.assign(3, ScriptPad(0));
    g_pad.frames.push_back(ScriptPad(c.press));
    g_pad.frames.insert(g_pad.frames.end(), 7, ScriptPad(0));
    g_pad.frames.push_back(ScriptPad(kPadB));
    g_pad.frame = 0;
    // The case before ended with its button still in the pad state, which this screen could see
    // before its first frame.
    PadState = ScriptPad(0);
    g_DebugAutoMode = nullptr;
    if (c.autoPlay) g_DebugAutoMode = [] { return true; };
    auto* s = static_cast<CTopViewScreen*>(CTopViewScreen::Create());
    EXPECT_EQ(s->Main(&Hook, 0, 0, 0), 0);
    EXPECT_EQ(g_pad.frame, c.frames) << c.name;
    EXPECT_FALSE(s->Found()) << "no view on show: nothing to show, still leaves";
    CTopViewScreen::Destroy(s);
  }
}

TEST_F(RoomToolsTest, CalculatorPlaysItsSceneThroughTheTimelinePlayer) {
  auto* s = CCalcScreen::Create();
  EXPECT_EQ(s->Main(&Hook, 0, 0, 0), 0);
  CCalcScreen::Destroy(s);
  // The record belongs to the double's class and not to one player, so it can be read after the
  // screen is gone.
  const auto& played = qdtest::FlashDouble::Played();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].scene, "~calculator");
  EXPECT_EQ(played[0].parameter, 0x3E7);
  EXPECT_EQ(g_pFlash, nullptr) << "the player is deleted again";
}

}  // namespace
