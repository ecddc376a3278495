// The ending with its staff roll from the archive, on a real screen and a
// fake clock.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/fiber/frame_services.h"
#include "framework/input/pad.h"
#include "game/novel/ending.h"
#include "game/render/frame_modules.h"
#include "ruz/tagged_heap.h"
#include "screen_fixture.h"
#include "sir/sir_source.h"

namespace {

double g_Clock = 0;
std::vector<std::int32_t> g_MusicStops;
bool g_Bed4 = false;

std::string StaffFile() {
  std::string s = "root r\nr:\nptr n0\nptr t0\nptr n1\nptr t1\nzero 16\nt0:\n";
  for (int i = 0; i < 30; ++i) s += "ptr c\n";
  s += "ptr e\nzero 8\nt1:\nptr c\nptr e\nzero 8\n";
  s += "n0:\nstr \"BEnding\"\nn1:\nstr \"AEnding\"\nc:\nstr \"Role\\x87\\x40Name\"\ne:\nstr \"[E]\"\n";
  return sirtool::AssembleSirBlock(s, sirtool::SirFormat::kSir0);
}

class EndingTest : public qdtest::NovelScreenTest {
 protected:
  void SetUp() override {
    OpenScreen("ending", {{"etc/staff.dat", StaffFile()}});
    g_Clock = 100.0;
    g_MusicStops.clear();
    g_Bed4 = false;
    g_EndingClock = [] { return g_Clock; };
    g_EndingStopMusic = [](std::int32_t ms) { g_MusicStops.push_back(ms); };
    g_EndingFlag = [](const char* name) { return g_Bed4 && std::strcmp(name, "$FLOW_OPEN_Bed4_end") == 0; };
    PadState = PadStateRecord{};
  }
  void TearDown() override {
    IEnding::Destroy(g_pEnding);
    PadState = PadStateRecord{};
    NovelScreenTest::TearDown();
  }
  // Frames until the ending stops running (at most `cap`); a decide press
  // on frame `pressAt`.
  int Run(CEnding& e, int cap, int pressAt) {
    int frame = 0;
    for (; frame < cap && e.IsRunning(); ++frame) {
      PadState.triggered = frame == pressAt ? 0x1 : 0;
      e.FrameStep();
      g_Clock += 1.0 / 60;
    }
    return frame;
  }
};

TEST_F(EndingTest, DecideFadesToBlackInSixtyFramesWhenTheBranchIsOpen) {
  g_Bed4 = true;
  ASSERT_NE(IEnding::Create(), nullptr);
  CEnding& e = *static_cast<CEnding*>(g_pEnding);
  e.Start(":BEnding");
  EXPECT_TRUE(e.SkipAllowed());
  std::vector<float> alphas;
  int frame = 0;
  for (; frame < 500 && e.IsRunning(); ++frame) {
    PadState.triggered = frame == 20 ? 0x1 : 0;
    e.FrameStep();
    if (e.Overlay().visible) alphas.push_back(e.Overlay().alpha);
    g_Clock += 1.0 / 60;
  }
  EXPECT_EQ(frame, 80);
  ASSERT_EQ(alphas.size(), 60u);
  EXPECT_NEAR(alphas.front(), 1.0f / 60, 1e-4);
  EXPECT_NEAR(alphas[29], 0.5f, 1e-4);
  EXPECT_NEAR(alphas.back(), 1.0f, 1e-4);
  EXPECT_EQ(g_MusicStops, (std::vector<std::int32_t>{2000}));
}

TEST_F(EndingTest, WithoutTheFlagsOrOnAnotherRollThePressDoesNothing) {
  for (const char* label : {":BEnding", ":AEnding"}) {
    g_Bed4 = std::strcmp(label, ":AEnding") == 0;  // the flag alone opens no other roll
    ASSERT_NE(IEnding::Create(), nullptr);
    CEnding& e = *static_cast<CEnding*>(g_pEnding);
    e.Start(label);
    EXPECT_FALSE(e.SkipAllowed()) << label;
    Run(e, 40, 5);
    EXPECT_FALSE(e.IsFading()) << label;
    EXPECT_FALSE(e.Overlay().visible) << label;
    IEnding::Destroy(g_pEnding);
  }
  EXPECT_TRUE(g_MusicStops.empty());
}

// The frame modules and the tests destroy the ending through the global
// that points at it.
TEST_F(EndingTest, DestroyingThroughTheGlobalFreesTheEndingAndItsBox) {
  auto usedBlocks = [] {
    std::size_t n = 0;
    for (const TaggedHeapBlockInfo& b : TaggedHeapBlocks()) n += b.used;
    return n;
  };
  const std::size_t before = usedBlocks();
  ASSERT_NE(IEnding::Create(), nullptr);
  CEnding& e = *static_cast<CEnding*>(g_pEnding);
  e.Start(":BEnding");
  Run(e, 10, -1);
  ASSERT_GT(usedBlocks(), before);
  IEnding::Destroy(g_pEnding);
  EXPECT_EQ(g_pEnding, nullptr);
  EXPECT_EQ(GetFrameModules().ending, nullptr);
  EXPECT_EQ(usedBlocks(), before);
}

TEST_F(EndingTest, TheFrameLoopSuspendsTheClockSoNoCreditIsSkipped) {
  ASSERT_NE(IEnding::Create(), nullptr);
  CEnding& e = *static_cast<CEnding*>(g_pEnding);
  e.Start(":BEnding");
  Run(e, 200, -1);
  const double before = e.Roll().ScrollPosition();
  const std::int32_t written = e.Roll().WritePosition();
  ASSERT_NE(GetFrameServices().endingSuspend, nullptr);
  GetFrameServices().endingSuspend();
  g_Clock += 300.0;
  GetFrameServices().endingResume();
  e.FrameStep();
  EXPECT_NEAR(e.Roll().ScrollPosition(), before, 1.0);
  EXPECT_LE(e.Roll().WritePosition() - written, 30);  // at most the next credit
  // A roll runs to its end; 31 lines of 30 pixels at 23.4375 pixels a second.
  const int frames = Run(e, 5000, -1);
  EXPECT_GT(frames, 2000);
  EXPECT_LT(frames, 5000);
  IEnding::Destroy(g_pEnding);
  EXPECT_EQ(GetFrameServices().endingSuspend, nullptr);
}

}  // namespace
