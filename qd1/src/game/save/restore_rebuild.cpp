// The end of Restore: what the loaded blocks imply for the modules that draw.
#include <cstring>

#include "dorvane/epu.h"
#include "game/bg/bg.h"
#include "game/game/meta.h"
#include "game/game/module_pointers.h"
#include "game/render/palette.h"
#include "game/save/save_slots.h"

namespace {

constexpr std::int32_t kRoomViewLayer = 24;

RestoreSteps g_steps;

bool Holds(bool (*test)(int), int kind) { return test && test(kind); }

void WaitIdle() {
  if (g_pEPU) g_pEPU->WaitIdle(g_GameFrameHook);
}

// Shows one layer record at once: the room view of `set` for layer 24,
// else the record's plain colour or picture on its layer.
void ApplyLayer(const BackgroundRecord& r, int set) {
  if (r.channel == kRoomViewLayer) {
    if (g_steps.showRoomView) g_steps.showRoomView(set);
    return;
  }
  if (!g_pBG) return;
  if (r.fill) {
    g_pBG->Fill(r.channel, r.colour, r.fade, 1, r.order);
  } else {
    char name[sizeof r.name + 1] = {};
    std::memcpy(name, r.name, sizeof r.name);
    g_pBG->Picture(r.channel, name, r.fade, 1, r.slide, r.order);
  }
}

}  // namespace

RestoreSteps& GetRestoreSteps() { return g_steps; }

void RebuildAfterRestore() {
  const RestoreSteps& s = g_steps;
  // The rooms' views and the items, then both palette channels on.
  if (s.resetRoomView) {
    s.resetRoomView(1);
    s.resetRoomView(0);
  }
  if (s.rebuildItems) s.rebuildItems();
  if (g_pPalette) {
    g_pPalette->SetEnabled(8, 1);
    g_pPalette->SetEnabled(9, 1);
  }
  if (Holds(s.isEscapeActive, 0) && s.rebuildRoomSet) {
    s.rebuildRoomSet(0);
    s.rebuildRoomSet(1);
  }

  // The two background layers as the place data recorded them.  Showing the
  // first records a command again, which may rewrite the second record, so
  // the second is applied from a copy taken before.
  if (CMeta* m = static_cast<CMeta*>(g_pMeta)) {
    const BackgroundRecord first = m->layers[0];
    const BackgroundRecord second = m->layers[1];
    ApplyLayer(first, 0);
    m->layers[1] = second;
    WaitIdle();
    if (second.channel != kRoomViewLayer || first.channel != 10) ApplyLayer(second, 1);
    WaitIdle();
  }

  if (g_pPalette) g_pPalette->Apply();
  if (s.refreshGuide) s.refreshGuide();
  if (!s.refreshRoomView) return;
  if (Holds(s.isStoryActive, 1)) {
    s.refreshRoomView(0, false);
    s.refreshRoomView(1, true);
  } else if (Holds(s.isEscapeActive, 1)) {
    s.refreshRoomView(0, false);
    s.refreshRoomView(1, false);
  }
}
