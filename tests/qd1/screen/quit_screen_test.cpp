// The quit screen's answers under a pad script: B and Start answer like
// "No", "Yes" gives 0; the "QUIT" message is asked.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "framework/input/pad.h"
#include "pad_script.h"
#include "game/render/palette.h"
#include "game/screen/quit_screen.h"
#include "ruz/tagged_heap.h"

namespace {

// Plays the quit screen to its end once per case, the frame hook feeding it one scripted pad state
// a frame, and compares what Main returns.
qdtest::PadScript g_pad;

std::int32_t Hook(std::int32_t) {
  g_pad.Step();
  return 0;
}

PadStateRecord Pad(std::uint32_t triggered, std::uint32_t repeat = 0) { return qdtest::ScriptPad(triggered, repeat); }

TEST(QuitScreenTest, AnswersByTheQuestion) {
  TaggedHeapStartUp();
  g_pPalette = IPalette::Create();
  struct Case {
    std::vector<PadStateRecord> script;
    int result;
  };
  // A alone gives 1 and Up then A gives 0, so the question opens on "No"; B and Start are told
  // apart from that answer by -1.
  for (const Case& c : {Case{{Pad(0), Pad(kPadB)}, -1}, Case{{Pad(0), Pad(kPadStart)}, -1},
                        Case{{Pad(0), Pad(kPadA)}, 1}, Case{{Pad(0), Pad(0, kPadUp), Pad(kPadA)}, 0}}) {
    g_pad.frames = c.script;
    g_pad.frame = 0;
    // The pad idles after a script's end, so a missed answer ends in an exception at frame 301.
    g_pad.cap = 300;
    IGameScreen* screen = CQuitScreen::Create();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->Main(&Hook, 0, 0, 0), c.result);
    CQuitScreen::Destroy(screen);
  }
  PadState = PadStateRecord{};
  IPalette::Destroy(g_pPalette);
}

}  // namespace
