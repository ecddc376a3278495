/*
 * Builds the game's scene and runs its frame. The constructor fills a file-wide node table with
 * three roots and the sprites under them; other modules reach it, and the table of per-frame
 * modules, through two getters. Draw steps those modules in a fixed order, applies the palette,
 * then draws the main and overlay trees and yields to the main fiber. The layer setters store
 * points, origins, modes and handler words by channel number, which Draw itself does not read.
 */
#include "game/render/render.h"

#include <cstring>

#include "framework/display/device.h"
#include "framework/display/display_settings.h"
#include "framework/fiber/game.h"
#include "game/render/draw2d.h"
#include "game/render/effect.h"
#include "game/render/frame_modules.h"
#include "game/render/palette.h"
#include "game/render/sprite_pool.h"
#include "game/render/texture_manager.h"
#include "ruz/tagged_heap.h"

IRender* g_pRender = nullptr;

namespace {

RenderNodes g_nodes;
FrameModules g_modules;

void ReleaseDeviceHook() {
  if (g_pRender) g_pRender->ReleaseDevice();
}
void RestoreDeviceHook() {
  if (g_pRender) g_pRender->RestoreDevice();
}

template <class T>
T* MakeNode(const char* label) {
  return TaggedHeapCreate<T>(label);
}

template <class T>
void DropNode(T*& node, const char* label) {
  TaggedHeapDestroy(node, label);
}

// The fill comes back with alpha 1, because AttachScreen goes through Release, so a caller that
// wants it hidden must change alpha or visibility afterwards.
CSprite1* MakeFill(CNode* root, std::uint32_t colour, std::int32_t order) {
  CSprite1* s = MakeNode<CSprite1>("CSprite1");
  s->AttachScreen(colour);
  s->drawOrder = order;
  root->AddChild(s);
  return s;
}

}  // namespace

FrameModules& GetFrameModules() { return g_modules; }
RenderNodes& GetRenderNodes() { return g_nodes; }

// True for 0..3, 8 and 10. Channel 10 passes both tests, so setters that ask both write the main
// and the sub layer in one call.
bool ChannelInMainLayer(std::int32_t ch) { return ch >= 0 && ch <= 10 && !(ch >= 4 && ch <= 7) && ch != 9; }
bool ChannelInSubLayer(std::int32_t ch) { return ch >= 4 && ch <= 10 && ch != 8; }

IRender* IRender::Create() {
  CRender* render = TaggedHeapCreate<CRender>("CRender");
  if (render) SetDeviceResourceHooks(&ReleaseDeviceHook, &RestoreDeviceHook);
  return render;
}

void IRender::Destroy(IRender*& render) {
  if (!render) return;
  // The hooks come off before the object goes, so a device reset during teardown cannot call into
  // it half destroyed.
  SetDeviceResourceHooks(nullptr, nullptr);
  TaggedHeapDestroy(render, "CRender");
}

CRender::CRender() {
  CreateEffects();
  RenderNodes& n = g_nodes;
  n.mainRoot = MakeNode<CNode>("CNode");
  n.subRoot = MakeNode<CNode>("CNode");
  n.overlayRoot = MakeNode<CNode>("CNode");

  n.outline = MakeNode<CSprite1>("CSprite1");
  n.outline->x = 117.0f;
  n.outline->y = 0.0f;
  n.mainRoot->AddChild(n.outline);
  CSprite1** layered[4] = {&n.layer1, &n.layer2, &n.currentPicture, &n.previousPicture};
  for (CSprite1** s : layered) {
    *s = MakeNode<CSprite1>("CSprite1");
    n.mainRoot->AddChild(*s);
  }
  n.layer1->drawOrder = 10;
  n.layer2->drawOrder = 20;
  n.currentPicture->drawOrder = 30;
  n.previousPicture->drawOrder = 40;

  n.mainFade = MakeFill(n.mainRoot, 0xFF000000u, 1300);
  // DrawSelf returns early at alpha 0, so the fade draws nothing until its alpha is raised.
  n.mainFade->alpha = 0.0f;
  n.subFade = MakeFill(n.subRoot, 0xFF000000u, 1300);
  n.subFade->alpha = 0.0f;

  n.novelFrame = MakeNode<CSprite1>("CSprite1");
  n.novelFrame->Load("bg/sprite/alpha/novel_mode_effect.dat", false, false);
  n.novelFrame->drawOrder = 220;
  n.mainRoot->AddChild(n.novelFrame);

  for (CSprite1** flash : {&n.mainFlash, &n.subFlash}) {
    *flash = MakeFill(flash == &n.mainFlash ? n.mainRoot : n.subRoot, 0xFFFFFFFFu, 1301);
    (*flash)->visible = 0;
    (*flash)->blendMode = 1;
  }

  n.noise = MakeNode<CSprite1>("CSprite1");
  n.noise->drawOrder = 220;
  n.noise->noiseEffect = 1;
  n.noise->visible = 0;
  n.mainRoot->AddChild(n.noise);
}

CRender::~CRender() {
  RenderNodes& n = g_nodes;
  for (CSprite1** s : {&n.outline, &n.layer1, &n.layer2, &n.currentPicture, &n.previousPicture, &n.mainFade,
                       &n.subFade, &n.novelFrame, &n.mainFlash, &n.subFlash, &n.noise}) {
    DropNode(*s, "CSprite1");
  }
  DropNode(n.overlayRoot, "CNode");
  DropNode(n.mainRoot, "CNode");
  DropNode(n.subRoot, "CNode");
  DestroyEffects();
}

void CRender::Init() {
  SetDisplayMode(1, 1, 1);
  if (g_modules.background) g_modules.background->Init();
}

void CRender::UpdateBackgrounds() {
  if (g_modules.background) g_modules.background->UpdateLayers();
}

// Works at most once per Draw, since it clears the flag that lets it run. A normal Draw calls it
// itself; a movie-only Draw returns with the flag set and leaves this call, and with it the
// movie's FrameEnd, to the caller.
void CRender::EndFrame() {
  if (!presented_) return;
  if (movieOnly_ && g_modules.movie) g_modules.movie->FrameEnd();
  presented_ = 0;
}

bool CRender::IsBackgroundBusy() { return g_modules.background && g_modules.background->IsBusy(); }
bool CRender::IsBackgroundChanging() { return g_modules.background && g_modules.background->IsChanging(); }

// Main has records 0 and 2, sub has 1 and 3; words 0 and 1 go to the first of the pair, words 2
// and 3 to the second. Channel 10 fills both pairs, and channels other than 8, 9 and 10 change
// nothing.
void CRender::SetLayerHandlers(std::int32_t channel, const std::int32_t words[4]) {
  auto fill = [&](int first) {
    handlers_[first][0] = words[0];
    handlers_[first][1] = words[1];
    handlers_[first + 2][0] = words[2];
    handlers_[first + 2][1] = words[3];
  };
  if (channel == 8 || channel == 10) fill(0);
  if (channel == 9 || channel == 10) fill(1);
}

void CRender::SetLayerPoint(std::int32_t channel, std::int32_t kind, const std::int32_t point[2]) {
  if (kind < 0 || kind > 3) return;
  for (int layer = 0; layer < 2; ++layer) {
    if (layer == 0 ? ChannelInMainLayer(channel) : ChannelInSubLayer(channel)) {
      layers_[layer][kind][0] = point[0];
      layers_[layer][kind][1] = point[1];
    }
  }
}

void CRender::SetLayerOrigin(std::int32_t channel, const std::int32_t point[2]) {
  for (int layer = 0; layer < 2; ++layer) {
    if (layer == 0 ? ChannelInMainLayer(channel) : ChannelInSubLayer(channel)) {
      origins_[layer][0] = point[0];
      origins_[layer][1] = point[1];
    }
  }
}

// Scroll is kept as point kind 2 with its sign turned: (5, -3) is stored as (-5, 3).
void CRender::SetLayerScroll(std::int32_t channel, const std::int32_t point[2]) {
  const std::int32_t negated[2] = {-point[0], -point[1]};
  SetLayerPoint(channel, 2, negated);
}

void CRender::ClearLayerMode(std::int32_t channel) {
  if (ChannelInMainLayer(channel)) layerModes_[0] = 0;
  if (ChannelInSubLayer(channel)) layerModes_[1] = 0;
}

void CRender::SetLayerMode(std::int32_t channel) {
  if (ChannelInMainLayer(channel)) layerModes_[0] = 2;
  if (ChannelInSubLayer(channel)) layerModes_[1] = 2;
}

void CRender::ResetPictureLayers() {
  if (g_nodes.currentPicture) g_nodes.currentPicture->drawOrder = 40;
  const std::int32_t zero[2] = {0, 0};
  for (std::int32_t channel : {8, 9}) {
    SetLayerPoint(channel, 2, zero);
    SetLayerPoint(channel, 3, zero);
  }
}

// Origins and layer modes are not part of a slot, so a restore leaves them as they are. A slot
// that was never saved holds zeros.
void CRender::SaveLayerState(std::int32_t slot) {
  if (slot < 0 || slot > 1) return;
  std::memcpy(savedLayers_[slot], layers_, sizeof layers_);
  std::memcpy(savedHandlers_[slot], handlers_, sizeof handlers_);
}

void CRender::RestoreLayerState(std::int32_t slot) {
  if (slot < 0 || slot > 1) return;
  std::memcpy(layers_, savedLayers_[slot], sizeof layers_);
  std::memcpy(handlers_, savedHandlers_[slot], sizeof handlers_);
}

void CRender::ResetBackgroundLayers() {
  const std::int32_t zero[2] = {0, 0};
  for (std::int32_t channel : {8, 9}) {
    SetLayerPoint(channel, 2, zero);
    SetLayerPoint(channel, 3, zero);
  }
  for (CSprite1* s : {g_nodes.layer1, g_nodes.layer2, g_nodes.currentPicture, g_nodes.previousPicture}) {
    if (s) s->x = s->y = 0.0f;
  }
  // The constructor gives the current picture 30 and the previous one 40; this reset leaves them
  // the other way round.
  if (g_nodes.previousPicture) g_nodes.previousPicture->drawOrder = 30;
  if (g_nodes.currentPicture) g_nodes.currentPicture->drawOrder = 40;
}

void CRender::RestoreDevice() { CreateEffects(); }
void CRender::ReleaseDevice() { DestroyEffects(); }

void CRender::Draw() {
  FrameModules& m = g_modules;
  if (g_pTextureManager) g_pTextureManager->EvictOne();
  if (m.movie) m.movie->FrameStep();
  // In movie-only mode the other modules do not step and no tree is drawn. The flag is set before
  // the yield and stays set on return, so that EndFrame can finish the movie's frame.
  if (movieOnly_) {
    presented_ = 1;
    YieldToMainFiber();
    FrameTick();
    return;
  }

  if (m.flagStore) m.flagStore->FrameStep();
  if (m.debug) m.debug->FrameStep();
  if (m.roomSet1) m.roomSet1->FrameStep();
  if (m.roomSet2) m.roomSet2->FrameStep();
  bool charactersRan = false;
  // Characters step when there is no director or its screen type is 0, 5, 8 or 11. charactersRan
  // remembers the outcome, because the steps in between may change the screen and a second step
  // must follow a first one.
  bool charactersDue = !m.director;
  if (!charactersDue) {
    const std::int32_t type = m.director->CurrentScreenType();
    charactersDue = type == 0 || type == 5 || type == 11 || type == 8;
  }
  if (charactersDue && m.roomCharacters) {
    m.roomCharacters->FirstStep();
    charactersRan = true;
  }
  if (m.guideBar) m.guideBar->FirstStep();
  UpdateBackgrounds();
  if (m.ending) {
    m.ending->FrameStep();
    // The pointer is tested again because the step itself may have cleared it.
    if (m.ending && !m.ending->IsRunning()) {
      if (m.destroyEnding) m.destroyEnding();
      m.ending = nullptr;
    }
  }
  if (m.namedAnimations) m.namedAnimations->FirstStep();
  if (charactersRan && m.roomCharacters) m.roomCharacters->SecondStep();
  if (m.namedAnimations) m.namedAnimations->SecondStep();
  if (m.guideBar) m.guideBar->SecondStep();
  if (m.novelTextBox) m.novelTextBox->FrameStep();
  if (m.director) m.director->NoiseAndChannelStep();
  if (m.carriedItems) {
    const bool busy = m.roomSet2 && (m.roomSet2->IsInState(1) || m.roomSet2->IsInState(3) || m.roomSet2->IsInState(2));
    m.carriedItems->FrameStep(busy);
  }
  for (int i = 0; i < kFrameScreenCount; ++i) {
    if (IFrameStep* screen = m.screens[i]) screen->FrameStep();
  }
  if (m.click) m.click->FrameStep();
  if (g_pSpriteH) g_pSpriteH->Update();
  // The palette goes after the module steps, which may have changed levels or effects, and before
  // the trees are drawn, so that changes show in this frame.
  if (g_pPalette) g_pPalette->Apply();

  const bool direct3d = g_DisplaySettings.direct3d != 0;
  if (direct3d) {
    Direct3DBeginFrame();
  } else {
    OpenGLBeginFrame();
  }
  SetUp2D();
  if (g_nodes.mainRoot) g_nodes.mainRoot->DrawTree();
  if (g_nodes.overlayRoot) g_nodes.overlayRoot->DrawTree();
  if (direct3d) {
    // Direct3D 9 presents outside a scene, so the scene is closed before the yield that lets the
    // main fiber present.
    if (IDirect3DDevice9* device = Direct3DDevice()) device->EndScene();
  }
  YieldToMainFiber2();
  FrameTick();
  presented_ = 1;
  EndFrame();
  if (m.padFrameStep) m.padFrameStep();
}
