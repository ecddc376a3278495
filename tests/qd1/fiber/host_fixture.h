// A fiber host over a Direct3D 9 game window on the stand-in, with a test
// game on its fiber and no real sleeping.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d3d9/standin.h"
#include "framework/display/device.h"
#include "framework/display/display_settings.h"
#include "framework/display/window.h"
#include "framework/display/window_rect.h"
#include "framework/fiber/frame_services.h"
#include "framework/fiber/game.h"
#include "win32/window.h"

namespace hosttest {

inline std::vector<unsigned>& Sleeps() {
  static std::vector<unsigned> sleeps;
  return sleeps;
}

class HostTest : public ::testing::Test {
 protected:
  // Creates the window as the program does for `windowMode` (requested size
  // w by h on a 1920 by 1080 screen), then the host running `entry`.
  void Start(void (*entry)(), int windowMode = 0, int w = 1280, int h = 720) {
    compat::win32::OverrideScreenSize(1920, 1080);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    d3d9standin::Configure(true);
    DisplaySettings& d = g_DisplaySettings;
    d = DisplaySettings{};
    d.direct3d = 1;
    d.windowMode = windowMode;
    d.fullScreen = windowMode != 0;
    d.requestedWidth = w;
    d.requestedHeight = h;
    Uint32 flags = 0;
    if (windowMode == 0) {
      ComputeWindowRect(&d.windowWidth, &d.windowHeight, w, h, true);
    } else if (windowMode == 1) {
      d.windowWidth = w;
      d.windowHeight = h;
      flags = SDL_WINDOW_FULLSCREEN;
    } else {
      ComputeWindowRect(&d.windowWidth, &d.windowHeight, w, h, false);
      flags = SDL_WINDOW_BORDERLESS;
    }
    ASSERT_TRUE(CreateWindowAndDevice("Host Test", d.windowWidth, d.windowHeight, flags));
    Sleeps().clear();
    SetFrameSleep([](std::uint32_t ms) { Sleeps().push_back(ms); });
    SetGameProgram(GameProgram{nullptr, entry, nullptr});
    game_ = IGame::Create();
    ASSERT_NE(game_, nullptr);
  }
  void TearDown() override {
    delete game_;
    game_ = nullptr;
    GetFrameServices() = FrameServices{};
    SetFrameSleep(nullptr);
    SetGameProgram(GameProgram{});
    DestroyWindowAndDevice();
    SDL_Quit();
    compat::win32::OverrideScreenSize(0, 0);
  }
  void Push(const SDL_Event& e) { ASSERT_EQ(SDL_PushEvent(const_cast<SDL_Event*>(&e)), 1); }
  void PushWindowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    e.window.windowID = SDL_GetWindowID(g_DisplaySettings.window);
    Push(e);
  }
  void PushAltEnter(bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = SDLK_RETURN;
    e.key.keysym.scancode = SDL_SCANCODE_RETURN;
    e.key.keysym.mod = KMOD_LALT;
    e.key.windowID = SDL_GetWindowID(g_DisplaySettings.window);
    Push(e);
  }
  // Runs `n` passes of the window loop; answers what the last one returned.
  bool Frames(int n) {
    bool more = true;
    for (int i = 0; i < n && more; ++i) more = game_->Frame();
    return more;
  }
  IGame* game_ = nullptr;
};

}  // namespace hosttest
