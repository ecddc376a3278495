// The escape room's lock panel, played from the built sample archive on the
// headless harness: a click on the panel in the hall opens the timeline
// puzzle "~A11_panel" through "?System" "MiniGame"; its buttons answer the
// mouse and the pad (the pad pointer steps between them by the archive's
// key warps), a press lights the button's ring, a wrong order shows its red
// strip and closes it, the right order shows its green strip and solves it,
// and the room's search goes on with the panel open for good.  The moon and
// the sun show their pictures and words, and the room's turning circles
// stay off the board: as they turn, and moved across it (the board covers
// them).
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "dorvane/epu.h"
#include "dorvane/flash_player.h"
#include "game/game/flag.h"
#include "game/game/room_set.h"
#include "game/game/search.h"
#include "game/guide/guide.h"
#include "support/qd1game/frame_colours.h"
#include "support/qd1game/frame_rows.h"
#include "support/qd1game/game_harness.h"
#include "support/qd1game/novel_reading.h"
#include "support/qd1game/title_steps.h"

namespace {

using qdtest::At;
using qdtest::Near;
using qdtest::Rgb;
using qdtest::RowsWith;
using qdtest::WhiteInk;
// The puzzle's pictures are PNGs: their colours come back nearly exact.
constexpr int kExact = 6;

// Window pixels.  The panel on the hall's wall (room area 219, 64, 24, 28);
// in the puzzle the moon (320..439, 170..289), the sun (520..639, 170..289)
// on the board (260..699, 110..409); the cursor's targets are the buttons'
// centres.
constexpr int kPanelX = 771, kPanelY = 220;
constexpr int kMoonX = 380, kMoonY = 230, kSunX = 580, kSunY = 230;
constexpr Rgb kMoon{70, 110, 220}, kSun{240, 190, 40}, kBoard{40, 44, 60};
// Inside the buttons: the moon's crescent, the sun's disc; their words
// along the bottom (rows 256..280); the rings 6 pixels round the buttons
// (the moon's left stroke at x 314..319); the result strips over the lamp
// (300..659 x 322..377).
constexpr Rgb kCrescent{245, 240, 200}, kSunDisc{255, 240, 160}, kRing{255, 255, 255};
constexpr Rgb kOpen{40, 170, 80}, kWrong{200, 40, 40};
constexpr int kMoonRingX = 316, kSunRingX = 516, kRingY = 230, kStripX = 310, kStripY = 330;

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

  // First try: the sun before the moon fails: its ring lights and the red
  // strip shows for a while before the puzzle closes; the panel stays shut
  // and the room goes on.
  ASSERT_NO_FATAL_FAILURE(OpenPanel());
  EXPECT_FALSE(Near(At(game_->CaptureFrame(), kSunRingX, kRingY), kRing, kExact)) << "no ring before a press";
  game_->Click(kSunX, kSunY);
  RunScript();
  game_->RunFrames(2);
  const qdtest::FramePicture wrong = game_->CaptureFrame();
  EXPECT_TRUE(Near(At(wrong, kSunRingX, kRingY), kRing, kExact)) << "the sun's ring " << At(wrong, kSunRingX, kRingY);
  EXPECT_TRUE(Near(At(wrong, kStripX, kStripY), kWrong, kExact)) << "the red strip " << At(wrong, kStripX, kStripY);
  EXPECT_GE(RowsWith(wrong, 300, 659, 330, 370, WhiteInk).first, 0) << "its words";
  game_->RunFrames(30);
  ASSERT_NE(Player(), nullptr) << "the failure shows before the puzzle closes";
  EXPECT_TRUE(Near(At(game_->CaptureFrame(), kStripX, kStripY), kWrong, kExact)) << "still shown";
  ASSERT_NO_FATAL_FAILURE(UntilClosed("the failed try closed"));
  EXPECT_EQ(Flag("$FLASH_RESULT"), 0);
  EXPECT_EQ(Flag("$A11_PANEL"), 0);
  EXPECT_STREQ(View(), "@hall");

  // Second try.  The puzzle read back: the board, the moon and the sun at
  // their places with their pictures and words, drawn over the room, and
  // nothing else over the board (the room's turning circles keep clear of
  // it) in any of a second's frames; no ring and no result strip yet.
  ASSERT_NO_FATAL_FAILURE(OpenPanel());
  const qdtest::FramePicture shown = game_->CaptureFrame();
  EXPECT_TRUE(Near(At(shown, 280, 130), kBoard, kExact)) << At(shown, 280, 130);
  EXPECT_TRUE(Near(At(shown, 321, 171), kMoon, kExact)) << At(shown, 321, 171);
  EXPECT_TRUE(Near(At(shown, 356, 220), kCrescent, kExact)) << "the crescent " << At(shown, 356, 220);
  EXPECT_TRUE(Near(At(shown, 638, 288), kSun, kExact)) << At(shown, 638, 288);
  EXPECT_TRUE(Near(At(shown, 580, 218), kSunDisc, kExact)) << "the sun's disc " << At(shown, 580, 218);
  const auto pale = [](int r, int g, int b) { return r > 220 && g > 220 && b > 150; };
  EXPECT_GE(RowsWith(shown, 330, 430, 256, 282, pale).first, 0) << "the word under the moon";
  EXPECT_GE(RowsWith(shown, 530, 630, 256, 282, pale).first, 0) << "the word under the sun";
  EXPECT_TRUE(Near(At(shown, 480, 200), kBoard, kExact)) << "between the buttons " << At(shown, 480, 200);
  EXPECT_FALSE(Near(At(shown, kMoonRingX, kRingY), kRing, kExact)) << "no ring lit";
  EXPECT_TRUE(Near(At(shown, kStripX, kStripY - 20), kBoard, kExact)) << "no strip";
  const auto notBoard = [](int r, int g, int b) { return !Near(Rgb{r, g, b}, kBoard, kExact); };
  for (int i = 0; i < 12; ++i) {
    const qdtest::FramePicture f = i == 0 ? shown : game_->CaptureFrame();
    // The board's open bands round the buttons, their rings, the lamp and
    // the result strip: above, left and right of all, between the buttons,
    // below them and along the bottom edge.
    for (const auto& band : {std::array<int, 4>{262, 697, 112, 162}, std::array<int, 4>{262, 312, 112, 407},
                             std::array<int, 4>{648, 697, 112, 407}, std::array<int, 4>{448, 512, 162, 320},
                             std::array<int, 4>{262, 697, 298, 320}, std::array<int, 4>{262, 697, 380, 407}}) {
      const auto over = RowsWith(f, band[0], band[1], band[2], band[3], notBoard);
      EXPECT_EQ(over.first, -1) << "something over the board at y " << over.first << " in " << band[0] << ".."
                                << band[1] << ", frame " << i;
    }
    game_->RunFrames(5);
  }
  // Wherever the circles turn, the board covers them: moved 300 pixels to
  // the right, so that their strokes run across the board's middle, they
  // still do not show on it.
  CGuide* guide = static_cast<CGuide*>(g_pGuide);
  const CNode* circles = guide->CircleSprite(1).parent();
  ASSERT_TRUE(circles && circles->visible) << "the circles turn over the room behind the puzzle";
  for (int i : {1, 2}) guide->CircleSprite(i).x += 300.0f;
  for (int i = 0; i < 4; ++i) {
    game_->RunFrames(5);
    const qdtest::FramePicture f = game_->CaptureFrame();
    for (const auto& band : {std::array<int, 4>{262, 697, 112, 162}, std::array<int, 4>{448, 512, 162, 320},
                             std::array<int, 4>{262, 697, 298, 320}, std::array<int, 4>{262, 697, 380, 407}}) {
      const auto over = RowsWith(f, band[0], band[1], band[2], band[3], notBoard);
      EXPECT_EQ(over.first, -1) << "a moved circle over the board at y " << over.first << " in " << band[0] << ".."
                                << band[1] << ", frame " << i;
    }
  }
  for (int i : {1, 2}) guide->CircleSprite(i).x -= 300.0f;

  // The moon by mouse: dim and ringed while held (its onPress), counted and
  // bright again once let go (its onRelease), its ring still lit.
  EXPECT_EQ(MoonAlpha(), 100);
  game_->Queue(qdtest::PadFrame{0, kMoonX - 30, kMoonY - 30, false});
  game_->Queue(qdtest::PadFrame{0, kMoonX - 30, kMoonY - 30, true});
  game_->Queue(qdtest::PadFrame{0, kMoonX - 30, kMoonY - 30, true});
  RunScript();
  EXPECT_EQ(MoonAlpha(), 50);
  game_->Queue(qdtest::PadFrame{0, kMoonX - 30, kMoonY - 30, true});
  const qdtest::FramePicture held = game_->CaptureFrame();
  EXPECT_TRUE(Near(At(held, kMoonRingX, kRingY), kRing, kExact)) << "the moon's ring " << At(held, kMoonRingX, kRingY);
  EXPECT_EQ(Flag("$PANEL_MOON"), 0);
  game_->Queue(qdtest::PadFrame{0, kMoonX - 30, kMoonY - 30, false});
  RunScript();
  game_->RunFrames(2);
  EXPECT_EQ(MoonAlpha(), 100);
  EXPECT_EQ(Flag("$PANEL_MOON"), 1);
  EXPECT_TRUE(Near(At(game_->CaptureFrame(), kMoonRingX, kRingY), kRing, kExact)) << "the moon stays ringed";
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

  // A at the sun: the green strip shows, then its handler traces
  // ":success"; the puzzle closes and the room takes the result.
  game_->Tap(kPadA);
  RunScript();
  game_->RunFrames(2);
  const qdtest::FramePicture open = game_->CaptureFrame();
  EXPECT_TRUE(Near(At(open, kStripX, kStripY), kOpen, kExact)) << "the green strip " << At(open, kStripX, kStripY);
  EXPECT_TRUE(Near(At(open, kSunRingX, kRingY), kRing, kExact)) << "the sun's ring";
  EXPECT_GE(RowsWith(open, 300, 659, 330, 370, WhiteInk).first, 0) << "its words";
  EXPECT_EQ(Flag("$FLASH_RESULT"), 2) << "shown before the result";
  ASSERT_TRUE(game_->RunUntil([] { return Flag("$FLASH_RESULT") == 1; }, 90, "the sun's success"));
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
