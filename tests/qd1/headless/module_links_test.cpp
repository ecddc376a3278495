// The director's links to the characters, the novel view and the scene as
// a player meets them, on the headless harness over the sample's data with
// a start script of its own (links_start/): START at a line waiting in the
// talk window opens the save screen with the window put away and shows it
// again afterwards, without redisplaying the guide bar over the line it
// holds; START at a line in the sample's room, answered "Yes" to the
// end-game question, goes back to the title with the room's scene emptied.
#include <gtest/gtest.h>

#include <string>

#include "game/chara/room_chara.h"
#include "game/game/director.h"
#include "game/game/scene.h"
#include "game/guide/guide.h"
#include "game/window/text_layout.h"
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

  // The novel view's line, then the room's first line (novel mode still):
  // saved from, and the game ended.
  game_->Tap(kPadA);
  ASSERT_TRUE(game_->RunUntil([] { return NovelKeyWait() && NovelLastLine() == 2; }, 900, "the novel line"));
  game_->Idle(20);
  game_->Tap(kPadA);
  ASSERT_TRUE(game_->RunUntil([] { return NovelKeyWait() && NovelLastLine() == 1 && SceneObjects() > 0; }, 900,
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
