// Steps that only a whole run shows, on the headless harness: the backlog's
// arrows at the ends of its scrolling, over the sample's story; and in a room
// of the test's own (steps_room/: the sample's hall with its ribbon, whose
// click label points the move icon at it and leaves it lying twice, and its
// door, which rolls the credits over the faded rooms), the move icon put
// away by an item click, the room bar through the held-item cycle, the
// rooms at full view after the credits, and a scene replayed from the
// flowchart that the room's menu opened.
#include <gtest/gtest.h>

#include <string>

#include "game/game/flag.h"
#include "game/game/item.h"
#include "game/game/room_set.h"
#include "game/game/search.h"
#include "game/guide/guide.h"
#include "game/novel/debug.h"
#include "game/novel/ending.h"
#include "game/novel/history_view.h"
#include "game/screen/flow_screen.h"
#include "game/sound/sound.h"
#include "support/qd1game/game_harness.h"
#include "support/qd1game/novel_reading.h"
#include "support/qd1game/title_steps.h"

namespace {

using qdtest::NovelKeyWait;
using qdtest::NovelLastLine;
using qdtest::ScreenType;

CGuide* Guide() { return static_cast<CGuide*>(g_pGuide); }
bool Searching() { return g_pSearch && g_pSearch->resumePoint == kResumeFrame; }
bool InRoom() { return Searching() && ScreenType() == kTypeNone && CurrentScreen() == nullptr; }

class PlayStepsTest : public qdtest::SampleGameTest {
 protected:
  // Frames until the search has waited in its frame step, with no screen
  // open, for 10 frames in a row; B closes a screen on the way.
  void Settle(const std::string& what) {
    RunScript();
    int waiting = 0, sinceB = 60;
    ASSERT_TRUE(game_->RunUntil(
        [&] {
          if (game_->ScriptDone() && CurrentScreen() != nullptr && ++sinceB >= 60) {
            game_->Tap(kPadB);
            sinceB = 0;
          }
          waiting = InRoom() ? waiting + 1 : 0;
          return waiting >= 10;
        },
        900, what));
  }
  // The test's room, from the title through a new game.
  void EnterRoom() {
    ASSERT_NO_FATAL_FAILURE(StartAtTitle("", QD1_STEPS_ARCHIVE));
    ThroughSlotList();
    // The search opens with the room's top view, which B closes.
    ASSERT_NO_FATAL_FAILURE(Settle("the test's room"));
  }
};

// The ribbon on the hall's floor (room 21..46, 159..171).
constexpr int kRibbonX = 213, kRibbonY = 468;

// The ribbon's first look points the move icon at it (the icon keeps the
// clicked label as its text); at the second look the icon flashes, and the
// item click puts it away: the click label leaves the ribbon lying and shows
// nothing, and no screen follows that would clear the icon.
TEST_F(PlayStepsTest, AnItemClickPutsTheMoveIconAway) {
  ASSERT_NO_FATAL_FAILURE(EnterRoom());
  EXPECT_FALSE(Guide()->Data().moveIconShown);
  game_->Click(kRibbonX, kRibbonY);
  ASSERT_NO_FATAL_FAILURE(Settle("the ribbon's first look"));
  ASSERT_TRUE(Guide()->Data().moveIconShown) << "the click label points the icon at the ribbon";
  EXPECT_STREQ(Guide()->Data().moveIconText, "^ribbon");

  game_->Click(kRibbonX, kRibbonY);
  ASSERT_NO_FATAL_FAILURE(Settle("the ribbon's second look"));
  EXPECT_FALSE(Guide()->Data().moveIconShown) << "the item click puts the icon away";
  EXPECT_EQ(g_pCarryItem->Count(), 0) << "the ribbon still lies on the floor";
}

// Up with an item carried puts it in hand and shows its name: the room
// bar stays up for every frame of it and the frame after it.
TEST_F(PlayStepsTest, TheRoomBarStaysUpThroughTheHeldItemCycle) {
  ASSERT_NO_FATAL_FAILURE(EnterRoom());
  for (int look = 0; look < 3; ++look) {
    game_->Click(kRibbonX, kRibbonY);
    ASSERT_NO_FATAL_FAILURE(Settle("a look at the ribbon"));
  }
  ASSERT_EQ(g_pCarryItem->Count(), 1) << "the third look takes the ribbon";
  const ButtonPart& left = Guide()->RoomPart(2);
  ASSERT_TRUE(left.sprite.visible) << "the room's left arrow";

  game_->Tap(kPadUp);
  bool clicked = false;
  int hidden = 0;
  for (int frame = 0; frame < 120; ++frame) {
    ASSERT_TRUE(game_->Frame());
    clicked = clicked || g_pSound->IsPlaying("SE_SYS_CLICK");
    if (!left.sprite.visible) ++hidden;
  }
  EXPECT_TRUE(clicked) << "the cycle ran";
  EXPECT_EQ(hidden, 0) << "frames without the room bar";
}

// The room's menu (Back), its flowchart entry, the opening's node (A zooms
// in, A opens its list), its scene row (Down, A): the scene is replayed
// inside the chart with the menu closed and normal reading, then the chart
// comes back.
TEST_F(PlayStepsTest, AReplayFromTheMenusFlowchartRunsWithTheMenuClosed) {
  ASSERT_NO_FATAL_FAILURE(EnterRoom());
  game_->Tap(kPadSelect);
  ASSERT_TRUE(game_->RunUntil([] { return Guide()->Data().menuOpen && Guide()->Data().slide == 0; }, 90,
                              "the room's menu"));
  game_->Idle(2);
  RunScript();
  for (int i = 0; i < 8 && Guide()->Data().menuCursor != kEntryFlow; ++i) {
    game_->Tap(kPadRight);
    game_->Idle(2);
    RunScript();
  }
  ASSERT_EQ(Guide()->Data().menuCursor, kEntryFlow);
  game_->Tap(kPadA);
  ASSERT_TRUE(game_->RunUntil([] { return ScreenType() == kTypeFlowChart && CurrentScreen(); }, 120, "the chart"));
  game_->Idle(30);
  RunScript();
  const auto* flow = dynamic_cast<const CFlowScreen*>(CurrentScreen());
  ASSERT_NE(flow, nullptr);
  ASSERT_EQ(flow->Pieces()[flow->View().cursor].name, std::string("START"));
  EXPECT_TRUE(Guide()->Data().menuOpen) << "the menu that opened the chart";
  for (std::uint32_t button : {kPadA, kPadA, kPadDown}) {
    game_->Tap(button);
    game_->Idle(30);
    RunScript();
  }
  ASSERT_EQ(flow->View().zoomState, 2);
  ASSERT_EQ(flow->View().row, 1);
  g_ReadMode = 1;  // auto reading, chosen before
  game_->Tap(kPadA);
  ASSERT_TRUE(game_->RunUntil([] { return g_FlowChartBytes[1] == 1; }, 200, "the replay"));
  EXPECT_FALSE(Guide()->Data().menuOpen) << "the menu closes for the replay";
  EXPECT_EQ(g_ReadMode, 0) << "the replay reads normally";
  ASSERT_TRUE(game_->RunUntil([] { return NovelKeyWait() && NovelLastLine() == 1; }, 600, "the replayed line"));
  game_->RunFrames(10);
  EXPECT_FALSE(Guide()->NovelPart(kEntryFlow).sprite.visible) << "no menu entries over the scene";
  game_->Tap(kPadA);
  ASSERT_TRUE(game_->RunUntil([] { return g_FlowChartBytes[1] == 0; }, 600, "the end of the replay"));
  game_->RunFrames(30);
  EXPECT_EQ(ScreenType(), kTypeFlowChart) << "the chart again";
  EXPECT_FALSE(Guide()->Data().menuOpen);
}

// The backlog opened at the second line: up shows while there is text
// above, down once up was used; at the top no up, back at the bottom no
// down.
TEST_F(PlayStepsTest, TheBacklogsArrowsShowOnlyWhereItCanScroll) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  ThroughSlotList();
  ASSERT_TRUE(qdtest::ReadUntil(*game_, [] { return NovelKeyWait() && NovelLastLine() == 4; }, 3000,
                                "the second line"));
  game_->Tap(kPadUp);
  ASSERT_TRUE(game_->RunUntil([] { return g_pHistoryView != nullptr; }, 30, "the backlog"));
  game_->RunFrames(10);
  CHistoryView& view = *g_pHistoryView;
  const int index = view.CurrentIndex(), top = view.TopRow();
  const auto shown = [&] {
    return std::string(view.UpButton().sprite.visible ? "up" : "-") + (view.DownButton().sprite.visible ? " down" : " -");
  };
  EXPECT_EQ(shown(), "up -") << "opened at the newest row";
  int steps = 0;
  for (; steps < 20 && (view.CurrentIndex() > 0 || view.TopRow() > 0); ++steps) {
    game_->Tap(kPadUp);
    game_->Idle(4);
    RunScript();
  }
  ASSERT_EQ(view.CurrentIndex() * 1000 + view.TopRow(), 0) << "the top";
  ASSERT_GT(steps, 0);
  EXPECT_EQ(shown(), "- down") << "at the top";
  for (int i = 0; i < steps; ++i) {
    game_->Tap(kPadDown);
    game_->Idle(4);
    RunScript();
    if (i + 1 < steps) {
      EXPECT_EQ(shown(), "up down") << "between the ends";
    }
  }
  EXPECT_EQ(view.CurrentIndex() * 1000 + view.TopRow(), index * 1000 + top) << "back where it opened";
  EXPECT_EQ(shown(), "up -") << "at the bottom";
  game_->Tap(kPadB);
  ASSERT_TRUE(game_->RunUntil([] { return g_pHistoryView == nullptr; }, 40, "the backlog closed"));
}

// The hall's door fades the rooms to black and rolls the credits over them
// (the flowchart flag lets A cut the roll short): once the roll is gone the
// rooms show at full view again.
TEST_F(PlayStepsTest, TheRoomsShowAtFullViewAfterTheCredits) {
  ASSERT_NO_FATAL_FAILURE(EnterRoom());
  g_pFlag->Set("$FLOW_OPEN_Bed4_end", 1);
  game_->Click(606, 330);
  ASSERT_TRUE(game_->RunUntil([] { return g_pEnding != nullptr; }, 120, "the credits"));
  game_->RunFrames(30);
  EXPECT_EQ(g_pRoomSet1->GetLevel(), 0) << "black under the credits";
  EXPECT_EQ(g_pRoomSet2->GetLevel(), 0);
  game_->Tap(kPadA);
  ASSERT_TRUE(game_->RunUntil([] { return g_pEnding == nullptr; }, 200, "the end of the credits"));
  EXPECT_EQ(g_pRoomSet1->GetLevel(), 32);
  EXPECT_EQ(g_pRoomSet2->GetLevel(), 32);
  ASSERT_NO_FATAL_FAILURE(Settle("the room after the credits"));
  EXPECT_EQ(g_pRoomSet1->GetLevel(), 32) << "the room stays shown";
}

}  // namespace
