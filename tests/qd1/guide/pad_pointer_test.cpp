// The pad pointer's frame step: movement by stick and speed option, the
// screen clamp, the fade in the sixth still second, the click (pressed this
// frame without a timeline, held with one), the click suppression.
#include <gtest/gtest.h>

#include "game/guide/pad_pointer.h"

namespace {

// The common start for the steps below: running at option 1, which moves 7.5 per frame. Sticks and
// buttons keep their defaults until a test sets them.
PadPointerInput Running() {
  PadPointerInput in;
  in.run = true;
  in.speedOption = 1;
  return in;
}

TEST(PadPointerTest, MovesAtTheOptionSpeedAndStaysOnScreen) {
  CPadPointer p;
  PadPointerInput in = Running();
  in.leftX = 1.0f;
  p.Step(in);
  // A new pointer stands at 480, 272, the middle of the 960 by 544 screen, and one full step adds
  // 7.5.
  EXPECT_FLOAT_EQ(p.X(), 487.5f);
  in.leftX = 0.0f;
  in.rightY = -1.0f;  // the right stick when the left one rests
  in.speedOption = 2;
  in.fastHeld = true;
  p.Step(in);
  // Option 2 with the fast button moves 15 per frame, and negative stick values go up: 272 - 15 =
  // 257.
  EXPECT_FLOAT_EQ(p.Y(), 257.0f);
  in.rightY = 0.0f;
  in.leftX = 1.0f;
  // Far more steps than the way needs, so the result shows the clamp at the edge and not the
  // distance travelled.
  for (int i = 0; i < 100; ++i) p.Step(in);
  EXPECT_FLOAT_EQ(p.X(), 960.0f);
  in.leftX = -1.0f;
  in.leftY = 1.0f;
  for (int i = 0; i < 200; ++i) p.Step(in);
  EXPECT_FLOAT_EQ(p.X(), 0.0f);
  EXPECT_FLOAT_EQ(p.Y(), 544.0f);
}

TEST(PadPointerTest, FadesOutInTheSixthStillSecond) {
  CPadPointer p;
  PadPointerInput in = Running();
  // Half a deflection already counts as movement and starts the count of still frames anew.
  in.leftX = 0.5f;
  p.Step(in);
  in.leftX = 0.0f;
  for (int i = 0; i < 4 * 60; ++i) p.Step(in);
  EXPECT_FLOAT_EQ(p.Alpha(), 1.0f) << "fully shown for five seconds";
  for (int i = 0; i < 60; ++i) p.Step(in);
  EXPECT_GT(p.Alpha(), 0.9f);
  for (int i = 0; i < 30; ++i) p.Step(in);
  EXPECT_NEAR(p.Alpha(), 0.5f, 0.05f) << "halfway through the sixth second";
  // 240 + 60 + 30 + 31 makes 361 still frames, one more than six seconds at 60 per second, so that
  // rounding in the summed time cannot leave a trace of alpha.
  for (int i = 0; i < 31; ++i) p.Step(in);
  EXPECT_FLOAT_EQ(p.Alpha(), 0.0f);
  // Not running: hidden and the fade dropped.
  in.leftX = 1.0f;
  p.Step(in);
  EXPECT_GT(p.FadeTime(), 5.0f);
  PadPointerInput off;
  p.Step(off);
  EXPECT_FLOAT_EQ(p.FadeTime(), 0.0f);
  for (int i = 0; i < CPadPointer::kRings; ++i) EXPECT_EQ(p.Ring(i).visible, 0) << i;
}

TEST(PadPointerTest, ClicksAtThePointer) {
  struct Case {
    const char* what;
    bool timeline, pressed, held, refused;
    int suppress;
    bool click;
  };
  // In a timeline scene holding the button is enough; elsewhere it must have been pressed this
  // frame. A refusal or a pending suppression wins over a press.
  for (const Case& c : {Case{"A pressed", false, true, true, false, 0, true},
                        Case{"A only held", false, false, true, false, 0, false},
                        Case{"held in a timeline scene", true, false, true, false, 0, true},
                        Case{"refused by the map", false, true, true, true, 0, false},
                        Case{"suppressed", false, true, true, false, 2, false}}) {
    CPadPointer p;
    p.SuppressClicks(c.suppress);
    PadPointerInput in = Running();
    in.timeline = c.timeline;
    in.aPressed = c.pressed;
    in.aHeld = c.held;
    in.clickRefused = c.refused;
    p.Step(in);
    // The global holds the click position as x and y, and -1 in both means no click. The pointer
    // has not moved, so a click lands on its start position.
    EXPECT_EQ(g_PadPointerClick[0], c.click ? 480 : -1) << c.what;
    EXPECT_EQ(g_PadPointerClick[1], c.click ? 272 : -1) << c.what;
    EXPECT_EQ(p.Pressed(), c.click) << c.what;
    if (c.click) {
      // The click shows the pointer by itself, without any stick movement.
      EXPECT_GT(p.Alpha(), 0.99f) << c.what;
      EXPECT_EQ(p.ClickFrame(), 1) << "the click animation restarted: " << c.what;
    }
    // This step has no button down, so the position must be withdrawn. It also leaves the global
    // at -1 for the next case, which shares it.
    p.Step(Running());
    EXPECT_EQ(g_PadPointerClick[0], -1) << "one frame only: " << c.what;
  }
}

TEST(PadPointerTest, ClickRingsAnimateOverTwentyFrames) {
  CPadPointer p;
  PadPointerInput in = Running();
  in.aPressed = true;
  p.Step(in);
  PadPointerInput rest = Running();
  for (int frame = 1; frame < 20; ++frame) p.Step(rest);
  // The click step counts as 1 and the 19 resting steps bring it to 20. One more step then draws
  // the state after the animation, with the click rings gone while the pointer's own three remain.
  EXPECT_EQ(p.ClickFrame(), 20);
  p.Step(rest);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(p.Ring(i).visible, 0) << "click ring " << i << " hidden after frame 19";
  for (int i = 9; i < 12; ++i) EXPECT_EQ(p.Ring(i).visible, 1) << "pointer ring " << i;
}

}  // namespace
