// SDL with a registered game window, the Steam stand-in running with its
// controller interface started, and the input services installed.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <optional>

#include "InputServices.h"
#include "PadDevices.h"
#include "PadState.h"
#include "dinput/wmi.h"
#include "steam/SteamPlatform.h"
#include "steam/steam_testing.h"
#include "support/services/virtual_pad.h"
#include "win32/cursor.h"
#include "win32/window.h"

namespace padtest {

class PadFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without a focused window SDL would drop joystick input.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK), 0) << SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_Quit(); }

  void SetUp() override {
    compat::steam::testing::Reset();
    compat::xinput::testing::Reset();
    compat::dinput::testing::Reset();
    compat::wmi::testing::Reset();
    sdlWindow_ = SDL_CreateWindow("game", 100, 50, 320, 200, SDL_WINDOW_HIDDEN);
    ASSERT_NE(sdlWindow_, nullptr) << SDL_GetError();
    window_ = RegisterSDLWindow(sdlWindow_, "CIrrDeviceWin32");
    ASSERT_EQ(GetForegroundWindow(), window_);
    InstallInputServices();
  }
  void TearDown() override {
    Steam::Finalize();  // cursor and input released through the services
    Steam::SetInputServices({});
    compat::win32::testing::ClearCursorPos();
    UnregisterSDLWindow(window_);
    SDL_DestroyWindow(sdlWindow_);
    compat::steam::testing::Reset();
    compat::xinput::testing::Reset();
    compat::dinput::testing::Reset();
    compat::wmi::testing::Reset();
  }

  // Steam with its controller interface up (Steam::Initialize does the same).
  void StartSteam() {
    compat::steam::testing::SetReportSdlControllers(false);
    ASSERT_TRUE(compat::steam::Init());
    ASSERT_TRUE(compat::steam::SteamController()->Init());
  }

  PadState State() {
    PadState s{};
    Steam::GetPadState(&s);
    return s;
  }

  SDL_Window* sdlWindow_ = nullptr;
  HWND window_ = nullptr;
};

// The SDL axis value the DirectInput stand-in reads as `target` in 0..255.
inline Sint16 AxisFor(int target) {
  for (int v = -32768; v <= 32767; ++v) {
    if (((int64_t(v) + 32768) * 255 + 32767) / 65535 == target) return static_cast<Sint16>(v);
  }
  return 0;
}

}  // namespace padtest
