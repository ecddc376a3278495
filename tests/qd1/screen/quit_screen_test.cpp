// The quit screen's answers under a pad script: B and Start answer like
// "No", "Yes" gives 0; the "QUIT" message is asked.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "framework/input/pad.h"
#include "game/render/palette.h"
#include "game/screen/quit_screen.h"
#include "ruz/tagged_heap.h"

namespace {

std::vector<PadStateRecord> g_script;
int g_frame = 0;

std::int32_t Hook(std::int32_t) {
  PadState = g_frame < static_cast<int>(g_script.size()) ? g_script[g_frame] : PadStateRecord{};
  if (++g_frame > 300) throw std::runtime_error("the quit screen did not end");
  return 0;
}

PadStateRecord Pad(std::uint32_t triggered, std::uint32_t repeat = 0) {
  PadStateRecord p{};
  p.triggered = triggered;
  p.repeat = repeat;
  p.held = triggered | repeat;
  p.pointerX = p.pointerY = p.pressX = p.pressY = -1;
  return p;
}

TEST(QuitScreenTest, AnswersByTheQuestion) {
  TaggedHeapStartUp();
  g_pPalette = IPalette::Create();
  struct Case {
    std::vector<PadStateRecord> script;
    int result;
  };
  for (const Case& c : {Case{{Pad(0), Pad(kPadB)}, -1}, Case{{Pad(0), Pad(kPadStart)}, -1},
                        Case{{Pad(0), Pad(kPadA)}, 1}, Case{{Pad(0), Pad(0, kPadUp), Pad(kPadA)}, 0}}) {
    g_script = c.script;
    g_frame = 0;
    IGameScreen* screen = CQuitScreen::Create();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->Main(&Hook, 0, 0, 0), c.result);
    CQuitScreen::Destroy(screen);
  }
  PadState = PadStateRecord{};
  IPalette::Destroy(g_pPalette);
}

}  // namespace
