// The title menu under a per-frame pad script over the rows of no saved
// game ("w_start", "w_option"): A on the cursor row, Down and Up with wrap,
// B and "Yes" to quit, the remembered id, and an idle title that plays the
// opening movie and comes back.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "framework/input/pad.h"
#include "pad_script.h"
#include "game/render/palette.h"
#include "game/save/save_slots.h"
#include "game/screen/start_screen.h"
#include "ruz/tagged_heap.h"

namespace {

qdtest::PadScript g_pad;

std::int32_t Hook(std::int32_t) {
  g_pad.Step();
  return 0;
}

// As on the pad, a press of A repeats at once.
PadStateRecord Pad(std::uint32_t triggered, std::uint32_t repeat = 0) {
  return qdtest::ScriptPad(triggered, repeat | (triggered & kPadA));
}

struct TitleCase {
  const char* name;
  std::int32_t remembered;
  std::vector<PadStateRecord> script;
  std::int32_t result;
};
void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

class StartScreenTest : public ::testing::TestWithParam<TitleCase> {
 protected:
  void SetUp() override {
    TaggedHeapStartUp();
    g_pPalette = IPalette::Create();
    ResetSaveSlotsForTest();
    g_ValidSave = 0;
  }
  void TearDown() override {
    RememberedStartId() = 0;
    PadState = PadStateRecord{};
    IPalette::Destroy(g_pPalette);
  }
  static std::vector<PadStateRecord> After(int idleFrames, std::vector<PadStateRecord> then) {
    std::vector<PadStateRecord> s(static_cast<std::size_t>(idleFrames), Pad(0));
    s.insert(s.end(), then.begin(), then.end());
    return s;
  }
};

// The title's fade-out (30 frames, none while already black) and fade-in
// (15 frames) come before its first input frame.
constexpr int kOpen = 15;

TEST_P(StartScreenTest, Chooses) {
  const TitleCase& c = GetParam();
  RememberedStartId() = c.remembered;
  g_pad.frames = After(kOpen, c.script);
  g_pad.frame = 0;
  IGameScreen* screen = CStartScreen::Create();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->Main(&Hook, 1, 0, 0), c.result);
  CStartScreen::Destroy(screen);
  if (c.result != kStartQuit) {
    EXPECT_EQ(RememberedStartId(), c.result) << "the choice is remembered";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, StartScreenTest,
    ::testing::Values(TitleCase{"NewGame", 0, {Pad(0), Pad(kPadA)}, 0},
                      // A held down repeats: the repeat chooses as a press does.
                      TitleCase{"HeldARepeatChooses", 6, {Pad(0), Pad(0, kPadA)}, 6},
                      TitleCase{"DownToOptions", 0, {Pad(0, kPadDown), Pad(kPadA)}, 6},
                      TitleCase{"UpWrapsToOptions", 0, {Pad(0, kPadLeftStickUp), Pad(kPadA)}, 6},
                      TitleCase{"DownWrapsToNewGame", 6, {Pad(0, kPadRightStickDown), Pad(kPadA)}, 0},
                      TitleCase{"CursorOnTheRememberedRow", 6, {Pad(kPadA)}, 6},
                      TitleCase{"BAndYesQuits", 0, {Pad(kPadB), Pad(0), Pad(0, kPadUp), Pad(kPadA)}, kStartQuit},
                      // The dialog's answer keeps its pressed pointers for 6 frames.
                      TitleCase{"BAndNoStays", 0,
                                {Pad(kPadB), Pad(0), Pad(kPadA), Pad(0), Pad(0), Pad(0), Pad(0), Pad(0), Pad(0),
                                 Pad(0, kPadDown), Pad(kPadA)},
                                6}),
    [](const ::testing::TestParamInfo<TitleCase>& info) { return std::string(info.param.name); });

TEST_F(StartScreenTest, IdleTitlePlaysTheOpeningAndComesBack) {
  g_pad.frames = After(kOpen + kStartIdleFrames + 200, {Pad(kPadA)});
  g_pad.frame = 0;
  auto* screen = static_cast<CStartScreen*>(CStartScreen::Create());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->Main(&Hook, 1, 0, 0), 0);
  EXPECT_EQ(screen->AttractCycles(), 1);
  IGameScreen* s = screen;
  CStartScreen::Destroy(s);
}

}  // namespace
