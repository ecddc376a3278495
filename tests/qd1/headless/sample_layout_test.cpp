// Where the sample's pictures and words lie on its screens, read back from
// the frames of the headless harness over the built sample archive: the
// title's moving row of frame squares runs clear of the menu rows, the
// characters stand where no line of the novel page is drawn, and the staff
// roll's heading is centred with nothing drawn above it, and the Endings
// screen's card names its ending.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/game/flag.h"
#include "game/novel/ending.h"
#include "game/save/save_slots.h"
#include "game/screen/start_rows.h"
#include "game/screen/start_screen.h"
#include "support/qd1game/frame_colours.h"
#include "support/qd1game/frame_rows.h"
#include "support/qd1game/game_harness.h"
#include "support/qd1game/novel_reading.h"
#include "support/qd1game/title_steps.h"
#include "support/video/gl_readback.h"

namespace {

using qdtest::At;
using qdtest::Near;
using qdtest::Rgb;
using qdtest::RowsWith;
using qdtest::WhiteInk;

// The movie's number squares are black or white; its ground is grey 110.
bool Square(int r, int g, int b) { return r + g + b < 90 || r + g + b > 690; }

// The frame written as a PNG beside the test's other output (for a failure's
// message).
std::string Dump(const qdtest::FramePicture& frame, const std::string& name) {
  qdtest::Picture p;
  p.width = frame.width;
  p.height = frame.height;
  p.argb.resize(static_cast<size_t>(p.width) * p.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const std::uint8_t* c = frame.At(x, y);
      p.argb[static_cast<size_t>(y) * p.width + x] =
          (0xFFu << 24) | (std::uint32_t{c[0]} << 16) | (std::uint32_t{c[1]} << 8) | c[2];
    }
  return qdtest::DumpPng(p, name);
}

using SampleLayoutTest = qdtest::SampleGameTest;

// The title's movie shows its frame number as a row of eight squares, 64
// pixels each, across the middle 512 pixels; the menu rows (360..600) and
// the cursor lie in that span, so the row runs along the top edge, above
// the name plate, where it still changes from frame to frame.
TEST_F(SampleLayoutTest, TheTitlesMovingRowRunsClearOfTheMenuRows) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  bool changed = false;
  qdtest::FramePicture first = game_->CaptureFrame();
  for (int i = 0; i < 8; ++i) {
    game_->RunFrames(7);
    const qdtest::FramePicture shown = game_->CaptureFrame();
    // Beside the rows, from the first row's top to the last row's bottom,
    // only the movie's grey ground shows (the rows themselves are nearly
    // opaque, the squares between them would show in their gaps).
    const auto left = RowsWith(shown, 226, 320, 150, 490, Square);
    const auto right = RowsWith(shown, 610, 734, 150, 490, Square);
    EXPECT_EQ(left.first, -1) << "a frame square beside the rows at y " << left.first << ": "
                              << Dump(shown, "title_left.png");
    EXPECT_EQ(right.first, -1) << "a frame square beside the rows at y " << right.first << ": "
                               << Dump(shown, "title_right.png");
    // The row of squares is there, above the plate.
    EXPECT_GE(RowsWith(shown, 226, 734, 2, 36, Square).first, 0) << Dump(shown, "title_top.png");
    for (int x = 232; x < 736; x += 64) changed = changed || !Near(At(shown, x, 20), At(first, x, 20), 60);
  }
  EXPECT_TRUE(changed) << "the squares count the movie's frames";
}

// Rin's and Sou's pictures (their dresses and faces) are drawn in the
// frame's right margin, beside the novel page's text box (32..860 x
// 60..474), never under its lines, while the opening's page fills.
TEST_F(SampleLayoutTest, TheCharactersStandBesideTheNovelPagesText) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  ThroughSlotList();
  const auto picture = [](int r, int g, int b) {
    const Rgb c{r, g, b};
    return Near(c, Rgb{200, 60, 80}, 8) || Near(c, Rgb{40, 170, 90}, 8) || Near(c, Rgb{60, 90, 200}, 8) ||
           Near(c, Rgb{250, 220, 200}, 6) || Near(c, Rgb{240, 215, 190}, 6);
  };
  for (int line : {5, 9, 11, 12}) {
    ASSERT_TRUE(qdtest::ReadUntil(
        *game_, [&] { return qdtest::NovelKeyWait() && qdtest::NovelLastLine() == line; }, 6000,
        "reading to line " + std::to_string(line)));
    game_->RunFrames(40);
    const qdtest::FramePicture page = game_->CaptureFrame();
    // The page has text, the characters show (Rin at the top, Sou below)
    // and none of their pixels lies in the text box.
    ASSERT_GE(RowsWith(page, 32, 860, 60, 474, WhiteInk).first, 0) << "the page's text, line " << line;
    EXPECT_TRUE(Near(At(page, 898, 120), Rgb{200, 60, 80}, 8) || Near(At(page, 898, 120), Rgb{40, 170, 90}, 8))
        << "Rin's dress " << At(page, 898, 120) << ", line " << line << ": " << Dump(page, "characters.png");
    EXPECT_TRUE(Near(At(page, 898, 350), Rgb{60, 90, 200}, 8)) << "Sou's coat " << At(page, 898, 350);
    const auto under = RowsWith(page, 32, 860, 60, 474, picture);
    EXPECT_EQ(under.first, -1) << "a character under the page's text at y " << under.first << ", line " << line
                               << ": " << Dump(page, "characters.png");
  }
}

// The staff roll: its heading "The Locked Room" is centred on the screen,
// no ink is drawn above it while it climbs the screen (the roll's first
// credit line is the heading), and no stray row of shadow follows it.
TEST_F(SampleLayoutTest, TheStaffRollsHeadingIsCentredWithNothingAboveIt) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  ThroughSlotList();
  ASSERT_TRUE(qdtest::ReadUntil(*game_, [] { return g_pEnding != nullptr; }, 6000, "the staff roll", 1));
  const auto ink = [](int r, int g, int b) { return r > 150 && g > 150 && b > 150; };
  bool seen = false;
  for (int i = 0; i < 40 && g_pEnding; ++i) {
    game_->RunFrames(10);
    const qdtest::FramePicture roll = game_->CaptureFrame();
    const auto rows = RowsWith(roll, 0, 959, 0, 543, ink);
    if (rows.first < 0 || rows.first > 500) continue;
    // The top line of ink is the heading: its ink's extent across.
    int left = 960, right = -1;
    for (int y = rows.first; y < std::min(rows.first + 24, 544); ++y)
      for (int x = 0; x < 960; ++x) {
        const std::uint8_t* c = roll.At(x, y);
        if (ink(c[0], c[1], c[2])) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
    ASSERT_GE(right, left);
    EXPECT_NEAR((left + right) / 2, 480, 12) << "the heading spans " << left << ".." << right << " at y "
                                             << rows.first << ": " << Dump(roll, "staff_roll.png");
    EXPECT_LT(right - left, 360) << "one line of words, nothing beside it";
    // Every dark (shadow) pixel below the heading belongs to a line of
    // words: it lies within 5 rows of a row with white letters (a line's
    // shadow reaches 4 rows beyond its letters).  No stray row of shadow
    // sits between the heading and the first credit.
    const auto dark = [](int r, int g, int b) { return r + g + b < 50; };
    for (int y = rows.first; y < 505; ++y) {
      if (RowsWith(roll, 100, 860, y, y, dark).first < 0) continue;
      const auto near = RowsWith(roll, 100, 860, std::max(0, y - 5), std::min(543, y + 5), ink);
      EXPECT_GE(near.first, 0) << "a row of shadow with no words at y " << y << ": " << Dump(roll, "staff_roll.png");
    }
    seen = true;
    if (rows.first < 200) break;
  }
  EXPECT_TRUE(seen) << "the heading climbed into view";
}

// A saved game that reached the sample's ending lists it on the Endings
// screen: its card (alone, in the middle) carries the ending's name in
// white below its picture.
TEST_F(SampleLayoutTest, TheEndingsCardNamesItsEnding) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  ThroughSlotList();
  ASSERT_TRUE(game_->RunUntil(qdtest::NovelKeyWait, 900, "the first key wait"));
  g_pFlag->Set("$NOVEL_ED_A1", 1);
  StoreCurrent();
  ASSERT_NO_FATAL_FAILURE(CommitSlotAndStartAgain());
  const auto* title = dynamic_cast<const CStartScreen*>(CurrentScreen());
  ASSERT_NE(title, nullptr);
  for (int i = 0; i < 8 && title->CursorId() != kStartPreview; ++i) {
    game_->Tap(kPadDown);
    game_->Idle(6);
    RunScript();
  }
  ASSERT_EQ(title->CursorId(), kStartPreview);
  game_->Tap(kPadA);
  ASSERT_TRUE(game_->RunUntil([] { return qdtest::ScreenType() == kTypePreviewView && CurrentScreen(); }, 300,
                              "the Endings screen"));
  game_->RunFrames(60);
  const qdtest::FramePicture shown = game_->CaptureFrame();
  // The card's word band (rows 150..178 of the 256 x 200 card at y 150):
  // white letters across a part of it, no full-width rule.
  int inked = 0;
  for (int x = 200; x < 800; ++x)
    if (RowsWith(shown, x, x, 298, 332, WhiteInk).first >= 0) ++inked;
  EXPECT_GT(inked, 40) << "the ending's name: " << Dump(shown, "endings.png");
  EXPECT_LT(inked, 256) << "words within the card: " << Dump(shown, "endings.png");
}

}  // namespace
