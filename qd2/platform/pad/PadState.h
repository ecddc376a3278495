// The pad state the input object reads each frame: buttons numbered by pad
// code (the scripts' "PAD" numbering) and four stick bytes, rebuilt every
// main-loop pass from the first connected XInput pad, the DirectInput
// joystick and the Steam controllers' actions.  Main thread only.
#pragma once

#include <cstdint>

#include "PadDevices.h"

namespace pad {
// Pad codes (bit numbers of PadState::buttons).
enum Code : int {
  A = 1, B = 2, X = 3, Y = 4, L = 5, R = 6, LEFT = 7, RIGHT = 8, UP = 9, DOWN = 10,
  SELECT = 15, START = 16, STICK_LEFT = 17, STICK_RIGHT = 18, STICK_UP = 19, STICK_DOWN = 20,
  R_STICK_LEFT = 21, R_STICK_RIGHT = 22, R_STICK_UP = 23, R_STICK_DOWN = 24,
};
}  // namespace pad

struct PadState {
  uint32_t buttons;
  uint32_t previousButtons;
  uint8_t stickLX;  // 0 full left, 128 centre, 255 full right
  uint8_t stickLY;  // 0 full up, 128 centre, 255 full down
  uint8_t stickRX;
  uint8_t stickRY;
  uint32_t xinputRaw;
  uint32_t dinputRaw;
};

// The condition words the binding tables are matched against: XInput's
// button word plus thumb (beyond +-16384) and trigger bits; DirectInput's
// buttons 0 to 15 (the four lowest reversed for a "Wireless Controller"),
// hat directions and axis thresholds (below 64, above 192).
uint32_t XInputConditions(const XINPUT_GAMEPAD& pad);
uint32_t DirectInputConditions(const DIJOYSTATE& state, bool wireless);

namespace Steam {

// Fetches the controller action handles (when the controller interface
// exists).
void InitializeActions();
// Re-reads the connected Steam controllers when their number changed.
void RefreshControllers();
// The per-pass step: fetch the action handles while "DPAD_UP" has none,
// else refresh the controller list.
void UpdateActions();
// The binding tables: created by InitializePadTables (which clears the pad
// state), filled by FillPadTables once the devices are up, freed by
// ReleasePadTables.
void InitializePadTables();
void FillPadTables();
void ReleasePadTables();
// Rebuilds the pad state (the last step of each pass).
void UpdatePadState();
void GetPadState(PadState* state);
int GetControllerCount();

}  // namespace Steam
