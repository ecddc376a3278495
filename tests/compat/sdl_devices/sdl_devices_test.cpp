#include "sdl_devices/sdl_devices.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "support/services/virtual_pad.h"

namespace {

using compat::sdl_devices::IsGameController;

class SdlDevicesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError(); }
  void TearDown() override { SDL_Quit(); }
};

// The answer is remembered per device, not per index: a plain joystick
// plugged in where a controller was is no controller, and the other way
// round; asking again gives SDL's own answer each time.
TEST_F(SdlDevicesTest, ADevicePluggedInAtAnIndexIsAskedAboutAfresh) {
  ASSERT_EQ(SDL_NumJoysticks(), 0);
  qdtest::VirtualDevice pad = qdtest::VirtualDevice::Controller();
  ASSERT_EQ(pad.index, 0);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(IsGameController(0));
  pad.Detach();
  EXPECT_FALSE(IsGameController(0));  // nothing is attached there

  qdtest::VirtualDevice stick = qdtest::VirtualDevice::Joystick("Stick");
  ASSERT_EQ(stick.index, 0);
  ASSERT_FALSE(SDL_IsGameController(0));
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(IsGameController(0));
  qdtest::VirtualDevice second = qdtest::VirtualDevice::Controller();
  ASSERT_EQ(second.index, 1);
  EXPECT_FALSE(IsGameController(0));
  EXPECT_TRUE(IsGameController(1));
  stick.Detach();
  EXPECT_TRUE(IsGameController(0));  // the controller moved down to index 0
  EXPECT_FALSE(IsGameController(1));
  second.Detach();
}

}  // namespace
