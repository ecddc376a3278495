// The room characters' talk window over the sample's pictures, on the
// headless harness: in novel mode a spoken line goes to the novel view and
// the talk window stays hidden; in adventure mode the message frame and the
// name frame show, and the marker patch of each frame lands where the
// window areas put it (the message frame's top-left corner; the name
// frame's outer top corner on the speaker's side, for a spoken line and
// for a "&NOVEL" talk record alike).
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "dorvane/flash.h"
#include "game/chara/room_chara.h"
#include "game/game/director.h"
#include "game/novel/history_view.h"
#include "game/window/text.h"
#include "support/qd1game/frame_colours.h"
#include "support/qd1game/game_harness.h"
#include "support/qd1game/novel_reading.h"
#include "support/qd1game/title_steps.h"

namespace {

using qdtest::At;
using qdtest::Near;
using qdtest::Rgb;

constexpr Rgb kMessagePatch{60, 120, 220};
constexpr Rgb kNamePatch{220, 60, 140};
// The message frame's patch: the frame is the area (93, 424) grown by 16
// on each side, the patch 6 pixels inside its top-left corner.
constexpr int kMessageX = 85, kMessageY = 416;
// The name frames' row (English text: the frame's top at y 369).
constexpr int kNameY = 377;

CRoomChara* Room() { return static_cast<CRoomChara*>(g_pRoomChara); }
CText* MessageWindow() { return Room() ? static_cast<CText*>(Room()->GetMessageWindow()) : nullptr; }

// Whether a near-white pixel lies in the rectangle (x0, y0)-(x1, y1).
bool AnyLight(const qdtest::FramePicture& shown, int x0, int y0, int x1, int y1) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (Near(At(shown, x, y), Rgb{240, 240, 240}, 30)) return true;
  return false;
}

class SampleTalkWindowTest : public qdtest::SampleGameTest {};

TEST_F(SampleTalkWindowTest, NovelModeHidesTheWindowAndAdventureModeShowsBothFramesWithTheirPatches) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle("", QD1_TALK_WINDOW_ARCHIVE));
  ThroughSlotList();

  // Novel mode: Rin's line waits in the novel view; no talk window.
  ASSERT_TRUE(game_->RunUntil([] { return qdtest::NovelKeyWait() && qdtest::NovelLastLine() == 1; }, 900,
                              "Rin's line in novel mode"));
  game_->Idle(20);
  RunScript();
  EXPECT_EQ(g_pRuredGame->GetPlayMode(), 1);
  EXPECT_FALSE(Room()->IsWindowVisible());
  {
    const qdtest::FramePicture& shown = game_->CaptureFrame();
    EXPECT_FALSE(Near(At(shown, kMessageX, kMessageY), kMessagePatch)) << At(shown, kMessageX, kMessageY);
    for (int x : {101, 114, 844, 857})
      EXPECT_FALSE(Near(At(shown, x, kNameY), kNamePatch)) << "x " << x << " " << At(shown, x, kNameY);
  }
  game_->Tap(kPadA);

  // Adventure mode: each line in turn, with the name frame on its side
  // (Rin stands left, Sou right).  A spoken line places the name at x 117
  // on the left and ending at 843 on the right, a talk record at 130 and
  // 830; the frame reaches 24 past the name, its patch 6 in from the edge.
  // Each line is looked at once its speaker's name is set, then read on.
  struct Line {
    const char* what;
    int mark;      // the line's mark in the script
    const char* speaker;
    int nameX;     // a pixel of the patch on the frame's side
    int otherX;    // where the patch would be on the other side
  };
  const Line lines[] = {
      {"Rin's spoken line", 2, "&Rin", 101, 857},
      {"Sou's spoken line", 3, "&Sou", 857, 101},
      {"Rin's talk record", 4, "&Rin", 114, 844},
      {"Sou's talk record", 5, "&Sou", 844, 114},
  };
  for (const Line& line : lines) {
    SCOPED_TRACE(line.what);
    ASSERT_TRUE(game_->RunUntil(
        [&] {
          return qdtest::NovelLastLine() == line.mark && std::strcmp(Room()->speaker, line.speaker) == 0 &&
                 Room()->nameShown == 1;
        },
        900, line.what));
    EXPECT_EQ(g_pRuredGame->GetPlayMode(), 0);
    EXPECT_TRUE(Room()->IsWindowVisible());
    const qdtest::FramePicture& shown = game_->CaptureFrame();
    EXPECT_TRUE(Near(At(shown, kMessageX, kMessageY), kMessagePatch)) << At(shown, kMessageX, kMessageY);
    EXPECT_TRUE(Near(At(shown, line.nameX, kNameY), kNamePatch)) << At(shown, line.nameX, kNameY);
    EXPECT_FALSE(Near(At(shown, line.otherX, kNameY), kNamePatch)) << At(shown, line.otherX, kNameY);
    // Beside the patch, inside the rim, the frame's panel shows.
    EXPECT_FALSE(Near(At(shown, kMessageX + 10, kMessageY), kMessagePatch));
    // The line and the name are printed (light glyphs over the dark
    // panels): the windows were made again once the fonts were loaded.
    EXPECT_TRUE(AnyLight(shown, 93, 424, 867, 492)) << "the line's text";
    EXPECT_TRUE(AnyLight(shown, line.nameX < 480 ? 93 : 480, 369, line.nameX < 480 ? 480 : 867, 408))
        << "the speaker's name";
    if (line.mark == 2) {
      // The talk window's menu request opens the backlog, but not while a
      // timeline scene exists.
      ASSERT_TRUE(game_->RunUntil([] { return MessageWindow()->state().inKeyWait; }, 600, "the line's key wait"));
      g_pFlash = IFlash::Create();
      ASSERT_NE(g_pFlash, nullptr);
      game_->TapKey(SDL_SCANCODE_PAGEUP);
      game_->RunFrames(20);
      const bool opened = g_pHistoryView != nullptr;
      IFlash::Destroy(g_pFlash);
      g_pFlash = nullptr;
      ASSERT_FALSE(opened) << "no backlog over a timeline scene";
      game_->TapKey(SDL_SCANCODE_PAGEUP);
      ASSERT_TRUE(game_->RunUntil([] { return g_pHistoryView != nullptr; }, 30, "the backlog"));
      game_->RunFrames(10);
      game_->Tap(kPadB);
      ASSERT_TRUE(game_->RunUntil([] { return g_pHistoryView == nullptr; }, 40, "the backlog closed"));
      game_->RunFrames(10);
    }
    // On to the next line (a key for each wait).
    ASSERT_TRUE(game_->RunUntil(
        [&] {
          if (qdtest::NovelLastLine() != line.mark || qdtest::OnTitle()) return true;
          const CText* m = MessageWindow();
          if (game_->ScriptDone() && ((m && m->state().inKeyWait) || qdtest::NovelKeyWait())) game_->Tap(kPadA);
          return false;
        },
        900, "past the line"));
  }
  ASSERT_TRUE(game_->RunUntil(qdtest::OnTitle, 1500, "back on the title"));
}

}  // namespace
