// The sample game from its start-up: the logos, the title, the options and
// the way out, driven by pad scripts on the headless harness.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "game/game/director.h"
#include "game/game/modules.h"
#include "game/save/save_slots.h"
#include "game/save/system_save.h"
#include "game/screen/option_screen.h"
#include "game/screen/start_screen.h"
#include "framework/movie/movie.h"
#include "game/window/kanji.h"
#include "support/qd1game/frame_rows.h"
#include "support/qd1game/game_harness.h"

namespace {

std::int32_t ScreenType() { return g_pRuredGame ? g_pRuredGame->CurrentScreenType() : -1; }

// The option screen on show, or null.
const COptionScreen* OptionScreen() {
  return ScreenType() == kTypeOption ? static_cast<const COptionScreen*>(CurrentScreen()) : nullptr;
}

struct Colour {
  int r, g, b;
};
// The colour at a point of the 960 x 544 screen in a captured frame.
Colour At(const qdtest::FramePicture& p, int x, int y) {
  const std::uint8_t* c = p.At(x * p.width / 960, y * p.height / 544);
  return {c[0], c[1], c[2]};
}
::testing::AssertionResult Near(Colour got, Colour want, int tolerance = 24) {
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << "), want (" << want.r
                                       << ", " << want.g << ", " << want.b << ")";
}

// Sample pictures (demo/qd1/pictures/screens): the rows sit at x 360..600,
// the first at y 160, 55 apart; the title plate spans 180..780 x 40..140.
constexpr Colour kRowSelected{60, 110, 220};
constexpr Colour kRowNormal{29, 38, 74};  // navy at 230/255 over the movie's grey
// Left in the rows, beside their words.
constexpr int kRowX = 372, kRowY = 182, kRowStep = 55;

bool WaitForTitle(qdtest::GameHarness& game, int frames) {
  return game.RunUntil([] { return ScreenType() == kTypeStartMenu && CurrentScreen(); }, frames, "the title") &&
         (game.RunFrames(60), true);
}

// Skips the logos with A every 30 frames and waits for the title.
bool SkipToTitle(qdtest::GameHarness& game) {
  while (ScreenType() != kTypeStartMenu && game.FrameCount() < 1500) {
    if (game.ScriptDone()) {
      game.Idle(30);
      game.Tap(kPadA);
    }
    if (!game.Frame()) return false;
  }
  return WaitForTitle(game, 100);
}

TEST(TitleFlowTest, LogosPlayInFullThenTheTitleShowsOverItsMovie) {
  qdtest::GameHarness game({QD1_SAMPLE_ARCHIVE});
  ASSERT_TRUE(game.Start());
  ASSERT_TRUE(game.RunUntil([] { return ScreenType() == kTypeLogo; }, 200, "the logo screen"));
  const int logoAt = game.FrameCount();
  ASSERT_TRUE(WaitForTitle(game, 1200));
  // Two English logos of 211 frames each, nothing pressed.
  EXPECT_GE(game.FrameCount() - logoAt, 2 * 211);

  const qdtest::FramePicture title = game.CaptureFrame();
  ASSERT_FALSE(title.rgba.empty());
  // The title plate (a gold gradient, left of its words), the first row
  // selected, the second in its normal look, and the looping movie's grey
  // ground behind.
  const Colour plate = At(title, 200, 120);
  EXPECT_GT(plate.r, 190);
  EXPECT_GT(plate.g, 150);
  EXPECT_LT(plate.b, 150);
  EXPECT_TRUE(Near(At(title, kRowX, kRowY), kRowSelected));
  EXPECT_TRUE(Near(At(title, kRowX, kRowY + kRowStep), kRowNormal));
  const Colour ground = At(title, 120, 420);
  EXPECT_GT(ground.r, 60);
  EXPECT_LT(std::abs(ground.r - ground.g) + std::abs(ground.g - ground.b), 12) << "grey";
  // The corner block of the movie shows too (red at the top left).
  const Colour corner = At(title, 10, 10);
  EXPECT_GT(corner.r, 150);
  EXPECT_LT(corner.g, 90);

  // Down moves the selected look to the second row.
  game.Tap(kPadDown);
  game.Idle(2);
  game.RunFrames(4);
  const qdtest::FramePicture moved = game.CaptureFrame();
  EXPECT_TRUE(Near(At(moved, kRowX, kRowY), kRowNormal));
  EXPECT_TRUE(Near(At(moved, kRowX, kRowY + kRowStep), kRowSelected));
}

TEST(TitleFlowTest, EnglishLogosSkipOnInput) {
  qdtest::GameHarness game({QD1_SAMPLE_ARCHIVE});
  ASSERT_TRUE(game.Start());
  ASSERT_TRUE(game.RunUntil([] { return ScreenType() == kTypeLogo; }, 200, "the logo screen"));
  const int logoAt = game.FrameCount();
  // A tap 40 frames into every picture.
  while (ScreenType() != kTypeStartMenu && game.FrameCount() - logoAt < 1200) {
    if (game.ScriptDone()) {
      game.Idle(40);
      game.Tap(kPadA);
    }
    ASSERT_TRUE(game.Frame());
  }
  ASSERT_EQ(ScreenType(), kTypeStartMenu);
  // Each picture jumps to its fade-out (frame 150 of 211) when A comes at 40.
  EXPECT_LT(game.FrameCount() - logoAt, 2 * 211 - 100);
}

// Options from the title: a level lowered to 0 mutes, Right unmutes it to
// 1, leaving writes the system save; then B on the title and "Yes" end the
// program.
TEST(TitleFlowTest, OptionsWriteTheSystemSaveThenBAndYesEndTheProgram) {
  qdtest::GameHarness game({QD1_SAMPLE_ARCHIVE});
  ASSERT_TRUE(game.Start());
  ASSERT_TRUE(WaitForTitle(game, 1500));
  // Without saves the rows are "new game" and "options".
  game.Tap(kPadDown);
  game.Tap(kPadA);
  ASSERT_TRUE(game.RunUntil([] { return OptionScreen() != nullptr; }, 300, "the option screen"));
  game.RunFrames(80);  // the fades
  // Row 3: the music level, 8 by default.
  for (int i = 0; i < 3; ++i) game.Tap(kPadDown);
  game.RunFrames(10);
  ASSERT_EQ(OptionScreen()->Cursor(), 3);
  for (int i = 0; i < 8; ++i) game.Tap(kPadLeft);
  game.RunFrames(20);
  EXPECT_EQ(LiveOptions().levels[0], 0);
  EXPECT_EQ(LiveOptions().switches[0], 1) << "a level at 0 mutes";
  game.Tap(kPadLeft);
  game.Tap(kPadRight);
  game.RunFrames(6);
  EXPECT_EQ(LiveOptions().levels[0], 1) << "Right unmutes to 1";
  EXPECT_EQ(LiveOptions().switches[0], 0);

  const std::string save = game.SavePath(kSystemSaveName);
  struct stat none {};
  ASSERT_NE(stat(save.c_str(), &none), 0) << "nothing written yet";
  game.Tap(kPadB);
  ASSERT_TRUE(WaitForTitle(game, 600));
  const std::string bytes = qdtest::ReadFile(save);
  ASSERT_EQ(bytes.size(), sizeof(SystemOptions));
  SystemOptions file;
  std::memcpy(&file, bytes.data(), sizeof file);
  EXPECT_EQ(file.crc, SaveCrc32(bytes.data() + 8, sizeof(SystemOptions) - 8));
  EXPECT_EQ(file.levels[0], 1);
  EXPECT_EQ(file.switches[0], 0);
  EXPECT_EQ(file.levels[1], 8);

  // Options again, left without a change: the file stays as it is.
  struct stat before {};
  ASSERT_EQ(stat(save.c_str(), &before), 0);
  game.Tap(kPadA);  // the cursor is still on "options"
  ASSERT_TRUE(game.RunUntil([] { return OptionScreen() != nullptr; }, 300, "the option screen again"));
  game.RunFrames(80);
  game.Tap(kPadB);
  ASSERT_TRUE(WaitForTitle(game, 600));
  struct stat after {};
  ASSERT_EQ(stat(save.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_ino, before.st_ino);

  // B asks END_GAME3 with "No" first; Up picks "Yes".
  game.Tap(kPadB);
  game.Idle(20);
  game.Tap(kPadUp);
  game.Idle(4);
  game.Tap(kPadA);
  EXPECT_EQ(game.RunToExit(600), 0);
  EXPECT_TRUE(game.ShutdownRanOnMainFiber());
  EXPECT_EQ(qdtest::GameHarness::PoolBlocksInUse(), 0u);
  EXPECT_NE(game.LogText().find("Finish ShutdownModules()"), std::string::npos);
}

// B on the title asks END_GAME3: the message window and the question's
// framed rows with a pointer on each side of "No", read back from a frame;
// B again answers "No" and the title stays.
TEST(TitleFlowTest, BOnTheTitleShowsTheYesNoDialog) {
  qdtest::GameHarness game({QD1_SAMPLE_ARCHIVE});
  ASSERT_TRUE(game.Start());
  ASSERT_TRUE(SkipToTitle(game));
  game.Tap(kPadB);
  game.Idle(10);
  while (!game.ScriptDone()) ASSERT_TRUE(game.Frame());
  const qdtest::FramePicture dialog = game.CaptureFrame();
  ASSERT_FALSE(dialog.rgba.empty());
  // The sample's "kanji" font: rows of its line height + 12 from y 400; the
  // window is as wide as "Yes", centred; "No" (row 1) is current.
  IKanji* font = FontByName("kanji");
  ASSERT_NE(font, nullptr);
  const int rowHeight = font->LineHeight() + 12;
  const int width = font->TextWidth("Yes");
  const int x = (960 - width) / 2;
  const int pointerY = 400 + rowHeight + 2 + 10;
  constexpr Colour kPointer{250, 210, 60};
  EXPECT_TRUE(Near(At(dialog, x - 28 + 10, pointerY), kPointer)) << "left pointer";
  EXPECT_TRUE(Near(At(dialog, x + width + 8 + 10, pointerY), kPointer)) << "right pointer";
  EXPECT_FALSE(Near(At(dialog, x - 28 + 10, 400 + 2 + 10), kPointer)) << "not on \"Yes\"";
  EXPECT_EQ(dialog.width, 960);
  EXPECT_EQ(dialog.height, 544);
  // The frame's light border above the rows (margin 19 above the window).
  const Colour border = At(dialog, 480, 400 - 19 + 1);
  EXPECT_GT(border.r, 150);
  EXPECT_GT(border.b, 150);
  // Inside the frame beside the text: the frame's dark ground, not the movie's grey.
  const Colour inside = At(dialog, x - 60, 400 + rowHeight / 2);
  EXPECT_LT(inside.r, 60);

  game.Tap(kPadB);
  game.RunFrames(40);
  EXPECT_EQ(ScreenType(), kTypeStartMenu);
  EXPECT_TRUE(game.Running());
  const qdtest::FramePicture after = game.CaptureFrame();
  EXPECT_FALSE(Near(At(after, x - 28 + 10, pointerY), kPointer)) << "the pointers are gone";
}

// A title row chosen with A and one clicked both flash their pressed look
// while the title fades out (read from each frame until the option screen).
TEST(TitleFlowTest, AClickedRowFlashesAsARowChosenWithA) {
  constexpr Colour kRowPressed{250, 240, 200};
  for (const bool click : {false, true}) {
    SCOPED_TRACE(click ? "clicked" : "A");
    qdtest::GameHarness game({QD1_SAMPLE_ARCHIVE});
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(SkipToTitle(game));
    // Row 1 is "options" without saves.
    if (click) {
      game.Click(kRowX, kRowY + kRowStep);
    } else {
      game.Tap(kPadDown);
      game.Idle(2);
      game.Tap(kPadA);
    }
    bool flashed = false;
    for (int i = 0; i < 60 && !OptionScreen(); ++i) {
      ASSERT_TRUE(game.Frame());
      flashed = flashed || Near(At(game.CaptureFrame(), kRowX, kRowY + kRowStep), kRowPressed, 40);
    }
    ASSERT_NE(OptionScreen(), nullptr) << "the row was chosen";
    EXPECT_TRUE(flashed) << "the row showed its pressed look";
  }
}

// Left alone for 3600 frames the title plays the opening movie over the
// screen (a key fades it out) and then shows its menu again.
TEST(TitleFlowTest, AnIdleTitlePlaysTheOpeningAndComesBack) {
  qdtest::GameHarness game({QD1_SAMPLE_ARCHIVE});
  ASSERT_TRUE(game.Start());
  ASSERT_TRUE(SkipToTitle(game));
  const auto* title = static_cast<const CStartScreen*>(CurrentScreen());
  const int idleFrom = game.FrameCount();
  ASSERT_TRUE(game.RunUntil([&] { return title->AttractCycles() == 1; }, kStartIdleFrames + 400, "the attract cycle"));
  EXPECT_GE(game.FrameCount() - idleFrom, kStartIdleFrames - 80);
  ASSERT_TRUE(game.RunUntil([] { return g_pMovie && g_pMovie->IsPlaying() && std::strcmp(g_pMovie->GetName(), "opening_demo_010") == 0; },
                            200, "the opening movie"));
  // The opening shows over the whole screen (its grey ground and red corner).
  game.RunFrames(30);
  const qdtest::FramePicture opening = game.CaptureFrame();
  EXPECT_TRUE(Near(At(opening, 120, 420), Colour{110, 110, 110})) << "the opening movie shows";
  EXPECT_GT(At(opening, 10, 10).r, 150);
  // A key cuts it short: it fades to black over 30 frames before it closes
  // (a number key, which the movie player does not take for its own skip).
  game.TapKey(SDL_SCANCODE_1);
  game.RunFrames(16);
  ASSERT_TRUE(g_pMovie && g_pMovie->IsPlaying() && std::strcmp(g_pMovie->GetName(), "opening_demo_010") == 0)
      << "still fading";
  const Colour fading = At(game.CaptureFrame(), 120, 420);
  // (The movie fades out under the black that fades in: about a quarter.)
  EXPECT_GT(fading.r, 10) << "half way to black";
  EXPECT_LT(fading.r, 70) << "half way to black";
  ASSERT_TRUE(game.RunUntil([] { return g_pMovie && std::strcmp(g_pMovie->GetName(), "title_bg") == 0; }, 600,
                            "the title's movie again"));
  EXPECT_EQ(CurrentScreen(), title) << "the same title screen";
  game.RunFrames(60);
  const qdtest::FramePicture back = game.CaptureFrame();
  EXPECT_TRUE(Near(At(back, kRowX, kRowY), kRowSelected)) << "the menu shows again";
}

// The option screen's values under the pointer: each choice row shows the
// picture of its value, a slider shows one point per level and its speaker;
// a slider point pressed and dragged sets the level from the pointer's x
// until the button is released, dragging left of the first point mutes,
// the speaker unmutes to 1, a choice picture takes its value, and a click
// on the value a two-value row shows switches it.
TEST(TitleFlowTest, OptionValuePicturesAndSlidersFollowThePointer) {
  qdtest::GameHarness game({QD1_SAMPLE_ARCHIVE});
  ASSERT_TRUE(game.Start());
  ASSERT_TRUE(SkipToTitle(game));
  game.Tap(kPadDown);
  game.Tap(kPadA);
  ASSERT_TRUE(game.RunUntil([] { return OptionScreen() != nullptr; }, 300, "the option screen"));
  game.RunFrames(80);

  // Sample layout (demo/qd1/screens.cmake): value pictures 110 x 40 from
  // x 461, 130 apart, at y 104 + 60 row; slider l's point k centred at
  // (476 + 38 k, 304 + 60 l); its speaker at (400, 280 + 60 l).
  constexpr Colour kChoice{250, 235, 170}, kPoint{60, 200, 110};
  constexpr Colour kSpeakerOn{235, 235, 235}, kSpeakerOff{150, 150, 150};
  // A point in a value picture's face, left of its words.
  auto choice = [](int row, int value) { return std::pair<int, int>{467 + 130 * value, 124 + 60 * row}; };
  auto point = [](int slider, int k) { return std::pair<int, int>{476 + 38 * k, 304 + 60 * slider}; };
  auto pixel = [](const qdtest::FramePicture& p, std::pair<int, int> at) { return At(p, at.first, at.second); };
  const std::pair<int, int> speaker0{422, 304};

  qdtest::FramePicture shown = game.CaptureFrame();
  ASSERT_FALSE(shown.rgba.empty());
  EXPECT_TRUE(Near(pixel(shown, choice(0, 1)), kChoice)) << "English voices";
  EXPECT_FALSE(Near(pixel(shown, choice(0, 0)), kChoice)) << "Japanese hidden";
  EXPECT_TRUE(Near(pixel(shown, choice(2, 1)), kChoice)) << "normal speed";
  EXPECT_FALSE(Near(pixel(shown, choice(2, 2)), kChoice));
  for (int l = 0; l < 3; ++l) {
    EXPECT_TRUE(Near(pixel(shown, point(l, 7)), kPoint)) << "slider " << l << " at 8";
    EXPECT_FALSE(Near(pixel(shown, point(l, 8)), kPoint)) << "slider " << l << " at 8";
  }
  EXPECT_TRUE(Near(pixel(shown, speaker0), kSpeakerOn));
  // The rows' words keep the tails of their letters: in "Voice Language"
  // (row 0 at (40, 100), 320 x 48) the g reaches well below the baseline.
  EXPECT_GE(qdtest::TailBelowBaseline(shown, 56, 340, 102, 145,
                                      [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; }),
            5)
      << "the tail of the g";

  // Press on point 1 of the music slider, drag right, release.
  auto at = [&](std::pair<int, int> p, bool held, int frames = 1) {
    for (int i = 0; i < frames; ++i) game.Queue(qdtest::PadFrame{0, p.first, p.second, held});
  };
  at(point(0, 1), false);
  at(point(0, 1), true, 2);
  at({552, 304}, true, 3);  // (552 - 476) / 38 + 1.5 -> 3
  while (!game.ScriptDone()) ASSERT_TRUE(game.Frame());  // still held
  EXPECT_TRUE(OptionScreen()->Dragging());
  EXPECT_EQ(OptionScreen()->Cursor(), 3);
  EXPECT_EQ(LiveOptions().levels[0], 3);
  at({666, 330}, true, 3);  // off the slider's row still drags: 6
  at({666, 330}, false, 2);
  while (!game.ScriptDone()) ASSERT_TRUE(game.Frame());
  game.RunFrames(2);
  EXPECT_FALSE(OptionScreen()->Dragging()) << "released";
  EXPECT_EQ(LiveOptions().levels[0], 6);
  EXPECT_EQ(LiveOptions().switches[0], 0);
  shown = game.CaptureFrame();
  EXPECT_TRUE(Near(pixel(shown, point(0, 5)), kPoint)) << "the slider moved to 6";
  EXPECT_FALSE(Near(pixel(shown, point(0, 6)), kPoint));
  EXPECT_TRUE(Near(pixel(shown, point(1, 7)), kPoint)) << "the other sliders stay";

  // Dragged left of the first point: level 0, muted; the speaker unmutes to 1.
  at(point(0, 0), false);
  at(point(0, 0), true, 2);
  at({440, 304}, true, 2);
  at({440, 304}, false, 2);
  while (!game.ScriptDone()) ASSERT_TRUE(game.Frame());
  game.RunFrames(2);
  EXPECT_EQ(LiveOptions().levels[0], 0);
  EXPECT_EQ(LiveOptions().switches[0], 1);
  shown = game.CaptureFrame();
  EXPECT_TRUE(Near(pixel(shown, speaker0), kSpeakerOff));
  EXPECT_FALSE(Near(pixel(shown, point(0, 0)), kPoint));
  game.Click(speaker0.first, speaker0.second);
  game.RunFrames(6);
  EXPECT_EQ(LiveOptions().levels[0], 1);
  EXPECT_EQ(LiveOptions().switches[0], 0);
  shown = game.CaptureFrame();
  EXPECT_TRUE(Near(pixel(shown, speaker0), kSpeakerOn));
  EXPECT_TRUE(Near(pixel(shown, point(0, 0)), kPoint));

  // The place of "p_japanese" takes value 0 and row 0.
  game.Click(choice(0, 0).first, choice(0, 0).second);
  game.RunFrames(6);
  EXPECT_EQ(LiveOptions().voiceLanguage, 0);
  EXPECT_EQ(OptionScreen()->Cursor(), 0);
  shown = game.CaptureFrame();
  EXPECT_TRUE(Near(pixel(shown, choice(0, 0)), kChoice));
  EXPECT_FALSE(Near(pixel(shown, choice(0, 1)), kChoice));

  // The skip row shows only its value ("Off": read text only); a click on
  // it switches to "On" (unread text too), and a click on "On" back.
  EXPECT_TRUE(Near(pixel(shown, choice(1, 1)), kChoice));
  EXPECT_FALSE(Near(pixel(shown, choice(1, 0)), kChoice));
  game.Click(choice(1, 1).first, choice(1, 1).second);
  game.RunFrames(6);
  EXPECT_EQ(LiveOptions().option2, 0);
  EXPECT_EQ(OptionScreen()->Cursor(), 1);
  shown = game.CaptureFrame();
  EXPECT_TRUE(Near(pixel(shown, choice(1, 0)), kChoice));
  EXPECT_FALSE(Near(pixel(shown, choice(1, 1)), kChoice));
  game.Click(choice(1, 0).first, choice(1, 0).second);
  game.RunFrames(6);
  EXPECT_EQ(LiveOptions().option2, 1);

  game.Tap(kPadB);
  ASSERT_TRUE(WaitForTitle(game, 600));
  SystemOptions file;
  const std::string bytes = qdtest::ReadFile(game.SavePath(kSystemSaveName));
  ASSERT_EQ(bytes.size(), sizeof file);
  std::memcpy(&file, bytes.data(), sizeof file);
  EXPECT_EQ(file.levels[0], 1);
  EXPECT_EQ(file.voiceLanguage, 0);
}

}  // namespace
