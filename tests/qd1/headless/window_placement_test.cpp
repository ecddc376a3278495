// Where the sample's picture lands in the window, read back from frames on
// the headless harness: a window of another shape than the game's 960 x 544
// screen gets the picture scaled to its height or width and centred between
// black bars, a window resized during play gets the picture placed anew, and
// clicks reach the game through the same placement.  In the escape room the
// search's turning circles stay on the room's view, off the dark sides.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "framework/display/display_settings.h"
#include "game/game/room_set.h"
#include "game/game/search.h"
#include "game/screen/option_screen.h"
#include "support/qd1game/frame_colours.h"
#include "support/qd1game/game_harness.h"
#include "support/qd1game/novel_reading.h"
#include "support/qd1game/title_steps.h"

namespace {

using qdtest::At;
using qdtest::Near;
using qdtest::Rgb;

// The title's corner squares (demo/qd1/pictures/screens: 64 x 64 at each
// corner of the 960 x 544 screen) and the bars beside the picture.
constexpr Rgb kRed{220, 30, 30}, kGreen{30, 200, 40}, kBlue{30, 50, 220}, kYellow{225, 210, 40};
constexpr Rgb kBlack{0, 0, 0};

struct Placement {
  int windowW, windowH;
  int x, y, w, h;  // the picture inside the window
};

// The offscreen window's drawing surface keeps the size it was made with,
// so the run asks for one that holds every size below.
qdtest::GameHarness::Options LargeWindow() { return {QD1_SAMPLE_ARCHIVE, "", {"width=1018", "height=739"}}; }

void ExpectPlacement(qdtest::GameHarness& game, const Placement& p) {
  SCOPED_TRACE(std::to_string(p.windowW) + " x " + std::to_string(p.windowH));
  const qdtest::FramePicture f = game.CaptureFrame();
  ASSERT_EQ(f.width, p.windowW);
  ASSERT_EQ(f.height, p.windowH);
  const int right = p.x + p.w - 1, bottom = p.y + p.h - 1;
  // Just inside each corner of the picture: its corner square.
  EXPECT_TRUE(Near(At(f, p.x + 2, p.y + 2), kRed)) << At(f, p.x + 2, p.y + 2);
  EXPECT_TRUE(Near(At(f, right - 2, p.y + 2), kGreen)) << At(f, right - 2, p.y + 2);
  EXPECT_TRUE(Near(At(f, p.x + 2, bottom - 2), kBlue)) << At(f, p.x + 2, bottom - 2);
  EXPECT_TRUE(Near(At(f, right - 2, bottom - 2), kYellow)) << At(f, right - 2, bottom - 2);
  // Just outside the picture: the bars, black.
  if (p.x > 0) {
    EXPECT_TRUE(Near(At(f, p.x - 3, p.y + 2), kBlack, 4)) << At(f, p.x - 3, p.y + 2);
    EXPECT_TRUE(Near(At(f, right + 3, bottom - 2), kBlack, 4)) << At(f, right + 3, bottom - 2);
  }
  if (p.y > 0) {
    EXPECT_TRUE(Near(At(f, p.x + 2, p.y - 3), kBlack, 4)) << At(f, p.x + 2, p.y - 3);
    EXPECT_TRUE(Near(At(f, right - 2, bottom + 3), kBlack, 4)) << At(f, right - 2, bottom + 3);
  }
}

// The window as a window manager or the player resizes it; the game sees
// it through SDL's size-change event at its next frame.
void Resize(qdtest::GameHarness& game, int w, int h) {
  SDL_SetWindowSize(g_DisplaySettings.window, w, h);
  game.RunFrames(2);
}

TEST(WindowPlacementTest, AResizedWindowPlacesThePictureAnewAndClicksFollowIt) {
  qdtest::GameHarness game(LargeWindow());
  ASSERT_TRUE(game.Start());
  ASSERT_TRUE(qdtest::SkipToTitle(game));
  // The game's own shape fills the window; a wider one is pillar-boxed
  // (the height scales), a taller one letter-boxed (the width scales).
  const Placement cases[] = {
      {960, 544, 0, 0, 960, 544},
      {1000, 500, 59, 0, 882, 500},
      {800, 600, 0, 73, 800, 453},
      {1000, 700, 0, 67, 1000, 566},
  };
  for (const Placement& p : cases) {
    Resize(game, p.windowW, p.windowH);
    ASSERT_NO_FATAL_FAILURE(ExpectPlacement(game, p));
  }

  // In the last window a click on "options" (the title's second row, at
  // 480, 242 of the game's screen) opens the options; the same window
  // pixel is below the rows for the game's own window size.
  const int x = 480 * 1000 / 960, y = 67 + 242 * 566 / 544;
  game.Click(x, y);
  ASSERT_TRUE(game.RunUntil([] { return qdtest::ScreenType() == kTypeOption; }, 300, "the options, by a click"));
}

class RoomCirclesTest : public qdtest::SampleGameTest {};

// The room's view is the 4:3 picture from x 117 to about 845 of the 960 x
// 544 screen; beside it the screen stays dark but for the turning arrows
// (x 20 and 900).  The two circles turn about the view's middle; over a quarter
// turn (the first circle is square) the strips just beside the view never
// light up.
TEST_F(RoomCirclesTest, TheTurningCirclesStayOnTheRoomsView) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  ThroughSlotList();
  ASSERT_TRUE(qdtest::ReadUntil(
      *game_,
      [] {
        return g_pSearch && g_pSearch->resumePoint == kResumeFrame && g_pRoomSet1 &&
               std::string(RoomSymbolName(g_pRoomSet1->GetView())) == "@hall";
      },
      8000, "the escape room's hall"));
  game_->RunFrames(30);
  // 12.2 degrees a second: a quarter turn is about 7.4 s, 444 frames.
  int lit = 0, frames = 0;
  for (int i = 0; i < 46; ++i) {
    const qdtest::FramePicture f = game_->CaptureFrame();
    game_->RunFrames(9);
    ++frames;
    for (int y = 0; y < 544; ++y) {
      for (int x : {100, 104, 108, 112, 116, 848, 852, 856, 860, 864}) {
        const Rgb c = At(f, x, y);
        if (c.r > 24 || c.g > 24 || c.b > 24) {
          if (lit++ == 0) ADD_FAILURE() << "lit beside the view at (" << x << ", " << y << "): " << c;
        }
      }
    }
  }
  EXPECT_EQ(lit, 0) << "pixels lit beside the view in " << frames << " frames";
  EXPECT_EQ(qdtest::ScreenType(), kTypeNone) << "the room stayed on show";
}

}  // namespace
