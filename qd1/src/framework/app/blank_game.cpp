/*
 * Drives the frames of the game fiber. RunBlankFrames falls back to cleared frames when the shader
 * file is missing or a render module cannot be made; otherwise it fades in the title, steps the
 * picture demo and starts the message demo when the fade ends. ShutdownBlankFrames takes
 * everything down, demos first.
 */
#include "framework/app/blank_game.h"
#include "framework/app/picture_demo.h"

#include "framework/display/device.h"
#include "framework/display/display_settings.h"
#include "framework/fiber/game.h"
#include "framework/file/file_reader.h"
#include "framework/system/log.h"
#include "game/render/palette.h"
#include "game/render/render.h"
#include "game/render/texture_manager.h"
#include "game/game/modules.h"
#include "game/window/message_demo.h"
#include "game/window/text_rules.h"

namespace {

// Frames of the title's fade from level 0 to 32.
constexpr int kFadeFrames = 64;

std::int32_t DrawFrameHook(std::int32_t) {
  g_pRender->Draw();
  return 0;
}

void ClearedFrames() {
  // Never returns, so the code after a call in RunBlankFrames is not reached.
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

}  // namespace

void RunBlankFrames() {
  const char* shader = g_DisplaySettings.direct3d ? "shader/simple.fx" : "shader/simple.vert";
  if (!FileExists(shader)) {
    LogPrint("No shader files in the data: frames stay blank.\n");
    ClearedFrames();
  }
  g_pTextureManager = ITextureManager::Create();
  g_pRender = IRender::Create();
  g_pPalette = IPalette::Create();
  if (!g_pTextureManager || !g_pRender || !g_pPalette) {
    LogPrint("The render modules could not be made.\n");
    ClearedFrames();
  }
  StartPictureDemo();
  g_pRender->Init();
  GetRenderNodes().currentPicture->Load("bg/title.png", true, false);
  g_pPalette->LevelsToZero(8);
  for (int frame = 0;; ++frame) {
    // Integer steps: frame 32 gives level 16 and frame 64 gives 32, after which the level is left
    // alone.
    if (frame <= kFadeFrames) g_pPalette->SetLevel(8, 0, frame * 32 / kFadeFrames);
    PictureDemoFrame(frame);
    g_pRender->Draw();
    if (frame == kFadeFrames) RunMessageDemo(&DrawFrameHook);
  }
}

void ShutdownBlankFrames() {
  ShutdownMessageDemo();
  ShutdownPictureDemo();
  // The render modules go in the reverse of the order in which they were made.
  IPalette::Destroy(g_pPalette);
  IRender::Destroy(g_pRender);
  ITextureManager::Destroy(g_pTextureManager);
}
