// SDL virtual devices standing for real pads in tests: a game controller
// (buttons and axes in SDL's game-controller order) or a plain joystick with
// ten buttons, six axes and a hat.  Changes reach SDL's state at once.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

namespace qdtest {

struct VirtualDevice {
  int index = -1;
  SDL_Joystick* joystick = nullptr;

  static VirtualDevice Controller() {
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.name = "Virtual Pad";
    return Attach(d);
  }
  static VirtualDevice Joystick(const char* name) {
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
    d.naxes = 6;
    d.nbuttons = 10;
    d.nhats = 1;
    d.name = name;
    return Attach(d);
  }
  static VirtualDevice Attach(const SDL_VirtualJoystickDesc& d) {
    VirtualDevice v;
    v.index = SDL_JoystickAttachVirtualEx(&d);
    EXPECT_GE(v.index, 0) << SDL_GetError();
    v.joystick = SDL_JoystickOpen(v.index);
    EXPECT_NE(v.joystick, nullptr) << SDL_GetError();
    return v;
  }
  void Button(int b, bool down) {
    SDL_JoystickSetVirtualButton(joystick, b, down ? 1 : 0);
    SDL_JoystickUpdate();
  }
  void Axis(int a, float v) {
    SDL_JoystickSetVirtualAxis(joystick, a, static_cast<Sint16>(v * 32767));
    SDL_JoystickUpdate();
  }
  void Hat(Uint8 value) {
    SDL_JoystickSetVirtualHat(joystick, 0, value);
    SDL_JoystickUpdate();
  }
  void Detach() {
    if (!joystick) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    SDL_JoystickClose(joystick);
    joystick = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
    SDL_JoystickUpdate();
  }
};

}  // namespace qdtest
