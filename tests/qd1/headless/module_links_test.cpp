// The director's links to the characters, the novel view and the scene as
// a player meets them, on the headless harness over the sample's data with
// a start script of its own (links_start/): START at a line waiting in the
// talk window opens the save screen with the window put away and shows it
// again afterwards, without redisplaying the guide bar over the line it
// holds; START at a line in the sample's room, answered "Yes" to the
// end-game question, goes back to the title with the room's scene emptied.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/bg/bg.h"
#include "game/bg/file_manager.h"
#include "game/chara/room_chara.h"
#include "game/game/director.h"
#include "game/game/room_set.h"
#include "game/game/scene.h"
#include "game/game/module_pointers.h"
#include "game/guide/guide.h"
#include "game/novel/debug.h"
#include "game/novel/ending.h"
#include "game/render/palette.h"
#include "game/save/system_options.h"
#include "game/window/text_layout.h"
#include "support/qd1game/frame_colours.h"
#include "support/qd1game/game_harness.h"
#include "support/qd1game/novel_reading.h"
#include "support/qd1game/title_steps.h"

namespace {

using qdtest::NovelKeyWait;
using qdtest::NovelLastLine;
using qdtest::NovelView;
using qdtest::OnTitle;
using qdtest::ScreenType;
using qdtest::TalkKeyWait;

CRoomChara* Room() { return static_cast<CRoomChara*>(g_pRoomChara); }
int SceneObjects() { return g_pScene ? static_cast<CScene*>(g_pScene)->count : -1; }
bool SaveScreenShown() { return ScreenType() == kTypeSaveLoad && CurrentScreen() != nullptr; }

// Counts the guide bar's redisplays of the run (and then does them).
int g_redisplays = 0;
void (*g_realRedisplay)() = nullptr;

using ModuleLinksTest = qdtest::SampleGameTest;

TEST_F(ModuleLinksTest, TheSaveScreenPutsTheStoryWindowsAwayAndTheEndGameEmptiesTheScene) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle("", QD1_LINKS_ARCHIVE));
  ThroughSlotList();

  // Rin's line waits in the talk window, which holds it.
  ASSERT_TRUE(game_->RunUntil([] { return TalkKeyWait() && NovelLastLine() == 1; }, 900, "Rin's line"));
  game_->Idle(20);
  RunScript();
  ASSERT_TRUE(Room()->IsWindowVisible());
  ASSERT_TRUE(Room()->IsWindowShown());
  DirectorLinks& links = GetDirectorLinks();
  g_redisplays = 0;
  g_realRedisplay = links.guideRedisplay;
  links.guideRedisplay = [] {
    ++g_redisplays;
    if (g_realRedisplay) g_realRedisplay();
  };

  game_->Tap(kPadStart);
  ASSERT_TRUE(game_->RunUntil(SaveScreenShown, 120, "the save screen"));
  EXPECT_FALSE(Room()->IsWindowVisible()) << "the talk window is away under the save screen";
  ASSERT_NO_FATAL_FAILURE(LeaveTheSlotList());
  game_->Tap(kPadB);  // "No"
  ASSERT_TRUE(game_->RunUntil([] { return ScreenType() == kTypeNone && TalkKeyWait(); }, 600, "Rin's line again"));
  game_->RunFrames(40);  // the fade back in
  EXPECT_TRUE(Room()->IsWindowVisible()) << "the talk window shows again";
  EXPECT_EQ(g_redisplays, 0) << "the window held its line: the guide bar is not redisplayed over it";
  links.guideRedisplay = g_realRedisplay;

  // The novel view's line, then the room's first line (in the talk window:
  // the room plays in adventure mode): saved from, and the game ended.
  game_->Tap(kPadA);
  ASSERT_TRUE(game_->RunUntil([] { return NovelKeyWait() && NovelLastLine() == 2; }, 900, "the novel line"));
  game_->Idle(20);
  game_->Tap(kPadA);
  ASSERT_TRUE(game_->RunUntil([] { return TalkKeyWait() && NovelLastLine() == 1 && SceneObjects() > 0; }, 900,
                              "Rin's line in the room"));
  game_->Idle(20);
  RunScript();
  game_->Tap(kPadStart);
  ASSERT_TRUE(game_->RunUntil(SaveScreenShown, 120, "the save screen from the room"));
  ASSERT_NO_FATAL_FAILURE(LeaveTheSlotList());
  game_->Tap(kPadUp);  // "Yes"
  game_->Tap(kPadA);
  ASSERT_TRUE(game_->RunUntil(OnTitle, 1500, "the title after ending the game"));
  EXPECT_EQ(SceneObjects(), 0) << "the scene is emptied on the way back to the title";
  EXPECT_EQ(game_->Finish(), 0);
}

// ---- The game flow as the picture modules ask about it -------------------
// In the sample's opening scene, at its first key wait: the background
// module's fades jump to their end while the game skips (the skip read mode
// with the skip option for all text), a change started while an ending is on
// show notes it, and the file manager keeps a room view's name as it is
// while a flow-chart replay runs.

// Frames until the background module is idle, at most `cap`.
int FramesUntilIdle(qdtest::GameHarness& game, int cap) {
  int frames = 0;
  while (g_pBG->IsBusy() && frames < cap && game.Frame()) ++frames;
  return frames;
}

TEST_F(ModuleLinksTest, TheFlowLinksAnswerWithTheDebugModuleTheEndingAndTheReplayByte) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  ThroughSlotList();
  ASSERT_TRUE(game_->RunUntil([] { return NovelKeyWait() && NovelLastLine() == 3; }, 900, "the first line"));
  ASSERT_NE(g_pBG, nullptr);
  FramesUntilIdle(*game_, 300);  // the scene's picture fades in
  ASSERT_FALSE(g_pBG->IsBusy());
  CRenderBG* layers[2] = {&static_cast<CBG*>(g_pBG)->layer(0), &static_cast<CBG*>(g_pBG)->layer(1)};

  // A 60-frame fade, then the same while the game skips.
  g_pBG->Fill(3, 0x7C00, 1, 60, 0);
  EXPECT_GE(FramesUntilIdle(*game_, 300), 60);
  for (CRenderBG* l : layers) EXPECT_EQ(l->endingPresent, 0);
  LiveOptions().option2 = 0;
  g_ReadMode = 2;
  g_pBG->Fill(3, 0x001F, 1, 60, 0);
  EXPECT_LE(FramesUntilIdle(*game_, 300), 4) << "the fade jumps to its end while the game skips";
  g_ReadMode = 0;
  LiveOptions().option2 = 1;

  // A change started while the staff roll's module exists.
  ASSERT_NE(IEnding::Create(), nullptr);
  g_pBG->Fill(3, 0x03E0, 1, 2, 0);
  game_->RunFrames(1);
  EXPECT_TRUE(layers[0]->endingPresent || layers[1]->endingPresent) << "the ending on show is noted";
  IEnding::Destroy(g_pEnding);
  FramesUntilIdle(*game_, 300);

  // A room view's picture: the room's file, or during a replay the name as
  // it is (the calling script is "~START", not the room's).
  char path[64];
  ASSERT_TRUE(g_pFileManager->Resolve("@#A11hall", path, nullptr));
  EXPECT_STREQ(path, "bg/A11hall.dat");
  g_FlowChartBytes[1] = 1;
  ASSERT_TRUE(g_pFileManager->Resolve("@#A11hall", path, nullptr));
  g_FlowChartBytes[1] = 0;
  EXPECT_STREQ(path, "@#A11hall") << "a replay keeps the name";
  EXPECT_EQ(game_->Finish(), 0);
}

// The "hint" launch option: the guide bar's button icon asks for the pad's
// glyph picture (the sample has none, so the renderer names the one it did
// not find) and the message text's button codes take the pad's glyphs; 2 is
// the PlayStation set.
TEST(PadGlyphsTest, TheHintOptionPicksThePadsGlyphs) {
  const struct {
    const char* option;
    const char* icon;
    const char* textGlyph;
  } cases[] = {
      {"hint=1", "bg/sprite/button/steam/key_back.png", "key_a"},
      {"hint=2", "bg/sprite/button/steam/ps4_share.png", "ps4_batu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    qdtest::GameHarness game({QD1_SAMPLE_ARCHIVE, "", {c.option}});
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.RunUntil([] { return g_pGuide != nullptr && g_pRuredGame != nullptr; }, 300, "the guide bar"));
    game.RunFrames(2);
    EXPECT_NE(game.Printed().find(c.icon), std::string::npos) << game.Printed();
    const ButtonGlyph* glyph = FindButtonGlyph("A");
    ASSERT_NE(glyph, nullptr);
    EXPECT_STREQ(glyph->file, c.textGlyph);
    EXPECT_EQ(game.Finish(), 0);
  }
}

}  // namespace


// ---- The room sets around the item screen and a continued game ----------
// Over the sample's data with the start script of room_links_start/: a line
// over the scene's picture, the picture faded out, a line over black, then
// the ribbon got in the story (the item screen) with a novel scene called
// right after it.

namespace {

using qdtest::AnyKeyWait;

CRoomSet* RoomSet(int i) { return static_cast<CRoomSet*>(i == 0 ? g_pRoomSet1 : g_pRoomSet2); }

// The palette's eight levels of a screen (0 the first room set's, 1 the
// second's) against what the room set holds.
::testing::AssertionResult PaletteShowsRoomSet(int set) {
  const RoomViewData& v = RoomSet(set)->View();
  std::int32_t want[8];
  RoomLevelSlots(v.level, v.halfLevel, set, want);
  for (int i = 0; i < 8; ++i) {
    const int got = g_pPalette->GetLevel(set == 0 ? 8 : 9, i);
    if (got != want[i])
      return ::testing::AssertionFailure() << "room set " << set + 1 << " at level " << v.level << " (half "
                                           << int(v.halfLevel) << "): palette slot " << i << " is " << got
                                           << ", not " << want[i];
  }
  return ::testing::AssertionSuccess();
}

class RoomLinksTest : public qdtest::SampleGameTest {
 protected:
  // A new game read to its second line, which waits over the faded-out
  // picture.
  void ToTheLineOverBlack() {
    ASSERT_NO_FATAL_FAILURE(StartAtTitle("", QD1_ROOM_LINKS_ARCHIVE));
    ThroughSlotList();
    ASSERT_TRUE(game_->RunUntil([] { return NovelKeyWait() && NovelLastLine() == 1; }, 900, "the first line"));
    game_->Idle(20);
    game_->Tap(kPadA);
    ASSERT_TRUE(game_->RunUntil([] { return AnyKeyWait() && NovelLastLine() == 2; }, 300, "the line over black"));
    game_->Idle(20);
    RunScript();
  }
};

// The item screen that a novel call follows ends with the rooms' view
// reset: the rooms stay dark from the screen's end into the call's fade
// (without it they came back to full for the frames before the fade).
TEST_F(RoomLinksTest, TheItemScreenBeforeANovelCallLeavesTheRoomsDark) {
  ASSERT_NO_FATAL_FAILURE(ToTheLineOverBlack());
  game_->Tap(kPadA);
  ASSERT_TRUE(game_->RunUntil([] { return ScreenType() == kTypeItem && CurrentScreen() != nullptr; }, 300,
                              "the item screen"));
  game_->Idle(40);
  game_->Tap(kPadB);
  ASSERT_TRUE(game_->RunUntil([] { return ScreenType() == kTypeNone && CurrentScreen() == nullptr; }, 300,
                              "the item screen's end"));
  // Up to the end of the novel call's fade: both rooms black and at rest.
  int peakFirst = 0, peakSecond = 0, frames = 0;
  const auto faded = [] {
    for (int i : {0, 1})
      if (RoomSet(i)->View().level != 0 || RoomSet(i)->View().levelTarget != 0) return false;
    return g_pPalette->GetLevel(8, 0) == 0 && g_pPalette->GetLevel(9, 0) == 0;
  };
  for (; frames < 120 && !(frames > 0 && faded()); ++frames) {
    ASSERT_TRUE(game_->Frame());
    peakFirst = std::max<int>(peakFirst, g_pPalette->GetLevel(8, 0));
    peakSecond = std::max<int>(peakSecond, g_pPalette->GetLevel(9, 0));
  }
  ASSERT_LT(frames, 120) << "the novel call's fade ends";
  EXPECT_LT(peakFirst, 16) << "the first room stays dark after the item screen";
  EXPECT_EQ(peakSecond, 0) << "the second room stays black after the item screen";
  EXPECT_EQ(game_->Finish(), 0);
}

// A slot saved over the faded-out picture continues with both rooms at
// their full view again, and the palette shows what the room sets hold
// (the second one's half levels too).
TEST_F(RoomLinksTest, AContinueFromASaveOverBlackShowsTheRoomsAtFullView) {
  ASSERT_NO_FATAL_FAILURE(ToTheLineOverBlack());
  ASSERT_EQ(RoomSet(0)->View().level, 0) << "the line's checkpoint was taken over black";
  BeginSlotWrite(GetCurrentSlot());
  ASSERT_TRUE(CommitCurrent());
  const std::string home = game_->Home();
  game_->Finish();
  game_.reset();

  ASSERT_NO_FATAL_FAILURE(StartAtTitle(home, QD1_ROOM_LINKS_ARCHIVE));
  const size_t before = game_->LogText().size();
  ThroughSlotList();  // continue: the current slot
  ASSERT_TRUE(game_->RunUntil(
      [&] { return game_->LogText().find("Start  CGame::Main() Phase 1", before) != std::string::npos; }, 600,
      "the restart from the slot"));
  ASSERT_TRUE(game_->RunUntil([] { return AnyKeyWait() && NovelLastLine() == 2; }, 600, "the saved line again"));
  for (int i : {0, 1}) {
    SCOPED_TRACE(i == 0 ? "the first room set" : "the second room set");
    EXPECT_EQ(RoomSet(i)->View().level, 32);
    EXPECT_EQ(RoomSet(i)->View().levelTarget, 32);
    EXPECT_TRUE(PaletteShowsRoomSet(i));
  }
  EXPECT_EQ(RoomSet(1)->View().halfLevel, 1) << "the second set follows the room-view byte";
  EXPECT_EQ(game_->Finish(), 0);
}

}  // namespace

// ---- A room's own view as the scene's picture ---------------------------

namespace {

// The sample's room shows its hall as the picture under Rin's first line
// with the name "#A11_hall": in the room's own script the name is the
// room's view "@hall", drawn from the room's pictures (the interpreter's
// calling script decides it), not a picture file of that name.
TEST_F(ModuleLinksTest, AHashPictureNameInItsOwnRoomShowsTheRoomsView) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle("", QD1_LINKS_ARCHIVE));
  ThroughSlotList();
  ASSERT_TRUE(game_->RunUntil([] { return TalkKeyWait() && NovelLastLine() == 1; }, 900, "Rin's line"));
  game_->Idle(20);
  game_->Tap(kPadA);
  ASSERT_TRUE(game_->RunUntil([] { return NovelKeyWait() && NovelLastLine() == 2; }, 900, "the novel line"));
  game_->Idle(20);
  game_->Tap(kPadA);
  ASSERT_TRUE(game_->RunUntil([] { return TalkKeyWait() && NovelLastLine() == 1 && SceneObjects() > 0; }, 900,
                              "Rin's line in the room"));
  game_->RunFrames(30);
  const qdtest::FramePicture frame = game_->CaptureFrame();
  ASSERT_EQ(frame.width, qdtest::GameHarness::kWidth);
  // The hall's marker patch (window 141..165, 24..48).
  EXPECT_TRUE(qdtest::Near(qdtest::At(frame, 153, 36), {20, 160, 60})) << qdtest::At(frame, 153, 36);
  EXPECT_EQ(game_->Printed().find("A11_hall"), std::string::npos) << "no picture file of that name is looked for";
  EXPECT_EQ(game_->Finish(), 0);
}

}  // namespace
