// The sample's opening scene after a new game, read in novel mode on the
// headless harness: its lines key-wait in the novel view, the choice, the
// staff roll, the backlog by pad, and a save made in the middle of the page
// reloading the same page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/chara/room_chara.h"
#include "game/game/flag.h"
#include "game/game/director.h"
#include "game/game/modules.h"
#include "game/game/room_set.h"
#include "game/guide/guide.h"
#include "game/render/render.h"
#include "game/window/text.h"
#include "game/save/save_image.h"
#include "game/save/save_slots.h"
#include "support/qd1game/frame_rows.h"
#include "support/qd1game/game_harness.h"
#include "support/qd1game/novel_reading.h"
#include "support/qd1game/title_steps.h"

namespace {

using qdtest::ChoiceShown;
using qdtest::NovelBox;
using qdtest::NovelKeyWait;
using qdtest::NovelLastLine;
using qdtest::NovelView;

using qdtest::OnTitle;
using qdtest::ScreenType;

struct Rgb {
  int r, g, b;
};
Rgb At(const qdtest::FramePicture& p, int x, int y) {
  const std::uint8_t* c = p.At(x, y);
  return {c[0], c[1], c[2]};
}
bool Near(Rgb a, Rgb b, int tolerance = 24) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
std::ostream& operator<<(std::ostream& os, Rgb c) { return os << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

// The novel box's text layer as it is on the screen.
std::vector<unsigned char> BoxPixels() {
  CCanvas* c = NovelBox() ? NovelBox()->canvas() : nullptr;
  if (!c || !c->text.texture) return {};
  std::vector<unsigned char> p(static_cast<size_t>(c->text.texture->allocatedWidth()) *
                               c->text.texture->allocatedHeight() * 4);
  glBindTexture(GL_TEXTURE_2D, c->text.texture->glName());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  return p;
}
int Covered(const std::vector<unsigned char>& p) {
  int n = 0;
  for (size_t i = 3; i < p.size(); i += 4) n += p[i] != 0;
  return n;
}

class NovelSceneTest : public qdtest::SampleGameTest {
 protected:
  // Runs until the novel box waits after line `line`, without input.
  void WaitForLine(int line, int frames = 900) {
    ASSERT_TRUE(game_->RunUntil([&] { return NovelKeyWait() && NovelLastLine() == line; }, frames,
                                "the key wait of line " + std::to_string(line)));
  }
  // Reads on (decide at every key wait) until line `line` waits.
  void ReadToLine(int line) {
    ASSERT_TRUE(qdtest::ReadUntil(
        *game_, [&] { return NovelKeyWait() && NovelLastLine() == line; }, 6000,
        "reading to line " + std::to_string(line)));
  }
};

TEST_F(NovelSceneTest, ANewGameReadsTheSceneLineByLineThenTheChoiceAndTheStaffRoll) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  ThroughSlotList();
  // Each line waits for a key in the novel view, in novel mode.
  for (int line = 3; line <= 12; ++line) {
    ASSERT_NO_FATAL_FAILURE(WaitForLine(line)) << "line " << line;
    EXPECT_EQ(g_pRuredGame->GetPlayMode(), 1);
    if (line == 5) {
      EXPECT_TRUE(g_pRoomChara->IsShown("&Rin"));
      EXPECT_TRUE(g_pRoomChara->IsShown("&Sou"));
    }
    // A second look: the wait holds until the key.
    game_->RunFrames(20);
    ASSERT_TRUE(NovelKeyWait());
    ASSERT_EQ(NovelLastLine(), line);
    game_->Tap(kPadA);
    RunScript();
  }
  // Rin changed her pose before the page's last lines.
  CRoomChara* room = static_cast<CRoomChara*>(g_pRoomChara);
  EXPECT_EQ(room->Slot(0).d.pose, 1);
  // The choice: its two rows; the second ("Wait") leads to Sou's answer.
  ASSERT_TRUE(game_->RunUntil(ChoiceShown, 300, "the choice"));
  EXPECT_EQ(static_cast<CQuestion*>(g_pQuestion)->count, 2);
  // The renderer's layer state as the menu found it comes back when it
  // ends, whatever a screen opened from it changed meanwhile.
  CRender* render = static_cast<CRender*>(g_pRender);
  const std::int32_t pointBefore[2] = {render->LayerPoint(0, 1)[0], render->LayerPoint(0, 1)[1]};
  const std::int32_t moved[2] = {pointBefore[0] + 5, pointBefore[1] + 7};
  render->SetLayerPoint(8, 1, moved);
  game_->Idle(20);
  game_->Tap(kPadDown);
  game_->Idle(4);
  RunScript();
  // Down moves the row; in a choice it does not also open the flowchart.
  game_->RunFrames(30);
  EXPECT_NE(ScreenType(), kTypeFlowChart);
  EXPECT_EQ(static_cast<CQuestion*>(g_pQuestion)->CurrentRow(), 1);
  ASSERT_TRUE(game_->RunUntil(
      [&] {
        if (game_->ScriptDone()) game_->Tap(kPadA, 2);
        return !ChoiceShown();
      },
      300, "the choice taken"));
  game_->RunFrames(20);
  EXPECT_EQ(render->LayerPoint(0, 1)[0], pointBefore[0]);
  EXPECT_EQ(render->LayerPoint(0, 1)[1], pointBefore[1]);
  ASSERT_NO_FATAL_FAILURE(WaitForLine(15)) << "line " << NovelLastLine() << " choice " << ChoiceShown();
  game_->Tap(kPadA);
  // The closing lines.
  for (int line : {16, 17, 18}) {
    ASSERT_NO_FATAL_FAILURE(WaitForLine(line));
    game_->Tap(kPadA);
  }
  // The characters leave and the staff roll runs until its end; then the
  // save after the ending (left unsaved) and the title.
  ASSERT_TRUE(game_->RunUntil([] { return g_pEnding != nullptr; }, 300, "the staff roll"));
  EXPECT_FALSE(g_pRoomChara->IsShown("&Rin"));
  ASSERT_TRUE(game_->RunUntil([] { return g_pEnding == nullptr; }, 3000, "the end of the staff roll"));
  ASSERT_TRUE(qdtest::ReadUntil(*game_, OnTitle, 1200, "the title after the scene"));
  EXPECT_EQ(game_->Printed().find("staff roll"), std::string::npos) << game_->Printed();
}

TEST_F(NovelSceneTest, TheFlowKeyOpensTheChartDuringAKeyWaitAndBLeavesIt) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  ThroughSlotList();
  ASSERT_NO_FATAL_FAILURE(WaitForLine(3));
  game_->Tap(kPadDown);
  ASSERT_TRUE(game_->RunUntil([] { return ScreenType() == kTypeFlowChart; }, 120, "the flow chart"));
  // A zooms in on the cursor's place and B back out; B in the overview leaves.
  game_->Idle(10);
  game_->Tap(kPadA);
  game_->Idle(30);
  game_->Tap(kPadB);
  game_->Idle(30);
  game_->Tap(kPadB);
  ASSERT_TRUE(game_->RunUntil([] { return ScreenType() != kTypeFlowChart; }, 300, "the chart left"));
  // The page is printed again and goes on where it stood.
  // (The scene's picture is drawn again first, so a key may come early:
  // the reading answers each key wait until the next line.)
  game_->RunFrames(60);
  ASSERT_NO_FATAL_FAILURE(WaitForLine(3));
  ASSERT_NO_FATAL_FAILURE(ReadToLine(4));
}

// A keyboard key that is no pad button (a key code) ends a line's key wait,
// so the next line is printed and waits in turn.
TEST_F(NovelSceneTest, AKeyThatIsNoPadButtonEndsTheKeyWait) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  ThroughSlotList();
  for (int line : {3, 4}) {
    ASSERT_NO_FATAL_FAILURE(WaitForLine(line));
    game_->TapKey(SDL_SCANCODE_K);
    RunScript();
  }
  ASSERT_NO_FATAL_FAILURE(WaitForLine(5));
}

// The menu requests of the keyboard and the mouse open the backlog from a
// key wait, once: closed, it stays closed on the same line.
TEST_F(NovelSceneTest, PageUpAndTheWheelOpenTheBacklogFromAKeyWait) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  ThroughSlotList();
  ASSERT_NO_FATAL_FAILURE(ReadToLine(4));
  const struct { const char* name; SDL_Scancode key; int wheel; } openers[] = {
      {"Page Up", SDL_SCANCODE_PAGEUP, 0}, {"the wheel up", SDL_SCANCODE_UNKNOWN, 1}};
  for (const auto& o : openers) {
    SCOPED_TRACE(o.name);
    if (o.key != SDL_SCANCODE_UNKNOWN) game_->TapKey(o.key);
    else game_->Wheel(o.wheel);
    ASSERT_TRUE(game_->RunUntil([] { return g_pHistoryView != nullptr; }, 30, "the backlog"));
    game_->RunFrames(10);
    game_->Tap(kPadB);
    ASSERT_TRUE(game_->RunUntil([] { return g_pHistoryView == nullptr; }, 40, "the backlog closed"));
    game_->RunFrames(60);
    EXPECT_EQ(g_pHistoryView, nullptr) << "opened again";
    EXPECT_TRUE(NovelKeyWait());
    EXPECT_EQ(NovelLastLine(), 4);
  }
  // The number key 2 is the flow key of a text wait.
  game_->TapKey(SDL_SCANCODE_2);
  ASSERT_TRUE(game_->RunUntil([] { return ScreenType() == kTypeFlowChart; }, 60, "the flowchart by the key 2"));
  game_->Idle(60);
  game_->Tap(kPadB);
  ASSERT_TRUE(game_->RunUntil([] { return ScreenType() == 0 && NovelKeyWait(); }, 600, "the wait after the flowchart"));
  // Each printed line brings the second picture layer up to full (after the
  // screen's own raise at its end).
  game_->RunFrames(60);
  g_pRoomSet2->LowerLevel();
  ASSERT_NO_FATAL_FAILURE(ReadToLine(5));
  EXPECT_EQ(static_cast<CRoomSet*>(g_pRoomSet2)->View().levelTarget, 32);
}

TEST_F(NovelSceneTest, ASaveMadeMidPageReloadsThePageAsItWasPrinted) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  ThroughSlotList();
  ASSERT_NO_FATAL_FAILURE(ReadToLine(7));
  const std::vector<unsigned char> before = BoxPixels();
  game_->Tap(kPadA);
  RunScript();
  // While line 8 prints: the image holds the game as it was when the line
  // began; it is written to the current slot as a save does.
  ASSERT_TRUE(game_->RunUntil([] { return NovelLastLine() == 8 && !NovelKeyWait(); }, 300, "line 8 printing"));
  BeginSlotWrite(GetCurrentSlot());
  ASSERT_TRUE(CommitCurrent());
  std::int32_t savedPage = -1;
  std::memcpy(&savedPage, GetSlotRecord(GetCurrentSlot()).image + SavedObjects()[kSavedNovelView].offset + 4268, 4);
  EXPECT_EQ(savedPage, 5) << "the page as it was when line 8 began";
  ASSERT_NO_FATAL_FAILURE(WaitForLine(8));
  const std::vector<unsigned char> printed = BoxPixels();
  ASSERT_GT(Covered(printed), Covered(before));
  const std::string home = game_->Home();
  game_->Finish();
  game_.reset();

  // A new run continues from the slot: the page is printed again without
  // line 8, which then prints and waits as before.
  ASSERT_NO_FATAL_FAILURE(StartAtTitle(home));
  ThroughSlotList();
  ASSERT_NO_FATAL_FAILURE(WaitForLine(8, 1500));
  EXPECT_NE(game_->Printed().find("deserialize 5"), std::string::npos) << "five messages printed again";
  EXPECT_EQ(NovelView()->pageCount, 6);
  EXPECT_TRUE(BoxPixels() == printed) << "the page differs from the one printed before the save";
  EXPECT_TRUE(g_pRoomChara->IsShown("&Rin") && g_pRoomChara->IsShown("&Sou"));
}

}  // namespace

namespace {

// Share of the pixels of band `a` (y from `top`, `rows` rows, x from `left`,
// `width` wide) that equal those `dy` rows lower in `b`.
double ShiftedMatch(const qdtest::FramePicture& a, const qdtest::FramePicture& b, int left, int width, int top,
                    int rows, int dy) {
  int same = 0, total = 0;
  for (int y = top; y < top + rows; ++y) {
    for (int x = left; x < left + width; ++x) {
      ++total;
      same += std::memcmp(a.At(x, y), b.At(x, y + dy), 3) == 0;
    }
  }
  return total ? static_cast<double>(same) / total : 0.0;
}

TEST_F(NovelSceneTest, TheBacklogScrollsByRowsFromThePadAndItsClosingKeyDoesNotAdvance) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  ThroughSlotList();
  ASSERT_NO_FATAL_FAILURE(ReadToLine(12));
  const std::uint32_t closers[] = {kPadB, kPadA};
  for (std::uint32_t closer : closers) {
    SCOPED_TRACE(closer == kPadB ? "closed with B" : "closed with A");
    // The talk window is put away while the backlog shows, and its idle
    // wait is shortened as the novel box's is.
    g_pRoomChara->SetWindowVisible(1);
    const CText* talk = static_cast<const CText*>(g_pRoomChara->GetMessageWindow());
    const int talkIdle = talk->state().idleFrames;
    GetPartDefaults().hint = 1;  // the back button's pad glyph
    game_->Tap(kPadUp);  // up in a key wait opens the backlog
    ASSERT_TRUE(game_->RunUntil([] { return g_pHistoryView != nullptr; }, 30, "the backlog"));
    game_->RunFrames(10);
    GetPartDefaults().hint = 0;
    CHistoryView& view = *g_pHistoryView;
    const int index = view.CurrentIndex(), top = view.TopRow();
    EXPECT_EQ(index, 9) << "opened at the newest of the ten lines";
    const qdtest::FramePicture opened = game_->CaptureFrame();
    EXPECT_FALSE(g_pRoomChara->IsWindowVisible());
    EXPECT_EQ(talk->state().idleFrames, talkIdle - 60);
    // Its buttons: up (there is text above), back with its glyph, no down
    // (it opened at the newest row); the guide bar keeps still meanwhile.
    EXPECT_TRUE(view.UpButton().enabled && view.UpButton().sprite.visible && view.UpButton().sprite.parent());
    EXPECT_FALSE(view.DownButton().sprite.visible);
    EXPECT_TRUE(view.BackButton().sprite.visible && view.BackButton().icon.loaded);
    EXPECT_TRUE(Near(At(opened, 490, 32), Rgb{225, 225, 240})) << "the up arrow over the dimmed page";
    EXPECT_EQ(static_cast<CGuide*>(g_pGuide)->allowed, 0);

    // Down does nothing before up was used.
    game_->Tap(kPadDown);
    game_->Idle(4);
    RunScript();
    EXPECT_EQ(view.CurrentIndex(), index);
    EXPECT_EQ(view.TopRow(), top);

    // Up: one row back; the text moves down by one 35-pixel row.
    game_->Tap(kPadUp);
    game_->Idle(4);
    RunScript();
    EXPECT_EQ(view.CurrentIndex() * 1000 + view.TopRow(),
              top > 0 ? index * 1000 + top - 1 : (index - 1) * 1000 + view.Section(index - 1).Rows() - 1);
    const qdtest::FramePicture up = game_->CaptureFrame();
    // The text column between the two characters (Rin's picture ends at
    // x 267, Sou's begins at 553), over the box's rows above the posts of
    // the scene's picture (its sky only changes from left to right, so a
    // shift keeps it).
    EXPECT_GT(ShiftedMatch(opened, up, 272, 276, 60, 225 - 60, kHistoryRowPixels), 0.99);
    EXPECT_LT(ShiftedMatch(opened, up, 272, 276, 60, 225 - 60, 0), 0.99) << "the picture moved";
    EXPECT_TRUE(view.DownButton().sprite.visible) << "down leads back now";

    // Now down comes back to where the backlog opened, and no further.
    game_->Tap(kPadDown);
    game_->Idle(4);
    game_->Tap(kPadDown);
    game_->Idle(4);
    RunScript();
    EXPECT_EQ(view.CurrentIndex(), index);
    EXPECT_EQ(view.TopRow(), top);

    // Closing: the backlog ends after its 18 frames; the key that closed it
    // leaves the novel box waiting on the same line.
    game_->Tap(closer);
    ASSERT_TRUE(game_->RunUntil([] { return g_pHistoryView == nullptr; }, 40, "the backlog closed"));
    EXPECT_EQ(static_cast<CGuide*>(g_pGuide)->allowed, 1);
    EXPECT_TRUE(g_pRoomChara->IsWindowVisible()) << "the talk window as it was";
    g_pRoomChara->SetWindowVisible(0);
    game_->RunFrames(30);
    EXPECT_TRUE(NovelKeyWait());
    EXPECT_EQ(NovelLastLine(), 12);
  }
  // The next decide goes on to the choice.
  game_->Tap(kPadA);
  ASSERT_TRUE(game_->RunUntil(ChoiceShown, 120, "the choice"));
}

}  // namespace

namespace {

int Brightest(const qdtest::FramePicture& p) {
  int m = 0;
  for (size_t i = 0; i < p.rgba.size(); i += 4) m = std::max({m, int{p.rgba[i]}, int{p.rgba[i + 1]}, int{p.rgba[i + 2]}});
  return m;
}

// Rin stands at room x -10: her picture (64 x 136, origin 32, moved by her
// offsets in "etc/pose.dat") is drawn at screen (866, 32) in the frame's
// right margin; her dress covers (872..923, 92..167), her face (878..917,
// 52..91), and the eye part lies at (886..909, 66..71).
constexpr int kDressX = 898, kDressY = 125, kEyeX = 897, kEyeY = 68, kSkinY = 80;
constexpr Rgb kRedDress{200, 60, 80}, kGreenDress{40, 170, 90}, kSkin{250, 220, 200};
constexpr Rgb kEyes[] = {{40, 30, 30}, {90, 60, 60}, {200, 160, 150}};

TEST_F(NovelSceneTest, CharacterPicturesCrossFadeAndTheEndingFadesToBlackOnDecide) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  ThroughSlotList();
  ASSERT_NO_FATAL_FAILURE(ReadToLine(6));
  // The eye part is drawn over the face.
  const qdtest::FramePicture still = game_->CaptureFrame();
  const Rgb eye = At(still, kEyeX, kEyeY);
  EXPECT_TRUE(Near(eye, kEyes[0]) || Near(eye, kEyes[1]) || Near(eye, kEyes[2])) << eye;
  EXPECT_FALSE(Near(eye, kSkin)) << eye;
  EXPECT_TRUE(Near(At(still, kEyeX, kSkinY), kSkin)) << At(still, kEyeX, kSkinY);
  EXPECT_TRUE(Near(At(still, kDressX, kDressY), kRedDress)) << At(still, kDressX, kDressY);

  // Line 10 over, Rin changes her pose with a 30-frame cross-fade: half way
  // both dresses show through.
  ASSERT_NO_FATAL_FAILURE(ReadToLine(10));
  game_->Tap(kPadA);
  CRoomChara* room = static_cast<CRoomChara*>(g_pRoomChara);
  CharacterSlot& rin = room->Slot(0);
  ASSERT_TRUE(game_->RunUntil([&] { return rin.d.fadeIn && rin.d.fadeCounter >= 14; }, 120, "the cross-fade half way"));
  const qdtest::FramePicture half = game_->CaptureFrame();
  const Rgb mixed = At(half, kDressX, kDressY);
  EXPECT_GT(rin.buf[rin.Front()].alpha, 100);
  EXPECT_LT(rin.buf[rin.Front()].alpha, 155);
  EXPECT_TRUE(mixed.r > kGreenDress.r + 15 && mixed.r < kRedDress.r - 15) << mixed;
  EXPECT_TRUE(mixed.g > kRedDress.g + 15 && mixed.g < kGreenDress.g - 15) << mixed;
  ASSERT_NO_FATAL_FAILURE(WaitForLine(11));
  EXPECT_TRUE(Near(At(game_->CaptureFrame(), kDressX, kDressY), kGreenDress));

  // With the flowchart flag the roll may be skipped: decide fades the screen
  // to black over 60 frames.
  g_pFlag->Set("$FLOW_OPEN_Bed4_end", 1);
  ASSERT_TRUE(qdtest::ReadUntil(*game_, [] { return g_pEnding != nullptr; }, 3000, "the staff roll", 1));
  game_->RunFrames(120);
  ASSERT_GT(Brightest(game_->CaptureFrame()), 200) << "the credits show";
  game_->Tap(kPadA);
  std::vector<int> brightest;
  for (int i = 0; i < 70 && g_pEnding; ++i) {
    const qdtest::FramePicture shown = game_->CaptureFrame();
    if (g_pEnding) brightest.push_back(Brightest(shown));  // not the screen after it
  }
  // The roll ends with the fade.
  ASSERT_GE(brightest.size(), 58u);
  EXPECT_LE(brightest.size(), 62u);
  EXPECT_GT(brightest[20], 80) << "a third of the way";
  EXPECT_LT(brightest[40], brightest[10]);
  EXPECT_LE(brightest.back(), 4) << "black at the end";
  ASSERT_TRUE(qdtest::ReadUntil(*game_, OnTitle, 1200, "the title after the roll"));
}

}  // namespace

namespace {

// The novel page as it reads: names in their column beside no character
// picture, English speech in double quotes, and the choice's window over
// no line of the page.
TEST_F(NovelSceneTest, ThePageKeepsNamesQuotesAndTheChoiceClear) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  ThroughSlotList();
  ASSERT_NO_FATAL_FAILURE(ReadToLine(6));
  game_->RunFrames(20);
  const qdtest::FramePicture page = game_->CaptureFrame();
  // Lines 1 and 2 of the page (y 95 and 130) are Rin's and Sou's: their
  // names end at x 136 (the box's x 32 + 104), their text begins at 148.
  ASSERT_GE(qdtest::RowsWith(page, 96, 136, 95, 160, qdtest::WhiteInk).first, 0) << "the names show";
  const auto picture = [](int r, int g, int b) {
    const Rgb c{r, g, b};
    return Near(c, kRedDress) || Near(c, kGreenDress) || Near(c, kSkin) || Near(c, Rgb{60, 90, 200}) ||
           Near(c, Rgb{240, 215, 190});
  };
  const auto inColumn = qdtest::RowsWith(page, 32, 140, 60, 474, picture);
  EXPECT_EQ(inColumn.first, -1) << "a character's picture under the name column at y " << inColumn.first;
  // The opening mark of Rin's line, its first stroke from x 148 on: a
  // double quote's is a short tick at the top of the line, a corner
  // bracket's runs down most of its height.
  int markX = 148;
  while (markX < 200 && qdtest::RowsWith(page, markX, markX, 88, 130, qdtest::WhiteInk).first < 0) ++markX;
  const auto mark = qdtest::RowsWith(page, markX, markX + 2, 88, 130, qdtest::WhiteInk);
  EXPECT_GE(mark.first, 0) << "an opening mark";
  EXPECT_LE(mark.second - mark.first, 10) << "a double quote, not a corner bracket, at x " << markX;

  // The choice (its window 240..720 x 207..293, framed 20 beyond at the
  // sides and 10 above and below): the page's lines begin at x 148 and
  // 160, so any line under the window shows left of it.
  ASSERT_TRUE(qdtest::ReadUntil(*game_, ChoiceShown, 3000, "the choice"));
  game_->RunFrames(20);
  const qdtest::FramePicture choice = game_->CaptureFrame();
  ASSERT_GE(qdtest::RowsWith(choice, 148, 860, 60, 196, qdtest::WhiteInk).first, 0)
      << "the page's narration above the choice";
  const auto beside = qdtest::RowsWith(choice, 140, 215, 190, 310, qdtest::WhiteInk);
  EXPECT_EQ(beside.first, -1) << "a line of the page under the choice at y " << beside.first;
}

}  // namespace
