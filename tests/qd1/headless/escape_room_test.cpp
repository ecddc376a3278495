// The sample's escape room "~A11", played from the built archive on the
// headless harness: the opening scene's first choice jumps into it; pad
// presses and clicks at window pixels turn from the hall to the desk
// through the move frames, light the lamp (its outline flashes, the key
// appears), take the key into the carried-item bar and open the door, whose
// label sets the stage flags and leaves the room; the achievement lands in
// the stand-in's statistics file and the scene goes on.  By pad alone the
// key and the ribbon are tied together on the item screen.  A game saved from
// a screen inside the search loads back into the room and its search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "dorvane/epu.h"
#include "game/chara/room_chara.h"
#include "game/guide/guide.h"
#include "game/render/palette.h"
#include "game/render/render.h"
#include "game/game/flag.h"
#include "game/game/item.h"
#include "game/game/room_set.h"
#include "game/game/search.h"
#include "game/novel/debug.h"
#include "game/save/save_slots.h"
#include "game/screen/item_screen.h"
#include "game/sound/sound.h"
#include "game/window/text.h"
#include "steam/steam_testing.h"
#include "support/qd1game/frame_colours.h"
#include "support/qd1game/game_harness.h"
#include "support/qd1game/novel_reading.h"
#include "support/qd1game/title_steps.h"

namespace {

using qdtest::NovelKeyWait;
using qdtest::NovelLastLine;

using qdtest::At;
using qdtest::Near;
using qdtest::Rgb;

// Window pixels of the sample room (pictures in demo/qd1/pictures/room/,
// views drawn from x 117; a room point is 544/192 window pixels).
struct Point {
  int x, y;
};
constexpr Point kDoor{606, 330};          // the hall's door panel (room 172, 116)
constexpr Point kDoorFrame{527, 400};     // the door's frame, left of the panel
constexpr Point kLeftWall{217, 300};      // hall: wall; first move frame: the dark doorway
constexpr Point kDeskRight{617, 350};     // the desk top's right part (the second frame has it too)
constexpr Point kDeskLeft{317, 350};      // the desk top's left part (the desk view only)
constexpr Point kLamp{363, 230};          // the lamp's shade (room 87, 81)
constexpr Point kOutline{315, 250};       // the outline's left edge
constexpr Point kKey{555, 303};           // the key's bow on the desk (room 155, 107)
constexpr Point kHeldIcon{23, 490};       // the held item's icon, bottom left
constexpr Point kRibbon{213, 468};        // the ribbon on the hall's floor (room 21..46, 159..171)
constexpr Point kStar{664, 84};           // the lamp's named sprite above the desk

constexpr Rgb kDoorPanel{132, 82, 46}, kDoorFrameColour{120, 72, 40}, kDoorway{50, 34, 26};
constexpr Rgb kDeskTop{110, 70, 40}, kShade{240, 210, 120}, kWhite{255, 255, 255}, kGold{235, 200, 60};
constexpr Rgb kStarLight{255, 250, 200};

// What a frame of the room shows, told by a few of its pixels.
std::string Look(const qdtest::FramePicture& p) {
  if (Near(At(p, kDoor.x, kDoor.y), kDoorPanel)) return "hall";
  if (Near(At(p, kLeftWall.x, kLeftWall.y), kDoorway)) return "frame 1";
  if (Near(At(p, kDeskRight.x, kDeskRight.y), kDeskTop))
    return Near(At(p, kDeskLeft.x, kDeskLeft.y), kDeskTop) ? "desk" : "frame 2";
  return "other";
}

const char* View() { return g_pRoomSet1 ? RoomSymbolName(g_pRoomSet1->GetView()) : ""; }
bool ItemScreen() { return g_pRuredGame && g_pRuredGame->IsItemScreen(); }
// The search waits in its frame step.
bool Searching() { return g_pSearch && g_pSearch->resumePoint == kResumeFrame; }

std::string StatsFile() {
  std::ifstream in(compat::steam::testing::StatsFilePath());
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class EscapeRoomTest : public qdtest::SampleGameTest {
 protected:
  // Runs the queued input, then frames until the search has waited in its
  // frame step, with no screen open, for 10 frames in a row (longer than an
  // outline's flash, which runs inside the step); B closes a screen opened
  // on the way (the item screen after a pick-up, for one).
  void Settle(const std::string& what, int frames = 600) {
    RunScript();
    int waiting = 0, sinceB = 60;
    ASSERT_TRUE(game_->RunUntil(
        [&] {
          // One B at a time: a screen takes a few frames before it reads
          // the pad and more to close, and a B after it would reach the
          // room.
          ++sinceB;
          if (game_->ScriptDone() && CurrentScreen() != nullptr && sinceB >= 60) {
            game_->Tap(kPadB);
            sinceB = 0;
          }
          waiting = Searching() && CurrentScreen() == nullptr ? waiting + 1 : 0;
          return waiting >= 10;
        },
        frames, what));
  }
  // Presses `button`; the look of the frame before and of each frame until
  // the search waits again, each change once.
  std::vector<std::string> Turn(std::uint32_t button, int frames = 300) {
    std::vector<std::string> looks = {Look(game_->CaptureFrame())};
    game_->Tap(button);
    barShownInTurn_ = 0;
    for (int i = 0; i < frames && game_->Running(); ++i) {
      const std::string look = Look(game_->CaptureFrame());
      if (look != "other" && (looks.empty() || looks.back() != look)) looks.push_back(look);
      if (game_->ScriptDone() && Searching()) break;
      if (!Searching() && static_cast<CGuide*>(g_pGuide)->RoomPart(3).sprite.visible) ++barShownInTurn_;
    }
    return looks;
  }
  // Frames of the last turn in which the room bar's right arrow showed.
  int barShownInTurn_ = 0;
};

TEST_F(EscapeRoomTest, TheRoomIsPlayedByPadAndClicksUntilTheStageClearIsStored) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  ThroughSlotList();
  // The scene's first choice ("look for a way out") jumps into the room.
  ASSERT_TRUE(qdtest::ReadUntil(*game_, [] { return Searching() && std::string(View()) == "@hall"; }, 8000,
                                "the escape room's hall"));
  game_->RunFrames(30);
  qdtest::FramePicture shown = game_->CaptureFrame();
  EXPECT_EQ(Look(shown), "hall");
  EXPECT_TRUE(Near(At(shown, kDoorFrame.x, kDoorFrame.y), kDoorFrameColour)) << At(shown, kDoorFrame.x, kDoorFrame.y);
  EXPECT_EQ(g_pRuredGame->GetPlayMode(), 0) << "room mode";
  ASSERT_TRUE(g_pSound && g_pFlag);

  // The controls help panel that entering the room opened, and a move icon
  // put up by the room's script call, hang on the drawn screen's root (the
  // sub screen's root is never drawn).
  {
    CGuide* guide = static_cast<CGuide*>(g_pGuide);
    const CNode* drawn = GetRenderNodes().mainRoot;
    ASSERT_TRUE(guide && drawn);
    EXPECT_STREQ(guide->HelpPart(0).name, "stm_save");
    for (int i = 0; i < kHelpParts; ++i) {
      const ButtonPart& part = guide->HelpPart(i);
      if (!part.name[0]) continue;
      EXPECT_EQ(part.sprite.parent(), drawn) << part.name;
    }
    ASSERT_TRUE(guide->MoveIcon(120, 40, 1));
    game_->RunFrames(2);
    EXPECT_STREQ(guide->RoomPart(7).name, "move_center");
    EXPECT_EQ(guide->RoomPart(7).sprite.parent(), drawn);
    EXPECT_FALSE(guide->MoveIcon(120, 40, 1)) << "a second call takes it down";
    game_->RunFrames(2);
  }

  // LEFT with "$FILE_ENABLE" clear opens nothing and plays the no-select
  // sound.
  EXPECT_EQ(g_pFlag->Get("$FILE_ENABLE", 0), 0);
  EXPECT_FALSE(g_pSound->IsPlaying("SE_SYS_NO_SELECT"));
  game_->Tap(kPadLeft);
  ASSERT_TRUE(game_->RunUntil([] { return g_pSound->IsPlaying("SE_SYS_NO_SELECT"); }, 10, "the no-select sound"));
  ASSERT_NO_FATAL_FAILURE(Settle("the search after LEFT"));
  EXPECT_STREQ(View(), "@hall");

  // Clicks from SDL's mouse events reach the room in room points; the left
  // edge of the room is window x 117.
  const struct {
    Point window;
    int x, y;
  } edges[] = {{{116, 543}, -1, 191}, {{117, 0}, 0, 0}};
  for (const auto& e : edges) {
    game_->Click(e.window.x, e.window.y);
    ASSERT_NO_FATAL_FAILURE(Settle("a click at the room's edge"));
    EXPECT_EQ(g_pSearch->clickPoint[0], e.x) << e.window.x;
    EXPECT_EQ(g_pSearch->clickPoint[1], e.y) << e.window.y;
  }

  // The locked door: a click counts and changes nothing.  It has no
  // outline picture; the click's 8 outline frames pass all the same.  The
  // click is a touchpad's tap, pressed and released before a frame runs.
  const int clicks = g_pFlag->Get("$CLICK_COUNT", 0);
  game_->QuickClick(kDoor.x, kDoor.y);
  int counted = 0;
  ASSERT_TRUE(game_->RunUntil(
      [&] {
        ++counted;
        return g_pFlag->Get("$CLICK_COUNT", 0) == clicks + 1;
      },
      60, "the door's click counted"));
  EXPECT_GE(counted, 8);
  ASSERT_NO_FATAL_FAILURE(Settle("the door clicked without the key"));
  game_->RunFrames(5);
  EXPECT_EQ(g_pFlag->Get("$CLICK_COUNT", 0), clicks + 1);
  EXPECT_STREQ(View(), "@hall");

  // Y without a carried item opens nothing and plays nothing.
  const size_t logged = game_->LogText().size();
  game_->Tap(kPadY);
  bool sounded = false;
  for (int i = 0; i < 8 && game_->Frame(); ++i) sounded = sounded || g_pSound->IsPlaying("SE_SYS_MENU");
  EXPECT_FALSE(sounded);
  ASSERT_NO_FATAL_FAILURE(Settle("the search after Y"));
  EXPECT_EQ(game_->LogText().find("screen of type", logged), std::string::npos) << game_->LogText().substr(logged);

  // R: the hall's right label turns to the desk through its two move
  // frames in order.
  // The room bar's right arrow, which turned the view, stays up through
  // the turn and the bar is reset after it.
  CGuide* guide = static_cast<CGuide*>(g_pGuide);
  guide->SetRightArrow(1);
  game_->RunFrames(2);
  EXPECT_EQ(Turn(kPadR), (std::vector<std::string>{"hall", "frame 1", "frame 2", "desk"}));
  ASSERT_NO_FATAL_FAILURE(Settle("the desk"));
  EXPECT_STREQ(View(), "@desk");
  // The bar's own timer keeps the arrow for the turn's first frame; the
  // latest-entry call keeps it up through the first waits as well. How many
  // frames those waits last depends on how fast the move frames decode (a
  // busy machine gives one-frame waits), so only "more than the first" is
  // steady.
  EXPECT_GE(barShownInTurn_, 2) << "the arrow through the move frames";
  // The bar is reset after the turn (the latest entry forgotten); the new
  // view's start label then turns its own arrows on again.
  EXPECT_EQ(guide->LatestRoomEntry(), -1) << "the bar reset after the turn";

  // The room's bright level dims the talk window too (its alpha level), and
  // on the main screen the palette's ninth slot takes it.
  const CText* window = static_cast<const CText*>(g_pRoomChara->GetMessageWindow());
  g_pRoomSet1->SetBright(16);
  EXPECT_EQ(window->state().alphaLevel, 16 * 255 / 32);
  EXPECT_EQ(static_cast<CPalette*>(g_pPalette)->channel(0).slots[8].strength, 16);
  g_pRoomSet1->StartBright(8, 1, 2);
  game_->RunFrames(3);
  EXPECT_EQ(window->state().alphaLevel, 8 * 255 / 32) << "a bright step over all slots";
  g_pRoomSet1->SetBright(0);
  EXPECT_EQ(window->state().alphaLevel, 0);
  // Entering a view puts the talk window's lines and colour away.
  CRoomChara* talk = static_cast<CRoomChara*>(g_pRoomChara);
  talk->lineCount = 2;
  talk->windowColour = 3;
  g_pRoomSet1->EnterMap(g_pRoomSet1->GetView());
  EXPECT_EQ(talk->lineCount, 0);
  EXPECT_EQ(talk->windowColour, 0u);
  ASSERT_NO_FATAL_FAILURE(Settle("the desk entered again"));
  shown = game_->CaptureFrame();
  EXPECT_TRUE(Near(At(shown, kLamp.x, kLamp.y), kShade)) << "the lamp object on the view " << At(shown, kLamp.x, kLamp.y);
  EXPECT_FALSE(Near(At(shown, kKey.x, kKey.y), kGold)) << "no key before the lamp is lit";

  // The lamp: its outline flashes, then its label shows the key.
  game_->Click(kLamp.x, kLamp.y);
  bool outlined = false;
  for (int i = 0; i < 20 && !outlined; ++i) outlined = Near(At(game_->CaptureFrame(), kOutline.x, kOutline.y), kWhite);
  EXPECT_TRUE(outlined) << "the lamp's outline";
  ASSERT_NO_FATAL_FAILURE(Settle("the lamp lit"));
  game_->RunFrames(5);
  shown = game_->CaptureFrame();
  EXPECT_FALSE(Near(At(shown, kOutline.x, kOutline.y), kWhite)) << "the outline is gone";
  EXPECT_TRUE(Near(At(shown, kKey.x, kKey.y), kGold)) << "the key on the desk " << At(shown, kKey.x, kKey.y);
  EXPECT_TRUE(Near(At(shown, kStar.x, kStar.y), kStarLight)) << "the star " << At(shown, kStar.x, kStar.y);

  // The key: taken into the carried-item bar, its icon in hand, gone from
  // the desk.
  ASSERT_TRUE(g_pCarryItem && g_pTotalItem);
  EXPECT_EQ(g_pCarryItem->Count(), 0);
  game_->Click(kKey.x, kKey.y);
  ASSERT_TRUE(game_->RunUntil(ItemScreen, 120, "the item screen showing the key"));
  ASSERT_NO_FATAL_FAILURE(Settle("the key taken"));
  game_->RunFrames(30);
  ASSERT_NO_FATAL_FAILURE(Settle("the key taken"));
  EXPECT_EQ(g_pCarryItem->Count(), 1);
  EXPECT_EQ(g_pCarryItem->HeldItem(), g_pTotalItem->FindItem("^key"));
  shown = game_->CaptureFrame();
  EXPECT_FALSE(Near(At(shown, kKey.x, kKey.y), kGold)) << "the key left the desk";
  // The item screen cleared the named sprite's picture.
  EXPECT_FALSE(Near(At(shown, kStar.x, kStar.y), kStarLight)) << "the star went with the screen";
  EXPECT_TRUE(Near(At(shown, kHeldIcon.x, kHeldIcon.y), kGold)) << "the held icon " << At(shown, kHeldIcon.x, kHeldIcon.y);

  // Y with the key plays the menu sound on the way to the item screen.
  game_->Tap(kPadY);
  ASSERT_TRUE(game_->RunUntil([] { return g_pSound->IsPlaying("SE_SYS_MENU"); }, 8, "the menu sound"));
  ASSERT_TRUE(game_->RunUntil(ItemScreen, 60, "the item screen by Y"));
  ASSERT_NO_FATAL_FAILURE(Settle("the search after the item screen"));
  game_->RunFrames(30);

  // L turns back; the door now opens: the stage flags, "Exit", and the
  // achievement in the statistics file.
  EXPECT_EQ(Turn(kPadL), (std::vector<std::string>{"desk", "frame 2", "frame 1", "hall"}));
  ASSERT_NO_FATAL_FAILURE(Settle("the hall again"));
  EXPECT_STREQ(View(), "@hall");
  EXPECT_EQ(StatsFile().find("ACH_ZOZI_07 1"), std::string::npos);
  // Leaving the room returns the read mode to normal, so no auto reading
  // runs on into the scene after it.
  g_ReadMode = 1;
  game_->Click(kDoor.x, kDoor.y);
  RunScript();
  ASSERT_TRUE(game_->RunUntil([] { return StatsFile().find("ACH_ZOZI_07 1") != std::string::npos; }, 600,
                              "the stage clear stored"))
      << StatsFile();
  EXPECT_EQ(g_ReadMode, 0) << "normal reading after the room";
  EXPECT_EQ(g_pFlag->Get("$PASS_STAGE_C32", 0), 1);
  EXPECT_EQ(g_pCarryItem->Count(), 0) << "the carried items are cleared on leaving";

  // The scene goes on after the choice in novel mode: its last line.
  ASSERT_TRUE(game_->RunUntil([] { return NovelKeyWait() && NovelLastLine() == 16; }, 3000, "the scene's last line"))
      << "line " << NovelLastLine() << ", play mode " << g_pRuredGame->GetPlayMode() << ", interpreter state "
      << static_cast<int>(static_cast<EPU*>(g_pEPU)->Data().runState);
  EXPECT_EQ(g_pRuredGame->GetPlayMode(), 1);
}

// START opens the save screen from inside the search's frame step; what
// the slot then holds, loaded in a new run, comes back in the room at the
// stored resume point and the search goes on.
TEST_F(EscapeRoomTest, ASaveMadeFromAScreenInsideTheSearchResumesIt) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  ThroughSlotList();
  ASSERT_TRUE(qdtest::ReadUntil(*game_, [] { return Searching() && std::string(View()) == "@hall"; }, 8000,
                                "the escape room's hall"));
  ASSERT_NO_FATAL_FAILURE(Settle("the hall"));
  EXPECT_EQ(Turn(kPadR), (std::vector<std::string>{"hall", "frame 1", "frame 2", "desk"}));
  ASSERT_NO_FATAL_FAILURE(Settle("the desk"));
  game_->Tap(kPadStart);
  ASSERT_TRUE(game_->RunUntil([] { return qdtest::ScreenType() == kTypeSaveLoad; }, 120, "the save screen"));
  EXPECT_EQ(g_pSearch->resumePoint, kResumeFrame) << "inside the frame step";
  ASSERT_NO_FATAL_FAILURE(Settle("the room after the save screen", 900));
  ASSERT_NO_FATAL_FAILURE(CommitSlotAndStartAgain());
  ThroughSlotList();
  ASSERT_TRUE(game_->RunUntil([] { return Searching() && std::string(View()) == "@desk"; }, 1500,
                              "the desk again after loading"))
      << "view " << View() << ", resume point " << (g_pSearch ? g_pSearch->resumePoint : -1);
  ASSERT_NO_FATAL_FAILURE(Settle("the loaded room"));
  game_->RunFrames(30);
  const qdtest::FramePicture loaded = game_->CaptureFrame();
  EXPECT_EQ(Look(loaded), "desk") << "the room view is drawn again with its objects";
  EXPECT_TRUE(Near(At(loaded, kLamp.x, kLamp.y), kShade)) << At(loaded, kLamp.x, kLamp.y);
  EXPECT_EQ(Turn(kPadL), (std::vector<std::string>{"desk", "frame 2", "frame 1", "hall"}));
}

// While the debug module plays the game itself the room picks labels on
// its own and counts none of those clicks.
TEST_F(EscapeRoomTest, TheDebugModulesPicksAreNotCountedAsClicks) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  ThroughSlotList();
  ASSERT_TRUE(qdtest::ReadUntil(*game_, [] { return Searching() && std::string(View()) == "@hall"; }, 8000,
                                "the escape room's hall"));
  ASSERT_NO_FATAL_FAILURE(Settle("the hall"));
  ASSERT_TRUE(g_pDebug && g_pFlag);
  const int clicks = g_pFlag->Get("$CLICK_COUNT", 0);
  g_pDebug->SetAutoPlay(1);
  // The picks' events run their scripts (a pick may leave the room: the
  // count is read while the room is on show).
  int picks = 0, counted = 0;
  bool picked = false;
  for (int i = 0; i < 600 && game_->Running() && std::string(View()) == "@hall"; ++i) {
    if (game_->ScriptDone() && i % 20 == 0) game_->Tap(kPadA);
    ASSERT_TRUE(game_->Frame());
    if (g_pSearch->label[0] && !picked) ++picks;
    picked = g_pSearch->label[0] != 0;
    counted = std::max(counted, g_pFlag->Get("$CLICK_COUNT", 0) - clicks);
  }
  g_pDebug->SetAutoPlay(0);
  EXPECT_GT(picks, 0) << "the debug module picked labels";
  EXPECT_EQ(counted, 0) << "picks counted as clicks";
}

// Pad only from the room: the ribbon and the key are taken (each opening
// the item screen with the get sound), Y opens the item screen, Y starts a
// combination with the held key, Up chooses the ribbon and A ties them:
// the room's label hands back the key on its ribbon, which is held; B leaves.
TEST_F(EscapeRoomTest, TheKeyAndTheRibbonAreTiedOnTheItemScreenByPad) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  ThroughSlotList();
  ASSERT_TRUE(qdtest::ReadUntil(*game_, [] { return Searching() && std::string(View()) == "@hall"; }, 8000,
                                "the escape room's hall"));
  ASSERT_NO_FATAL_FAILURE(Settle("the hall"));
  // Taking an item shows it on the item screen with the get sound.
  auto take = [&](Point at, const char* what) {
    game_->Click(at.x, at.y);
    ASSERT_TRUE(game_->RunUntil(ItemScreen, 120, std::string("the item screen after taking ") + what));
    ASSERT_TRUE(game_->RunUntil([] { return g_pSound->IsPlaying("SE_GEN_ITEM_GET"); }, 30, "the get sound"));
    ASSERT_NO_FATAL_FAILURE(Settle(std::string("the room after taking ") + what));
  };
  ASSERT_NO_FATAL_FAILURE(take(kRibbon, "the ribbon"));
  EXPECT_EQ(g_pCarryItem->HeldItem(), g_pTotalItem->FindItem("^ribbon"));
  EXPECT_EQ(Turn(kPadR), (std::vector<std::string>{"hall", "frame 1", "frame 2", "desk"}));
  ASSERT_NO_FATAL_FAILURE(Settle("the desk"));
  game_->Click(kLamp.x, kLamp.y);
  ASSERT_NO_FATAL_FAILURE(Settle("the lamp lit"));
  ASSERT_NO_FATAL_FAILURE(take(kKey, "the key"));
  ASSERT_EQ(g_pCarryItem->Count(), 2);
  EXPECT_EQ(g_pCarryItem->HeldItem(), g_pTotalItem->FindItem("^key"));

  game_->Tap(kPadY);
  ASSERT_TRUE(game_->RunUntil(ItemScreen, 60, "the item screen by Y"));
  game_->RunFrames(30);
  CItemScreen* screen = OpenItemScreen();
  ASSERT_NE(screen, nullptr);
  game_->Tap(kPadY);
  ASSERT_TRUE(game_->RunUntil([&] { return screen->GetState() == CItemScreen::kCombineStarted; }, 30, "combining"));
  game_->RunFrames(10);
  game_->Tap(kPadUp);
  ASSERT_TRUE(game_->RunUntil([&] { return screen->GetState() == CItemScreen::kPartnerChosen; }, 30,
                              "the ribbon chosen"));
  EXPECT_EQ(g_pCarryItem->GetSelected().item, g_pTotalItem->FindItem("^ribbon"));
  game_->RunFrames(10);
  game_->Tap(kPadA);
  ASSERT_TRUE(game_->RunUntil([] { return g_pCarryItem->HeldItem() == g_pTotalItem->FindItem("^key_ring"); }, 120,
                              "the key on its ribbon held"));
  EXPECT_EQ(g_pCarryItem->Count(), 1);
  EXPECT_EQ(g_pTotalItem->EntryByName("^key")->state, 2);
  EXPECT_EQ(g_pTotalItem->EntryByName("^ribbon")->state, 2);
  EXPECT_TRUE(ItemScreen()) << "the screen stays open";
  game_->RunFrames(10);
  game_->Tap(kPadB);
  ASSERT_TRUE(game_->RunUntil([&] { return !ItemScreen(); }, 120, "the item screen left by B"));
  ASSERT_NO_FATAL_FAILURE(Settle("the room after the item screen"));
  EXPECT_STREQ(View(), "@desk");
}

}  // namespace
