/*
 * Draws and animates the room for a first and a second layer. A move to a new view goes through
 * EnterMap, which records the names, runs the view's ".MapIn" label and applies the scene's
 * objects; ShowRoom then loads the pictures, and the ".MapStart" event is requested last. Update
 * does the running work: redrawing after object changes, then level, effect channels, water and
 * shake, handed on to the palette and renderer. The free view functions drive the first set while
 * swapping the two picture nodes. PrepareScreen and RestoreAfterScreen bracket another screen by
 * keeping both layer records and drawing them again.
 */
#include "game/game/room_set.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "dorvane/epu.h"
#include "framework/fiber/frame_wait.h"
#include "game/anime/sprite_manager.h"
#include "framework/file/file_reader.h"
#include "framework/system/log.h"
#include "game/bg/bg.h"
#include "game/bg/interpolate_step.h"
#include "game/game/global_string.h"
#include "game/game_links.h"
#include "game/game/director.h"
#include "game/game/meta.h"
#include "game/game/module_pointers.h"
#include "game/guide/iguide.h"
#include "game/render/render.h"
#include "game/render/palette.h"
#include "game/render/sprite.h"
#include "game/save/save_cursor.h"
#include "ruz/tagged_heap.h"

IRoomSet* g_pRoomSet1 = nullptr;
IRoomSet* g_pRoomSet2 = nullptr;

// Spreads one level over the eight palette slots. With half set, level 32 gives 32, 32, then six
// times 16 on layer 0; on layer 1 only slots 2 and 3 drop to 16. Halving is integer division, so 5
// becomes 2.
void RoomLevelSlots(std::int32_t level, std::uint8_t half, std::int32_t layer, std::int32_t out[8]) {
  for (int i = 0; i < 8; ++i) out[i] = level;
  if (!half) return;
  out[2] = out[3] = level / 2;
  if (layer == 0)
    for (int i = 4; i < 8; ++i) out[i] = level / 2;
}

namespace {

IFlagSymbols* g_roomSymbols = nullptr;

// The default way to reach scripts: Run executes a label through the interpreter at once, while
// Request only asks for it as an event. The label goes through "%s" so that a percent sign in it
// is not read as a format.
struct InterpreterEvents final : IRoomEvents {
  void Run(const char* label, std::int32_t layer) override {
    if (g_pEPU) g_pEPU->Run(label, static_cast<std::uint32_t>(layer), 0, g_GameFrameHook);
  }
  bool Request(const char* label) override { return g_pEPU && g_pEPU->RequestEvent("%s", label); }
};

// Holds the current event target and also changes it. A plain call only reads; with change set, a
// null target puts the interpreter back, so the result is never null.
IRoomEvents* Events(IRoomEvents* set = nullptr, bool change = false) {
  static InterpreterEvents interpreter;
  static IRoomEvents* current = &interpreter;
  if (change) current = set ? set : &interpreter;
  return current;
}

CMeta* Meta() { return static_cast<CMeta*>(g_pMeta); }

// The room-redraw hold byte of the place data.
bool RedrawHeld() { return Meta() && Meta()->search[3] != 0; }

// The current place's name ("" without place data).
const char* PlaceName() {
  if (!Meta() || !g_pGlobalString) return "";
  const char* text = g_pGlobalString->TextOf(Meta()->place);
  return text ? text : "";
}

void Frame() { WaitFrame(g_GameFrameHook, 16); }

}  // namespace

// Never returns null: an unknown id, the none symbol or a missing interpreter all give "". Callers
// here depend on that, as they compare the result or read its first character directly. A table
// set by SetRoomSymbols goes before the interpreter.
const char* RoomSymbolName(SymbolId id) {
  if (id == kSymbolNone) return "";
  const char* name = g_roomSymbols ? g_roomSymbols->SymbolName(id) : g_pEPU ? g_pEPU->SymbolName(id) : nullptr;
  return name ? name : "";
}

SymbolId RoomSymbolOf(const char* name) {
  if (g_roomSymbols) return g_roomSymbols->FindSymbol(name);
  return g_pEPU ? g_pEPU->FindSymbol(name) : kSymbolNone;
}

void SetRoomSymbols(IFlagSymbols* symbols) { g_roomSymbols = symbols; }

void SetRoomEvents(IRoomEvents* events) { Events(events, true); }

bool RaiseRoomEvent(const char* label) { return Events()->Request(label); }

IRoomSet* IRoomSet::Create() { return TaggedHeapCreate<CRoomSet>("CRoomSet"); }

void IRoomSet::Destroy(IRoomSet*& set) { TaggedHeapDestroy(set, "CRoomSet"); }

CRoomSet::CRoomSet() : RoomSetData{} { Reset(0); }

CRoomSet::~CRoomSet() {
  // The scene's pointer is cleared only if it refers to this set, so destroying another set leaves
  // it alone and no pointer to a dead object remains.
  if (g_pSceneRoomSet1 == static_cast<ISceneRoomSet*>(this)) g_pSceneRoomSet1 = nullptr;
}

// Writes the set's data, the view and all 16 names, in the order Load reads them and
// RoomSetSavedValid expects. Pictures and live channel values are not stored. Changing a size or
// the order breaks existing saves.
void CRoomSet::Save() {
  SaveDataWrite(static_cast<RoomSetData*>(this), sizeof(RoomSetData), "RoomSet");
  SaveDataWrite(&view_, sizeof view_, "RoomViewData");
  for (SymbolId& o : objects_.names) SaveDataWrite(&o, sizeof o, "ObjData");
}

void CRoomSet::Load() {
  SaveDataRead(static_cast<RoomSetData*>(this), sizeof(RoomSetData), "RoomSet");
  SaveDataRead(&view_, sizeof view_, "RoomViewData");
  for (int i = 0; i < kRoomObjects; ++i) {
    SaveDataRead(&objects_.names[i], sizeof(SymbolId), "ObjData");
    // A picture still held belongs to the object that had this index before the load, so it must
    // not be paired with the new name.
    objects_.pictures[i].Release();
  }
  // The records in use are the leading named ones (the scene adds the
  // view's objects again on reload); their pictures load with the next
  // drawing.
  objects_.count = 0;
  while (objects_.count < kRoomObjects && objects_.names[objects_.count] != kSymbolNone) ++objects_.count;
  live_.picture.Release();
  // A damaged block cannot push the level outside its range.
  view_.level = static_cast<std::int16_t>(std::clamp<int>(view_.level, 0, 32));
  view_.levelTarget = static_cast<std::int16_t>(std::clamp<int>(view_.levelTarget, 0, 32));
  // StepShake also stops on a period below 1; clearing the flag here keeps the loaded state
  // consistent from the start.
  if (view_.shakePeriod < 1) view_.shakeOn = 0;
  // Live values start afresh. A channel whose saved target differs from them goes on from its
  // saved start and step count at the next channel step.
  for (int c = 0; c < CROOMVIEW::kChannels; ++c) live_.live[c] = RoomChannelLive{};
  if (!g_pPalette) return;
  // The palette has separate records for the two layers, so the loaded colours go to the side this
  // set draws on.
  if (layer == 0) {
    g_pPalette->SetRecordWordMain(&brightColor);
    g_pPalette->SetEffectRecordMain(color);
  } else {
    g_pPalette->SetRecordWordSub(&brightColor);
    g_pPalette->SetEffectRecordSub(color);
  }
}

// Puts the set back to an empty, black room on the given layer. Only layer 1 has its kind cleared;
// layer 0 keeps the kind it had. The palette is not touched, so it holds the old values until
// something applies new ones.
void CRoomSet::Reset(std::int32_t newLayer) {
  layer = newLayer;
  autoRefresh = 1;
  reserved = 0;
  if (newLayer == 1) kind = 0;
  objects_.Clear();
  // The view state: level black and still, channels idle, names none.
  view_ = RoomViewData{};
  view_.levelSlot = -1;
  view_.view = view_.baseView = kSymbolNone;
  for (int c = 0; c < CROOMVIEW::kChannels; ++c) live_.live[c] = RoomChannelLive{};
  live_.picture.Release();
  ReleaseWater();
  changed_ = false;
}

std::uint8_t CRoomSet::RoomViewByte() {
  auto* meta = static_cast<CMeta*>(g_pMeta);
  return meta ? meta->run[kRunRoomView] : 0;
}

// Moves level and target together, so there is no fade. Update applies the level only when it sees
// it change, so the caller has to call ApplyLevel for the new values to reach the palette. The
// same holds for SetLevel.
void CRoomSet::SetLevelState(std::int16_t level, std::uint8_t half) {
  view_.level = view_.levelTarget = level;
  view_.halfLevel = half;
  view_.levelSlot = -1;
}

void CRoomSet::SetLevel(std::int32_t level) {
  view_.level = view_.levelTarget = static_cast<std::int16_t>(std::clamp(level, 0, 32));
}

// Sets only the target and leaves the fade to Update: from black it goes 3, 6, up to 30 and then
// 32, eleven updates in all.
void CRoomSet::RaiseLevel() {
  view_.levelTarget = 32;
  view_.halfLevel = HalfByKind();
}

// Takes the room-view byte whatever the set's kind is, unlike RaiseLevel, which goes through
// HalfByKind.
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
  // Object changes are gathered and drawn once here, however many came since the last update. View
  // changes switch autoRefresh off while they draw, so that this does not redraw in the middle of
  // them.
  if (autoRefresh == 1 && !RedrawHeld() && changed_) ShowRoom();
  const std::int16_t before = view_.level;
  std::int32_t level = view_.level;
  // The min and max stop the step at the target: from 31 towards 32 the level becomes 32, not 34,
  // so it cannot swing around the target.
  if (level < view_.levelTarget) level = std::min<std::int32_t>(level + 3, view_.levelTarget);
  else if (level > view_.levelTarget) level = std::max<std::int32_t>(level - 3, view_.levelTarget);
  view_.level = static_cast<std::int16_t>(std::clamp(level, 0, 32));
  if (view_.level != before) ApplyLevel();
  // The bright channel's tick paces the water and all the channels. Level and shake stand outside
  // the test and move on every update.
  if (gamelinks::TickPassed(live_.live[CROOMVIEW::kBright].tick)) {
    StepWater();
    for (int c : {CROOMVIEW::kSepia, CROOMVIEW::kMono, CROOMVIEW::kColour, CROOMVIEW::kBright}) StepChannel(c);
  }
  StepShake();
}

// --- Channels -------------------------------------------------------------

namespace {

RoomChannel& ChannelOf(RoomViewData& v, int channel) {
  switch (channel) {
    case CROOMVIEW::kMono: return v.mono;
    case CROOMVIEW::kColour: return v.colour;
    case CROOMVIEW::kSepia: return v.sepia;
    default: return v.bright.channel;
  }
}

std::int32_t EffectOf(int channel) {
  switch (channel) {
    case CROOMVIEW::kMono: return 1;
    case CROOMVIEW::kSepia: return 2;
    case CROOMVIEW::kColour: return 3;
    default: return 4;
  }
}

}  // namespace

// Starts from the value now shown, so a fade begun during another one continues without a jump.
// Target and frame count are narrowed to 16 bits, which limits what callers may pass.
void CRoomSet::StartChannel(int channel, std::int32_t target, std::int32_t frames) {
  RoomChannel& c = ChannelOf(view_, channel);
  c.target = static_cast<std::int16_t>(target);
  c.start = live_.live[channel].current;
  c.frames = static_cast<std::int16_t>(frames);
  c.step = 0;
  live_.live[channel].tick = gamelinks::Tick();
}

void CRoomSet::StepChannel(int channel) {
  RoomChannel& c = ChannelOf(view_, channel);
  RoomChannelLive& l = live_.live[channel];
  if (l.current != c.target) {
    c.step = static_cast<std::int16_t>(c.step + 1);
    l.current = static_cast<std::int16_t>(InterpolateStep(c.start, c.target, c.frames, c.step));
  }
  // Compared with the value last applied, so the palette is called only when the number really
  // changes, and a slow fade costs nothing on updates where it rounds to the same value.
  if (l.current != l.applied) ApplyChannel(channel, l.current);
}

// The talk window dims with the bright value (its alpha level).
void CRoomSet::WindowLevel(std::int32_t value) {
  if (GetDirectorLinks().charactersWindowLevel) GetDirectorLinks().charactersWindowLevel(value);
}

void CRoomSet::ApplyChannel(int channel, std::int16_t value) {
  live_.live[channel].applied = value;
  // The window follows the bright value only when the range is neither 0 nor 1, that is, when the
  // effect is not confined to slots from 2 upwards.
  if (channel == CROOMVIEW::kBright && view_.bright.range != 0 && view_.bright.range != 1) WindowLevel(value);
  if (!g_pPalette) return;
  int first = 2, last = 7;
  if (channel == CROOMVIEW::kBright) {
    switch (view_.bright.range) {
      case 0: last = 3; break;
      case 1: break;
      case 2: first = 0; break;
      // An unknown range makes the loop below empty, so no slot from 0 to 7 changes.
      default: first = 1, last = 0; break;
    }
  }
  for (int slot = first; slot <= last; ++slot) g_pPalette->SetEffectSlot(layer, EffectOf(channel), slot, value);
  if (channel != CROOMVIEW::kBright) return;
  // On the first layer slot 8 gets the bright value too, whatever the range.
  if (layer == 0) g_pPalette->SetEffectSlot(layer, EffectOf(channel), 8, value);
}

void CRoomSet::StartMono(std::int32_t target, std::int32_t frames) { StartChannel(CROOMVIEW::kMono, target, frames); }

void CRoomSet::StartColorLevel(std::int32_t target, std::int32_t frames) {
  // The colour channel runs in 1/256 steps to fade smoothly. The product must fit 16 bits, so the
  // target has to lie between -128 and 127; 127 gives 32512.
  StartChannel(CROOMVIEW::kColour, target * 256, frames);
}

void CRoomSet::StartColor(std::int32_t target, std::int32_t frames, const std::uint8_t record[24]) {
  // The record is kept in the saved data as well as sent on, so Load can give the palette the same
  // colours again.
  std::memcpy(color, record, sizeof color);
  if (g_pPalette) {
    if (layer == 0) g_pPalette->SetEffectRecordMain(color);
    else g_pPalette->SetEffectRecordSub(color);
  }
  StartColorLevel(target, frames);
}

void CRoomSet::StartSepia(std::int32_t target, std::int32_t frames) {
  StartChannel(CROOMVIEW::kSepia, target, frames);
}

void CRoomSet::StartBrightColor(std::int32_t target, std::int32_t frames, std::int32_t range, std::uint32_t word) {
  brightColor = word;
  if (g_pPalette) {
    if (layer == 0) g_pPalette->SetRecordWordMain(&brightColor);
    else g_pPalette->SetRecordWordSub(&brightColor);
  }
  StartBright(target, frames, range);
}

void CRoomSet::StartBright(std::int32_t target, std::int32_t frames, std::int32_t range) {
  // The range is set before the channel starts because ApplyChannel reads it at every step to
  // choose the slots.
  view_.bright.range = static_cast<std::int16_t>(range);
  StartChannel(CROOMVIEW::kBright, target, frames);
}

// Sets the bright value at once. Target, current and applied all take it, so no later step sees a
// difference and a running bright fade ends. The stored range is ignored: slots 0 to 8 and the
// talk window all change.
void CRoomSet::SetBright(std::int32_t value) {
  const auto v = static_cast<std::int16_t>(value);
  view_.bright.channel.target = v;
  live_.live[CROOMVIEW::kBright].current = v;
  live_.live[CROOMVIEW::kBright].applied = v;
  if (g_pPalette)
    for (int slot = 0; slot <= 8; ++slot) g_pPalette->SetEffectSlot(layer, 4, slot, v);
  WindowLevel(v);
}

// Covers the effect channels only; a moving level or a running shake does not count.
bool CRoomSet::IsEffectRunning() {
  for (int c = 0; c < CROOMVIEW::kChannels; ++c)
    if (live_.live[c].current != ChannelOf(view_, c).target) return true;
  return false;
}

// --- Shake ----------------------------------------------------------------

void CRoomSet::StartShake(std::int32_t amplitude, std::int32_t period, std::int32_t swings, std::int32_t type) {
  // The period is a divisor below, so anything under 1 is refused and a shake already running
  // stays as it is.
  if (period < 1) {
    LogPrint("Shake with period %d not started.\n", period);
    return;
  }
  view_.shakeOffset = static_cast<std::int16_t>(amplitude * 256);
  view_.shakePeriod = static_cast<std::int16_t>(period);
  // The counter starts halfway, so the first leg is half as long as the later ones. With amplitude
  // 4 and period 8 the counter starts at 4 and the step is 1024 / 8 = 128, half a unit per update.
  view_.shakeCounter = static_cast<std::int16_t>(period / 2);
  view_.shakeStep = static_cast<std::int16_t>(amplitude * 256 / period);
  view_.shakeSwings = static_cast<std::int16_t>(swings);
  view_.shakeRandom = static_cast<std::uint16_t>(RandomBelow(0x10000));
  view_.shakeType = type;
  view_.shakeOn = 1;
}

// Moves the offset along, turns it round at the end of each period and hands the origin to the
// renderer. With the shake off the origin sent is 0, 0, which brings the layer back to rest.
void CRoomSet::StepShake() {
  if (view_.shakeOn) {
    if (view_.shakePeriod < 1) {
      view_.shakeOn = 0;
    } else {
      ++view_.shakeCounter;
      view_.shakeOffset = static_cast<std::int16_t>(view_.shakeOffset + view_.shakeStep);
      if (view_.shakeCounter >= view_.shakePeriod) {
        view_.shakeCounter = 0;
        view_.shakeStep = static_cast<std::int16_t>(-view_.shakeStep);
        // For a positive amplitude the step turns positive again once per full swing, so only
        // every second turn is counted. A swing count of 0 is never lowered, and the shake then
        // runs until something else stops it.
        if (view_.shakeStep >= 0 && view_.shakeSwings != 0 && --view_.shakeSwings == 0) view_.shakeOn = 0;
      }
    }
  }
  std::int32_t point[2] = {0, 0};
  if (view_.shakeOn) {
    // The offset is kept in 1/256 units, so 640 moves the layer by 2.
    const std::int32_t v = view_.shakeOffset / 256;
    switch (view_.shakeType) {
      case 0: point[1] = -v; break;
      case 1: point[0] = -v; break;
      case 2: {
        // Type 2 takes a new random angle at every update and uses the offset as the distance from
        // rest.
        view_.shakeRandom = static_cast<std::uint16_t>(RandomBelow(0x10000));
        const double r = view_.shakeRandom / 1000.0, a = view_.shakeOffset / 256.0;
        point[0] = static_cast<std::int32_t>(std::cos(r) * a);
        point[1] = static_cast<std::int32_t>(std::sin(r) * a);
        break;
      }
      default: return;
    }
  }
  // 8 is the first layer and 9 the second, the same numbers the screen functions below use for
  // their channels.
  if (g_pRender) g_pRender->SetLayerOrigin(layer == 0 ? 8 : 9, point);
}

// --- Views and objects ----------------------------------------------------

void CRoomSet::RunAtOnce(const char* label) { Events()->Run(label, layer); }

void CRoomSet::RunForView(const char* suffix) {
  char label[256];
  if (FormatRoomName(label, sizeof label, "a view label", "%s%s", RoomSymbolName(view_.view), suffix))
    RunAtOnce(label);
}

// Formats in two passes: the caller's arguments first, then the view name. A caller writes
// "%%s.Open" to leave "%s.Open" after the first pass, which becomes "@home_01.Open" in view
// "@home_01". A label that does not fit is refused, never cut, as a cut one could name a different
// label.
void CRoomSet::RunViewLabel(const char* format, ...) {
  char first[128];
  va_list args;
  va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int n = std::vsnprintf(first, sizeof first, format, args);
#pragma GCC diagnostic pop
  va_end(args);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof first) {
    LogPrint("View label too long: refused.\n");
    return;
  }
  // The view name goes where the result says "%s", once; nothing else in
  // it is read as a format.
  char label[256];
  const char* at = std::strstr(first, "%s");
  if (!at) {
    RunAtOnce(first);
    return;
  }
  if (!FormatRoomName(label, sizeof label, "a view label", "%.*s%s%s", static_cast<int>(at - first), first,
                      RoomSymbolName(view_.view), at + 2))
    return;
  RunAtOnce(label);
}

// Requests the event instead of running the label at once, so it can follow when the move is over.
// The view functions call it last, after the pictures are in place.
void CRoomSet::RaiseMapStart() {
  char label[256];
  if (FormatRoomName(label, sizeof label, "a view label", "%s.MapStart", RoomSymbolName(view_.view)))
    Events()->Request(label);
}

void CRoomSet::AddObject(SymbolId name) {
  // The flag is raised only if the list really changed. During a hold it stays down, because
  // whoever holds the redraw draws the room himself.
  if (objects_.Add(name, &RoomSymbolName) && !RedrawHeld()) changed_ = true;
}

void CRoomSet::RemoveObject(SymbolId name) {
  if (objects_.Remove(name, &RoomSymbolName) && !RedrawHeld()) changed_ = true;
}

// Rebuilds the list from the scene's entries for the base view; objects added in any other way are
// lost.
void CRoomSet::RefreshObjects() {
  objects_.Clear();
  if (g_pScene) g_pScene->Apply(this, view_.baseView);
}

void CRoomSet::SetBaseView(SymbolId view, std::int32_t refresh) {
  view_.baseView = view;
  if (refresh == 1) RefreshObjects();
}

void CRoomSet::EnterMap(SymbolId view) {
  // The view name must be set first, since RunForView builds its label from it.
  view_.view = view;
  if (GetDirectorLinks().charactersHideWindows) GetDirectorLinks().charactersHideWindows(0, 1);
  // The list is emptied before ".MapIn" runs and the scene is applied after it, so objects the
  // label adds are kept and scene entries it makes are taken up at once.
  objects_.Clear();
  view_.baseView = view;
  const char* name = RoomSymbolName(view);
  if (name[0]) RunForView(".MapIn");
  if (g_pScene) g_pScene->Apply(this, view);
}

void CRoomSet::ShowRoom() {
  // Channel 24 marks a layer record as showing the room, and Redraw tests for it. Both records are
  // set, not just the one of this set's layer.
  if (CMeta* meta = Meta()) meta->layers[0].channel = meta->layers[1].channel = 24;
  LoadPictures();
  ClearChanged();
}

// Looks for the object's picture under the base view's name first and then under the current
// view's, and takes the first file that loads. If neither does, the object simply has no picture
// and nothing is drawn.
void CRoomSet::LoadObject(int index, const char* baseName, const char* viewName, bool draw) {
  const char* object = RoomObjectFileName(RoomSymbolName(objects_.names[index]));
  RoomPicture& picture = objects_.pictures[index];
  picture.Release();
  char file[kRoomPathSize];
  for (const char* view : {baseName, viewName}) {
    if (!FormatRoomName(file, sizeof file, "an object picture", "bg/%s/%s%s.dat", RoomNameTail(PlaceName()),
                        RoomNameTail(view), object) ||
        !picture.Load(file))
      continue;
    CSprite1* front = GetRenderNodes().currentPicture;
    if (draw && front) {
      CSprite1 sprite;
      sprite.Load(file, true, true);
      const SpriteDefinition& r = picture.Rect();
      const std::int32_t area[4] = {r.x, r.y, r.width, r.height};
      // Only the object's rectangle is patched into the front picture, so the rest of the
      // background stays as loaded.
      front->PatchBlocks(sprite, area);
    }
    return;
  }
}

void CRoomSet::DrawPictures(const char* baseName, bool keepPicture) {
  if (!baseName[0]) return;
  char file[kRoomPathSize];
  if (!FormatRoomName(file, sizeof file, "a view picture", "bg/%s/%s.dat", RoomNameTail(PlaceName()),
                      RoomNameTail(baseName)))
    return;
  if (keepPicture) live_.picture.Load(file);
  if (CSprite1* front = GetRenderNodes().currentPicture) {
    // The background must be loaded before the objects, because they are patched into this very
    // picture and a later load would wipe them out.
    front->Load(file, true, true);
    front->alpha = 1.0f;
  }
  MakeWater(baseName);
  for (int i = 0; i < objects_.count; ++i) LoadObject(i, baseName, RoomSymbolName(view_.view), true);
}

void CRoomSet::LoadPictures() { DrawPictures(RoomSymbolName(view_.baseView), true); }

void CRoomSet::DrawViewPicture(const char* viewName) {
  // Only the picture: the view's names and kept picture stay as they are.
  DrawPictures(viewName ? viewName : "", false);
}

void CRoomSet::LoadViewPicture(SymbolId view) {
  const char* name = RoomSymbolName(view);
  char file[kRoomPathSize];
  if (!name[0] || !FormatRoomName(file, sizeof file, "a view picture", "bg/%s/%s.dat", RoomNameTail(PlaceName()),
                                  RoomNameTail(name)))
    return;
  if (CSprite1* front = GetRenderNodes().currentPicture) {
    front->Load(file, true, true);
    front->alpha = 1.0f;
  }
}

void CRoomSet::MakeWater(const char* baseName) {
  if (live_.waterMade || std::strcmp(PlaceName(), "~A01") != 0 || std::strcmp(baseName, "@home_01") != 0) return;
  // Set before the frames are tried, so missing files are looked for once and not at every
  // drawing; ReleaseWater allows another try.
  live_.waterMade = true;
  for (int i = 0; i < kRoomWaterFrames; ++i) {
    char file[kRoomPathSize];
    std::snprintf(file, sizeof file, "bg/a01/home_01@water_%02d.dat", i);
    RoomPicture frame;
    if (!frame.Load(file)) continue;
    live_.water[i].Load(file, true, true);
    live_.waterLoaded[i] = true;
    live_.waterFound = true;
    // All frames are drawn at the rectangle of the last one loaded.
    const SpriteDefinition& r = frame.Rect();
    live_.waterRect[0] = r.x;
    live_.waterRect[1] = r.y;
    live_.waterRect[2] = r.width;
    live_.waterRect[3] = r.height;
  }
}

void CRoomSet::ReleaseWater() {
  for (int i = 0; i < kRoomWaterFrames; ++i) {
    if (live_.waterLoaded[i]) live_.water[i].Release();
    live_.waterLoaded[i] = false;
  }
  live_.waterCounter = 0;
  live_.waterMade = live_.waterFound = false;
}

void CRoomSet::StepWater() {
  // The water of the one animated view: drawn only when its frames exist.
  if (!live_.waterFound) return;
  if (std::strcmp(PlaceName(), "~A01") != 0 || std::strcmp(RoomSymbolName(view_.view), "@home_01") != 0) return;
  if (!g_pRuredGame || !static_cast<CGame*>(g_pRuredGame)->IsEscapeActive(0)) return;
  ++live_.waterCounter;
  // Each frame stays for three steps: counters 3, 4 and 5 give frame 1, and 6 gives frame 2. The
  // remainder starts the cycle over.
  const int index = (live_.waterCounter / 3) % kRoomWaterFrames;
  CSprite1* front = GetRenderNodes().currentPicture;
  if (!front || !live_.waterLoaded[index]) return;
  front->PatchBlocks(live_.water[index], live_.waterRect);
}

bool CRoomSet::ObjectHittable(int index) {
  if (!g_pScene) return false;
  SceneEntry* e = g_pScene->Find(view_.baseView, objects_.names[index]);
  // The current view is asked only if the base view has no entry for the object. An entry that is
  // found decides, even when it says not hittable, and an object without any entry cannot be hit.
  if (!e) e = g_pScene->Find(view_.view, objects_.names[index]);
  return e && e->hittable;
}

const char* CRoomSet::HitTest(AreaPoint point, std::int32_t tolerance) {
  // One place more than the name limit, so the closing null always fits.
  const char* excluded[kRoomExcludedNames + 1];
  const char** cursor = excluded;
  *cursor = nullptr;
  const bool inRoom = point.x >= 0 && point.x < 256 && point.y >= 0 && point.y < 192;
  // Goes from the last object to the first, so one drawn later, and so on top, is hit first. The
  // view's own areas come last, with the names noted from the objects excluded.
  for (int i = objects_.count - 1; i >= 0; --i) {
    const void* areas = objects_.pictures[i].HitAreas();
    if (!objects_.pictures[i].Loaded() || !areas || !inRoom || !ObjectHittable(i)) continue;
    // Names are noted while the list has room for all of this table's.
    const bool room = (cursor - excluded) + ListAreaNames(areas, nullptr) <= kRoomExcludedNames;
    const char** before = cursor;
    const char* hit = HitTestAreas(areas, point, tolerance, room ? &cursor : nullptr);
    if (!room) cursor = before;
    *cursor = nullptr;
    if (hit) return hit;
  }
  const void* view = live_.picture.HitAreas();
  return view ? HitTestAreas(view, point, tolerance, nullptr, excluded) : nullptr;
}

int CRoomSet::CollectLabels(const char** out, int capacity) {
  int n = 0;
  auto take = [&](const void* areas) {
    if (!areas) return;
    const int count = ListAreaNames(areas, nullptr);
    // A table that does not fit whole is left out, so no list is cut in the middle; a smaller one
    // after it may still be taken.
    if (count > capacity - n) return;
    n += ListAreaNames(areas, out + n);
  };
  for (int i = 0; i < objects_.count; ++i) take(objects_.pictures[i].HitAreas());
  take(live_.picture.HitAreas());
  return n;
}

bool CRoomSet::ShowOutline(const char* label) {
  const char* place = RoomNameTail(PlaceName());
  char file[kRoomPathSize];
  RoomPicture found;
  bool have = false;
  for (int i = 0; i < objects_.count && !have; ++i) {
    const char* object = RoomObjectFileName(RoomSymbolName(objects_.names[i]));
    // Unlike ObjectHittable this tries both views on their own, so an entry that is not hittable
    // in the base view does not stop a match in the current one.
    for (SymbolId view : {view_.baseView, view_.view}) {
      SceneEntry* e = g_pScene ? g_pScene->Find(view, objects_.names[i]) : nullptr;
      if (!e || !e->hittable) continue;
      if (FormatRoomName(file, sizeof file, "an outline", "bg/%s/outline/%s%s$%s.dat", place,
                         RoomNameTail(RoomSymbolName(view)), object, label) &&
          found.Load(file)) {
        have = true;
        break;
      }
    }
  }
  // Without a matching object outline, the base view's own outline for the label is tried.
  if (!have)
    have = FormatRoomName(file, sizeof file, "an outline", "bg/%s/outline/%s$%s.dat", place,
                          RoomNameTail(RoomSymbolName(view_.baseView)), label) &&
           found.Load(file);
  if (!have) return false;
  if (CSprite1* outline = GetRenderNodes().outline) {
    outline->Load(file, false, true);
    outline->x = static_cast<float>(found.Rect().x + 117);
    outline->y = static_cast<float>(found.Rect().y);
  }
  return true;
}

// --- View changes ---------------------------------------------------------

void SwapLayers(bool withOrder) {
  RenderNodes& n = GetRenderNodes();
  std::swap(n.currentPicture, n.previousPicture);
  // With the order the new front layer is the upper one, whichever of the
  // two was upper before.
  if (withOrder && n.currentPicture && n.previousPicture) {
    const std::int32_t upper = std::max(n.currentPicture->drawOrder, n.previousPicture->drawOrder);
    const std::int32_t lower = std::min(n.currentPicture->drawOrder, n.previousPicture->drawOrder);
    n.currentPicture->drawOrder = upper;
    n.previousPicture->drawOrder = lower;
  }
}

namespace {

CRoomSet* First() { return static_cast<CRoomSet*>(g_pRoomSet1); }

void HoldRedraw(std::uint8_t hold) {
  if (CMeta* meta = Meta()) meta->search[3] = hold;
}

// The guide bar's room entry hit last stays shown through a view change.
void ShowLatestRoomEntry() {
  if (g_pGuide) g_pGuide->ShowLatestRoomEntry();
}

void ResetGuide() {
  if (g_pGuide) g_pGuide->Reset();
}

void SetFrontBlend(float blend) {
  if (CSprite1* front = GetRenderNodes().currentPicture) front->alpha = blend;
}

void ReleaseBack() {
  if (CSprite1* back = GetRenderNodes().previousPicture) back->Release();
}

// The 15-frame dissolve into `view`.
void Dissolve(CRoomSet& set, SymbolId view) {
  // The old picture moves to the node behind and stays visible there while the new one is loaded
  // into the front node and blended in over it.
  SwapLayers(true);
  set.SetAutoRefresh(0);
  // Must come before EnterMap: objects added there would otherwise ask for a second redraw of the
  // room that ShowRoom is about to draw.
  HoldRedraw(1);
  set.EnterMap(view);
  set.ShowRoom();
  for (int i = 0; i < 15; ++i) {
    // The blend runs from 0 to 1 over 15 steps, with 7 giving 0.5. Only 14 waits are needed, since
    // nothing follows the full picture.
    SetFrontBlend(static_cast<float>(i) / 14.0f);
    if (i < 8) ShowLatestRoomEntry();
    if (i < 14) Frame();
  }
  ResetGuide();
  HoldRedraw(0);
  set.SetAutoRefresh(1);
  // Released last, as the old picture shows through until the blend has reached 1.
  ReleaseBack();
}

std::vector<std::string> ObjectsOf(SymbolId view) {
  std::vector<std::string> out;
  if (!g_pScene) return out;
  const char* names[kSceneEntries];
  const int n = g_pScene->ListObjects(view, names);
  for (int i = 0; i < n; ++i) out.emplace_back(RoomNameTail(names[i]));
  return out;
}

}  // namespace

void ViewWarp(SymbolId view) {
  CRoomSet* set = First();
  if (!set) return;
  set->EnterMap(view);
  set->ShowRoom();
  set->RaiseMapStart();
}

void ViewZoom(SymbolId view) {
  CRoomSet* set = First();
  // Names are compared, not ids. Zooming into the view already shown does nothing, and no
  // ".MapStart" is requested either.
  if (!set || std::strcmp(RoomSymbolName(view), RoomSymbolName(set->GetView())) == 0) return;
  Dissolve(*set, view);
  set->RaiseMapStart();
}

// Draws the base view again and blends it in, without EnterMap, so the names and object list stay
// as they are. Five frames blend by 0, 0.25, 0.5, 0.75 and 1; with 0 the loop is skipped and the
// picture stands at full alpha from its loading.
void ViewBack(std::int32_t frames) {
  CRoomSet* set = First();
  if (!set) return;
  SwapLayers(true);
  set->SetAutoRefresh(0);
  set->LoadPictures();
  set->ClearChanged();
  for (int i = 0; i < frames; ++i) {
    // One frame shows the new picture at once.
    SetFrontBlend(frames > 1 ? static_cast<float>(i) / static_cast<float>(frames - 1) : 1.0f);
    if (i < 8) ShowLatestRoomEntry();
    if (i + 1 < frames) Frame();
  }
  ReleaseBack();
  set->SetAutoRefresh(1);
  ResetGuide();
}

void ViewGoto(SymbolId from, SymbolId to) {
  CRoomSet* set = First();
  if (!set) return;
  // The objects of both views go into the search along with the view names. If no move pictures
  // are found, the move becomes a dissolve.
  const std::vector<std::string> frames =
      CollectMoveFrames(RoomNameTail(PlaceName()), RoomNameTail(RoomSymbolName(from)),
                        RoomNameTail(RoomSymbolName(to)), ObjectsOf(from), ObjectsOf(to));
  if (frames.empty()) {
    Dissolve(*set, to);
  } else {
    // The start view's layer stays in front; the target view is drawn
    // into the one behind it and uncovered at the end.
    RenderNodes& n = GetRenderNodes();
    if (n.currentPicture && n.previousPicture && n.currentPicture->drawOrder < n.previousPicture->drawOrder)
      std::swap(n.currentPicture->drawOrder, n.previousPicture->drawOrder);
    SwapLayers(false);
    set->EnterMap(to);
    set->ShowRoom();
    // After the swap the former front node is the previous one, still drawn on top. It shows the
    // start view and then each move picture while the finished target view waits beneath it.
    CSprite1* upper = GetRenderNodes().previousPicture;
    int waits = 0;  // the guide's latest entry shows through the first four
    auto wait = [&](int frameCount) {
      if (waits++ < 4) ShowLatestRoomEntry();
      WaitFrames(g_GameFrameHook, frameCount, 16);
    };
    for (std::size_t k = 0; k < frames.size(); ++k) {
      const std::string file = frames[k] + ".dat";
      if (upper) upper->StartBackgroundLoad(file.c_str());
      // Keeps the picture before this one up for three frames while the next already loads in the
      // background, so loading time is hidden in the display time.
      if (k > 0) wait(3);
      while (upper && upper->IsLoading()) {
        if (k > 0) LogPrint("wait %s\n", frames[k].c_str());
        wait(1);
      }
      if (upper) {
        upper->SwapInLoaded();
        upper->alpha = 1.0f;
      }
    }
    wait(3);
    // Only now does the target view appear, after the last move picture has had its three frames.
    if (upper) upper->Release();
    ResetGuide();
  }
  set->RaiseMapStart();
}

namespace {

// Channel 8 means the first side, 9 the second and 10 both.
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
  // The stored name may fill its field without a closing zero, so it is copied into a buffer one
  // byte longer.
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

// Clears the way for another screen; RestoreAfterScreen is its counterpart. There is one copy of
// each layer record, so a second call before the restore would replace what the first one kept.
void PrepareScreen(std::int32_t channel, std::int32_t frames, std::int32_t hideWindows) {
  InterpreterIdle();
  auto* meta = static_cast<CMeta*>(g_pMeta);
  if (meta) {
    // The records are copied before the fade and the clearing, so they describe the room as it was
    // shown.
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
    // ShowRoom sets both records to channel 24, so without this a second side that held a picture
    // or a fill would be taken for a room.
    meta->layers[1] = keptB;
    // When the first record covers both sides (channel 10), the second side's room is not drawn,
    // as it would go over that picture.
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
  // One frame passes before the levels rise, so the fade in starts from a scene that is already
  // complete.
  WaitFrame(g_GameFrameHook, 16);
  if (g_pRoomSet1) g_pRoomSet1->RaiseLevel();
  if (g_pRoomSet2) {
    auto* game = static_cast<CGame*>(g_pRuredGame);
    if (game && game->IsStoryActive(0)) g_pRoomSet2->RaiseLevelAny();
    else g_pRoomSet2->RaiseLevel();
  }
}
