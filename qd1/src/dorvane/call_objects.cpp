// The member tables of "?Item", "?View", "?BG", "?Sound", "?Chara" and
// "?Sprite": items and scene, room views, backgrounds, sounds, the room
// characters and the named animations.
#include <cstdint>
#include <cstring>

#include "dorvane/builtin_args.h"
#include "dorvane/builtin_steps.h"
#include "dorvane/builtins.h"
#include "dorvane/epu.h"
#include "framework/system/log.h"
#include "game/anime/anime.h"
#include "game/bg/bg.h"
#include "game/chara/room_chara.h"
#include "game/chara/total_chara.h"
#include "game/game/director.h"
#include "game/game/global_string.h"
#include "game/game/item.h"
#include "game/game/meta.h"
#include "game/game/module_pointers.h"
#include "game/game/room_set.h"
#include "game/game/scene.h"
#include "game/guide/iguide.h"
#include "game/novel/debug.h"
#include "game/render/render.h"
#include "game/sound/sound.h"

void (*g_RefreshItemScreen)() = nullptr;

namespace {

using namespace builtin;

// The cast keeps a null pointer null, so callers test the result before they use it.
CMeta* Meta() { return static_cast<CMeta*>(g_pMeta); }
// The view of the first room set stands for what the player is shown; the second set is not asked.
SymbolId ShownView() { return g_pRoomSet1 ? g_pRoomSet1->GetView() : kSymbolNone; }
// The symbol for none is answered here with an empty name and is not looked up.
const char* Name(const EpuCall& call, SymbolId id) {
  return id == kSymbolNone ? "" : call.epu->SymbolName(id);
}

// ---- "?Item" ---------------------------------------------------------------

void ItemResult(const EpuCall& call, bool yes) { SetNumberResult(call, yes ? kFixedOne : 0); }

// Most members here and in the tables below read their arguments before they test the module, so a
// bad argument is reported even when there is nothing to act on. ItemResult answers in the scaled
// form, where yes is kFixedOne and not 1.
const BuiltinMember kItem[] = {
    {"Show",
     [](const EpuCall&) {
       if (g_pCarryItem) g_pCarryItem->SetHidden(0);
     }},
    {"Hide",
     [](const EpuCall&) {
       if (g_pCarryItem) g_pCarryItem->SetHidden(1);
     }},
    {"SetPlace",
     [](const EpuCall& call) {
       const SymbolId place = SymbolArgument(call, 0, '@');
       const SymbolId item = SymbolArgument(call, 1, '^');
       const std::int32_t hidden = IntArgument(call, 2);
       // Both symbols must be valid, since a reader that failed answers kSymbolNone and the call
       // still runs on.
       if (g_pScene && place != kSymbolNone && item != kSymbolNone) g_pScene->Add(place, item, hidden);
     }},
    {"Add",
     [](const EpuCall& call) {
       const SymbolId item = SymbolArgument(call, 0, '^');
       if (g_pTotalItem && item != kSymbolNone) g_pTotalItem->GiveItem(item);
     }},
    {"Lose",
     [](const EpuCall& call) {
       const SymbolId item = SymbolArgument(call, 0, '^');
       if (g_pTotalItem && item != kSymbolNone) g_pTotalItem->LoseItem(item);
       // The answer is the raw number 1, whatever happened to the item.
       SetNumberResult(call, 1);
     }},
    {"Operate",
     [](const EpuCall& call) {
       // Used 1, used 2, the extra item, the result.
       SymbolId items[4];
       // All four are read before any is stored. One that is missing or not a '^' name is reported
       // and stored as none, so nothing of the previous operation stays in Meta()->values.
       for (int i = 0; i < 4; ++i) items[i] = SymbolArgument(call, i, '^');
       if (Meta())
         for (int i = 0; i < 4; ++i) Meta()->values[i] = items[i];
     }},
    {"IsFind",
     [](const EpuCall& call) {
       const SymbolId item = SymbolArgument(call, 0, '^');
       // A non-zero g_FlowChartBytes[2] answers yes for whatever item is asked about, even one
       // that failed to read.
       ItemResult(call, g_FlowChartBytes[2] || (g_pTotalItem && item != kSymbolNone && g_pTotalItem->IsFound(item)));
     }},
    {"IsHand",
     [](const EpuCall& call) {
       const SymbolId item = SymbolArgument(call, 0, '^');
       // IsInHand is asked by name, while the neighbouring questions pass the symbol itself.
       ItemResult(call, g_pTotalItem && item != kSymbolNone && g_pTotalItem->IsInHand(Name(call, item)));
     }},
    {"IsPut",
     [](const EpuCall& call) {
       const SymbolId item = SymbolArgument(call, 0, '^');
       ItemResult(call, g_pTotalItem && item != kSymbolNone && g_pTotalItem->IsPut(item));
     }},
    {"DisableHit",
     [](const EpuCall& call) {
       const SymbolId item = SymbolArgument(call, 0, '^');
       // The item stops reacting in the view shown now; the script names no view.
       if (g_pScene && item != kSymbolNone) g_pScene->DisableHit(ShownView(), item);
     }},
    {"Put",
     [](const EpuCall& call) {
       const SymbolId item = SymbolArgument(call, 0, '^');
       if (item == kSymbolNone) return;
       // The item goes into the shown view, not hidden, and then leaves the carried items, which
       // know it by name. With no shown view the scene is not touched.
       if (g_pScene && ShownView() != kSymbolNone) g_pScene->Add(ShownView(), item, 0);
       if (g_pCarryItem) g_pCarryItem->RemoveItemByName(Name(call, item));
     }},
    {"Get",
     [](const EpuCall& call) {
       const SymbolId item = SymbolArgument(call, 0, '^');
       // WaitSE tests this mode for 2 when it decides whether to cut a sound short, so resetting
       // it here also turns that path off.
       g_ReadMode = 0;
       if (g_pTotalItem && item != kSymbolNone) g_pTotalItem->GetItem(item);
       // The item is given before the screen opens or refreshes, so the screen can already show
       // it. An item screen that is open is refreshed through the hook and not opened a second
       // time.
       if (g_pRuredGame && !g_pRuredGame->IsItemScreen()) {
         // The second argument is 1 when the interpreter finds the call "?System" "CallNovel",
         // otherwise 0.
         g_pRuredGame->ShowScreen(kTypeItem, call.epu->IsCallAt("?System", "CallNovel") ? 1 : 0);
       } else if (g_RefreshItemScreen) {
         g_RefreshItemScreen();
       }
       // This must come after the screen, which may have replaced the interpreter's run state.
       KeepScriptRunning(call);
     }},
};

// ---- "?View" ---------------------------------------------------------------

// A view move: the script is kept running during it, and after it unless the
// move raised an event.
template <typename Move>
void ViewMove(const EpuCall& call, Move move) {
  // The running state is set before the move, so that an event the move raises is still there
  // afterwards; the call below then leaves that event pending. Setting it to running without that
  // test would lose the event.
  KeepScriptRunning(call);
  move();
  KeepRunningUnlessEvent(call);
}

template <typename Start>
void ForTargetOverFrames(const EpuCall& call, Start start) {
  // The effects share this order of arguments: target first, frames second, and their own values
  // from the third on. Target 3 starts the effect on both room sets with the same frame count.
  const std::int32_t target = IntArgument(call, 0), frames = IntArgument(call, 1);
  ForTarget(target, [&](IRoomSet* set) { start(set, frames); });
}

// The record is the six 32-bit values laid end to end in the machine's byte order, 6 * 4 = 24
// bytes. The sizes in the signature do not bind callers, because array parameters are only
// pointers.
void ColourRecord(const std::int32_t values[6], std::uint8_t record[24]) { std::memcpy(record, values, 24); }

// Red lies in the lowest byte, so (255, 128, 0) gives 0x000080FF. Each value is cut to its low 8
// bits, so 256 counts as 0.
std::uint32_t BrightWord(std::int32_t r, std::int32_t g, std::int32_t b) {
  return (static_cast<std::uint32_t>(r) & 0xFF) | (static_cast<std::uint32_t>(g) & 0xFF) << 8 |
         (static_cast<std::uint32_t>(b) & 0xFF) << 16;
}

// Over `frames` steps the front layer's blend (the layer the room set has
// just drawn into) goes from 0 to 1 (one step: 1 at once), with a frame wait
// (value 15) each.
void BlendFrontIn(const EpuCall& call, std::int32_t frames) {
  // Five frames give the alphas 0, 0.25, 0.5, 0.75 and 1. A count of 0 or less runs no step and
  // leaves the alpha as it was. Dividing by frames - 1 makes the last step reach exactly 1, and
  // the single-step case is split off because it would divide by 0.
  for (std::int32_t s = 0; s < frames; ++s) {
    // The front sprite is looked up again at each step, because other code runs during the frame
    // wait and the sprite may have changed or gone.
    if (CSprite1* front = GetRenderNodes().currentPicture)
      front->alpha = frames <= 1 ? 1.0f : static_cast<float>(s) / static_cast<float>(frames - 1);
    Frame(call, 15);
  }
}

void Back2Room(const EpuCall& call) {
  const std::int32_t frames = IntArgument(call, 0);
  LogPrint("BackRoom\n");
  // The layers exchange places, the front one staying upper, so the room
  // drawn next blends in over what was shown.
  SwapLayers(true);
  // The room must be drawn after the swap; drawn before it, the new image would end up in the back
  // layer and the blend would bring in the old one.
  if (g_pRoomSet1) g_pRoomSet1->ShowRoom();
  BlendFrontIn(call, frames);
}

// A room set takes part in a picture change when it shows the old picture
// and the new one belongs to its view: the view is the old picture's own
// (whose picture the scene now replaces) or the new picture's.  A view that
// shows the old picture in place of its own keeps it: entering it again
// would show the old picture anyway.
bool TakesPart(IRoomSet* set, SymbolId from, SymbolId to) {
  if (!set || from == kSymbolNone || to == kSymbolNone) return false;
  // For a change from A to B, a set whose base is A passes with the view A or B. With the view C,
  // which only borrows picture A, it fails.
  const SymbolId view = set->GetView();
  return set->GetBaseView() == from && (view == from || view == to);
}

// The set draws the new picture in place of the old one, its view's name
// unchanged.
void SwitchPicture(IRoomSet* set, SymbolId to) {
  // The new base has to be set before ShowRoom, which draws from it.
  set->SetBaseView(to, 1);
  set->ShowRoom();
}

// The argument count selects the form. Two arguments are old and new picture, blended over 30
// frames; a third gives the frames; four are two pairs of old and new, again with 30 frames. The
// work has two stages: first find which room sets are affected and tell the scene, then redraw
// those sets.
void ChangePicture(const EpuCall& call) {
  const SymbolId old1 = SymbolArgument(call, 0, '@');
  const SymbolId new1 = SymbolArgument(call, 1, '@');
  const bool pairs = call.count == 4;
  const SymbolId old2 = pairs ? SymbolArgument(call, 2, '@') : kSymbolNone;
  const SymbolId new2 = pairs ? SymbolArgument(call, 3, '@') : kSymbolNone;
  IRoomSet* const sets[2] = {g_pRoomSet1, g_pRoomSet2};
  // One entry per room set: the picture it must change to, or none when it takes no part.
  SymbolId target[2] = {kSymbolNone, kSymbolNone};
  for (int p = 0; p < (pairs ? 2 : 1); ++p) {
    const SymbolId from = p == 0 ? old1 : old2, to = p == 0 ? new1 : new2;
    // A pair with an unreadable name is skipped whole, so the other pair can still take effect.
    if (from == kSymbolNone || to == kSymbolNone) continue;
    // The sets are tested before the scene learns of the change, and they are switched only after
    // both pairs are through. If both pairs fit one set, the later pair wins.
    for (int i = 0; i < 2; ++i)
      if (TakesPart(sets[i], from, to)) target[i] = to;
    // The scene is told even when no set shows the old picture, so the change also holds for a
    // view that is entered later.
    if (g_pScene) g_pScene->SetPicture(from, to);
  }
  // Nothing on show is affected, so no redraw and no frame wait follow.
  if (target[0] == kSymbolNone && target[1] == kSymbolNone) return;
  const std::int32_t frames = call.count == 3 ? IntArgument(call, 2) : 30;
  const char* script = Meta() ? GlobalStringIds::Str(Meta()->place) : "";
  // One particular change, recognised by the place's name and both picture names, is made at once
  // whatever the frame count. The names are compared byte for byte, so the escapes must stay
  // exactly as they are.
  const bool box = std::strcmp(script ? script : "", "~B32") == 0 &&
                   std::strcmp(Name(call, old1), "@\x83\x7b\x83\x62\x83\x4e\x83\x58\x81\xa1\x8a\x4a\x82\xa2\x82\xbd") == 0 &&
                   std::strcmp(Name(call, new1), "@\x83\x7b\x83\x62\x83\x4e\x83\x58") == 0;
  if (box || frames == 0) {
    // Without a blend, each affected set is switched directly and the layers keep their places.
    for (int i = 0; i < 2; ++i)
      if (target[i] != kSymbolNone) SwitchPicture(sets[i], target[i]);
    return;
  }
  if (target[0] == kSymbolNone) return;
  // The old picture stays behind while the new one blends in over it.
  SwapLayers(true);
  // The switch follows the swap, so the new picture is drawn into the layer that has just become
  // the front one.
  SwitchPicture(sets[0], target[0]);
  BlendFrontIn(call, frames);
  // After the blend the front layer covers the old picture, so the back layer's sprite can be
  // released. Releasing it earlier would leave the new picture blending in over nothing.
  if (CSprite1* back = GetRenderNodes().previousPicture) back->Release();
}

// The moves go through ViewMove, because they can raise an event. The colour effects go through
// ForTargetOverFrames: the In members pass a strength of 32 and the Out members pass 0.
const BuiltinMember kView[] = {
    {"Goto",
     [](const EpuCall& call) {
       const SymbolId to = SymbolArgument(call, 0, '@');
       // The place the move starts from is asked for when the move runs, not when the arguments
       // are read.
       ViewMove(call, [&] { ViewGoto(ShownView(), to); });
     }},
    {"Zoom",
     [](const EpuCall& call) {
       const SymbolId to = SymbolArgument(call, 0, '@');
       ViewMove(call, [&] { ViewZoom(to); });
     }},
    {"Back",
     [](const EpuCall& call) {
       const std::int32_t frames = IntArgument(call, 0);
       // The value is not used; reading it makes a missing second argument show up as a report.
       IntArgument(call, 1);
       ViewMove(call, [&] { ViewBack(frames); });
     }},
    {"Set",
     [](const EpuCall& call) {
       const SymbolId view = SymbolArgument(call, 0, '@');
       // This only records the view. No move starts, and a failed argument records none.
       if (Meta()) Meta()->view = view;
     }},
    {"Warp",
     [](const EpuCall& call) {
       const SymbolId to = SymbolArgument(call, 0, '@');
       ViewMove(call, [&] { ViewWarp(to); });
     }},
    {"SetPicture", [](const EpuCall&) {}},
    {"SepiaIn", [](const EpuCall& c) { ForTargetOverFrames(c, [](IRoomSet* s, std::int32_t f) { s->StartSepia(32, f); }); }},
    {"SepiaOut", [](const EpuCall& c) { ForTargetOverFrames(c, [](IRoomSet* s, std::int32_t f) { s->StartSepia(0, f); }); }},
    {"MonoIn", [](const EpuCall& c) { ForTargetOverFrames(c, [](IRoomSet* s, std::int32_t f) { s->StartMono(32, f); }); }},
    {"MonoOut", [](const EpuCall& c) { ForTargetOverFrames(c, [](IRoomSet* s, std::int32_t f) { s->StartMono(0, f); }); }},
    {"ColorIn",
     [](const EpuCall& call) {
       std::int32_t values[6];
       // The six colour values follow target and frames, so they are arguments 2 to 7 and a full
       // call has eight.
       for (int i = 0; i < 6; ++i) values[i] = IntArgument(call, 2 + i);
       std::uint8_t record[24];
       ColourRecord(values, record);
       // Both room sets are given the same record. It lives on the stack of this call, so the
       // pointer is good only while StartColor runs.
       ForTargetOverFrames(call, [&](IRoomSet* s, std::int32_t f) { s->StartColor(32, f, record); });
     }},
    {"ColorOut",
     [](const EpuCall& call) {
       // The way out takes no colours from the script and uses these fixed values in the layout
       // ColorIn fills from its arguments.
       static const std::int32_t kValues[6] = {239, 66, 0, 255, 128, 0};
       std::uint8_t record[24];
       ColourRecord(kValues, record);
       ForTargetOverFrames(call, [&](IRoomSet* s, std::int32_t f) { s->StartColor(0, f, record); });
     }},
    {"BrightIn",
     [](const EpuCall& call) {
       const std::int32_t range = IntArgument(call, 2);
       // Only a call with exactly six arguments carries its own colour; any other count uses
       // white, the word 0x00FFFFFF.
       const std::uint32_t word = call.count == 6
                                      ? BrightWord(IntArgument(call, 3), IntArgument(call, 4), IntArgument(call, 5))
                                      : BrightWord(255, 255, 255);
       ForTargetOverFrames(call, [&](IRoomSet* s, std::int32_t f) { s->StartBrightColor(32, f, range, word); });
     }},
    {"BrightOut",
     [](const EpuCall& call) {
       const std::int32_t range = IntArgument(call, 2);
       // The way out passes the range but no colour word, so the script does not have to repeat
       // the colour it faded in with.
       ForTargetOverFrames(call, [&](IRoomSet* s, std::int32_t f) { s->StartBright(0, f, range); });
     }},
    {"Back2Room", &Back2Room},
    {"ChangePicture", &ChangePicture},
};

// ---- "?BG" -----------------------------------------------------------------

std::int32_t LayerNumber(std::int32_t layer) { return layer == 1 ? 9 : layer == 3 ? 10 : 8; }

// RGB555 from three 0-255 values; bit 15 from bit 15 of the first.
std::uint16_t Colour(std::int32_t r, std::int32_t g, std::int32_t b) {
  // Dropping the low three bits maps 0-255 to 0-31, so the values 0 to 7 all become 0.
  const auto five = [](std::int32_t v) { return (static_cast<std::uint32_t>(v) >> 3) & 0x1F; };
  // (255, 128, 8) gives 31, 16 and 1, which pack to 0x061F. A first value of 0x8000 gives red 0
  // with bit 15 set.
  return static_cast<std::uint16_t>(five(r) | five(g) << 5 | five(b) << 10 | (static_cast<std::uint32_t>(r) & 0x8000));
}

// A script's layer number passes through LayerNumber, where 1 becomes 9, 3 becomes 10 and any
// other number becomes 8. An odd layer number is therefore drawn on layer 8 and not refused.
const BuiltinMember kBg[] = {
    {"Add",
     [](const EpuCall& call) {
       const SymbolId place = SymbolArgument(call, 0, '@');
       const SymbolId object = SymbolArgument(call, 1, '@');
       const std::int32_t hidden = IntArgument(call, 2);
       if (g_pScene && place != kSymbolNone && object != kSymbolNone) g_pScene->Add(place, object, hidden);
     }},
    {"Del",
     [](const EpuCall& call) {
       const SymbolId place = SymbolArgument(call, 0, '@');
       const SymbolId object = SymbolArgument(call, 1, '@');
       if (g_pScene && place != kSymbolNone && object != kSymbolNone) g_pScene->Remove(place, object);
     }},
    {"Fill",
     [](const EpuCall& call) {
       std::int32_t v[6];
       for (int i = 0; i < 6; ++i) v[i] = IntArgument(call, i);
       // The arguments are layer, three colour values and two more that are handed on unchanged.
       if (g_pBG) g_pBG->Fill(LayerNumber(v[0]), Colour(v[1], v[2], v[3]), 1, v[4], v[5]);
     }},
    {"Picture",
     [](const EpuCall& call) {
       const std::int32_t layer = IntArgument(call, 0);
       const char* name = NameArgument(call, 1, ':');
       const std::int32_t a = IntArgument(call, 2), b = IntArgument(call, 3), c = IntArgument(call, 4);
       // When the ending was cut short, the picture is not put up. The test comes after the
       // readers, so bad arguments are still reported.
       if (EndingSkips()) return;
       if (g_pBG) g_pBG->Picture(LayerNumber(layer), name, 1, a, b, c);
     }},
    {"Slide",
     [](const EpuCall& call) {
       const std::int32_t layer = IntArgument(call, 0), target = IntArgument(call, 1), frames = IntArgument(call, 2);
       if (g_pBG) g_pBG->Slide(LayerNumber(layer), target, frames);
     }},
    {"Wipe",
     [](const EpuCall& call) {
       const std::int32_t layer = IntArgument(call, 0);
       const char* name = NameArgument(call, 1, ':');
       const std::int32_t a = IntArgument(call, 2), b = IntArgument(call, 3), c = IntArgument(call, 4);
       if (g_pBG) g_pBG->Wipe(LayerNumber(layer), name, a, b, c);
     }},
    {"WipeFill",
     [](const EpuCall& call) {
       std::int32_t v[7];
       for (int i = 0; i < 7; ++i) v[i] = IntArgument(call, i);
       // The colour sits between the layer and the last three values, as in Fill, so v[1] to v[3]
       // merge into one word.
       if (g_pBG) g_pBG->WipeFill(LayerNumber(v[0]), Colour(v[1], v[2], v[3]), v[4], v[5], v[6]);
     }},
    {"Picture2",
     [](const EpuCall& call) {
       const std::int32_t layer = IntArgument(call, 0);
       const char* name = NameArgument(call, 1, ':');
       const std::int32_t frames = IntArgument(call, 2);
       std::int32_t placement[4];
       // The four placement values come after the frames, as arguments 3 to 6.
       for (int i = 0; i < 4; ++i) placement[i] = IntArgument(call, 3 + i);
       if (g_pBG) g_pBG->Picture2(LayerNumber(layer), name, frames, placement);
     }},
    {"Picture2Move",
     [](const EpuCall& call) {
       std::int32_t v[6];
       for (int i = 0; i < 6; ++i) v[i] = IntArgument(call, i);
       // v + 1 hands over the four values v[1] to v[4] as one array, and v[5] goes separately.
       // Here the placement comes before the last value, whereas Picture2 takes its frames before
       // the placement.
       if (g_pBG) g_pBG->Picture2Move(LayerNumber(v[0]), v + 1, v[5]);
     }},
    {"Earthquake",
     [](const EpuCall& call) {
       std::int32_t v[5];
       for (int i = 0; i < 5; ++i) v[i] = IntArgument(call, i);
       // The first argument chooses the room sets and the other four go to each chosen set alike.
       ForTarget(v[0], [&](IRoomSet* s) { s->StartShake(v[1], v[2], v[3], v[4]); });
     }},
    {"EarthquakeStop", [](const EpuCall& call) { ForTarget(IntArgument(call, 0), [](IRoomSet* s) { s->StopShake(); }); }},
    {"FadeIn",
     [](const EpuCall&) {
       // The two sets are brought to full by different calls, and the script's arguments are not
       // read.
       if (g_pRoomSet1) g_pRoomSet1->SetFull();
       if (g_pRoomSet2) g_pRoomSet2->SetFullAny();
     }},
    {"FadeOut", [](const EpuCall& call) { LayerFadeOut(10, IntArgument(call, 0)); }},
};

// ---- "?Sound" --------------------------------------------------------------

const char* SoundName(const EpuCall& call, int k) { return TextArgument(call, k, ':'); }
// The braces guarantee that argument k is read before k + 1, so reports come out in argument
// order. The two arrive in the order in which Trace fills the same struct with {127, 0}.
SoundParams Params(const EpuCall& call, int k) { return SoundParams{IntArgument(call, k), IntArgument(call, k + 1)}; }

// Frame waits (value 15) until the effect has ended; never on one that loops.
void WaitForEffect(const EpuCall& call, const char* name, const char* who) {
  if (!g_pSound) return;
  // A looping effect would keep the wait below going for ever, so it is logged and passed over.
  if (g_pSound->IsLooping(name)) {
    LogPrint("%s: %s loops; not waited for\n", who, name);
    return;
  }
  while (g_pSound->IsPlaying(name)) Frame(call, 15);
}

// Most members use the name without its ':' and do nothing when it is empty. Where a sound is
// loaded, the load comes before the play.
const BuiltinMember kSound[] = {
    {"Clear",
     [](const EpuCall&) {
       if (g_pSound) g_pSound->Clear();
     }},
    {"LoadSE",
     [](const EpuCall& call) {
       const char* name = SoundName(call, 0);
       if (g_pSound && name[0]) g_pSound->LoadSE(name);
     }},
    {"PlaySE",
     [](const EpuCall& call) {
       const char* name = SoundName(call, 0);
       const SoundParams p = Params(call, 1);
       if (!g_pSound || !name[0]) return;
       // Loading here means that a script need not call LoadSE before it.
       g_pSound->LoadSE(name);
       g_pSound->PlaySE(name, &p);
     }},
    {"SetVolSE",
     [](const EpuCall& call) {
       // This call wants the whole symbol name with its ':', unlike its neighbours, which use
       // SoundName.
       const char* tagged = NameArgument(call, 0, ':');
       const SoundParams p = Params(call, 1);
       if (g_pSound && tagged[0]) g_pSound->SetVolumeTagged(tagged, 0, &p);
     }},
    {"SetPanSE",
     [](const EpuCall& call) {
       const char* name = SoundName(call, 0);
       const std::int32_t pan = IntArgument(call, 1);
       // Read only so that a missing third argument is reported; the value is dropped.
       IntArgument(call, 2);
       if (g_pSound && name[0]) g_pSound->SetPan(name, pan);
     }},
    {"PlaySysSE",
     [](const EpuCall& call) {
       const char* name = SoundName(call, 0);
       const SoundParams p = Params(call, 1);
       // Nothing is loaded here, in contrast to PlaySE. Trace treats names that begin with SE_SYS
       // in the same way.
       if (g_pSound && name[0]) g_pSound->PlaySE(name, &p);
     }},
    {"StopSE",
     [](const EpuCall& call) {
       const char* name = SoundName(call, 0);
       const std::int32_t fade = IntArgument(call, 1);
       if (g_pSound && name[0]) g_pSound->StopByName(name, fade);
     }},
    {"StopSysSE",
     [](const EpuCall& call) {
       const char* name = SoundName(call, 0);
       const std::int32_t fade = IntArgument(call, 1);
       if (g_pSound && name[0]) g_pSound->StopByName(name, fade);
     }},
    {"WaitSE",
     [](const EpuCall& call) {
       const char* name = SoundName(call, 0);
       if (!g_pSound || !name[0]) return;
       // Three cases end the sound at once: the automatic mode, a debug module that forbids
       // waiting, and read mode 2 on a line that may be skipped. Without a debug module only the
       // first can apply.
       const bool stop = AutoMode() || (g_pDebug && !g_pDebug->MayWait()) ||
                         (g_ReadMode == 2 && g_pDebug && g_pDebug->CanSkipLine());
       if (stop) {
         // The sound is stopped with fade 0, so that it does not run on into steps that were meant
         // to follow it.
         g_pSound->StopByName(name, 0);
         return;
       }
       // The who text only names the member in the log. WaitSysSE comes straight here, without the
       // tests above.
       WaitForEffect(call, name, "WaitSE");
     }},
    {"WaitSysSE", [](const EpuCall& call) { WaitForEffect(call, SoundName(call, 0), "WaitSysSE"); }},
    {"LoadBGM",
     [](const EpuCall& call) {
       const char* name = SoundName(call, 0);
       if (g_pSound && name[0]) g_pSound->LoadBGM(name);
     }},
    {"PlayBGM",
     [](const EpuCall& call) {
       const char* name = SoundName(call, 0);
       const SoundParams p = Params(call, 1);
       if (!g_pSound || !name[0]) return;
       g_pSound->LoadBGM(name);
       // PlayBGM takes no name and plays what was loaded last, so the load above must come
       // directly before it.
       g_pSound->PlayBGM(&p);
     }},
    {"SetVolumeBGM",
     [](const EpuCall& call) {
       // There is no name argument, so the two sound values start at argument 0.
       const SoundParams p = Params(call, 0);
       if (g_pSound) g_pSound->SetBGMVolume(&p);
     }},
    {"StopBGM",
     [](const EpuCall& call) {
       const std::int32_t fade = IntArgument(call, 0);
       if (g_pSound) g_pSound->StopBGM(fade);
     }},
    {"PlayStream",
     [](const EpuCall& call) {
       const char* name = SoundName(call, 0);
       const SoundParams p = Params(call, 1);
       if (g_pSound && name[0]) g_pSound->PlayStream(name, &p);
     }},
    {"SetVolumeStream",
     [](const EpuCall& call) {
       const SoundParams p = Params(call, 0);
       if (g_pSound) g_pSound->SetStreamVolume(&p);
     }},
    {"StopStream",
     [](const EpuCall& call) {
       const std::int32_t fade = IntArgument(call, 0);
       if (g_pSound) g_pSound->StopStream(fade);
     }},
};

// ---- "?Chara" --------------------------------------------------------------

const char* CharaKey(const EpuCall& call) { return NameArgument(call, 0, '&'); }

const BuiltinMember kChara[] = {
    {"In",
     [](const EpuCall& call) {
       const char* key = CharaKey(call);
       // Five arguments are key, pose, x, y and frames. Four leave out y, and the place is then
       // worked out below from the screen in use.
       if (call.count >= 5) {
         const std::int32_t pose = IntArgument(call, 1);
         const std::int32_t point[2] = {IntArgument(call, 2), IntArgument(call, 3)};
         const std::int32_t frames = IntArgument(call, 4);
         if (g_pRoomChara && key[0]) g_pRoomChara->InAt(key, pose, point, frames);
         return;
       }
       const std::int32_t pose = IntArgument(call, 1), x = IntArgument(call, 2), frames = IntArgument(call, 3);
       if (!g_pRoomChara || !key[0]) return;
       // Room mode holds while the escape part is active with the room set's guide option on, or
       // on the item screen. Each pointer is tested before it is used, and a missing game object
       // counts as not in room mode.
       const bool roomMode = g_pRuredGame && ((g_pRuredGame->IsEscapeActive(0) && g_pRoomSet1 &&
                                               g_pRoomSet1->GetGuideOption()) ||
                                              g_pRuredGame->IsItemScreen());
       if (roomMode) {
         // In room mode the character stands at the fixed height 60 and takes the pose 200 higher,
         // so pose 3 becomes 203.
         const std::int32_t point[2] = {x, 60};
         g_pRoomChara->InAt(key, pose + 200, point, frames);
       } else {
         g_pRoomChara->InX(key, pose, x, frames);
       }
     }},
    {"Out",
     [](const EpuCall& call) {
       const char* key = CharaKey(call);
       const std::int32_t frames = IntArgument(call, 1);
       if (g_pRoomChara && key[0]) g_pRoomChara->Out(key, frames);
     }},
    {"Out_All",
     [](const EpuCall& call) {
       const std::int32_t frames = IntArgument(call, 0);
       if (g_pRoomChara) g_pRoomChara->OutAll(frames);
     }},
    {"Slide",
     [](const EpuCall& call) {
       const char* key = CharaKey(call);
       const std::int32_t pose = IntArgument(call, 1);
       // Five arguments are key, pose, start x, target x and frames. With four there is no start,
       // and argument 2 is the target.
       const bool from = call.count >= 5;
       const std::int32_t x = IntArgument(call, 2);
       const std::int32_t to[2] = {from ? IntArgument(call, 3) : x, 0};
       // The frames come last in both forms, so their index moves with the form.
       const std::int32_t frames = IntArgument(call, from ? 4 : 3);
       if (!g_pRoomChara || !key[0]) return;
       // Slide is horizontal only, so y is 0 in both points.
       const std::int32_t start[2] = {x, 0};
       if (from) g_pRoomChara->SlideFrom(key, pose, start, to, frames);
       else g_pRoomChara->Slide(key, pose, to, frames);
     }},
    {"SlideXY",
     [](const EpuCall& call) {
       const char* key = CharaKey(call);
       const std::int32_t pose = IntArgument(call, 1);
       // Here the frames stay at argument 4 in both forms. In the long form arguments 2 and 3 are
       // the start and 5 and 6 the target; in the short form 2 and 3 are the target themselves.
       const bool from = call.count >= 7;
       const std::int32_t start[2] = {IntArgument(call, 2), IntArgument(call, 3)};
       // Arguments 5 and 6 are read only in the long form; reading them in a short call would
       // report them as missing.
       const std::int32_t to[2] = {from ? IntArgument(call, 5) : start[0], from ? IntArgument(call, 6) : start[1]};
       const std::int32_t frames = IntArgument(call, 4);
       if (!g_pRoomChara || !key[0]) return;
       if (from) g_pRoomChara->SlideFrom(key, pose, start, to, frames);
       else g_pRoomChara->Slide(key, pose, to, frames);
     }},
    {"Scroll",
     [](const EpuCall& call) {
       const std::int32_t frames = IntArgument(call, 0), dx = IntArgument(call, 1);
       // The same call as ScrollXY makes, with a vertical distance of 0.
       if (g_pRoomChara) g_pRoomChara->ScrollXY(frames, dx, 0);
     }},
    {"ScrollXY",
     [](const EpuCall& call) {
       const std::int32_t frames = IntArgument(call, 0), dx = IntArgument(call, 1), dy = IntArgument(call, 2);
       if (g_pRoomChara) g_pRoomChara->ScrollXY(frames, dx, dy);
     }},
    {"AnimeStop",
     [](const EpuCall& call) {
       const char* key = CharaKey(call);
       // The request is repeated with a frame wait between tries for as long as the character
       // module answers true. The module pointer is tested on each round, because it may be gone
       // after a wait.
       const std::int32_t loops = IntArgument(call, 1);
       while (g_pRoomChara && key[0] && g_pRoomChara->AnimeStop(key, loops)) Frame(call);
     }},
    {"Wink",
     [](const EpuCall& call) {
       const char* key = CharaKey(call);
       // Any non-zero whole number turns it on. The reader drops fractions, so raw 512 (0.5)
       // counts as 0 and turns it off.
       const std::uint8_t on = IntArgument(call, 1) != 0;
       if (g_pRoomChara && key[0]) g_pRoomChara->Wink(key, on);
     }},
    {"Name",
     [](const EpuCall& call) {
       const char* key = CharaKey(call);
       const std::int32_t side = IntArgument(call, 1);
       // The name side goes to the module for all characters, not to the one for the room, so it
       // can be set while no room characters exist.
       if (g_pTotalChara && key[0]) g_pTotalChara->SetNameSide(key, side);
     }},
};

// ---- "?Sprite" -------------------------------------------------------------

// The animations are named by the whole ':' symbol name; the module drops
// the ':' itself where it makes the file name ("sprite/%s").
const char* SpriteName(const EpuCall& call, int k) { return NameArgument(call, k, ':'); }

// Load creates an animation under its name and the other members find it by that name. Each of
// them does nothing for an empty name.
const BuiltinMember kSprite[] = {
    {"Load",
     [](const EpuCall& call) {
       const std::int32_t manager = IntArgument(call, 0);
       const char* name = SpriteName(call, 1);
       // The braces fix the reading order, x before y, as in the other position arrays.
       const std::int32_t position[2] = {IntArgument(call, 2), IntArgument(call, 3)};
       const std::int32_t alpha = IntArgument(call, 4);
       if (g_pAnime && name[0]) g_pAnime->Create(manager, name, position, alpha);
     }},
    {"Move",
     [](const EpuCall& call) {
       const char* name = SpriteName(call, 0);
       const std::int32_t time = IntArgument(call, 1);
       const std::int32_t position[2] = {IntArgument(call, 2), IntArgument(call, 3)};
       // The time comes before the position, both in the script's call and here; Curve follows the
       // same order.
       if (g_pAnime && name[0]) g_pAnime->MoveTo(name, time, position);
     }},
    {"Curve",
     [](const EpuCall& call) {
       const char* name = SpriteName(call, 0);
       const std::int32_t time = IntArgument(call, 1);
       const std::int32_t position[2] = {IntArgument(call, 2), IntArgument(call, 3)};
       if (g_pAnime && name[0]) g_pAnime->CurveTo(name, time, position);
     }},
    {"Out",
     [](const EpuCall& call) {
       const char* name = SpriteName(call, 0);
       const std::int32_t length = IntArgument(call, 1);
       // Out takes a length for the fade, while End deletes the animation at once.
       if (g_pAnime && name[0]) g_pAnime->FadeOut(name, length);
     }},
    {"End",
     [](const EpuCall& call) {
       const char* name = SpriteName(call, 0);
       if (g_pAnime && name[0]) g_pAnime->Delete(name);
     }},
};

// The count comes from the array's own size, so a new entry needs no other change. It works on
// real arrays only; given a pointer, sizeof would yield a wrong count.
#define TABLE(t) BuiltinTable{t, static_cast<int>(sizeof t / sizeof t[0])}

}  // namespace

// Declared by hand, since no included header does it; the signature must match the definition
// beside the "?Math" table.
BuiltinTable MathMemberTable();

// A null members pointer tells CallMember that the object has no table and that it should go on
// with its other cases. An object whose table merely lacks the member ends the call there, so a
// new table takes its name away from script functions and timeline objects.
BuiltinTable ObjectMemberTable(const char* object) {
  if (!object) return {nullptr, 0};
  if (std::strcmp(object, "?Item") == 0) return TABLE(kItem);
  if (std::strcmp(object, "?View") == 0) return TABLE(kView);
  if (std::strcmp(object, "?BG") == 0) return TABLE(kBg);
  if (std::strcmp(object, "?Sound") == 0) return TABLE(kSound);
  if (std::strcmp(object, "?Chara") == 0) return TABLE(kChara);
  if (std::strcmp(object, "?Sprite") == 0) return TABLE(kSprite);
  if (std::strcmp(object, "?Math") == 0) return MathMemberTable();
  return {nullptr, 0};
}
