// The logo screen's frames: two opening pictures of 211 frames each, with
// input skipping to the fade-out at frame 150 in English and the Japanese
// warning unskippable; the brightness ramps of channel 8.
#include <gtest/gtest.h>

#include <vector>

#include "framework/app/options.h"
#include "framework/input/pad.h"
#include "game/render/palette.h"
#include "game/screen/logo_screen.h"
#include "ruz/tagged_heap.h"

namespace {

int g_frames = 0;
std::vector<int> g_levels;

std::int32_t Hook(std::int32_t) {
  ++g_frames;
  g_levels.push_back(g_pPalette->GetLevel(8, 3));
  return 0;
}

class LogoScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TaggedHeapStartUp();
    g_pPalette = IPalette::Create();
    g_frames = 0;
    g_levels.clear();
    PadState = PadStateRecord{};
    language_ = g_TextLanguage;
  }
  void TearDown() override {
    g_TextLanguage = language_;
    PadState = PadStateRecord{};
    IPalette::Destroy(g_pPalette);
  }
  std::uint8_t language_ = 0;
};

TEST_F(LogoScreenTest, FramesByLanguageAndInput) {
  struct Case {
    std::uint8_t language;
    std::uint32_t held;
    int frames;
  };
  // 3 frames of black, the two pictures, one frame after them; a skipped
  // picture takes its first frame and frames 150..210.
  for (const Case& c : {Case{0, 0, 3 + 211 + 211 + 1}, Case{0, kPadA, 3 + 62 + 62 + 1},
                        Case{1, 0, 3 + 211 + 211 + 1}, Case{1, kPadA, 3 + 211 + 62 + 1},
                        Case{0, kPadLeftStickLeft, 3 + 211 + 211 + 1}}) {
    g_TextLanguage = c.language;
    PadState.triggered = c.held;
    g_frames = 0;
    IGameScreen* screen = CLogoScreen::Create();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->Main(&Hook, 0, 0, 0), 0);
    CLogoScreen::Destroy(screen);
    EXPECT_EQ(g_frames, c.frames) << "language " << int(c.language) << " input " << c.held;
  }
}

TEST_F(LogoScreenTest, PictureFadesInOverThirtyFramesAndOutFromOneFifty) {
  EXPECT_EQ(ShowOpeningPicture(&Hook, "vornack_logo", false), 211);
  ASSERT_EQ(g_levels.size(), 211u);
  EXPECT_EQ(g_levels[0], 0);
  EXPECT_EQ(g_levels[15], 15 * 32 / 29);
  EXPECT_EQ(g_levels[28], 28 * 32 / 29);
  EXPECT_EQ(g_levels[29], 32);
  EXPECT_EQ(g_levels[149], 32);
  EXPECT_EQ(g_levels[150], 32);
  EXPECT_EQ(g_levels[160], 19 * 32 / 29);
  EXPECT_EQ(g_levels[179], 0);
  EXPECT_EQ(g_levels[210], 0);
}

}  // namespace
