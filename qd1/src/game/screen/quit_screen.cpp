/*
 * Shows the quit question and passes the answer back to the caller. The background is synced and
 * the layer state saved before the levels are raised, then the message window stays open while
 * AskYesNo waits.
 */
#include "game/screen/quit_screen.h"

#include "game/render/render.h"
#include "game/screen/yes_no.h"
#include "ruz/tagged_heap.h"

std::int32_t CQuitScreen::Main(FrameFunction hook, std::int32_t, std::int32_t, std::int32_t) {
  GetPartDefaults().group = "save";
  GetPartDefaults().layer = 8;
  GetPartDefaults().layoutSpace = 0;
  background_.SetName("bg_sub", false);
  background_.Sync();
  if (g_pRender) g_pRender->SaveLayerState(0);
  RaiseRoomLevels(8);
  message_.ShowMessage("QUIT");
  const std::int32_t answer = AskYesNo(hook, 1);
  message_.Close();
  // A confirmed quit returns at once; the other answers fade out and, if the link is set, call
  // showNovelWindow before returning.
  if (answer == 0) return 0;
  LayerFadeOut(8, 15);
  if (GetDirectorLinks().showNovelWindow) GetDirectorLinks().showNovelWindow(1);
  return answer;
}

IGameScreen* CQuitScreen::Create() { return TaggedHeapCreate<CQuitScreen>("CQuitScreen"); }

void CQuitScreen::Destroy(IGameScreen* screen) { TaggedHeapDestroy(screen, "CQuitScreen"); }
