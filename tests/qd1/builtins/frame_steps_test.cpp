// Members that run over frames, counted at the frame hook: the message
// window fades of "FadeWin" with the channel blends at each step, the
// picture-layer blends of "Back2Room", "Wait" cut short by the ending.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "builtins_rig.h"
#include "dorvane/builtin_steps.h"
#include "game/novel/debug.h"
#include "game/novel/ending.h"
#include "game/render/render.h"
#include "game/render/sprite.h"
#include "game/save/save_slots.h"
#include "support/qd1builtins/recording_modules.h"

namespace {

using qdtest::BuiltinsTest;

// Puts two sprites of its own into the global picture nodes, so a test can read the blend of each
// layer directly and tell which sprite holds which place.
class FrameSteps : public BuiltinsTest {
 protected:
  void SetUp() override {
    BuiltinsTest::SetUp();
    RenderNodes& n = GetRenderNodes();
    saved_ = n;
    n.currentPicture = &current_;
    n.previousPicture = &previous_;
    // Two different draw orders show later whether the value stays with the place or travels with
    // the sprite.
    current_.drawOrder = 40;
    previous_.drawOrder = 30;
  }
  void TearDown() override {
    // The nodes go back before the fixture is destroyed; otherwise the global would keep pointers
    // to sprites that no longer exist.
    GetRenderNodes() = saved_;
    builtin::RestoreChannelBlends();
    BuiltinsTest::TearDown();
  }
  RenderNodes saved_;
  CSprite1 current_, previous_;
};

// Each expected list holds one blend per frame. Over five frames the blend falls from 16 to 0 in
// four steps of 4. Mode 0 changes neither channel, mode 1 only channel 9 and mode 3 both; mode 2
// runs no frame, so its lists stay empty.
TEST_F(FrameSteps, FadeWinStepsTheChannelBlendsAndShowsThemAgainAfter) {
  struct Case {
    int mode;
    std::vector<int> blend9, blend8;
  };
  const std::vector<Case> cases = {
      {0, {16, 16, 16, 16, 16}, {16, 16, 16, 16, 16}},
      {1, {16, 12, 8, 4, 0}, {16, 16, 16, 16, 16}},
      {3, {16, 12, 8, 4, 0}, {16, 12, 8, 4, 0}},
      {2, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Every case gets a fresh fixture. The framework's SetUp before the loop and its TearDown
    // after the loop pair up with these two calls, so the order here must stay TearDown first.
    TearDown();
    SetUp();
    std::vector<int> b9, b8;
    // The hook runs inside the member, so it sees the blends of each step, which the checks after
    // the call no longer could.
    OnFrame() = [&](int) {
      b9.push_back(builtin::ChannelBlend(9));
      b8.push_back(builtin::ChannelBlend(8));
    };
    // A fatal assertion inside Run only leaves Run; the wrapper makes it end the test too.
    ASSERT_NO_FATAL_FAILURE(Run("  call ?System FadeWin, " + std::to_string(c.mode) + ".0, 5.0\n  pop\n"));
    EXPECT_EQ(b9, c.blend9);
    EXPECT_EQ(b8, c.blend8);
    EXPECT_EQ(builtin::ChannelBlend(9), 16) << "the cleared page shows again";
    EXPECT_FLOAT_EQ(current_.alpha, 1.0f);
  }
}

// With five frames the blend at frame i is i / (5 - 1), which gives 0, 0.25, 0.5, 0.75 and 1. The
// hook reads through currentPicture, so it follows whichever sprite holds the front place at that
// frame.
TEST_F(FrameSteps, Back2RoomExchangesTheLayersAndBlendsTheFrontIn) {
  std::vector<float> alpha;
  OnFrame() = [&](int) { alpha.push_back(GetRenderNodes().currentPicture->alpha); };
  ASSERT_NO_FATAL_FAILURE(Run("  call ?View Back2Room, 5.0\n  pop\n"));
  EXPECT_EQ(GetRenderNodes().currentPicture, &previous_) << "the layers exchanged places";
  EXPECT_EQ(previous_.drawOrder, 40) << "each place keeps its layer value";
  EXPECT_EQ(current_.drawOrder, 30);
  // Quarters are exact in binary floating point, so the whole list can be compared for equality.
  const std::vector<float> want = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
  EXPECT_EQ(alpha, want);
}

TEST_F(FrameSteps, Back2RoomWithOneFrameShowsTheFrontAtOnce) {
  // Starting from 0 shows that the 1 seen below was set by the call and was not left over.
  previous_.alpha = 0.0f;
  std::vector<float> alpha;
  OnFrame() = [&](int) { alpha.push_back(GetRenderNodes().currentPicture->alpha); };
  // The second call, with 0 frames, must add no sample, so the list still holds the single entry
  // of the first call.
  ASSERT_NO_FATAL_FAILURE(Run("  call ?View Back2Room, 1.0\n  pop\n  call ?View Back2Room, 0.0\n  pop\n"));
  EXPECT_EQ(alpha, std::vector<float>{1.0f}) << "one frame: blend 1, no division by zero";
  EXPECT_TRUE(Errors().empty()) << AllErrors();
}

}  // namespace

namespace {

// An ending that reports the player's skip from a given frame on.
class SkippingEnding final : public IEnding {
 public:
  explicit SkippingEnding(int from) : from_(from) {}
  void Update() override {}
  bool IsBusy() override { return false; }
  // The answer follows the shared frame count, so the skip begins by itself while a member is
  // waiting: with from_ 3 it is false at counts 0 to 2 and true from 3 on.
  bool IsFading() override { return qdtest::BuiltinsTest::Frames() >= from_; }
  void Start(const char*) override {}
  void Suspend() override {}
  void Resume() override {}

 private:
  int from_;
};

class EndingSkip : public qdtest::BuiltinsTest {
 protected:
  // The ending is a local of the test body and is already gone here, so the pointer is dropped
  // before the base fixture tears down.
  void TearDown() override {
    g_pEnding = nullptr;
    g_pBG = nullptr;
    qdtest::BuiltinsTest::TearDown();
  }
  qdtest::RecordingBG bg;
};

// Ten frames are asked for and three are counted. The count stays at 3 afterwards, so the ending
// still reports the skip when Picture and Fill run, and only Fill reaches the background.
TEST_F(EndingSkip, WaitStopsWhenTheEndingIsSkippedAndPicturesAreLeftOut) {
  SkippingEnding ending(3);
  g_pEnding = &ending;
  g_pBG = &bg;
  ASSERT_NO_FATAL_FAILURE(Run("  call ?System Wait, 10.0\n  pop\n  call ?BG Picture, 0.0, :bg_x, 0.0, 0.0, 0.0\n  pop\n"
                              "  call ?BG Fill, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0\n  pop\n"));
  EXPECT_EQ(Frames(), 3) << "the wait ended with the skip";
  EXPECT_EQ(bg.calls, std::vector<std::string>{"Fill 8 0 1 0 0"}) << "no picture while the ending skips";
}

TEST_F(EndingSkip, PlayMovieDoesNothingInAutomaticModeAndSkippingChangesOnlyTheBackground) {
  g_pBG = &bg;
  g_DebugAutoMode = [] { return true; };
  ASSERT_NO_FATAL_FAILURE(Run("  call ?System PlayMovie, :youfoundit_010, :bg_after, 1.0\n  pop\n"));
  EXPECT_TRUE(bg.calls.empty());
  // The fixture is rebuilt for the second half, but bg is a member and keeps its list; that works
  // because the first half has just shown it to be empty.
  TearDown();
  SetUp();
  g_pBG = &bg;
  // The flag and read mode 2 together make up the skipping case: the picture is set, and the count
  // of 0 frames shows that nothing was played or waited for.
  g_pFlag->Set("$NOVEL_SKIP_FIC", 1);
  const std::int32_t mode = g_ReadMode;
  g_ReadMode = 2;
  ASSERT_NO_FATAL_FAILURE(Run("  call ?System PlayMovie, :clip_010, :bg_after, 1.0\n  pop\n"));
  g_ReadMode = mode;
  EXPECT_EQ(bg.calls, std::vector<std::string>{"Picture 8 :bg_after 0 0 0 0"});
  EXPECT_EQ(Frames(), 0);
  EXPECT_TRUE(Errors().empty()) << AllErrors();
}

}  // namespace

namespace {

// What the modules show at one frame of a member that runs over frames.
struct StepState {
  bool carriedShown;
  int fills;  // background fills so far
  int level;  // the palette's level of the first side
  int levelTarget;  // the first room set's
  int menu;  // place data's menu byte
  bool escape;
  int called;  // the called label ran
  // Whole snapshots are compared in the tests, so a new field has to be added here and in the
  // printer below, or a difference in it goes unnoticed.
  bool operator==(const StepState& o) const {
    return carriedShown == o.carriedShown && fills == o.fills && level == o.level && levelTarget == o.levelTarget &&
           menu == o.menu && escape == o.escape && called == o.called;
  }
};
// GoogleTest finds this operator through the type's namespace and prints readable snapshots when a
// comparison fails.
std::ostream& operator<<(std::ostream& os, const StepState& s) {
  return os << "{shown " << s.carriedShown << ", fills " << s.fills << ", level " << s.level << "->" << s.levelTarget
            << ", menu " << s.menu << ", escape " << s.escape << ", called " << s.called << "}";
}

// Takes one snapshot per frame, so an index into steps is a frame number and the order of a
// member's actions can be read from it.
class StepOrder : public qdtest::BuiltinsTest {
 protected:
  void SetUp() override {
    BuiltinsTest::SetUp();
    g_pBG = &bg;
    // Full level and shown items are the starting state, so that a fade and a hiding both show up
    // as changes.
    g_pRoomSet1->SetFull();
    g_pCarryItem->SetHidden(0);
    OnFrame() = [this](int) { steps.push_back(Now()); };
  }
  void TearDown() override {
    g_pBG = nullptr;
    BuiltinsTest::TearDown();
  }
  // The level comes from the palette and the target from the room set. The two can differ within
  // one frame, which lets a test see a change that is requested but not yet displayed. Called
  // after Run, it also catches what happens after the last frame, where no hook runs.
  StepState Now() {
    const RoomViewData& v = static_cast<CRoomSet*>(g_pRoomSet1)->View();
    return StepState{g_pCarryItem->IsShown(), static_cast<int>(bg.calls.size()), g_pPalette->GetLevel(8, 0), v.levelTarget,
                     Meta().run[kRunGuide], g_pRuredGame->IsEscapeActive(0), Flag("$IN_SIDE")};
  }
  // The label's only effect is to set the flag to 1, which Now() reports as called.
  static std::string Called() {
    return "label ~A10.side\n  frame\n  push $IN_SIDE\n  push 1.0\n  set\n  pop\n  ret\n";
  }
  qdtest::RecordingBG bg;
  std::vector<StepState> steps;
};

TEST_F(StepOrder, CallNovelStoresFadesCoversClearsRaisesThenCalls) {
  // The menu byte starts at 0, so the 1 found at the end must come from the call.
  Meta().run[kRunGuide] = 0;
  ASSERT_TRUE(g_pRuredGame->IsEscapeActive(0)) << "in the room";
  ASSERT_NO_FATAL_FAILURE(Run("  call ?System CallNovel, ~A10, :side\n  pop\n", {{"~A10", Called()}}));
  // A frame after the store, 15 of the fade, one after the clearing.
  ASSERT_EQ(steps.size(), 17u);
  EXPECT_EQ(steps[0], (StepState{true, 0, 32, 32, 0, true, 0})) << "stored, nothing else yet";
  // Index 0 is the frame after the store, 1 to 15 are the fade and 16 follows the clearing, so
  // index 8 lies in the middle of the fade.
  EXPECT_LT(steps[8].level, 32) << "fading: " << steps[8];
  EXPECT_EQ(steps[8].fills, 0);
  EXPECT_EQ(steps[16], (StepState{false, 1, 0, 0, 0, true, 0})) << "black, covered and cleared; not raised yet";
  EXPECT_EQ(bg.calls, std::vector<std::string>{"Fill 10 0 1 0 2"});
  const StepState end = Now();
  EXPECT_EQ(end.levelTarget, 32) << "raised after the last frame";
  EXPECT_EQ(end.menu, 1);
  EXPECT_EQ(end.called, 1) << "the novel's label ran after the member";
  EXPECT_FALSE(end.escape) << "the story part runs";
  EXPECT_TRUE(Errors().empty()) << AllErrors();
}

TEST_F(StepOrder, SearchInShowsTheRoomWaitsAFrameThenEntersTheEscapeSection) {
  // The state is first set to the opposite of what the member should leave: items hidden, play
  // mode 1, read mode 2, menu on and the escape section left. The menu byte then has to go from 1
  // to 0 at the frame and back to 1 after it.
  g_pCarryItem->SetHidden(1);
  g_pRuredGame->SetPlayMode(1, 0, 0, 1);
  g_ReadMode = 2;
  Meta().run[kRunGuide] = 1;
  g_pRuredGame->LeaveEscape(0);
  ASSERT_NO_FATAL_FAILURE(Run("  call ?System SearchIn\n  pop\n"));
  ASSERT_EQ(steps.size(), 1u);
  // At the frame: the menu off, the carried items shown, the room mode set
  // and the room colours reset (the palette follows at the next update);
  // the escape section not yet entered.
  EXPECT_EQ(steps[0], (StepState{true, 0, 32, 0, 0, false, 0}));
  EXPECT_EQ(g_ReadMode, 0) << "the skip state is cleared";
  EXPECT_EQ(g_pRuredGame->GetPlayMode(), 0);
  // The mode 1 set above is still found in savedPlayMode while the current mode reads 0.
  EXPECT_EQ(Game().Data().savedPlayMode, 1);
  const StepState end = Now();
  EXPECT_TRUE(end.escape) << "after the frame";
  EXPECT_EQ(end.menu, 1);
  EXPECT_TRUE(Errors().empty()) << AllErrors();
}

}  // namespace
