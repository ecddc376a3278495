// Injected XInput pads, SDL joysticks read through DirectInput and Steam
// controller actions turned into the pad state, one table of cases.
#include "pad_fixture.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace padtest {
namespace {

// The pad codes are bit positions, not masks.
constexpr uint32_t Bit(int code) { return 1u << code; }

// A joystick at rest unless a row says otherwise: axes at the middle value 128, hat centred, no
// buttons held.
struct JoystickSpec {
  // The name affects the result: "Wireless Controller" gets another order for its first four
  // buttons and is skipped while Steam has controllers.
  const char* name = "Plain Stick";
  int axes[6] = {128, 128, 128, 128, 128, 128};  // X, Y, Z, Rx, Ry, Rz in 0..255
  Uint8 hat = SDL_HAT_CENTERED;
  std::vector<int> buttons;
};

struct SteamSpec {
  std::vector<std::string> digital;
  float x = 0, y = 0;  // Stick_L
  bool stickActive = true;
};

// One row: what each kind of device reports, then the expected buttons and stick bytes. The bytes
// default to rest at 128, so a row lists them only up to the last one that differs; an expected ly
// of 63 still needs the 128 for lx before it.
struct PadCase {
  const char* name;
  std::vector<std::pair<int, XINPUT_GAMEPAD>> xinput;  // slot, pad
  std::optional<JoystickSpec> joystick;
  std::vector<SteamSpec> steam;
  bool background = false;
  uint32_t buttons;
  uint8_t lx = 128, ly = 128, rx = 128, ry = 128;
};

// Googletest finds this by overload and prints the row's name in failures in place of the struct's
// raw bytes.
void PrintTo(const PadCase& c, std::ostream* os) { *os << c.name; }

// The triggers come last here but directly after the buttons in XINPUT_GAMEPAD, so the arguments
// are reordered to let most rows omit them.
XINPUT_GAMEPAD Pad(uint16_t buttons, int16_t lx = 0, int16_t ly = 0, int16_t rx = 0, int16_t ry = 0,
                   uint8_t lt = 0, uint8_t rt = 0) {
  return XINPUT_GAMEPAD{buttons, lt, rt, lx, ly, rx, ry};
}

// Takes pairs of axis index and value in 0..255; axes not listed keep the middle value.
JoystickSpec Stick(std::initializer_list<std::pair<int, int>> axes, Uint8 hat = SDL_HAT_CENTERED,
                   std::vector<int> buttons = {}, const char* name = "Plain Stick") {
  JoystickSpec j;
  for (auto [axis, value] : axes) j.axes[axis] = value;
  j.hat = hat;
  j.buttons = std::move(buttons);
  j.name = name;
  return j;
}

// Up is the low end of a Y byte. An axis holds its direction only beyond 64 steps from 128, so 64
// holds nothing and 63 holds up. Deflections add and clamp: 16384 is 64 steps, 200 is 72, and 128
// + 136 ends at 255. Steam's 0.5 gives 128 + 64 = 192. With two Steam controllers the farther
// value wins per byte: 0.25 gives 160 and -0.75 gives 32, so 32 is kept. In SteamSticksWin a
// centred Steam stick replaces the XInput bytes, yet the XInput direction bits stay held.
const PadCase kCases[] = {
    {"NothingConnected", {}, {}, {}, false, 0},
    {"ThumbAtThresholdHoldsNothing", {{0, Pad(0, 0, 16384)}}, {}, {}, false, 0, 128, 63},
    {"ThumbPastThresholdHoldsStickUp", {{0, Pad(0, 0, 16385)}}, {}, {}, false, Bit(pad::STICK_UP), 128, 63},
    {"ThumbExtremes", {{0, Pad(0, -32768, -32768, 32767, 0, 9, 0)}}, {}, {}, false,
     Bit(pad::STICK_LEFT) | Bit(pad::STICK_DOWN) | Bit(pad::R_STICK_RIGHT), 0, 255, 255, 128},
    {"ThumbSmallDeflections", {{0, Pad(0, -1, 1, 255, -256)}}, {}, {}, false, 0, 127, 127, 128, 128},
    {"XInputButtonsWithTheXYSwap",
     {{0, Pad(XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_X | XINPUT_GAMEPAD_Y | XINPUT_GAMEPAD_START |
              XINPUT_GAMEPAD_LEFT_THUMB)}},
     {}, {}, false, Bit(pad::A) | Bit(pad::Y) | Bit(pad::X) | Bit(pad::START)},
    {"LowerOfTwoPadsCounts", {{1, Pad(XINPUT_GAMEPAD_A)}, {2, Pad(XINPUT_GAMEPAD_B)}}, {}, {}, false,
     Bit(pad::A)},
    {"NoPadInTheBackground", {{0, Pad(XINPUT_GAMEPAD_A, -32768)}}, {}, {}, true, 0},
    {"AxisAtThresholdHoldsNothing", {}, Stick({{1, 64}}), {}, false, 0, 128, 64},
    {"AxisPastThresholdHoldsStickUp", {}, Stick({{1, 63}}), {}, false, Bit(pad::STICK_UP), 128, 63},
    {"AxesPassThrough", {}, Stick({{0, 0}, {1, 255}, {2, 200}, {5, 10}}), {}, false,
     Bit(pad::STICK_LEFT) | Bit(pad::STICK_DOWN) | Bit(pad::R_STICK_RIGHT) | Bit(pad::R_STICK_UP), 0, 255,
     200, 10},
    {"Hat9000IsRightOnly", {}, Stick({}, SDL_HAT_RIGHT), {}, false, Bit(pad::RIGHT)},
    {"Hat4500IsUpAndRight", {}, Stick({}, SDL_HAT_RIGHTUP), {}, false, Bit(pad::UP) | Bit(pad::RIGHT)},
    {"Hat0IsUpOnly", {}, Stick({}, SDL_HAT_UP), {}, false, Bit(pad::UP)},
    {"CentredHatIsNothing", {}, Stick({}, SDL_HAT_CENTERED), {}, false, 0},
    {"JoystickButtons", {}, Stick({}, SDL_HAT_CENTERED, {0, 2, 8, 9}), {}, false,
     Bit(pad::X) | Bit(pad::A) | Bit(pad::SELECT) | Bit(pad::START)},
    {"WirelessControllerReversesItsFirstFour", {}, Stick({}, SDL_HAT_CENTERED, {0, 1}, "Wireless Controller"),
     {}, false, Bit(pad::Y) | Bit(pad::A)},
    {"WirelessControllerSkippedWhileSteamHasControllers", {},
     Stick({{0, 0}}, SDL_HAT_CENTERED, {0}, "Wireless Controller"), {SteamSpec{}}, false, 0},
    {"DeflectionsOfBothDevicesAdd", {{0, Pad(0, 16384)}}, Stick({{0, 200}}), {}, false,
     Bit(pad::STICK_RIGHT), 255},
    {"SteamDigitalActions", {}, {}, {SteamSpec{{"BUTTON_X", "DPAD_LEFT", "R1"}}}, false,
     Bit(pad::Y) | Bit(pad::LEFT) | Bit(pad::R)},
    {"SteamHalfDeflectionHoldsNothing", {}, {}, {SteamSpec{{}, 0.5f, -0.5f}}, false, 0, 192, 192},
    {"SteamFullDeflectionClamps", {}, {}, {SteamSpec{{}, 1.0f, 1.0f}}, false,
     Bit(pad::STICK_RIGHT) | Bit(pad::STICK_UP), 255, 0},
    {"SteamSticksWin", {{0, Pad(0, -32768, 32767)}}, {}, {SteamSpec{}}, false,
     Bit(pad::STICK_LEFT) | Bit(pad::STICK_UP), 128, 128},
    {"SteamFarthestControllerPerByte", {}, {},
     {SteamSpec{{}, 0.25f, -1.0f}, SteamSpec{{}, -0.75f, 0.1f}}, false,
     Bit(pad::STICK_LEFT) | Bit(pad::STICK_DOWN), 32, 255},
};

class PadStateTable : public PadFixture, public ::testing::WithParamInterface<PadCase> {};

// Sets up the row's devices, runs two passes and compares the pad state after each. Everything
// attached here is taken away again at the end, because the next row runs in the same process.
TEST_P(PadStateTable, DevicesBecomeThePadState) {
  const PadCase& c = GetParam();
  StartSteam();
  for (const auto& [slot, pad] : c.xinput) compat::xinput::testing::Inject(slot, &pad);

  // Stays empty in rows without a joystick; the Detach at the end is called either way.
  qdtest::VirtualDevice joystick;
  if (c.joystick) {
    joystick = qdtest::VirtualDevice::Joystick(c.joystick->name);
    for (int a = 0; a < 6; ++a) SDL_JoystickSetVirtualAxis(joystick.joystick, a, AxisFor(c.joystick->axes[a]));
    for (int b : c.joystick->buttons) SDL_JoystickSetVirtualButton(joystick.joystick, b, 1);
    joystick.Hat(c.joystick->hat);
  }
  std::vector<compat::steam::ControllerHandle> controllers;
  for (const SteamSpec& s : c.steam) {
    const compat::steam::ControllerHandle h = compat::steam::testing::AddController();
    controllers.push_back(h);
    for (const std::string& action : s.digital) compat::steam::testing::SetDigital(h, action, true);
    // Set even for an empty SteamSpec, which therefore means a connected controller with a centred
    // stick, not an absent one.
    compat::steam::testing::SetAnalog(h, "Stick_L", s.x, s.y);
  }

  SDL_Window* other = nullptr;
  HWND otherHandle = nullptr;
  // A second registered window puts the game's own window in the background. That row also injects
  // a held A and a thumb at full left, so its empty result shows that the pad is ignored.
  if (c.background) {
    other = SDL_CreateWindow("other", 0, 0, 32, 32, SDL_WINDOW_HIDDEN);
    otherHandle = RegisterSDLWindow(other, "other");
  }

  // As after earlier passes: the handles fetched, the controller list read.
  Steam::InitializeActions();
  Steam::RefreshControllers();
  ASSERT_TRUE(Steam::InitializeInput(window_));
  Steam::Update();
  const PadState s = State();
  EXPECT_EQ(s.buttons, c.buttons);
  // The bytes are compared as int because googletest prints uint8_t values as characters.
  EXPECT_EQ(int(s.stickLX), int(c.lx));
  EXPECT_EQ(int(s.stickLY), int(c.ly));
  EXPECT_EQ(int(s.stickRX), int(c.rx));
  EXPECT_EQ(int(s.stickRY), int(c.ry));

  // The next pass keeps the state and remembers it as the previous one.
  Steam::Update();
  EXPECT_EQ(State().previousButtons, c.buttons);
  EXPECT_EQ(State().buttons, c.buttons);

  for (auto h : controllers) compat::steam::testing::RemoveController(h);
  // Removing the controllers is not enough; the list is read again so that the next row does not
  // start with them.
  Steam::RefreshControllers();
  // The handle refers to the SDL window, so it is unregistered while that window still exists.
  if (otherHandle) UnregisterSDLWindow(otherHandle);
  if (other) SDL_DestroyWindow(other);
  joystick.Detach();
}

INSTANTIATE_TEST_SUITE_P(Cases, PadStateTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PadCase>& info) {
                           // Googletest accepts only letters, digits and underscores in these
                           // names and requires them to be unique, which binds the name of every
                           // row in the table.
                           return std::string(info.param.name);
                         });

TEST(PadConditions, RawWordsCarryThresholdBits) {
  // The button word passes unchanged into the low 16 bits. Each trigger adds one bit above it, and
  // a trigger value of 1 is already enough.
  EXPECT_EQ(XInputConditions(Pad(0x1234, 0, 0, 0, 0, 1, 255)), 0x3001234u);
  EXPECT_EQ(XInputConditions(Pad(0, 16385, -16385, -16385, 16385)), 0x20000u | 0x80000u | 0x100000u | 0x400000u);
  DIJOYSTATE s{};
  // A zeroed axis would read as full deflection, so the four stick axes are centred by hand. Rx
  // and Ry stay at 0 and add no bits, since the right stick is read from Z and Rz.
  s.lX = s.lY = s.lZ = s.lRz = 128;
  s.rgdwPOV[0] = 0x1234FFFF;  // low half 0xFFFF: centred whatever the rest
  s.rgbButtons[15] = 0x80;
  s.rgbButtons[16] = 0x80;  // beyond the 16 buttons read
  EXPECT_EQ(DirectInputConditions(s, false), 0x8000u);
  s.rgbButtons[0] = 0x80;
  s.rgbButtons[2] = 0x80;
  // With the flag set the first four buttons are reversed: button 0 lands on bit 3 (0x8) and
  // button 2 on bit 1 (0x2), while button 15 keeps its place.
  EXPECT_EQ(DirectInputConditions(s, true), 0x8000u | 0x8u | 0x2u);
  // Hat angles are in hundredths of a degree clockwise from up, so 31500 is up and left together
  // and sets two bits. The mask below hides the buttons still held from the earlier checks.
  s.rgdwPOV[0] = 31500;
  EXPECT_EQ(DirectInputConditions(s, false) & 0xF0000u, 0x10000u | 0x40000u);
}

}  // namespace
}  // namespace padtest
