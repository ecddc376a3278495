// The input object: keys, mouse, pad state and the per-frame update, seen
// through the game events it posts and the code states scripts read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CGame.h"
#include "CInput.h"
#include "Letterbox.h"
#include "PadState.h"
#include "display_game.h"

namespace {

using Events = std::vector<std::string>;

// Stick bytes rest at 128, the value that DeadZoneAndStickValues below reads as 0, so a test that
// touches only buttons posts no stick events.
PadState Centred(std::uint32_t buttons = 0, std::uint32_t previous = 0) {
  return PadState{buttons, previous, 128, 128, 128, 128, 0, 0};
}

// Feeds keys, mouse events and pad states into one CInput and reads back what it posts to the game
// object. The game pointer, pad source, letterbox and frame time are globals, so SetUp sets them
// and TearDown puts them back for the next test.
class Input : public testing::Test {
 protected:
  void SetUp() override {
    CDisplayObject::SetGameForTests(&game);
    // The source copies the fixture's pad at the moment it is asked, so a test changes `pad` and
    // then calls Frame to have the change seen.
    CInput::SetPadSource([this](PadState* s) { *s = pad; });
    g_Letterbox = ComputeLetterbox(960, 544);
    g_FrameDelta.ms = 16;
  }
  void TearDown() override {
    CDisplayObject::SetGameForTests(nullptr);
    // The source captured this fixture's address; left in place, it would point at a destroyed
    // object once the test ends.
    CInput::SetPadSource(nullptr);
    g_Letterbox = ComputeLetterbox(960, 544);
    g_FrameDelta = FrameDelta{};
  }

 public:
  void Key(irr::EKEY_CODE key, bool down) {
    irr::SEvent e{};
    e.EventType = irr::EET_KEY_INPUT_EVENT;
    e.KeyInput.Key = key;
    e.KeyInput.PressedDown = down;
    EXPECT_FALSE(input.OnEvent(e)) << "the engine goes on with every event";
  }
  void Mouse(irr::EMOUSE_INPUT_EVENT type, irr::s32 x, irr::s32 y, float wheel = 0.0f) {
    irr::SEvent e{};
    e.EventType = irr::EET_MOUSE_INPUT_EVENT;
    e.MouseInput.Event = type;
    e.MouseInput.X = x;
    e.MouseInput.Y = y;
    e.MouseInput.Wheel = wheel;
    EXPECT_FALSE(input.OnEvent(e));
  }
  // One frame with the given pad state (its previous buttons taken from the
  // frame before, as the platform layer builds it).
  void Frame(std::uint32_t ms = 16) {
    g_FrameDelta.ms = ms;
    input.Update();
    // Done after the update, so that the next frame can tell a change from a held button: with A
    // down in one frame and up in the next, the previous buttons still hold A's bit and a release
    // is found.
    pad.previousButtons = pad.buttons;
  }
  // Hands over the posted events and empties the list, so an expectation covers only what came
  // since the last call. Tests also call it just to discard events they don't check.
  Events Take() {
    Events out;
    for (const SGameEvent& e : game.posted) out.push_back(qdtest::DescribeEvent(e));
    game.posted.clear();
    return out;
  }

  qdtest::DisplayGame game;
  CInput input;
  PadState pad = Centred();
};

// ---- keys ------------------------------------------------------------------

struct KeyStep {
  irr::EKEY_CODE key;
  bool down;
};

struct KeyCase {
  const char* name;
  std::vector<KeyStep> steps;
  Events expected;
};

class KeyMapping : public Input, public testing::WithParamInterface<KeyCase> {};

// No frame is run here: the presses and releases come straight from OnEvent.
TEST_P(KeyMapping, PostsPressesAndReleases) {
  for (const KeyStep& s : GetParam().steps) Key(s.key, s.down);
  EXPECT_EQ(Take(), GetParam().expected);
}

// Several keys can share one code, and the code is held once, not counted per key. Enter and Space
// both give 1: Space going down under a held Enter posts nothing, yet Space going up posts
// "release 1" while Enter is still down. The two control keys do the same with 4. Repeated downs
// of a held Enter are swallowed, while Tab posts a press for every one of them.
const KeyCase kKeyCases[] = {
    {"EnterHeldIsOnePress",
     {{irr::KEY_RETURN, true}, {irr::KEY_RETURN, true}, {irr::KEY_RETURN, true}, {irr::KEY_RETURN, false}},
     {"press 1", "release 1"}},
    {"TabPressesPerAutoRepeat",
     {{irr::KEY_TAB, true}, {irr::KEY_TAB, true}, {irr::KEY_TAB, true}, {irr::KEY_TAB, false}},
     {"press 3", "press 3", "press 3", "release 3"}},
    {"SpaceWhileEnterHeldChangesNothing",
     {{irr::KEY_RETURN, true}, {irr::KEY_SPACE, true}, {irr::KEY_SPACE, false}},
     {"press 1", "release 1"}},
    {"EscapeAndCAreB", {{irr::KEY_ESCAPE, true}, {irr::KEY_ESCAPE, false}, {irr::KEY_KEY_C, true}},
     {"press 2", "release 2", "press 2"}},
    {"BothControlsAreY", {{irr::KEY_LCONTROL, true}, {irr::KEY_RCONTROL, true}, {irr::KEY_RCONTROL, false}},
     {"press 4", "release 4"}},
    {"ArrowsAndShortcuts",
     {{irr::KEY_LEFT, true}, {irr::KEY_DOWN, true}, {irr::KEY_KEY_1, true}, {irr::KEY_NUMPAD4, true},
      {irr::KEY_KEY_V, true}},
     {"press 7", "press 10", "press 25", "press 28", "press 30"}},
    {"LettersForSticksShouldersAndStartSelect",
     {{irr::KEY_KEY_A, true}, {irr::KEY_KEY_S, true}, {irr::KEY_KEY_Q, true}, {irr::KEY_KEY_E, true},
      {irr::KEY_KEY_X, true}, {irr::KEY_KEY_Z, true}},
     {"press 17", "press 20", "press 5", "press 6", "press 15", "press 16"}},
    {"UnmappedKeysAreIgnored", {{irr::KEY_F1, true}, {irr::KEY_KEY_5, true}, {irr::KEY_SHIFT, true}}, {}},
};

INSTANTIATE_TEST_SUITE_P(Input, KeyMapping, testing::ValuesIn(kKeyCases),
                         [](const testing::TestParamInfo<KeyCase>& i) { return std::string(i.param.name); });

// ---- the mouse ---------------------------------------------------------------

struct WindowCase {
  const char* name;
  std::uint32_t width, height;
  irr::s32 x, y;
  const char* logical;
};

class PointerPlacement : public Input, public testing::WithParamInterface<WindowCase> {};

TEST_P(PointerPlacement, WindowPixelsBecomeLogicalPixels) {
  const WindowCase& c = GetParam();
  g_Letterbox = ComputeLetterbox(c.width, c.height);
  Mouse(irr::EMIE_LMOUSE_PRESSED_DOWN, c.x, c.y);
  EXPECT_EQ(Take(), Events{std::string("down ") + c.logical});
}

// The logical picture is 960 by 544, scaled by the smaller ratio and centred. For 1280x800 the
// scale is 1280/960 = 1.333, the picture is 725.3 high and starts at y 37.3, so y 400 becomes (400
// - 37.3) / 1.333 = 272. At 1920x1080 the height decides (1.985) and the picture starts about 7
// pixels in: x 0 gives -3.55, cut toward zero to -3. A window without size must still yield a
// number: x lands at the top of the 32-bit range, shown with six digits.
const WindowCase kWindows[] = {
    {"Logical", 960, 544, 10, 20, "10,20"},
    {"Wide1280x800", 1280, 800, 640, 400, "480,272"},
    {"Full1920x1080", 1920, 1080, 967, 540, "483,272"},
    {"LeftOfTheLetterbox", 1920, 1080, 0, 0, "-3,0"},
    {"WindowWithoutSize", 0, 0, 5, 0, "2.14748e+09,0"},
};

INSTANTIATE_TEST_SUITE_P(Input, PointerPlacement, testing::ValuesIn(kWindows),
                         [](const testing::TestParamInfo<WindowCase>& i) { return std::string(i.param.name); });

// Drag distances run from the previous pointer position, not from the press: after 100,50 the move
// to 110,45 is 10,-5 and the next one, to 111,45, only 1,0. The right button acts as code 2, the
// middle button posts nothing, and only the upward wheel step adds a code press, 31, after its own
// event.
TEST_F(Input, DragWheelAndButtons) {
  game.touch = 1;
  Mouse(irr::EMIE_MOUSE_MOVED, 5, 5);  // not held: no drag, but the start moves
  Mouse(irr::EMIE_LMOUSE_PRESSED_DOWN, 100, 50);
  EXPECT_TRUE(input.GetTouch());
  Mouse(irr::EMIE_MOUSE_MOVED, 110, 45);
  Mouse(irr::EMIE_MOUSE_MOVED, 111, 45);
  Mouse(irr::EMIE_LMOUSE_LEFT_UP, 120, 40);
  EXPECT_FALSE(input.GetTouch());
  EXPECT_EQ(game.touch, 0) << "the game's touch flag goes with the button";
  Mouse(irr::EMIE_RMOUSE_PRESSED_DOWN, 0, 0);
  EXPECT_TRUE(input.Press(CInput::PAD_B));
  Mouse(irr::EMIE_RMOUSE_LEFT_UP, 0, 0);
  EXPECT_FALSE(input.Press(CInput::PAD_B));
  Mouse(irr::EMIE_MMOUSE_PRESSED_DOWN, 0, 0);
  Mouse(irr::EMIE_MOUSE_WHEEL, 0, 0, -1.0f);
  Mouse(irr::EMIE_MOUSE_WHEEL, 0, 0, 1.0f);
  EXPECT_EQ(Take(), (Events{"down 100,50", "drag 110,45 by 10,-5", "drag 111,45 by 1,0", "up 120,40", "press 2",
                            "release 2", "wheel -1", "wheel 1", "press 31"}));
}

// A wheel step has no matching "up" event, so the updates themselves must let the code go: the
// first frame shows the press, the second the release, the third neither.
TEST_F(Input, WheelUpPressLastsOneFrame) {
  Mouse(irr::EMIE_MOUSE_WHEEL, 0, 0, 1.0f);
  Frame();
  EXPECT_TRUE(input.Trigger(CInput::PAD_SHORTCUT_7));
  EXPECT_FALSE(input.Release(CInput::PAD_SHORTCUT_7));
  Frame();
  EXPECT_FALSE(input.Press(CInput::PAD_SHORTCUT_7));
  EXPECT_TRUE(input.Release(CInput::PAD_SHORTCUT_7)) << "released the frame after";
  Frame();
  EXPECT_FALSE(input.Release(CInput::PAD_SHORTCUT_7));
}

TEST_F(Input, HeldButtonRepeatsAfter300MsThenEvery50) {
  Mouse(irr::EMIE_LMOUSE_PRESSED_DOWN, 30, 40);
  Take();
  std::vector<int> at;
  for (int frame = 1; frame <= 40; ++frame) {
    Frame(10);
    for (const std::string& e : Take()) {
      EXPECT_EQ(e, "repeat 30,40");
      at.push_back(frame * 10);
    }
  }
  // The delay must be exceeded, not just reached: at 300 ms nothing comes, at 310 the first
  // repeat, at 360 the second. The third would be due at 410, after the loop's last frame at 400.
  EXPECT_EQ(at, (std::vector<int>{310, 360}));
  Mouse(irr::EMIE_LMOUSE_LEFT_UP, 30, 40);
  Take();
  // One frame longer than the whole 300 ms delay, so a repeat that was still armed would show at
  // once.
  Frame(400);
  EXPECT_TRUE(Take().empty()) << "no repeat after the release";
}

// ---- per-frame code states ---------------------------------------------------

// The frames (1 is the first of the press) in which `rep` answers true while
// a pad button is held for `frames` frames of the given lengths.
std::vector<int> RepeatFrames(Input& t, const std::vector<std::uint32_t>& lengths, int frames) {
  // Frame numbers start at 1, so the first frame takes lengths[1] when there are several lengths;
  // the sums in RepeatAtSixtyFramesASecond use the same index to stay in step.
  std::vector<int> out;
  t.pad.buttons = 1u << CInput::PAD_A;
  for (int f = 1; f <= frames; ++f) {
    t.Frame(lengths[static_cast<std::size_t>(f) % lengths.size()]);
    if (t.input.Rep(CInput::PAD_A)) out.push_back(f);
  }
  return out;
}

TEST_F(Input, RepeatPulsesOnTheFirstFrameAfter300MsAndEvery50) {
  // With 10 ms frames, frame 31 ends at 310 ms, the first time past 300; each later pulse is five
  // frames, or 50 ms, on.
  EXPECT_EQ(RepeatFrames(*this, {10}, 50), (std::vector<int>{1, 31, 36, 41, 46}));
}

TEST_F(Input, RepeatAtSixtyFramesASecond) {
  // 16 and 17 ms frames, one second held.
  const std::vector<std::uint32_t> lengths = {17, 16, 17};
  const std::vector<int> frames = RepeatFrames(*this, lengths, 60);
  // Must stop the test on failure, since frames[0] and frames[1] are indexed below.
  ASSERT_GE(frames.size(), 3u);
  EXPECT_EQ(frames[0], 1);
  // Milliseconds held at the end of each frame (the press came during the
  // first frame's time).
  std::vector<std::uint32_t> held(61, 0);
  for (int f = 1; f <= 60; ++f) held[f] = held[f - 1] + lengths[static_cast<std::size_t>(f) % lengths.size()];
  // A pulse can only fall on a frame's end, so it may come up to one 17 ms frame late: 300 becomes
  // at most 317, and the 50 ms gaps may vary between 33 and 67.
  EXPECT_GT(held[frames[1]], 300u);
  EXPECT_LE(held[frames[1]], 317u);
  for (std::size_t i = 2; i < frames.size(); ++i) {
    EXPECT_GE(held[frames[i]] - held[frames[i - 1]], 33u);
    EXPECT_LE(held[frames[i]] - held[frames[i - 1]], 67u);
  }
  // The first frame, then one at 300 ms and one per 50 ms after it.
  EXPECT_NEAR(static_cast<double>(frames.size()), 1 + (held[60] - 300) / 50.0, 1.0);
}

TEST_F(Input, TriggerReleaseAndScriptStart) {
  pad.buttons = 1u << CInput::PAD_X;
  Frame();
  EXPECT_TRUE(input.Press(CInput::PAD_X));
  EXPECT_TRUE(input.Trigger(CInput::PAD_X));
  EXPECT_FALSE(input.Trigger(CInput::PAD_X)) << "reading the trigger clears it";
  Frame();
  EXPECT_FALSE(input.Trigger(CInput::PAD_X)) << "only the first frame";
  pad.buttons = 0;
  Frame();
  EXPECT_TRUE(input.Release(CInput::PAD_X));
  EXPECT_EQ(Take(), (Events{"press 3", "release 3"}));

  pad.buttons = 1u << CInput::PAD_Y;
  Frame();
  input.Start();
  EXPECT_FALSE(input.Trigger(CInput::PAD_Y));
  EXPECT_FALSE(input.Rep(CInput::PAD_Y));
  // The button stays down for 30 frames of 16 ms, 480 ms in all, well past the point where an
  // armed repeat would have pulsed.
  for (int i = 0; i < 30; ++i) {
    Frame();
    EXPECT_FALSE(input.Rep(CInput::PAD_Y)) << "start disarmed the repeat of the held code";
  }
}

TEST_F(Input, CodesOutsideTheTableReadAsNotPressed) {
  pad.buttons = 0xFFFFFFFFu;
  Frame();
  // Codes are valid from 0 to 31; these lie just outside, further off, and at the lowest 32-bit
  // value, which is written as a subtraction because 2147483648 doesn't fit an int. All pad bits
  // are set, so a code wrapped back into range could read as pressed.
  for (std::int32_t code : {-1, 32, 33, 256, -2147483647 - 1}) {
    EXPECT_FALSE(input.Trigger(code)) << code;
    EXPECT_FALSE(input.Press(code)) << code;
    EXPECT_FALSE(input.Rep(code)) << code;
    EXPECT_FALSE(input.Release(code)) << code;
  }
  EXPECT_TRUE(input.Press(0));
  EXPECT_TRUE(input.Press(30));
  EXPECT_FALSE(input.Press(31)) << "SHORTCUT_7 is let go by every update";
}

// ---- the pad -----------------------------------------------------------------

struct DeadZoneCase {
  std::uint8_t byte, after;
  std::int32_t value;
};

// Bytes up to 26 from the centre, such as 154, become 128, and the rest is stretched so that the
// value grows from zero: 190 is 62 off centre and comes out 45 off, as 173, while 0 stays 0. A
// small push past the zone can still count as 0, as 90 shows.
TEST_F(Input, DeadZoneAndStickValues) {
  const DeadZoneCase cases[] = {
      {128, 128, 0}, {150, 128, 0}, {154, 128, 0}, {255, 254, 7}, {0, 0, -7},
      {90, 113, 0}, {190, 173, 2}, {50, 63, -4},
  };
  for (const DeadZoneCase& c : cases) {
    EXPECT_EQ(CInput::DeadZone(c.byte), c.after) << int(c.byte);
    EXPECT_EQ(CInput::StickValue(CInput::DeadZone(c.byte)), c.value) << int(c.byte);
  }
}

TEST_F(Input, PadButtonsAndSticks) {
  pad.buttons = (1u << CInput::PAD_A) | (1u << 0);
  Frame();
  pad.buttons = 1u << 0;
  pad.stickLX = 150;  // inside the dead zone
  Frame();
  EXPECT_EQ(Take(), (Events{"press 0", "press 1", "release 1"}));

  pad.stickLX = 255;
  pad.stickLY = 0;
  pad.stickRX = 0;
  Frame();
  EXPECT_TRUE(input.GetStick()) << "the first frame of stick events";
  // Posted signs are the reverse of StickValue's: byte 255 on the X axis gives -7. The right stick
  // is pushed too, but posts no "rstick" while the left one is off centre.
  EXPECT_EQ(Take(), (Events{"stick -7,7", "lrstick -7,7"})) << "left wins over right";
  Frame();
  EXPECT_FALSE(input.GetStick());
  Take();

  pad.stickLX = pad.stickLY = 128;
  pad.stickRY = 255;
  pad.stickRX = 128;
  Frame();
  EXPECT_EQ(Take(), (Events{"rstick 0,-7", "lrstick 0,-7"}));
}

TEST_F(Input, PadStickBeatsTheKeys) {
  Key(irr::KEY_KEY_W, true);
  Take();
  Frame();
  EXPECT_EQ(Take(), (Events{"stick 0,7", "lrstick 0,7"}));
  EXPECT_FALSE(input.GetStick()) << "keys are not the pad's stick";
  pad.stickLX = 0;
  Frame();
  // W is still held here; were keys and pad added together, this would read 7,7.
  EXPECT_EQ(Take(), (Events{"stick 7,0", "lrstick 7,0"})) << "only the pad's stick";
  pad.stickLX = 128;
  Key(irr::KEY_KEY_W, false);
  Key(irr::KEY_KEY_D, true);
  Key(irr::KEY_KEY_A, true);
  Take();
  Frame();
  EXPECT_TRUE(Take().empty()) << "left and right cancel";
}

// The stick bytes stay centred: the direction bit alone gives the same full deflection as byte 255
// on the Y axis.
TEST_F(Input, RightStickCodesFromThePad) {
  pad.buttons = 1u << CInput::PAD_R_STICK_DOWN;
  Frame();
  EXPECT_EQ(Take(), (Events{"press 24", "rstick 0,-7", "lrstick 0,-7"}));
}

// ---- the window going and coming back -----------------------------------------

TEST_F(Input, FocusLossReleasesTheButtonAndReturnReleasesCodes) {
  input.ReleaseTouch();
  EXPECT_TRUE(Take().empty()) << "nothing held";
  game.touch = 1;
  Mouse(irr::EMIE_LMOUSE_PRESSED_DOWN, 70, 80);
  // Moves away from the press point, so the "up" below shows which of the two positions is used.
  Mouse(irr::EMIE_MOUSE_MOVED, 75, 85);
  Key(irr::KEY_RETURN, true);
  Key(irr::KEY_UP, true);
  Frame();
  Take();
  input.ReleaseTouch();
  EXPECT_FALSE(input.GetTouch());
  EXPECT_EQ(game.touch, 0);
  EXPECT_EQ(Take(), Events{"up 75,85"}) << "at the last pointer position";
  input.ReleaseAll();
  EXPECT_EQ(Take(), (Events{"release 1", "release 9"}));
  EXPECT_FALSE(input.Trigger(CInput::PAD_A));
  Frame(1000);
  EXPECT_TRUE(Take().empty()) << "no repeats left";
  // A held Enter swallows further downs, so this press appears only if ReleaseAll also forgot that
  // the key was down.
  Key(irr::KEY_RETURN, true);
  EXPECT_EQ(Take(), Events{"press 1"}) << "Enter presses again after the return";
}

}  // namespace
