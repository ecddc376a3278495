// The raw pad devices: up to four XInput pads and one DirectInput joystick
// (the first attached game controller that is not an XInput pad).  XInput
// pads read as disconnected while the game window is not in the foreground.
// A "Wireless Controller" joystick is read only while Steam reports no
// controllers.  Main thread only.
#pragma once

#include <cstdint>

#include "dinput/dinput.h"
#include "xinput/xinput.h"

struct SysXInputBlock {
  uint8_t enabled;
  XINPUT_STATE pads[4];
  uint8_t connected[4];
};

struct SysJoystickBlock {
  uint8_t enabled;
  DIJOYSTATE state;  // axes ranged 0 to 255
  uint8_t valid;
  uint8_t wireless;
};

// Opens DirectInput and the joystick for the game window; nothing when
// already initialised.  A failed DirectInput start leaves the joystick
// absent.
void SysInputInitialize(HWND window);
// Reads the XInput pads and the joystick; nothing before initialisation.
void SysInputPoll();
// Releases the joystick and DirectInput.
void SysInputRelease();
const SysXInputBlock& SysInputGetXInput();
const SysJoystickBlock& SysInputGetJoystick();

// True when a WMI "Win32_PNPEntity" whose "DeviceID" holds "IG_" carries
// the vendor and product ids of the product GUID (first field: product << 16
// | vendor).  False when WMI is unavailable.
bool SysIsXInputDevice(const GUID& product);

// How often the re-acquire loops try while DirectInput reports lost input.
constexpr int kMaxAcquireTries = 5;
