#include "framework/app/blank_game.h"

#include "framework/display/device.h"
#include "framework/display/display_settings.h"
#include "framework/fiber/game.h"

void RunBlankFrames() {
  for (;;) {
    if (g_DisplaySettings.direct3d) {
      Direct3DBeginFrame();
      if (IDirect3DDevice9* device = Direct3DDevice()) device->EndScene();
    } else {
      OpenGLBeginFrame();
    }
    YieldToMainFiber2();
    FrameTick();
  }
}
