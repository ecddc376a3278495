// The escape room's lock panel, played from the built sample archive on the
// headless harness: a click on the panel in the hall opens the timeline
// puzzle "~A11_panel" through "?System" "MiniGame"; its buttons answer the
// mouse and the pad (the pad pointer steps between them by the archive's
// key warps), a wrong order fails and closes it, the right order solves it,
// and the room's search goes on with the panel open for good.
#include <gtest/gtest.h>

#include <string>

#include "dorvane/epu.h"
#include "dorvane/flash_player.h"
#include "game/game/flag.h"
#include "game/game/room_set.h"
#include "game/game/search.h"
#include "game/guide/guide.h"
#include "support/qd1game/frame_colours.h"
#include "support/qd1game/game_harness.h"
#include "support/qd1game/novel_reading.h"
#include "support/qd1game/title_steps.h"

namespace {

using qdtest::At;
using qdtest::Near;
using qdtest::Rgb;
// The puzzle's pictures are PNGs: their colours come back nearly exact.
constexpr int kExact = 6;

// Window pixels.  The panel on the hall's wall (room area 219, 64, 24, 28);
// in the puzzle the moon (320..439, 170..289), the sun (520..639, 170..289)
// on the board (260..699, 110..409); the cursor's targets are the buttons'
// centres.
constexpr int kPanelX = 771, kPanelY = 220;
constexpr int kMoonX = 380, kMoonY = 230, kSunX = 580, kSunY = 230;
constexpr Rgb kMoon{70, 110, 220}, kSun{240, 190, 40}, kBoard{40, 44, 60};

const char* View() { return g_pRoomSet1 ? RoomSymbolName(g_pRoomSet1->GetView()) : ""; }
bool Searching() { return g_pSearch && g_pSearch->resumePoint == kResumeFrame; }
CFlash* Player() { return static_cast<CFlash*>(g_pFlash); }
int Flag(const char* name) { return g_pFlag ? g_pFlag->Get(name, 0) : -1; }
CPadPointer& Ring() { return static_cast<CGuide*>(g_pGuide)->Pointer(); }
bool RingAt(int x, int y) { return static_cast<int>(Ring().X()) == x && static_cast<int>(Ring().Y()) == y; }

class LockPanelTest : public qdtest::SampleGameTest {
 protected:
  void IntoTheHall() {
    ASSERT_NO_FATAL_FAILURE(StartAtTitle());
    ThroughSlotList();
    ASSERT_TRUE(qdtest::ReadUntil(*game_, [] { return Searching() && std::string(View()) == "@hall"; }, 8000,
                                  "the escape room's hall"));
    game_->RunFrames(30);
  }
  // Clicks the panel and runs until the puzzle takes input (its 36th frame
  // at the hook; a few more for the pointer's own step).
  void OpenPanel() {
    game_->Click(kPanelX, kPanelY);
    ASSERT_TRUE(game_->RunUntil([] { return Player() != nullptr; }, 60, "the puzzle opened by the panel"));
    game_->RunFrames(45);
    ASSERT_NE(Player(), nullptr);
  }
  // Runs until the player has gone and the search waits again.
  void UntilClosed(const char* what) {
    ASSERT_TRUE(game_->RunUntil([] { return Player() == nullptr && Searching(); }, 300, what));
  }
  std::int32_t MoonAlpha() {
    const SymbolId moon = g_pEPU->FindSymbol("?s_main.moon");
    const SymbolId alpha = g_pEPU->FindSymbol("_alpha");
    return Player()->ReadMember(moon, alpha).number / 1024;
  }
};

TEST_F(LockPanelTest, ThePanelsPuzzleFailsOutOfOrderThenOpensByMouseAndPad) {
  ASSERT_NO_FATAL_FAILURE(IntoTheHall());
  EXPECT_EQ(Player(), nullptr) << "the room alone plays no puzzle";
  EXPECT_EQ(Flag("$A11_PANEL"), 0);

  // First try: the sun before the moon fails and closes; the panel stays
  // shut and the room goes on.
  ASSERT_NO_FATAL_FAILURE(OpenPanel());
  game_->Click(kSunX, kSunY);
  RunScript();
  ASSERT_NO_FATAL_FAILURE(UntilClosed("the failed try closed"));
  EXPECT_EQ(Flag("$FLASH_RESULT"), 0);
  EXPECT_EQ(Flag("$A11_PANEL"), 0);
  EXPECT_STREQ(View(), "@hall");

  // Second try.  One frame of the puzzle read back: the board, the moon and
  // the sun at their places, drawn over the room.
  ASSERT_NO_FATAL_FAILURE(OpenPanel());
  const qdtest::FramePicture shown = game_->CaptureFrame();
  EXPECT_TRUE(Near(At(shown, 280, 130), kBoard, kExact)) << At(shown, 280, 130);
  EXPECT_TRUE(Near(At(shown, 325, 175), kMoon, kExact)) << At(shown, 325, 175);
  EXPECT_TRUE(Near(At(shown, 635, 285), kSun, kExact)) << At(shown, 635, 285);
  EXPECT_TRUE(Near(At(shown, 480, 200), kBoard, kExact)) << "between the buttons " << At(shown, 480, 200);

  // The moon by mouse: dim while held (its onPress), counted and bright
  // again once let go (its onRelease).
  EXPECT_EQ(MoonAlpha(), 100);
  game_->Queue(qdtest::PadFrame{0, kMoonX - 30, kMoonY - 30, false});
  game_->Queue(qdtest::PadFrame{0, kMoonX - 30, kMoonY - 30, true});
  game_->Queue(qdtest::PadFrame{0, kMoonX - 30, kMoonY - 30, true});
  RunScript();
  EXPECT_EQ(MoonAlpha(), 50);
  EXPECT_EQ(Flag("$PANEL_MOON"), 0);
  game_->Queue(qdtest::PadFrame{0, kMoonX - 30, kMoonY - 30, false});
  RunScript();
  game_->RunFrames(2);
  EXPECT_EQ(MoonAlpha(), 100);
  EXPECT_EQ(Flag("$PANEL_MOON"), 1);
  ASSERT_NE(Player(), nullptr) << "the moon alone solves nothing";

  // The pad: the pointer steps onto a button, RIGHT from the moon to the
  // sun and from the sun on to the moon, which only the key warps give
  // (nothing lies right of the sun).
  for (int i = 0; i < 3 && !RingAt(kMoonX, kMoonY); ++i) {
    game_->Tap(kPadLeft);
    RunScript();
    game_->RunFrames(2);
  }
  ASSERT_TRUE(RingAt(kMoonX, kMoonY)) << Ring().X() << ", " << Ring().Y();
  game_->Tap(kPadRight);
  RunScript();
  game_->RunFrames(2);
  EXPECT_TRUE(RingAt(kSunX, kSunY)) << Ring().X() << ", " << Ring().Y();
  game_->Tap(kPadRight);
  RunScript();
  game_->RunFrames(2);
  EXPECT_TRUE(RingAt(kMoonX, kMoonY)) << "the warp wraps: " << Ring().X() << ", " << Ring().Y();
  game_->Tap(kPadLeft);
  RunScript();
  game_->RunFrames(2);
  ASSERT_TRUE(RingAt(kSunX, kSunY)) << Ring().X() << ", " << Ring().Y();
  EXPECT_EQ(Flag("$FLASH_RESULT"), 2) << "still playing";

  // A at the sun: its handler traces ":success"; the puzzle closes and the
  // room takes the result.
  game_->Tap(kPadA);
  RunScript();
  ASSERT_TRUE(game_->RunUntil([] { return Flag("$FLASH_RESULT") == 1; }, 30, "the sun's success"));
  ASSERT_NO_FATAL_FAILURE(UntilClosed("the solved puzzle closed"));
  EXPECT_EQ(Flag("$A11_PANEL"), 1);
  EXPECT_STREQ(View(), "@hall");

  // Solved, the panel plays nothing again; the room still answers.
  game_->Click(kPanelX, kPanelY);
  RunScript();
  game_->RunFrames(30);
  EXPECT_EQ(Player(), nullptr);
  EXPECT_TRUE(Searching());
}

}  // namespace
