/*
 * Merges XInput, DirectInput and Steam controller input into one PadState. Each device reading
 * becomes a word of condition bits, which the binding tables translate into pad codes, while stick
 * deflections are summed per axis and turned into bytes. Steam actions then add their buttons and,
 * when a controller is listed, replace the stick bytes. Everything lives in g_pad, so the tables
 * must be created before they are filled, and UpdatePadState must follow the device poll.
 */
#include "PadState.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "steam/steam.h"

namespace {

namespace steam = compat::steam;
using Bindings = std::map<int, uint32_t>;

// The order is fixed: kSteamDigital refers to these names by index, and UpdateActions tests index
// 0.
const char* const kDigitalNames[12] = {"DPAD_UP", "DPAD_DOWN", "DPAD_LEFT", "DPAD_RIGHT",
                                       "START",   "SELECT",    "BUTTON_A",  "BUTTON_B",
                                       "BUTTON_X", "BUTTON_Y", "L1",        "R1"};
// Steam digital action (index into kDigitalNames) -> pad code.
const struct {
  // BUTTON_X (8) sets pad::Y and BUTTON_Y (9) sets pad::X. This agrees with kBindings, where
  // pad::X takes XInput's Y button, 0x8000, and pad::Y its X button, 0x4000.
  int action;
  int code;
} kSteamDigital[12] = {{6, pad::A},  {0, pad::UP},    {7, pad::B},  {1, pad::DOWN},
                       {8, pad::Y},  {2, pad::LEFT},  {9, pad::X},  {3, pad::RIGHT},
                       {10, pad::L}, {4, pad::START}, {11, pad::R}, {5, pad::SELECT}};

// Masks from 0x10000 up are made by the two condition functions, and the columns do not share a
// meaning: 0x100000 is right thumb up for XInput but left stick up for DirectInput.
const struct {
  int code;
  uint32_t xinput;
  uint32_t dinput;
} kBindings[] = {
    {pad::UP, 0x1, 0x10000},           {pad::DOWN, 0x2, 0x20000},
    {pad::LEFT, 0x4, 0x40000},         {pad::RIGHT, 0x8, 0x80000},
    {pad::START, 0x10, 0x200},         {pad::SELECT, 0x20, 0x100},
    {pad::L, 0x100, 0x10},             {pad::R, 0x200, 0x20},
    {pad::A, 0x1000, 0x4},             {pad::B, 0x2000, 0x2},
    {pad::X, 0x8000, 0x1},             {pad::Y, 0x4000, 0x8},
    {pad::STICK_UP, 0x10000, 0x100000},      {pad::STICK_DOWN, 0x20000, 0x200000},
    {pad::STICK_LEFT, 0x40000, 0x400000},    {pad::STICK_RIGHT, 0x80000, 0x800000},
    {pad::R_STICK_UP, 0x100000, 0x1000000},  {pad::R_STICK_DOWN, 0x200000, 0x2000000},
    {pad::R_STICK_LEFT, 0x400000, 0x4000000}, {pad::R_STICK_RIGHT, 0x800000, 0x8000000},
};

struct Module {
  steam::DigitalActionHandle digital[12] = {};
  steam::AnalogActionHandle stickL = 0, stickR = 0;
  steam::ActionSetHandle actionSet = 0;
  // One slot more than the maximum, so that a closing 0 fits after a full list; a 0 in the first
  // slot means no controller.
  steam::ControllerHandle controllers[steam::kMaxControllers + 1] = {};
  int controllerCount = 0;
  std::unique_ptr<Bindings> xinputBindings, dinputBindings;
  PadState state{0, 0, 128, 128, 128, 128, 0, 0};
};
Module g_pad;

// The codes whose binding meets the condition word.  The word already holds
// only conditions that are met (thresholds applied), so any common bit
// holds the code.
uint32_t MapBindings(const Bindings* bindings, uint32_t conditions) {
  // Without tables, before InitializePadTables or after ReleasePadTables, no button is held.
  if (!bindings) return 0;
  uint32_t held = 0;
  for (const auto& [code, mask] : *bindings)
    if (code >= 0 && code < 32 && (mask & conditions)) held |= 1u << code;
  return held;
}

// Signed halves of one stick axis, as the devices add them up.
struct Axis {
  int negative = 0;
  int positive = 0;
  // Devices that push the same way can add up beyond a byte, so the sum is clamped; opposite
  // pushes cancel out.
  uint8_t Byte() const { return static_cast<uint8_t>(std::clamp(128 + negative + positive, 0, 255)); }
};

// XInput: the positive direction (up, right) weighs the high byte plus 1,
// the negative one (down, left) the negated high byte; each only while the
// thumb lies strictly on its side.  Up and left subtract their weight,
// down and right add theirs minus 1.
void AddThumb(Axis& axis, int16_t value, bool vertical) {
  // Full right, 32767, has high byte 127 and weight 128, and adds 127 for a byte of 255. Full
  // left, -32768, has weight 128 and gives 0. Without the minus 1, full right would reach 256.
  const int high = value >> 8;
  const int positiveWeight = value > 0 ? high + 1 : 0;
  const int negativeWeight = value < 0 ? -high : 0;
  const int towardsZero = vertical ? positiveWeight : negativeWeight;  // up / left
  const int awayFromZero = vertical ? negativeWeight : positiveWeight;  // down / right
  if (towardsZero) axis.negative -= towardsZero;
  if (awayFromZero) axis.positive += awayFromZero - 1;
}

// DirectInput (0 to 255): below the centre weighs 128 - value, above it
// value - 127.
void AddDirectAxis(Axis& axis, LONG value) {
  // 0 subtracts 128, 128 adds nothing and 255 adds 127, so a lone joystick's value comes out
  // unchanged.
  const int v = std::clamp<int>(value, 0, 255);
  if (v < 128) axis.negative -= 128 - v;
  else axis.positive += v - 127 - 1;
}

uint8_t AnalogByte(float v) {
  return static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 255));
}

}  // namespace

uint32_t XInputConditions(const XINPUT_GAMEPAD& pad) {
  uint32_t w = pad.wButtons;
  // The thumb must pass about half its travel; exactly 16384 does not count yet.
  if (pad.sThumbLY > 16384) w |= 0x10000;
  if (pad.sThumbLY < -16384) w |= 0x20000;
  if (pad.sThumbLX < -16384) w |= 0x40000;
  if (pad.sThumbLX > 16384) w |= 0x80000;
  if (pad.sThumbRY > 16384) w |= 0x100000;
  if (pad.sThumbRY < -16384) w |= 0x200000;
  if (pad.sThumbRX < -16384) w |= 0x400000;
  if (pad.sThumbRX > 16384) w |= 0x800000;
  // Any pressure sets the bit. kBindings has no XInput mask for the triggers, so they show only in
  // xinputRaw.
  if (pad.bLeftTrigger) w |= 0x1000000;
  if (pad.bRightTrigger) w |= 0x2000000;
  return w;
}

uint32_t DirectInputConditions(const DIJOYSTATE& s, bool wireless) {
  uint32_t w = 0;
  // DirectInput marks a pressed button with the high bit of its byte. Stopping at 16 keeps the
  // buttons clear of the hat bits from 0x10000 up.
  for (int b = 0; b < 16; ++b)
    if (s.rgbButtons[b] & 0x80) w |= 1u << b;
  if (wireless) {
    const uint32_t low = w & 0xF;
    // Swaps bit 0 with 3 and bit 1 with 2. Button 1 (0x2) becomes 0x4, which kBindings maps to
    // pad::A.
    w = (w & ~0xFu) | ((low & 1) << 3) | ((low & 2) << 1) | ((low & 4) >> 1) | ((low & 8) >> 3);
  }
  const DWORD pov = s.rgdwPOV[0];
  // The hat reports hundredths of a degree clockwise from up, and a low word of 0xFFFF when
  // centred. 4500 sets up and right, 9000 right alone, and 0 up alone.
  if ((pov & 0xFFFF) != 0xFFFF) {
    if (pov < 9000 || pov > 27000) w |= 0x10000;
    if (pov > 9000 && pov < 27000) w |= 0x20000;
    if (pov > 18000 && pov < 36000) w |= 0x40000;
    if (pov > 0 && pov < 18000) w |= 0x80000;
  }
  // Y grows downwards here, unlike the XInput thumbs, so low values mean up. lZ and lRz serve as
  // the right stick.
  if (s.lY < 64) w |= 0x100000;
  if (s.lY > 192) w |= 0x200000;
  if (s.lX < 64) w |= 0x400000;
  if (s.lX > 192) w |= 0x800000;
  if (s.lRz < 64) w |= 0x1000000;
  if (s.lRz > 192) w |= 0x2000000;
  if (s.lZ < 64) w |= 0x4000000;
  if (s.lZ > 192) w |= 0x8000000;
  return w;
}

namespace Steam {

void InitializeActions() {
  steam::Controller* c = steam::SteamController();
  // The handles stay 0 without the interface, so UpdateActions tries again on the next pass.
  if (!c) return;
  for (int i = 0; i < 12; ++i) g_pad.digital[i] = c->GetDigitalActionHandle(kDigitalNames[i]);
  g_pad.stickL = c->GetAnalogActionHandle("Stick_L");
  g_pad.stickR = c->GetAnalogActionHandle("Stick_R");
  g_pad.actionSet = c->GetActionSetHandle("DefaultControls");
}

void RefreshControllers() {
  steam::Controller* c = steam::SteamController();
  if (!c) return;
  steam::ControllerHandle found[steam::kMaxControllers] = {};
  const int n = std::clamp(c->GetConnectedControllers(found), 0, steam::kMaxControllers);
  if (n == g_pad.controllerCount) return;
  int count = 0;
  // Zero handles are dropped, which keeps the list dense and its closing 0 unambiguous.
  for (int i = 0; i < n; ++i)
    if (found[i]) g_pad.controllers[count++] = found[i];
  g_pad.controllers[count] = 0;
  g_pad.controllerCount = count;
}

void UpdateActions() {
  if (g_pad.digital[0] == 0) InitializeActions();
  else RefreshControllers();
}

void InitializePadTables() {
  g_pad.xinputBindings = std::make_unique<Bindings>();
  g_pad.dinputBindings = std::make_unique<Bindings>();
  // Neutral sticks are 128, not 0; a zeroed state would read as full up and left.
  g_pad.state = PadState{0, 0, 128, 128, 128, 128, 0, 0};
}

void FillPadTables() {
  for (const auto& b : kBindings) {
    // Tables that were not created are skipped, so InitializePadTables has to come first.
    if (g_pad.xinputBindings) (*g_pad.xinputBindings)[b.code] = b.xinput;
    if (g_pad.dinputBindings) (*g_pad.dinputBindings)[b.code] = b.dinput;
  }
}

void ReleasePadTables() {
  g_pad.dinputBindings.reset();
  g_pad.xinputBindings.reset();
}

void UpdatePadState() {
  PadState& s = g_pad.state;
  // Saved before the buttons are rebuilt, so a reader can tell a new press from a held one.
  s.previousButtons = s.buttons;
  s.buttons = s.xinputRaw = s.dinputRaw = 0;
  Axis lx, ly, rx, ry;

  const SysXInputBlock& x = SysInputGetXInput();
  for (int i = 0; i < 4; ++i) {
    if (!x.connected[i]) continue;
    const XINPUT_GAMEPAD& pad = x.pads[i].Gamepad;
    s.xinputRaw = XInputConditions(pad);
    s.buttons |= MapBindings(g_pad.xinputBindings.get(), s.xinputRaw);
    AddThumb(ly, pad.sThumbLY, true);
    AddThumb(lx, pad.sThumbLX, false);
    AddThumb(ry, pad.sThumbRY, true);
    AddThumb(rx, pad.sThumbRX, false);
    // Only the first connected XInput pad counts; later ones are ignored.
    break;
  }

  const SysJoystickBlock& j = SysInputGetJoystick();
  if (j.valid) {
    s.dinputRaw = DirectInputConditions(j.state, j.wireless != 0);
    s.buttons |= MapBindings(g_pad.dinputBindings.get(), s.dinputRaw);
    // Added to what the XInput pad put into the same axes, so both devices can steer at once.
    AddDirectAxis(lx, j.state.lX);
    AddDirectAxis(ly, j.state.lY);
    AddDirectAxis(rx, j.state.lZ);
    AddDirectAxis(ry, j.state.lRz);
  }
  s.stickLX = lx.Byte();
  s.stickLY = ly.Byte();
  s.stickRX = rx.Byte();
  s.stickRY = ry.Byte();

  steam::Controller* c = steam::SteamController();
  // With no Steam controller, the buttons and stick bytes from the devices stand as they are.
  if (!c || g_pad.controllers[0] == 0) return;
  for (int k = 0; k < g_pad.controllerCount; ++k) {
    for (const auto& row : kSteamDigital) {
      const steam::DigitalActionData d = c->GetDigitalActionData(g_pad.controllers[k], g_pad.digital[row.action]);
      // Buttons from all listed controllers are combined with those already held.
      if (d.active && d.state) s.buttons |= 1u << row.code;
    }
  }
  const struct {
    steam::AnalogActionHandle handle;
    uint8_t* x;
    uint8_t* y;
    int left, right, down, up;
  } sticks[] = {
      {g_pad.stickL, &s.stickLX, &s.stickLY, pad::STICK_LEFT, pad::STICK_RIGHT, pad::STICK_DOWN, pad::STICK_UP},
      {g_pad.stickR, &s.stickRX, &s.stickRY, pad::R_STICK_LEFT, pad::R_STICK_RIGHT, pad::R_STICK_DOWN,
       pad::R_STICK_UP},
  };
  // The stick bytes computed above are discarded here, even when the Steam sticks rest, but the
  // stick direction bits from the other devices stay set.
  for (const auto& stick : sticks) {
    *stick.x = *stick.y = 128;
    int farthestX = 0, farthestY = 0;
    for (int k = 0; k < g_pad.controllerCount; ++k) {
      steam::AnalogActionData a = c->GetAnalogActionData(g_pad.controllers[k], stick.handle);
      // An inactive stick counts as centred and so cannot win the comparison below.
      if (!a.active) a.x = a.y = 0;
      if (a.active) {
        if (a.x < -0.5f) s.buttons |= 1u << stick.left;
        if (a.x > 0.5f) s.buttons |= 1u << stick.right;
        if (a.y < -0.5f) s.buttons |= 1u << stick.down;
        if (a.y > 0.5f) s.buttons |= 1u << stick.up;
      }
      // -1 gives 0, 0 gives 128, and 1 gives 256, which AnalogByte clamps to 255. Steam's y grows
      // upwards, so it is inverted to make up 0.
      const uint8_t bx = AnalogByte((a.x + 1.0f) * 128.0f);
      const uint8_t by = AnalogByte((1.0f - a.y) * 128.0f);
      // The controller pushed farthest from the centre wins; on a tie the earlier one stays. X and
      // y are judged apart and may come from different controllers.
      if (std::abs(bx - 128) > farthestX) {
        farthestX = std::abs(bx - 128);
        *stick.x = bx;
      }
      if (std::abs(by - 128) > farthestY) {
        farthestY = std::abs(by - 128);
        *stick.y = by;
      }
    }
  }
}

void GetPadState(PadState* state) {
  if (state) *state = g_pad.state;
}

int GetControllerCount() { return g_pad.controllerCount; }

}  // namespace Steam
