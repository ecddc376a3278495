// The sample's screens over its data on the headless harness: the top view
// the room opens with shows the hall's entry of the sample's camera table;
// in the hall Down opens the flowchart with the opening scene and the room,
// and B leaves it back into the room's search; with the documents enabled
// (as leaving the room does) the novel scene's menu opens the file screen on
// the sample's two documents, and B leaves it.
#include <gtest/gtest.h>

#include <string>

#include "game/game/director.h"
#include "game/game/flag.h"
#include "game/game/room_set.h"
#include "game/game/search.h"
#include "game/guide/guide.h"
#include "game/screen/file_screen.h"
#include "game/screen/flow_screen.h"
#include "game/screen/topview_screen.h"
#include "support/qd1game/game_harness.h"
#include "support/qd1game/novel_reading.h"
#include "support/qd1game/title_steps.h"

namespace {

using qdtest::ScreenType;


const char* View() { return g_pRoomSet1 ? RoomSymbolName(g_pRoomSet1->GetView()) : ""; }
bool Searching() { return g_pSearch && g_pSearch->resumePoint == kResumeFrame; }
CGuide* Guide() { return static_cast<CGuide*>(g_pGuide); }
bool MenuShown() { return Guide() && Guide()->Data().menuOpen == 1 && Guide()->Data().slide == 0; }
bool InHall() { return Searching() && ScreenType() == kTypeNone && std::string(View()) == "@hall"; }

class SampleScreensTest : public qdtest::SampleGameTest {
 protected:
  // Opens the screen of `type` with `button` and answers it once shown.
  template <typename Screen>
  const Screen* Open(std::uint32_t button, std::int32_t type, const char* what) {
    game_->Tap(button);
    if (!game_->RunUntil([&] { return ScreenType() == type && CurrentScreen() != nullptr; }, 120, what)) return nullptr;
    game_->Idle(30);
    RunScript();
    return dynamic_cast<const Screen*>(CurrentScreen());
  }
  // B until `done` (by default: the room's search runs again in the hall).
  template <typename Done = bool (*)()>
  bool Leave(const char* what, Done done = InHall) {
    int sinceB = 60;
    return game_->RunUntil(
        [&] {
          if (++sinceB >= 30 && ScreenType() != kTypeNone) {
            game_->Tap(kPadB);
            sinceB = 0;
          }
          return done();
        },
        600, what);
  }
};

TEST_F(SampleScreensTest, TheTopViewShowsTheHallAndTheFlowchartOpensWithItsNodes) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  ThroughSlotList();
  const auto topView = [] { return ScreenType() == kTypeTopView && CurrentScreen() != nullptr; };
  ASSERT_TRUE(qdtest::ReadUntil(*game_, topView, 8000, "the room's top view"));
  const auto* top = dynamic_cast<const CTopViewScreen*>(CurrentScreen());
  ASSERT_NE(top, nullptr);
  ASSERT_TRUE(top->Found()) << "the sample's camera table has the hall";
  EXPECT_STREQ(top->Entry().caption, "The hall");
  EXPECT_STREQ(top->Entry().picture, "a11_hall");
  ASSERT_TRUE(qdtest::ReadUntil(*game_, InHall, 2000, "the escape room's hall"));
  game_->RunFrames(30);

  const CFlowScreen* flow = Open<CFlowScreen>(kPadDown, kTypeFlowChart, "the flowchart");
  ASSERT_NE(flow, nullptr);
  std::vector<std::string> nodes;
  for (const FlowPiece& p : flow->Pieces())
    if (p.kind == kFlowNode) nodes.push_back(p.name);
  EXPECT_EQ(nodes, (std::vector<std::string>{"START", "A11"}));
  ASSERT_TRUE(Leave("back from the flowchart"));
}

TEST_F(SampleScreensTest, TheNovelMenuOpensTheFileScreenOnTheSampleDocuments) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  ThroughSlotList();
  ASSERT_TRUE(game_->RunUntil(qdtest::NovelKeyWait, 900, "the first key wait"));
  ASSERT_TRUE(g_pFlag && Guide());
  g_pFlag->Set("$FILE_ENABLE", 1);
  game_->Tap(kPadSelect);
  ASSERT_TRUE(game_->RunUntil(MenuShown, 60, "the menu slid in"));
  game_->Idle(2);
  RunScript();
  EXPECT_EQ(Guide()->NovelPart(kEntryFile).disabled, 0);
  for (int i = 0; i < 8 && Guide()->Data().menuCursor != kEntryFile; ++i) {
    game_->Tap(kPadLeft);
    game_->Idle(2);
    RunScript();
  }
  ASSERT_EQ(Guide()->Data().menuCursor, kEntryFile);
  const CFileScreen* file = Open<CFileScreen>(kPadA, kTypeFileView, "the file screen");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->EntryCount(), 2) << "the page and the hints, both flagged by the opening";
  EXPECT_TRUE(Leave("back from the file screen", [] { return ScreenType() == kTypeNone; }));
}

}  // namespace
