// The input object over the real platform layer: an injected XInput pad
// reaches it through the pad state, and it shows or hides the game's
// cursor as the mouse or the pad is used.
#include <string>
#include <vector>

#include "CGame.h"
#include "CInput.h"
#include "Letterbox.h"
#include "SysCursor.h"
#include "display_game.h"
#include "qd2/pad/pad_fixture.h"

namespace {

std::vector<std::string> Lines(const std::vector<SGameEvent>& events) {
  std::vector<std::string> out;
  for (const SGameEvent& e : events) out.push_back(qdtest::DescribeEvent(e));
  return out;
}

class InputOnDevices : public padtest::PadFixture {
 protected:
  void SetUp() override {
    PadFixture::SetUp();
    CDisplayObject::SetGameForTests(&game);
    g_Letterbox = ComputeLetterbox(960, 544);
  }
  void TearDown() override {
    CDisplayObject::SetGameForTests(nullptr);
    PadFixture::TearDown();
  }
  void Mouse(irr::EMOUSE_INPUT_EVENT type) {
    irr::SEvent e{};
    e.EventType = irr::EET_MOUSE_INPUT_EVENT;
    e.MouseInput.Event = type;
    e.MouseInput.X = 10;
    e.MouseInput.Y = 10;
    input.OnEvent(e);
  }
  // The cursor image the window shows after a platform pass.
  int ShownImage() {
    Steam::Update();
    HCURSOR shown = compat::win32::ShownCursor();
    return shown ? compat::win32::CursorResourceId(shown) : 0;
  }

  qdtest::DisplayGame game;
  CInput input;
};

TEST_F(InputOnDevices, PadStateBecomesPressesAndStickEvents) {
  StartSteam();
  const XINPUT_GAMEPAD pad{XINPUT_GAMEPAD_A, 0, 0, -32768, 0, 0, 0};
  compat::xinput::testing::Inject(0, &pad);
  ASSERT_TRUE(Steam::InitializeInput(window_));
  Steam::Update();
  input.Update();
  // The thumb far left also holds the STICK_LEFT bit; the stick events are
  // the pad's own (left positive), not the keys'.
  EXPECT_EQ(Lines(game.posted), (std::vector<std::string>{"press 1", "press 17", "stick 7,0", "lrstick 7,0"}));
  EXPECT_TRUE(input.GetStick());
  game.posted.clear();

  compat::xinput::testing::Inject(0, nullptr);
  Steam::Update();
  input.Update();
  EXPECT_EQ(Lines(game.posted), (std::vector<std::string>{"release 1", "release 17"}));
  EXPECT_TRUE(input.Release(CInput::PAD_A));
}

TEST_F(InputOnDevices, MouseShowsTheCursorAndPadButtonsHideIt) {
  StartSteam();
  ASSERT_TRUE(Steam::InitializeCursor(window_));
  ASSERT_TRUE(Steam::InitializeInput(window_));
  int x = 0, y = 0;
  SDL_GetWindowPosition(sdlWindow_, &x, &y);
  compat::win32::testing::SetCursorPos(x + 10, y + 10);
  EXPECT_EQ(ShownImage(), 101);

  Mouse(irr::EMIE_LMOUSE_PRESSED_DOWN);
  EXPECT_EQ(ShownImage(), 102) << "the pressed image while the button is down";
  Mouse(irr::EMIE_LMOUSE_LEFT_UP);
  EXPECT_EQ(ShownImage(), 101);

  const XINPUT_GAMEPAD pad{XINPUT_GAMEPAD_B, 0, 0, 0, 0, 0, 0};
  compat::xinput::testing::Inject(0, &pad);
  Steam::Update();
  input.Update();
  EXPECT_FALSE(Steam::IsCursorVisible()) << "a pad button hides the cursor";
  EXPECT_EQ(ShownImage(), 0);
  Mouse(irr::EMIE_MOUSE_MOVED);
  EXPECT_TRUE(Steam::IsCursorVisible()) << "any mouse event shows it again";
  compat::xinput::testing::Inject(0, nullptr);
}

}  // namespace
