// The sample's screens over its data on the headless harness, by pad alone:
// the top view the room opens with shows the hall's entry of the sample's
// camera table; in the hall Down opens the flowchart with the opening scene
// and the room (drawn at their places), Down moves to the room's node and B
// leaves it back into the room's search, and the room's menu opens the top
// view again; the other answer's node restarts the story from it; with the
// documents enabled (as
// leaving the room does) the novel scene's menu opens the file screen on the
// sample's two documents, one is read with and without its hints and B
// leaves; with two decks owned the menu's map shows deck B's plan and Down
// turns to deck C's; and a saved game that cleared the room offers the
// escape screen on the title, whose replay plays "~Memory.A11" until START
// and "Yes" bring the screen back on its row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "game/game/director.h"
#include "game/game/flag.h"
#include "game/game/room_set.h"
#include "game/game/search.h"
#include "game/guide/guide.h"
#include "game/save/save_image.h"
#include "game/save/save_slots.h"
#include "game/screen/escape_screen.h"
#include "game/screen/file_screen.h"
#include "game/screen/flow_screen.h"
#include "game/screen/map_screen.h"
#include "game/screen/start_screen.h"
#include "game/screen/topview_screen.h"
#include "support/qd1game/frame_colours.h"
#include "support/qd1game/frame_rows.h"
#include "support/qd1game/game_harness.h"
#include "support/qd1game/novel_reading.h"
#include "support/qd1game/title_steps.h"

namespace {

using qdtest::ScreenType;

using qdtest::At;
using qdtest::Near;
using qdtest::Rgb;
using qdtest::RowsWith;
using qdtest::TailBelowBaseline;
using qdtest::WhiteInk;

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
  // Opens the in-game menu with Back and moves its cursor to `entry` with
  // Right (false when it does not get there).  The menu reads the flags as
  // the flag module last committed them (at a frame's end): a few frames
  // pass first.
  bool MenuTo(std::int32_t entry) {
    game_->Idle(3);
    game_->Tap(kPadSelect);
    if (!game_->RunUntil(MenuShown, 90, "the menu slid in")) return false;
    game_->Idle(2);
    RunScript();
    for (int i = 0; i < 8 && Guide()->Data().menuCursor != entry; ++i) {
      game_->Tap(kPadRight);
      game_->Idle(2);
      RunScript();
    }
    return Guide()->Data().menuCursor == entry;
  }
  void RestartFromNode(std::initializer_list<std::uint32_t> moves, const char* node, int line);
  // Saves the running game from the in-game menu's save entry into the
  // slot `rights` to the right of the current one, then answers "No" to
  // the end-game question; true once the game goes on.
  bool SaveFromMenu(int rights) {
    if (!MenuTo(5)) return false;
    game_->Tap(kPadA);
    if (!game_->RunUntil([] { return ScreenType() == kTypeSaveLoad; }, 120, "the save screen")) return false;
    game_->Idle(60);
    game_->Tap(kPadA);  // past "SAVE_SELECT"
    game_->Idle(10);
    for (int i = 0; i < rights; ++i) {
      game_->Tap(kPadRight);
      game_->Idle(4);
    }
    game_->Tap(kPadA);
    game_->Idle(8);
    game_->Tap(kPadUp);  // "Yes"
    game_->Idle(2);
    game_->Tap(kPadA);
    game_->Idle(40);
    game_->Tap(kPadA);  // past "SAVE_COMPLETE"
    game_->Idle(30);
    game_->Tap(kPadB);  // "No" to the end-game question
    RunScript();
    return game_->RunUntil([] { return ScreenType() != kTypeSaveLoad; }, 600, "back from the save screen");
  }
  // The header of the save file of slot number `n` (from 1).
  SaveImageHeader SlotHeader(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "ZAVE_SaveData%02d.dat", n);
    const std::string bytes = qdtest::ReadFile(game_->SavePath(name));
    return bytes.size() == kSaveImageBytes ? ReadSaveHeader(reinterpret_cast<const std::uint8_t*>(bytes.data()))
                                           : SaveImageHeader{};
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
  // On the screen: the room's plan (its floor) and the hall's camera icon
  // at its place, (128, 120) of the room's layout.
  game_->RunFrames(20);
  const qdtest::FramePicture shown = game_->CaptureFrame();
  EXPECT_TRUE(Near(At(shown, 300, 200), Rgb{122, 92, 62})) << "the plan's floor " << At(shown, 300, 200);
  EXPECT_TRUE(Near(At(shown, 128 * 544 / 192 + 117 + 14, 120 * 544 / 192 + 20), Rgb{240, 200, 40}))
      << "the camera icon " << At(shown, 128 * 544 / 192 + 117 + 14, 120 * 544 / 192 + 20);
  ASSERT_TRUE(qdtest::ReadUntil(*game_, InHall, 2000, "the escape room's hall"));
  game_->RunFrames(30);

  const CFlowScreen* flow = Open<CFlowScreen>(kPadDown, kTypeFlowChart, "the flowchart");
  ASSERT_NE(flow, nullptr);
  std::vector<std::string> nodes;
  for (const FlowPiece& p : flow->Pieces())
    if (p.kind == kFlowNode) nodes.push_back(p.name);
  EXPECT_EQ(nodes, (std::vector<std::string>{"START", "A11", "WAIT", "ED"}));
  // The chart opens on the opening's node (the flow point); the sample's
  // pictures show it at its grid place, the room's node below it open (its
  // answer was taken), the other answer's node at its right and the
  // ending's not opened yet.
  ASSERT_GE(flow->View().cursor, 0);
  EXPECT_EQ(flow->Pieces()[flow->View().cursor].name, std::string("START"));
  const FlowView& v = flow->View();
  const auto window = [&](int gx, int gy) {
    return At(game_->CaptureFrame(), static_cast<int>((gx * v.spacing - v.cameraX - v.offsetX) * v.zoom / 2 + 480),
              static_cast<int>((gy * v.spacing - v.cameraY) * v.zoom / 2 + 272));
  };
  EXPECT_TRUE(Near(window(5, 1), Rgb{70, 110, 190})) << "the opening's node " << window(5, 1);
  EXPECT_TRUE(Near(window(5, 3), Rgb{60, 160, 90})) << "the room's node " << window(5, 3);
  EXPECT_TRUE(Near(window(7, 3), Rgb{80, 80, 88})) << "the answer \"Wait\", not opened " << window(7, 3);
  // The open nodes carry their words below their middles (rows 74..100 of
  // the 120-unit tile); the closed one none.
  const auto words = [&](int gx, int gy) {
    const double unit = v.zoom / 2;
    const int x = static_cast<int>((gx * v.spacing - v.cameraX - v.offsetX) * unit + 480);
    const int y = static_cast<int>((gy * v.spacing - v.cameraY) * unit + 272);
    return RowsWith(game_->CaptureFrame(), x - static_cast<int>(45 * unit), x + static_cast<int>(45 * unit),
                    y + static_cast<int>(12 * unit), y + static_cast<int>(42 * unit),
                    [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; })
               .first >= 0;
  };
  EXPECT_TRUE(words(5, 1)) << "the opening's node has its word";
  EXPECT_TRUE(words(5, 3)) << "the room's node has its word";
  EXPECT_FALSE(words(7, 3)) << "a node not opened has none";
  game_->Tap(kPadDown);
  game_->Idle(30);
  RunScript();
  EXPECT_EQ(flow->Pieces()[flow->View().cursor].name, std::string("A11")) << "Down moves to the room's node";
  ASSERT_TRUE(Leave("back from the flowchart"));

  // The room's menu button follows the documents' flag: with it set, Back
  // opens the menu, whose map entry (offered once a deck map is owned, as
  // everywhere) shows the top view; B leaves it.
  g_pFlag->Set("$FILE_ENABLE", 1);
  g_pFlag->Set("$GET_MAP_C", 1);
  game_->Idle(5);
  RunScript();
  ASSERT_TRUE(MenuTo(kEntryMap));
  const CTopViewScreen* again = Open<CTopViewScreen>(kPadA, kTypeTopView, "the top view from the menu");
  ASSERT_NE(again, nullptr);
  EXPECT_STREQ(again->Entry().picture, "a11_hall");
  ASSERT_TRUE(Leave("back from the top view"));
}

// A node of the flowchart restarts the story from it: from the room the
// arrows move to the node, A zooms in, A opens its list and A on its first
// row restarts from the node's label, which reads on in novel mode over
// the scene's picture (no logos, no title) up to `line`.
void SampleScreensTest::RestartFromNode(std::initializer_list<std::uint32_t> moves, const char* node, int line) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  ThroughSlotList();
  ASSERT_TRUE(qdtest::ReadUntil(*game_, InHall, 8000, "the escape room's hall"));
  game_->RunFrames(30);
  g_pFlag->Set("$START_WAITED", 1);
  game_->Idle(3);
  RunScript();
  const CFlowScreen* flow = Open<CFlowScreen>(kPadDown, kTypeFlowChart, "the flowchart");
  ASSERT_NE(flow, nullptr);
  const auto on = [&] { return std::string(flow->Pieces()[flow->View().cursor].name); };
  for (std::uint32_t button : moves) {
    game_->Tap(button);
    game_->Idle(30);
    RunScript();
  }
  ASSERT_EQ(on(), node);
  const size_t before = game_->LogText().size();
  bool logosOrTitle = false;
  const auto watch = [&] {
    logosOrTitle = logosOrTitle || ScreenType() == kTypeLogo || ScreenType() == kTypeStartMenu;
    return qdtest::NovelLastLine() == line;
  };
  for (int i = 0; i < 3; ++i) {
    game_->Tap(kPadA);
    game_->Idle(40);
    RunScript();
  }
  ASSERT_TRUE(qdtest::ReadUntil(*game_, watch, 3000, "the node's line after the restart"));
  EXPECT_NE(game_->LogText().find("Restart\n", before), std::string::npos) << "the game restarted";
  EXPECT_FALSE(logosOrTitle) << "straight to the node's scene";
  EXPECT_EQ(g_pFlag->Get("$START_WAITED", 0), 1);
  // The scene's picture behind the text (the wide picture's sky).
  game_->Idle(40);
  RunScript();
  const Rgb sky = At(game_->CaptureFrame(), 36, 36);
  EXPECT_TRUE(Near(sky, Rgb{240, 120, 20})) << "the scene's picture " << sky;
}

// Once the other answer ("Wait") was taken, its node (down to the room,
// right to the answer) restarts the story from "~START.WAIT" with its line;
// a save from the menu there shows the scene's title in the slot lists.
TEST_F(SampleScreensTest, TheOtherAnswersNodeRestartsTheStoryFromIt) {
  ASSERT_NO_FATAL_FAILURE(RestartFromNode({kPadDown, kPadRight}, "WAIT", 15));
  ASSERT_TRUE(game_->RunUntil(qdtest::NovelKeyWait, 900, "the node's line waits"));
  ASSERT_TRUE(SaveFromMenu(1));
  const SaveImageHeader saved = SlotHeader(2);
  EXPECT_STREQ(saved.text2, "Prologue");
  EXPECT_STREQ(saved.text1, "NONE") << "one line: the title alone";
}

// The opening's node (up from the room) plays the whole opening scene again
// up to its choice.
TEST_F(SampleScreensTest, TheOpeningsNodeRestartsTheSceneUpToItsChoice) {
  RestartFromNode({kPadUp}, "START", 13);
}

TEST_F(SampleScreensTest, TheNovelMenuOpensTheFileScreenOnTheSampleDocuments) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  ThroughSlotList();
  ASSERT_TRUE(game_->RunUntil(qdtest::NovelKeyWait, 900, "the first key wait"));
  ASSERT_TRUE(g_pFlag && Guide());
  g_pFlag->Set("$FILE_ENABLE", 1);
  game_->Idle(3);  // the flag module commits it at the frame's end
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
  // Down to the notes, A opens them: their picture over the list, dimmed
  // under the hints at first; A again hides the hints.
  game_->Tap(kPadDown);
  game_->Idle(20);
  game_->Tap(kPadA);
  game_->Idle(40);
  RunScript();
  EXPECT_EQ(file->CursorRow(), 1);
  EXPECT_TRUE(file->DocumentOpen());
  EXPECT_TRUE(file->HintShown());
  const Rgb dimmed = At(game_->CaptureFrame(), 200, 100);
  EXPECT_TRUE(Near(dimmed, Rgb{20, 21, 24}, 6)) << "the notes' card under the hints " << dimmed;
  game_->Tap(kPadA);
  game_->Idle(30);
  RunScript();
  EXPECT_FALSE(file->HintShown());
  const Rgb card = At(game_->CaptureFrame(), 200, 100);
  EXPECT_TRUE(Near(card, Rgb{200, 214, 236})) << "the notes' card " << card;
  EXPECT_TRUE(Leave("back from the file screen", [] { return ScreenType() == kTypeNone; }));
}

// With decks B and C owned, the novel menu's map entry shows deck B first
// (the table's order) with the hall's cabin (passed) tinted green; a click
// on it shows the room's plan, which the pad pointer (resting over that
// cabin) cannot click away while it shows, and A leaves it.  Down turns to
// deck C; B leaves.
TEST_F(SampleScreensTest, TheNovelMenuOpensTheMapOnTheSampleDecks) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  ThroughSlotList();
  ASSERT_TRUE(game_->RunUntil(qdtest::NovelKeyWait, 900, "the first key wait"));
  ASSERT_TRUE(g_pFlag && Guide());
  g_pFlag->Set("$GET_MAP_B", 1);
  g_pFlag->Set("$GET_MAP_C", 1);
  g_pFlag->Set("$PASS_MAP_A11", 1);
  ASSERT_TRUE(MenuTo(kEntryMap));
  const CMapScreen* map = Open<CMapScreen>(kPadA, kTypeMapView, "the map");
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(map->ListedCount(), 2);
  EXPECT_STREQ(map->Listed(0)->name, "deck_B");
  // Window (700, 300) is layout (205, 106): the second cabin of deck B's
  // plan; (300, 300), layout (64, 106), lies on the first, the hall's, whose
  // white block is tinted green at half opacity over the plan.
  const qdtest::FramePicture plan = game_->CaptureFrame();
  EXPECT_TRUE(Near(At(plan, 700, 300), Rgb{80, 140, 100})) << "deck B's plan " << At(plan, 700, 300);
  const Rgb hall = At(plan, 300, 300);
  EXPECT_TRUE(hall.g > 180 && hall.r < 60 && hall.b < 80) << "the hall's cabin, green " << hall;
  const CPadPointer& ring = Guide()->Pointer();
  ASSERT_TRUE(ring.X() > 180 && ring.X() < 500 && ring.Y() > 245 && ring.Y() < 375)
      << "the pad pointer rests over the hall's cabin: " << ring.X() << ", " << ring.Y();
  game_->Click(300, 300);
  ASSERT_TRUE(game_->RunUntil([&] { return map->Running() == 0; }, 60, "the hall's plan"));
  // The plan fades in over 31 frames (the game waits in the first now), so
  // a tap after 29 more frames falls on the fade's last; then the plan waits
  // for any input.  That A is read by nothing but the pad pointer, whose
  // click would land in the wait's first frame and close the plan at once:
  // the map refuses it while the plan shows.
  game_->Idle(29);
  game_->Tap(kPadA);
  game_->Idle(40);
  RunScript();
  EXPECT_EQ(map->Running(), 0) << "an A as the plan faded in closed it";
  EXPECT_EQ(map->SelectedPanel(), 1);
  const Rgb floor = At(game_->CaptureFrame(), 480, 250);
  EXPECT_TRUE(Near(floor, Rgb{122, 92, 62})) << "the hall's plan " << floor;
  game_->Tap(kPadA);
  ASSERT_TRUE(game_->RunUntil([&] { return map->Running() == 1; }, 30, "the plan left"));
  game_->Idle(10);
  RunScript();
  EXPECT_EQ(map->SelectedPanel(), -1);
  game_->Tap(kPadDown);
  game_->Idle(60);
  RunScript();
  EXPECT_EQ(map->Deck(), 1);
  const Rgb roomC = At(game_->CaptureFrame(), 300, 300);
  EXPECT_TRUE(Near(roomC, Rgb{160, 120, 80})) << "deck C's plan " << roomC;
  EXPECT_TRUE(Leave("back from the map", [] { return ScreenType() == kTypeNone; }));
}

const CEscapeScreen* EscapeScreen() { return dynamic_cast<const CEscapeScreen*>(CurrentScreen()); }

// A slot whose game cleared the room offers the escape row on the title; its
// screen replays the room from "~Memory.A11" under "$MEMORY_CALL", and the
// room's menu (quit, "Yes") ends the replay: the screen comes back on its
// row with the flags as they were.
TEST_F(SampleScreensTest, TheEscapeScreenReplaysTheRoomAndComesBackOnItsRow) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  ThroughSlotList();
  ASSERT_TRUE(game_->RunUntil(qdtest::NovelKeyWait, 900, "the first key wait"));
  g_pFlag->Set("$PASS_STAGE_A11", 1);
  g_pFlag->Set("$MEMORY_ENABLE", 1);
  StoreCurrent();
  ASSERT_NO_FATAL_FAILURE(CommitSlotAndStartAgain());
  const auto* title = dynamic_cast<const CStartScreen*>(CurrentScreen());
  ASSERT_NE(title, nullptr);
  for (int i = 0; i < 6 && title->CursorId() != kStartEscape; ++i) {
    game_->Tap(kPadDown);
    game_->Idle(10);
    RunScript();
  }
  ASSERT_EQ(title->CursorId(), kStartEscape) << "the escape row is offered";
  game_->Tap(kPadA);
  ASSERT_TRUE(game_->RunUntil([] { return EscapeScreen() != nullptr; }, 300, "the escape screen"));
  EXPECT_EQ(EscapeScreen()->Count(), 1);
  EXPECT_STREQ(EscapeScreen()->Footer(), "1/1");
  game_->Idle(40);  // no input for its first 30 frames
  game_->Tap(kPadA);
  RunScript();
  ASSERT_TRUE(qdtest::ReadUntil(
      *game_, [] { return g_pSearch && g_pSearch->resumePoint == kResumeFrame && InHall(); }, 3000,
      "the room replayed"));
  EXPECT_EQ(g_pFlag->Get("$MEMORY_CALL", 0), 1);
  EXPECT_EQ(g_pFlag->Get("$PASS_STAGE_A11", 0), 2) << "the chosen room's flag";

  // START asks to quit the replay; "Yes" ends it.
  game_->Tap(kPadStart);
  ASSERT_TRUE(game_->RunUntil([] { return ScreenType() == kTypeQuit; }, 60, "the quit question"));
  game_->Idle(20);
  game_->Tap(kPadUp);
  game_->Idle(4);
  game_->Tap(kPadA);
  // The replay's own screen is on show again while the replay winds down;
  // the list comes back on a new one once the replay has ended.
  ASSERT_TRUE(game_->RunUntil([] { return EscapeScreen() != nullptr && g_pFlag->Get("$MEMORY_CALL", 0) == 0; }, 900,
                              "the escape screen again"));
  EXPECT_EQ(EscapeScreen()->Cursor(), 0);
  EXPECT_EQ(EscapeScreen()->PageStart(), 0);
  EXPECT_EQ(g_pFlag->Get("$MEMORY_CALL", 0), 0);
  EXPECT_TRUE(Leave("the title", qdtest::OnTitle));
}

}  // namespace

namespace {

// Rows of (x0..x1) x (y0..y1) crossed by a line of the message frame's
// border colour at least `run` pixels long.
std::vector<int> BorderRows(const qdtest::FramePicture& p, int x0, int x1, int y0, int y1, int run = 60) {
  std::vector<int> rows;
  for (int y = y0; y <= y1; ++y) {
    int n = 0, best = 0;
    for (int x = x0; x <= x1; ++x) {
      n = Near(At(p, x, y), Rgb{200, 200, 220}, 20) ? n + 1 : 0;
      best = std::max(best, n);
    }
    if (best >= run) rows.push_back(y);
  }
  return rows;
}

// A new game's slot list: the message over the list ("A new saved game was
// made.") stays clear of the slot's texts below it, and the texts keep the
// tails of their letters: "Prologue" at (600, 419) in the slot's info
// window, the message's "game" in its window.
TEST_F(SampleScreensTest, TheSlotListsMessageLeavesTheSlotTextsWhole) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  const size_t from = game_->LogText().size();
  ChooseFirstSlot();
  RunScript();
  ASSERT_TRUE(game_->RunUntil(
      [&] { return game_->LogText().find("\tSystem message START_CREATE\n", from) != std::string::npos; }, 300,
      "the new game's message"));
  game_->RunFrames(20);
  const qdtest::FramePicture shown = game_->CaptureFrame();
  // The info window's text "Prologue" (header text 2 alone, at (0, 19)).
  const auto prologue = RowsWith(shown, 600, 760, 395, 470, WhiteInk);
  ASSERT_GE(prologue.first, 0) << "\"Prologue\" shows";
  EXPECT_EQ(BorderRows(shown, 590, 780, 395, 470), std::vector<int>{}) << "no frame line crosses the slot's texts";
  EXPECT_GE(TailBelowBaseline(shown, 600, 760, 395, 470, WhiteInk), 5) << "the tail of the g in \"Prologue\"";
  // The message's line, centred in its window above the list's texts.
  const auto message = RowsWith(shown, 200, 760, 254, 380, WhiteInk);
  ASSERT_GE(message.first, 0) << "the message shows";
  EXPECT_GE(TailBelowBaseline(shown, 200, 760, message.first - 2, message.second + 8, WhiteInk), 5)
      << "the tail of the g in \"game\"";
}

// A game that cleared the room and reached its ending offers six rows on
// the title; the last ("Options") still ends above the copyright line at
// the bottom, whose light rule stays in sight.
TEST_F(SampleScreensTest, TheTitlesSixRowsEndAboveItsBottomLine) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  ThroughSlotList();
  ASSERT_TRUE(game_->RunUntil(qdtest::NovelKeyWait, 900, "the first key wait"));
  g_pFlag->Set("$PASS_STAGE_A11", 1);
  g_pFlag->Set("$MEMORY_ENABLE", 1);
  g_pFlag->Set("$NOVEL_ED_A1", 1);
  StoreCurrent();
  ASSERT_NO_FATAL_FAILURE(CommitSlotAndStartAgain());
  const auto* title = dynamic_cast<const CStartScreen*>(CurrentScreen());
  ASSERT_NE(title, nullptr);
  int rows = 1;
  for (; rows < 8; ++rows) {  // Down wraps back to the first row
    game_->Tap(kPadDown);
    game_->Idle(6);
    RunScript();
    if (title->CursorId() == kStartOption) break;
  }
  ASSERT_EQ(title->CursorId(), kStartOption);
  EXPECT_EQ(rows, 5) << "continue, new game, escape, delete, endings, options";
  game_->RunFrames(10);
  const qdtest::FramePicture shown = game_->CaptureFrame();
  // The selected row's blue, left of its words, and the rule of the
  // copyright line (its 4 light rows from y 510) below it.
  const auto blue = [](int r, int g, int b) { return Near(Rgb{r, g, b}, Rgb{60, 110, 220}, 24); };
  const auto selected = RowsWith(shown, 362, 380, 100, 543, blue);
  ASSERT_GE(selected.first, 0) << "the selected row shows";
  EXPECT_LT(selected.second, 500) << "the last row ends above the copyright line";
  EXPECT_TRUE(Near(At(shown, 480, 511), Rgb{200, 200, 200}, 30)) << "the copyright's rule " << At(shown, 480, 511);
}

}  // namespace
