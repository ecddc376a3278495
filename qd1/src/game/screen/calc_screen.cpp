/*
 * Plays the calculator scene through a timeline player created for this call and destroyed once
 * Play returns. If no player can be made, the scene is skipped and Main still returns 0.
 */
#include "game/screen/calc_screen.h"

#include "game/game/global_string.h"
#include "dorvane/flash.h"
#include "ruz/tagged_heap.h"

std::int32_t CCalcScreen::Main(FrameFunction hook, std::int32_t, std::int32_t, std::int32_t) {
  const GlobalStringId scene = GlobalStringIds::Set("~calculator");
  g_pFlash = IFlash::Create();
  if (g_pFlash) {
    g_pFlash->Play(scene, kFlashNoType, hook);
    IFlash::Destroy(g_pFlash);
  }
  return 0;
}

IGameScreen* CCalcScreen::Create() { return TaggedHeapCreate<CCalcScreen>("CCalcScreen"); }

void CCalcScreen::Destroy(IGameScreen* screen) { TaggedHeapDestroy(screen, "CCalcScreen"); }
