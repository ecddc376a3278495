// XInput over SDL: pads 0 to 3 are the SDL game controllers in SDL's device
// order (the first four).  Tests may inject a pad state in place of a slot.
// SDL's game-controller subsystem must be up for real pads to be seen.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "win32/types.h"

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;
constexpr DWORD XUSER_MAX_COUNT = 4;

constexpr uint16_t XINPUT_GAMEPAD_DPAD_UP = 0x0001;
constexpr uint16_t XINPUT_GAMEPAD_DPAD_DOWN = 0x0002;
constexpr uint16_t XINPUT_GAMEPAD_DPAD_LEFT = 0x0004;
constexpr uint16_t XINPUT_GAMEPAD_DPAD_RIGHT = 0x0008;
constexpr uint16_t XINPUT_GAMEPAD_START = 0x0010;
constexpr uint16_t XINPUT_GAMEPAD_BACK = 0x0020;
constexpr uint16_t XINPUT_GAMEPAD_LEFT_THUMB = 0x0040;
constexpr uint16_t XINPUT_GAMEPAD_RIGHT_THUMB = 0x0080;
constexpr uint16_t XINPUT_GAMEPAD_LEFT_SHOULDER = 0x0100;
constexpr uint16_t XINPUT_GAMEPAD_RIGHT_SHOULDER = 0x0200;
constexpr uint16_t XINPUT_GAMEPAD_A = 0x1000;
constexpr uint16_t XINPUT_GAMEPAD_B = 0x2000;
constexpr uint16_t XINPUT_GAMEPAD_X = 0x4000;
constexpr uint16_t XINPUT_GAMEPAD_Y = 0x8000;

struct XINPUT_GAMEPAD {
  uint16_t wButtons;
  uint8_t bLeftTrigger;
  uint8_t bRightTrigger;
  int16_t sThumbLX;  // -32768 left .. 32767 right
  int16_t sThumbLY;  // -32768 down .. 32767 up
  int16_t sThumbRX;
  int16_t sThumbRY;
};

struct XINPUT_STATE {
  DWORD dwPacketNumber;
  XINPUT_GAMEPAD Gamepad;
};

// ERROR_SUCCESS with the pad's state, or ERROR_DEVICE_NOT_CONNECTED.
DWORD XInputGetState(DWORD userIndex, XINPUT_STATE* state);

namespace compat::xinput {

// Whether an SDL joystick is one of the pads XInput serves (so DirectInput
// leaves it alone).
bool ServesJoystick(SDL_JoystickID id);

namespace testing {
// Puts `pad` in slot `index` (in place of whatever SDL has there); null
// gives the slot back to SDL.
void Inject(DWORD index, const XINPUT_GAMEPAD* pad);
// Forgets every injected pad and closes the controllers it opened.
void Reset();
}  // namespace testing

}  // namespace compat::xinput
