#include "game/game/room_set.h"

#include <algorithm>
#include <cstring>

#include "dorvane/epu.h"
#include "framework/fiber/frame_wait.h"
#include "game/anime/sprite_manager.h"
#include "game/bg/bg.h"
#include "game/game/director.h"
#include "game/game/meta.h"
#include "game/game/module_pointers.h"
#include "game/render/render.h"
#include "game/render/palette.h"
#include "game/save/save_cursor.h"
#include "ruz/tagged_heap.h"

IRoomSet* g_pRoomSet1 = nullptr;
IRoomSet* g_pRoomSet2 = nullptr;

void RoomLevelSlots(std::int32_t level, std::uint8_t half, std::int32_t layer, std::int32_t out[8]) {
  for (int i = 0; i < 8; ++i) out[i] = level;
  if (!half) return;
  out[2] = out[3] = level / 2;
  if (layer == 0)
    for (int i = 4; i < 8; ++i) out[i] = level / 2;
}

IRoomSet* IRoomSet::Create() { return TaggedHeapCreate<CRoomSet>("CRoomSet"); }

void IRoomSet::Destroy(IRoomSet*& set) { TaggedHeapDestroy(set, "CRoomSet"); }

CRoomSet::CRoomSet() : RoomSetData{} {
  for (SymbolId& o : objects_) o = kSymbolNone;
  Reset(0);
}

void CRoomSet::Save() {
  SaveDataWrite(static_cast<RoomSetData*>(this), sizeof(RoomSetData), "RoomSet");
  SaveDataWrite(&view_, sizeof view_, "RoomViewData");
  for (SymbolId& o : objects_) SaveDataWrite(&o, sizeof o, "ObjData");
}

void CRoomSet::Load() {
  SaveDataRead(static_cast<RoomSetData*>(this), sizeof(RoomSetData), "RoomSet");
  SaveDataRead(&view_, sizeof view_, "RoomViewData");
  for (SymbolId& o : objects_) SaveDataRead(&o, sizeof o, "ObjData");
  // A damaged block cannot push the level outside its range.
  view_.level = static_cast<std::int16_t>(std::clamp<int>(view_.level, 0, 32));
  view_.levelTarget = static_cast<std::int16_t>(std::clamp<int>(view_.levelTarget, 0, 32));
  if (!g_pPalette) return;
  if (layer == 0) {
    g_pPalette->SetRecordWordMain(&brightColor);
    g_pPalette->SetEffectRecordMain(color);
  } else {
    g_pPalette->SetRecordWordSub(&brightColor);
    g_pPalette->SetEffectRecordSub(color);
  }
}

void CRoomSet::Reset(std::int32_t newLayer) {
  layer = newLayer;
  autoRefresh = 1;
  reserved = 0;
  if (newLayer == 1) kind = 0;
  for (SymbolId& o : objects_) o = kSymbolNone;
  // The view state: level black and still, channels idle, names none.
  view_ = RoomViewData{};
  view_.levelSlot = -1;
  view_.view = view_.baseView = kSymbolNone;
}

std::uint8_t CRoomSet::RoomViewByte() {
  auto* meta = static_cast<CMeta*>(g_pMeta);
  return meta ? meta->run[kRunRoomView] : 0;
}

void CRoomSet::SetLevelState(std::int16_t level, std::uint8_t half) {
  view_.level = view_.levelTarget = level;
  view_.halfLevel = half;
  view_.levelSlot = -1;
}

void CRoomSet::SetLevel(std::int32_t level) {
  view_.level = view_.levelTarget = static_cast<std::int16_t>(std::clamp(level, 0, 32));
}

void CRoomSet::RaiseLevel() {
  view_.levelTarget = 32;
  view_.halfLevel = HalfByKind();
}

void CRoomSet::RaiseLevelAny() {
  view_.levelTarget = 32;
  view_.halfLevel = RoomViewByte();
}

void CRoomSet::ApplyLevel() {
  if (!g_pPalette) return;
  std::int32_t slots[8];
  RoomLevelSlots(view_.level, view_.halfLevel, layer, slots);
  if (layer == 0) g_pPalette->SetLevelsMain(slots);
  else g_pPalette->SetLevelsSub(slots);
}

void CRoomSet::Update() {
  const std::int16_t before = view_.level;
  std::int32_t level = view_.level;
  if (level < view_.levelTarget) level = std::min<std::int32_t>(level + 3, view_.levelTarget);
  else if (level > view_.levelTarget) level = std::max<std::int32_t>(level - 3, view_.levelTarget);
  view_.level = static_cast<std::int16_t>(std::clamp(level, 0, 32));
  if (view_.level != before) ApplyLevel();
}

namespace {

bool OnFirst(std::int32_t channel) { return channel == 8 || channel == 10; }
bool OnSecond(std::int32_t channel) { return channel == 9 || channel == 10; }

void InterpreterIdle() {
  if (g_pEPU) g_pEPU->WaitIdle(g_GameFrameHook);
}

void ClearSpriteManagers(std::int32_t channel) {
  if (OnFirst(channel) && g_pSpriteManager[0]) g_pSpriteManager[0]->Clear();
  if (OnSecond(channel) && g_pSpriteManager[1]) g_pSpriteManager[1]->Clear();
}

// Draws one side again from its layer record: the room, its picture or its
// colour.
void Redraw(const BackgroundRecord& record, IRoomSet* set, bool skipRoom) {
  if (record.channel == 24) {
    if (set && !skipRoom) set->ShowRoom();
    return;
  }
  if (!g_pBG) return;
  char name[sizeof record.name + 1];
  std::memcpy(name, record.name, sizeof record.name);
  name[sizeof record.name] = '\0';
  if (record.fill == 0) g_pBG->Picture(record.channel, name, 1, 0, record.slide, record.order);
  else g_pBG->Fill(record.channel, record.colour, 1, 0, record.order);
}

void WaitIdleAndText() {
  InterpreterIdle();
  if (g_pEPU) g_pEPU->WaitTextIdle();
}

}  // namespace

void PrepareScreen(std::int32_t channel, std::int32_t frames, std::int32_t hideWindows) {
  InterpreterIdle();
  auto* meta = static_cast<CMeta*>(g_pMeta);
  if (meta) {
    meta->layerCopies[0] = meta->layers[0];
    meta->layerCopies[1] = meta->layers[1];
  }
  if (g_pRender) g_pRender->SaveLayerState(0);
  if (frames != 0) LayerFadeOut(channel, frames);
  ClearSpriteManagers(channel);
  const DirectorLinks& links = GetDirectorLinks();
  if (links.screenWindowsAway) links.screenWindowsAway(channel, hideWindows);
  if (links.charactersKeepState) links.charactersKeepState(0);
  if (hideWindows && OnFirst(channel) && links.charactersHideWindows) links.charactersHideWindows(1, 0);
  if (links.itemBarSetEnabled) links.itemBarSetEnabled(0);
}

void RestoreAfterScreen(std::int32_t channel, std::int32_t, std::int32_t showWindows) {
  InterpreterIdle();
  auto* meta = static_cast<CMeta*>(g_pMeta);
  if (meta) {
    meta->layers[0] = meta->layerCopies[0];
    meta->layers[1] = meta->layerCopies[1];
  }
  if (g_pRender) g_pRender->RestoreLayerState(0);
  if (g_pPalette) {
    g_pPalette->SetEnabled(8, 1);
    g_pPalette->SetEnabled(9, 1);
  }
  if (meta) {
    // Drawing side A may rewrite record B: it is put back before B's turn.
    const BackgroundRecord keptB = meta->layers[1];
    Redraw(meta->layers[0], g_pRoomSet1, false);
    WaitIdleAndText();
    meta->layers[1] = keptB;
    Redraw(meta->layers[1], g_pRoomSet2, meta->layers[0].channel == 10);
    WaitIdleAndText();
  }
  ClearSpriteManagers(channel);
  const DirectorLinks& links = GetDirectorLinks();
  // The bar comes back in escape sections, before and after the windows.
  const auto itemBarInEscape = [&links] {
    if (links.itemBarSetEnabled && g_pRuredGame && g_pRuredGame->IsEscapeActive(0)) links.itemBarSetEnabled(1);
  };
  itemBarInEscape();
  if (links.screenWindowsBack) links.screenWindowsBack(channel, showWindows);
  if (showWindows && OnFirst(channel) && links.charactersShowWindows) links.charactersShowWindows();
  itemBarInEscape();
  WaitFrame(g_GameFrameHook, 16);
  if (g_pRoomSet1) g_pRoomSet1->RaiseLevel();
  if (g_pRoomSet2) {
    auto* game = static_cast<CGame*>(g_pRuredGame);
    if (game && game->IsStoryActive(0)) g_pRoomSet2->RaiseLevelAny();
    else g_pRoomSet2->RaiseLevel();
  }
}
