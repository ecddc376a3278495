// The picture modules' common set-up for tests on a real screen: the tagged
// pool, a 960 x 544 OpenGL window on SDL's offscreen driver, the texture
// manager, the render object and the file manager (and their teardown).
#pragma once

#include "../render/render_fixture.h"
#include "game/bg/file_manager.h"
#include "game/render/render.h"
#include "game/render/texture_manager.h"

namespace qdtest {

// The window and the picture modules on a tagged pool already started.
inline void OpenPictureModules() {
  OpenDisplay(Backend::kOpenGL, 960, 544);
  g_pTextureManager = ITextureManager::Create();
  g_pRender = IRender::Create();
  g_pFileManager = IFileManager::Create();
}

inline void OpenPictureScreen() {
  TaggedHeapStartUp();
  OpenPictureModules();
}

inline void ClosePictureScreen() {
  IFileManager::Destroy(g_pFileManager);
  IRender::Destroy(g_pRender);
  ITextureManager::Destroy(g_pTextureManager);
  CloseDisplay();
}

}  // namespace qdtest
