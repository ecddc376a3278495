// SDL's answers about attached joysticks that are costly to ask for again.
//
// SDL_IsGameController looks the device up in SDL's whole table of
// controller mappings (about 0.2 ms a call): the pads that poll for new
// devices every frame ask here instead.  The answer is kept per joystick
// instance, which SDL never gives to another device, so a device plugged in
// at the same index is asked about afresh.  Mappings are read when SDL
// starts; the programs add none while a device is attached.
#pragma once

namespace compat::sdl_devices {

// SDL_IsGameController(deviceIndex), asked once per attached device.
// Any thread may call it.
bool IsGameController(int deviceIndex);

}  // namespace compat::sdl_devices
