// What the interpreter waits for and the steps on the way out of a game,
// as a player meets them on the headless harness.  With the start script of
// waits_start/: the script goes on only once a character's picture has
// loaded; the debug auto-play makes the toilet switch count random; loading
// a script drops the named sprites; a game ended from the save screen shows
// black on layer 10 until the title.  In the sample room: leaving the search
// stops the named sprites.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/anime/anime.h"
#include "game/bg/bg.h"
#include "game/chara/room_chara.h"
#include "game/game/director.h"
#include "game/game/flag.h"
#include "game/game/room_set.h"
#include "game/game/search.h"
#include "game/render/palette.h"
#include "game/render/render.h"
#include "support/qd1game/frame_colours.h"
#include "support/qd1game/game_harness.h"
#include "support/qd1game/novel_reading.h"
#include "support/qd1game/title_steps.h"

namespace {

using qdtest::At;
using qdtest::NovelKeyWait;
using qdtest::Rgb;
using qdtest::ScreenType;

int Flag(const char* name) { return g_pFlag ? g_pFlag->Get(name, 0) : -1; }
CRoomChara* Room() { return static_cast<CRoomChara*>(g_pRoomChara); }
const AnimeEntry* NamedSprite(const char* name) {
  return g_pAnime ? static_cast<CAnime*>(g_pAnime)->Find(name) : nullptr;
}
const CRenderBG& MainLayer() { return static_cast<CBG*>(g_pBG)->layer(0); }
bool Dark(Rgb c) { return c.r + c.g + c.b < 24; }
// The room search waits in its frame step.
bool Searching() { return g_pSearch && g_pSearch->resumePoint == kResumeFrame; }
bool InView(const char* view) {
  return Searching() && CurrentScreen() == nullptr && g_pRoomSet1 &&
         std::string(RoomSymbolName(g_pRoomSet1->GetView())) == view;
}

class StepLinksTest : public qdtest::SampleGameTest {
 protected:
  // From a key wait: START, past the save screen's first message, the slot
  // list left with B; the end-game question waits.
  void ToTheEndGameQuestion() {
    game_->Tap(kPadStart);
    ASSERT_TRUE(game_->RunUntil([] { return ScreenType() == kTypeSaveLoad && CurrentScreen() != nullptr; }, 120,
                                "the save screen"));
    ASSERT_NO_FATAL_FAILURE(LeaveTheSlotList());
    RunScript();
  }
};

TEST_F(StepLinksTest, TheScriptWaitsForTextOutputReadsTheAutoPlayAndDropsNamedSpritesOnALoad) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle("", QD1_WAITS_ARCHIVE));
  ThroughSlotList();

  // Rin's entrance, then a wait on the text output: her picture loads in
  // the frame she comes in, and the script goes on only after it.
  ASSERT_TRUE(game_->RunUntil([] { return Flag("$TEST_STEP") >= 1 && Room() && Room()->IsShown("&Rin"); }, 900,
                              "Rin's entrance"));
  EXPECT_EQ(Flag("$TEST_STEP"), 1) << "the script went on while Rin's picture was loading";
  ASSERT_TRUE(game_->RunUntil([] { return Flag("$TEST_STEP") == 3; }, 300, "the named sprite"));

  // The toilet switch count: the local's value, then a random 0-9 under the
  // debug auto-play.
  EXPECT_EQ(Flag("$TEST_PLAIN"), 20);
  EXPECT_LT(Flag("$TEST_AUTO"), 10);

  // The named sprite lives until the script is loaded again.
  const AnimeEntry* star = NamedSprite(":star");
  ASSERT_NE(star, nullptr);
  EXPECT_TRUE(star->active);
  ASSERT_TRUE(game_->RunUntil([] { return Flag("$TEST_STEP") == 4; }, 120, "the script loaded again"));
  EXPECT_EQ(NamedSprite(":star"), nullptr) << "a script load drops the named sprites";

  // The line over the scene's picture; the game ended from the save screen.
  ASSERT_TRUE(game_->RunUntil(NovelKeyWait, 900, "the line"));
  game_->Idle(20);
  RunScript();
  const Rgb sky = At(game_->CaptureFrame(), 480, 100);
  EXPECT_FALSE(Dark(sky)) << sky;
  ASSERT_NO_FATAL_FAILURE(ToTheEndGameQuestion());
  game_->Tap(kPadUp);  // "Yes"
  game_->Tap(kPadA);
  ASSERT_TRUE(game_->RunUntil([] { return ScreenType() == kTypeNone; }, 300, "the save screen closed"));
  // The layers fade in and out again on the way to the title: black, not
  // the scene's picture, once they are at full level.
  int top = 0, falling = 0, skyFrames = 0;
  for (int i = 0; i < 300 && ScreenType() == kTypeNone; ++i) {
    const Rgb shown = At(game_->CaptureFrame(), 480, 100);
    const int level = g_pPalette ? g_pPalette->GetLevel(8, 0) : 0;
    if (top == 32 && level < top && level >= 8) {
      ++falling;
      if (!Dark(shown)) ++skyFrames;
    }
    top = std::max(top, level);
  }
  EXPECT_GT(falling, 10) << "the fade-out was seen";
  EXPECT_EQ(skyFrames, 0) << "layer 10 is black after a game ended from the save screen";
  EXPECT_EQ(MainLayer().fill, 1);
  ASSERT_TRUE(game_->RunUntil(qdtest::OnTitle, 1500, "the title"));
  EXPECT_EQ(game_->Finish(), 0);
}

// The sample room: the lamp lit on the desk leaves a named sprite, its star.
// A game ended from the save screen opened in the room leaves the search,
// whose way out stops the named sprites: the star is gone from then on,
// before the title's script is loaded.
TEST_F(StepLinksTest, LeavingTheRoomSearchStopsItsNamedSprites) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  ThroughSlotList();
  ASSERT_TRUE(qdtest::ReadUntil(*game_, [] { return InView("@hall"); }, 8000, "the escape room's hall"));
  game_->Idle(30);
  game_->Tap(kPadR);
  RunScript();
  ASSERT_TRUE(game_->RunUntil([] { return InView("@desk"); }, 600, "the desk"));
  game_->Idle(30);
  game_->Click(363, 230);  // the lamp's shade
  RunScript();
  ASSERT_TRUE(game_->RunUntil([] { return NamedSprite(":star") != nullptr && InView("@desk"); }, 600,
                              "the lamp's star"));
  game_->Idle(30);
  RunScript();
  ASSERT_NO_FATAL_FAILURE(ToTheEndGameQuestion());
  game_->Tap(kPadUp);  // "Yes"
  game_->Tap(kPadA);
  ASSERT_TRUE(game_->RunUntil([] { return g_pSearch && g_pSearch->resumePoint == kResumeStart; }, 600,
                              "the search left"));
  int starFrames = 0;
  ASSERT_TRUE(game_->RunUntil(
      [&] {
        if (NamedSprite(":star")) ++starFrames;
        return qdtest::OnTitle();
      },
      1500, "the title"));
  EXPECT_EQ(starFrames, 0) << "the star outlived the room";
  EXPECT_EQ(game_->Finish(), 0);
}

}  // namespace
