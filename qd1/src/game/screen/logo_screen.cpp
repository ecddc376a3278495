/*
 * Fades a picture in and out by setting the eight levels of palette channel 8 between waited
 * frames, and runs two such pictures in a row as the opening. The language decides which pictures
 * they are and whether the first can be skipped. Beside this stand helpers that reset shared place
 * data, room colours, sprites and background layers, or start the title movie. Global module
 * pointers are tested before use, so a missing module is passed over.
 */
#include "game/screen/logo_screen.h"

#include <SDL.h>

#include <algorithm>

#include "dorvane/epu.h"
#include "framework/app/options.h"
#include "framework/input/pad.h"
#include "game/anime/sprite_manager.h"
#include "game/bg/bg.h"
#include "game/game/meta.h"
#include "game/game/room_set.h"
#include "game/game/module_pointers.h"
#include "game/game/modules.h"
#include "game/render/palette.h"
#include "game/render/render.h"
#include "framework/movie/movie.h"
#include "framework/system/log.h"
#include "ruz/tagged_heap.h"

namespace {

void SetChannel8Levels(std::int32_t v) {
  if (!g_pPalette) return;
  for (int i = 0; i < 8; ++i) g_pPalette->SetLevel(8, i, v);
}

void FillBlack() {
  if (g_pBG) g_pBG->Fill(10, 0, 1, 0, 0);
}

}  // namespace

bool AnyInputPressed() {
  if (PadState.triggered & ~std::uint32_t{kPadLeftStickLeft}) return true;
  if (PadState.numberTriggered) return true;
  // SDL's mask has the left button in bit 0 and the right in bit 2, so 5 leaves out the middle
  // one. It is the held state: a button kept down counts on every call.
  return (SDL_GetMouseState(nullptr, nullptr) & 5) != 0;
}

void EnterTitlePlace() {
  if (CMeta* meta = static_cast<CMeta*>(g_pMeta)) {
    meta->run[kRunScreen] = 0;
    meta->run[kRunSkipLatch] = 1;
    meta->run[kRunOption] = 1;
    meta->run[kRunRoomView] = 1;
    meta->run[kRunSaved] = 1;
  }
  ResetRoomColors(8);
  // A game that ended in novel mode (its staff roll, a quit, the ending's
  // replay) leaves the novel-mode frame shown; it belongs to the story, and
  // over the title's movie it would darken the screen's edges.  The next
  // game's play mode shows it again.
  if (CSprite1* frame = GetRenderNodes().novelFrame) frame->visible = 0;
}

void ClearBothSpriteManagers() {
  for (ISpriteManager* m : g_pSpriteManager)
    if (m) m->Clear();
}

void SetAsideBackdrop(bool clearSprites) {
  if (CMeta* meta = static_cast<CMeta*>(g_pMeta)) {
    meta->layerCopies[0] = meta->layers[0];
    meta->layerCopies[1] = meta->layers[1];
  }
  ResetRoomColors(8);
  if (clearSprites) ClearBothSpriteManagers();
  if (g_pRender) g_pRender->ResetBackgroundLayers();
}

bool OpenTitleBackground(CSprite1& sprite, FrameFunction hook) {
  // A sprite that already has a parent stays where it is, so a second call does not attach it
  // twice.
  if (!sprite.parent() && GetRenderNodes().mainRoot) GetRenderNodes().mainRoot->AddChild(&sprite);
  sprite.drawOrder = 100;
  sprite.visible = 1;
  OpenMovieInto(&sprite, "title_bg", 0, 1, nullptr);
  if (!g_pMovie) return false;
  if (!g_pMovie->IsPlaying()) {
    LogFile("\tThe movie title_bg did not open\n");
    return false;
  }
  while (g_pMovie->IsPlaying() && !g_pMovie->IsReady()) WaitFrame(hook, 0);
  // A movie that stops during the wait ends the loop too, so the answer is read afresh.
  return g_pMovie->IsPlaying();
}

std::int32_t ShowOpeningPicture(FrameFunction hook, const char* name, bool skippable) {
  ResetRoomColors(10);
  SetChannel8Levels(0);
  if (g_pBG) g_pBG->Picture(8, name, 1, 0, 0, 0);
  std::int32_t frames = 0;
  for (std::int32_t b = 0; b <= 210; ++b) {
    // Integer steps up to 32: b = 10 gives 11, and b = 29 and 30 give the full 32.
    if (b <= 30) SetChannel8Levels(b < 29 ? b * 32 / 29 : 32);
    // b = 150 still gives 32 and b = 179 gives 0; the min holds it there through b = 210 instead
    // of going negative.
    if (b >= 150) SetChannel8Levels((29 - std::min(b - 150, 29)) * 32 / 29);
    WaitFrame(hook, 0);
    ++frames;
    // The loop's ++b turns 149 into 150, the first fade-out step. Input seen at b = 10 gives 11 +
    // 61 = 72 frames.
    if (skippable && b < 149 && AnyInputPressed()) b = 149;
  }
  return frames;
}

std::int32_t CLogoScreen::Main(FrameFunction hook, std::int32_t, std::int32_t, std::int32_t) {
  FillBlack();
  ResetRoomColors(9);
  WaitFrames(hook, 3, 0);
  const bool japanese = g_TextLanguage == 1;
  ShowOpeningPicture(hook, japanese ? "warning" : "vornack_logo", !japanese);
  ShowOpeningPicture(hook, japanese ? "vornack_logo" : "pellbrook_logo", true);
  FillBlack();
  ResetRoomColors(10);
  SetChannel8Levels(0);
  WaitFrame(hook, 0);
  if (g_pEPU) g_pEPU->WaitIdle(hook);
  return 0;
}

IGameScreen* CLogoScreen::Create() { return TaggedHeapCreate<CLogoScreen>("CLogoScreen"); }

void CLogoScreen::Destroy(IGameScreen* screen) { TaggedHeapDestroy(screen, "CLogoScreen"); }
