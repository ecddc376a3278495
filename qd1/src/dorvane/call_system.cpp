// "?System": play modes, the game's screens, other scripts, waits, the
// message window, the guide bar, movies and achievements.  The table keeps
// the members in the order the dispatcher compares them.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "dorvane/builtin_args.h"
#include "dorvane/builtin_steps.h"
#include "dorvane/builtins.h"
#include "dorvane/epu.h"
#include "framework/achievement/achievement.h"
#include "framework/app/options.h"
#include "framework/input/pad.h"
#include "framework/movie/movie.h"
#include "framework/system/log.h"
#include "game/anime/anime.h"
#include "game/anime/sprite_manager.h"
#include "game/bg/bg.h"
#include "game/bg/interpolate_step.h"
#include "game/chara/room_chara.h"
#include "game/game/director.h"
#include "game/game/flag.h"
#include "game/game/global_string.h"
#include "game/game/item.h"
#include "game/game/meta.h"
#include "game/game/modules.h"
#include "game/game/module_pointers.h"
#include "game/game/room_set.h"
#include "game/game/scene.h"
#include "game/game/search.h"
#include "game/guide/iguide.h"
#include "game/novel/debug.h"
#include "game/novel/ending.h"
#include "game/novel/novel_view.h"
#include "game/render/palette.h"
#include "game/render/render.h"
#include "game/save/save_slots.h"
#include "game/save/system_options.h"
#include "dorvane/flash.h"
#include "game/screen/start_rows.h"

namespace {

using namespace builtin;

// A null `g_pMeta` stays null through the cast, so each caller tests the result before it touches
// a field.
CMeta* Meta() { return static_cast<CMeta*>(g_pMeta); }

// Answers 0 when there is no game object. "EscapeScreen" and "StartScreen" read 0 as a refusal and
// let the script go on, so a missing game does not stall them.
std::int32_t Show(std::int32_t type, std::int32_t kind) {
  return g_pRuredGame ? g_pRuredGame->ShowScreen(type, kind) : 0;
}

// Drops the answer of `Show`: the script is kept running whether or not the screen was opened.
void ShowAndKeepRunning(const EpuCall& call, std::int32_t type, std::int32_t kind) {
  Show(type, kind);
  KeepScriptRunning(call);
}

void RefreshGuideIcons() {
  if (g_pGuide) g_pGuide->UpdateToggleName();
}

void RoomSetsResetColor() {
  for (IRoomSet* set : {g_pRoomSet1, g_pRoomSet2})
    if (set) set->ResetColor();
}

void ClearSpriteManagers() {
  for (ISpriteManager* m : g_pSpriteManager)
    if (m) m->Clear();
}

// Both layers covered with black (layer number 10), arguments 1, 0, 2.
void FillBothBlack() {
  if (g_pBG) g_pBG->Fill(10, 0, 1, 0, 2);
}

// The name of argument 0 as a script name; "" (reported) when it names none.
const char* ScriptArgument(const EpuCall& call) {
  // The result is never null, so callers need only test `script[0]`. A missing argument, a value
  // that is not a symbol and a symbol without a name all end in the same report.
  const char* script = call.count > 0 && call.Arg(0).IsSymbolType() ? call.epu->SymbolName(call.Arg(0).Symbol()) : "";
  if (!script || !script[0]) {
    ReportBuiltinError(call, kErrorParameter);
    return "";
  }
  return script;
}

// `RequestCall` with the name of argument 0 as script and `label`; nothing
// without a script name.
void CallScriptLabel(const EpuCall& call, const char* label) {
  // `RequestCall` only stores the two names and sets the run state. The other script is loaded
  // later by `EPU::HandleRequest`, so whatever a caller does after this line still happens before
  // the switch.
  const char* script = ScriptArgument(call);
  if (script[0]) call.epu->RequestCall(script, label);
}

void PlayLine(const EpuCall& call) {
  // "Talk" and "Narration" both land here and are handled alike. Without a ':' symbol in argument
  // 0 no line is played.
  const SymbolId label = SymbolArgument(call, 0, ':');
  if (g_pRoomChara && label != kSymbolNone) g_pRoomChara->PlayLine(label, call.hook);
}

void EnterRoom(const EpuCall&) {
  RoomSetsResetColor();
  if (g_pAnime) g_pAnime->Clear();
  ClearSpriteManagers();
  if (g_pFlag) g_pFlag->ClearLocal();
  // The escape section starts; the search leaves it again (LeaveEscape).
  if (g_pRuredGame) g_pRuredGame->EnterEscape();
  if (g_pCarryItem) {
    g_pCarryItem->Clear();
    g_pCarryItem->SetHidden(1);
  }
  if (g_pTotalItem) g_pTotalItem->LoadPlaceItems();
  if (g_pScene) g_pScene->Clear();
  RestoreChannelBlends();
  if (g_pRuredGame) {
    // The play mode is saved before it is set to 0; the other way round the saved mode would
    // already be the new one.
    g_pRuredGame->SavePlayMode();
    g_pRuredGame->SetPlayMode(0, 0, 0, 1);
  }
  if (g_pGuide) {
    g_pGuide->UpdateToggleName();
    g_pGuide->OpenHelp();
  }
}

// The colour tool: six values that the held buttons move with UP and DOWN.
void ColorSelect(const EpuCall& call) {
  // Index i here belongs to index i of `values`: X moves the first value, A the last. Several
  // buttons held at once move several values in the same round.
  static const std::uint32_t kBits[6] = {kPadX, kPadY, kPadB, kPadL, kPadR, kPadA};
  std::int32_t values[6] = {239, 66, 0, 255, 128, 0};
  for (;;) {
    // START is tested before the values are touched, so the round that leaves the tool changes
    // nothing. No other way out of the loop exists.
    if (PadState.triggered & kPadStart) break;
    bool changed = false;
    for (int i = 0; i < 6; ++i) {
      if (!(PadState.held & kBits[i])) continue;
      std::int32_t v = values[i];
      // Steps of 4 with a clamp to 0..255: from 239 UP gives 243, 247, 251, 255, and the next
      // step, 259, is held at 255. From 66 DOWN arrives at 2, then -2 becomes 0. UP and DOWN in
      // the same round cancel out.
      if (PadState.repeat & kPadUp) v += 4;
      if (PadState.repeat & kPadDown) v -= 4;
      v = v < 0 ? 0 : v > 255 ? 255 : v;
      if (v != values[i]) {
        values[i] = v;
        changed = true;
      }
    }
    // The palette is written only after a change, so the starting values have no effect until a
    // button has moved one of them.
    if (changed && g_pPalette) {
      // 24 bytes are exactly the six 32-bit values in memory order. A seventh value would need a
      // larger record as well, since the copy takes its length from the record.
      std::uint8_t record[24];
      std::memcpy(record, values, sizeof record);
      g_pPalette->SetEffectRecordMain(record);
      g_pPalette->SetEffectRecordSub(record);
    }
    Frame(call, 14);
  }
}

void CallNovel(const EpuCall& call) {
  StoreCurrent();
  Frame(call);
  // Fade, black fill and the wait come before the windows and characters are cleared, so the
  // clearing happens behind the covered layers.
  LayerFadeOut(10, 15);
  FillBothBlack();
  WaitIdleGlobal();
  if (g_pCarryItem) g_pCarryItem->SetHidden(1);
  if (g_pRoomChara) g_pRoomChara->ClearAll();
  CloseMessageWindow();
  if (g_pRoomChara) g_pRoomChara->OutAll(0);
  Frame(call);
  for (IRoomSet* set : {g_pRoomSet1, g_pRoomSet2})
    if (set) set->RaiseLevel();
  // Only registers the call. When argument 0 names no script the error is reported and no call is
  // made, but the remaining steps still run.
  CallScriptLabel(call, TextArgument(call, 1, ':'));
  if (g_pNovelView) g_pNovelView->ResetWindow(false);
  if (g_pRuredGame) {
    if (g_pRuredGame->IsNoScreen()) g_pRuredGame->RestorePlayMode();
    // The director enters room mode without the play-mode restore.
    g_pRuredGame->LeaveEscape(0);
  }
  RefreshGuideIcons();
  if (Meta()) Meta()->run[kRunGuide] = 1;
}

void SearchIn(const EpuCall& call) {
  g_ReadMode = 0;
  // The guide flag is 0 while the room is put back and returns to 1 on the last line, so the frame
  // run in between sees it off.
  if (Meta()) Meta()->run[kRunGuide] = 0;
  RoomSetsResetColor();
  if (g_pRoomChara) g_pRoomChara->ShowWindows();
  if (g_pNovelView) {
    g_pNovelView->ResetWindow(false);
    g_pNovelView->ClearLineRing();
  }
  if (g_pCarryItem) g_pCarryItem->SetHidden(0);
  ClearSpriteManagers();
  if (g_pRoomSet1) {
    g_pRoomSet1->RefreshObjects();
    g_pRoomSet1->ShowRoom();
  }
  if (g_pRender) g_pRender->ResetPictureLayers();
  if (g_pRuredGame) {
    // Same order as in `EnterRoom`: save first, then set, so that the mode from before the search
    // is the one kept.
    g_pRuredGame->SavePlayMode();
    g_pRuredGame->SetPlayMode(0, 0, 0, 1);
  }
  RestoreChannelBlends();
  // One frame passes with the room shown and the blends restored before the escape section is
  // entered.
  Frame(call);
  // The director leaves room mode: the escape section runs (the search
  // leaves it again).
  if (g_pRuredGame) g_pRuredGame->EnterEscape();
  if (Meta()) Meta()->run[kRunGuide] = 1;
}

void MiniGame(const EpuCall& call) {
  // One player at a time: a scene script that starts another mini-game is
  // refused and changes nothing.
  if (g_pFlash) {
    ReportBuiltinError(call, kErrorOther + 1);
    return;
  }
  // Both arguments are read before anything on the screen is taken away.
  const char* game = NameArgument(call, 0, '~');
  const std::int32_t parameter = IntArgument(call, 1);
  // This one game starts over the picture as it stands: no fade, and the message window and
  // characters stay. The steps after the game are the same for it as for the others.
  if (std::strcmp(game, "~A51_anagram") != 0) {
    LayerFadeOut(10, 30);
    CloseMessageWindow();
    if (g_pRoomChara) g_pRoomChara->ClearAll();
  }
  if (g_pNovelView) g_pNovelView->ResetWindow(false);
  // The global stays set for as long as `Play` runs, which is what the test at the top relies on
  // to refuse a second game. If `Create` yields nothing, the game is passed over and the steps
  // below still run.
  g_pFlash = IFlash::Create();
  if (g_pFlash) {
    // The local copy makes sure that `Play` and `Destroy` act on the same player, whatever happens
    // to the global meanwhile.
    IFlash* flash = g_pFlash;
    // An empty name or a missing string table passes `kGlobalStringNone`; the parameter and the
    // frame hook are handed on in either case.
    flash->Play(g_pGlobalString && game[0] ? g_pGlobalString->IdOf(game) : kGlobalStringNone, parameter, call.hook);
    IFlash::Destroy(flash);
    g_pFlash = nullptr;
  }
  // In the escape section the room is shown again; anywhere else the layers are left black for the
  // script to fill.
  if (g_pRuredGame && g_pRuredGame->IsEscapeActive(0)) {
    if (g_pRoomSet1) g_pRoomSet1->ShowRoom();
    Frame(call, 14);
  } else {
    FillBothBlack();
    WaitIdleGlobal();
  }
  if (g_pRoomSet1) g_pRoomSet1->RaiseLevel();
  KeepScriptRunning(call);
}

void FadeWin(const EpuCall& call) {
  const std::int32_t mode = IntArgument(call, 0);
  const std::int32_t frames = IntArgument(call, 1);
  // 0 fades the message window, 1 the novel page, 3 both. Every other value, 2 included, returns
  // without a change, which lets the tests below be written as "not 1" and "not 0".
  if (mode != 0 && mode != 1 && mode != 3) return;
  // The steps run from 0 to `frames` - 1, one per frame. With `frames` at 0 or below the loop is
  // passed over and the window or page is simply cleared at once.
  for (std::int32_t s = 0; s < frames; ++s) {
    if (mode != 1 && g_pRoomChara) g_pRoomChara->SetWindowAlpha(InterpolateStep(255, 0, frames, s));
    if (mode != 0) {
      const std::int32_t v = InterpolateStep(16, 0, frames, s);
      // A fade of the page alone moves channel 9; the fade of both moves channel 8 by the same
      // value, so the two stay in step.
      SetChannelBlend(9, v);
      if (mode == 3) SetChannelBlend(8, v);
    }
    Frame(call);
  }
  if (mode != 1) CloseMessageWindow();
  if (mode != 0) {
    if (g_pNovelView) g_pNovelView->ClearPage();
    // The page is empty now: the channels show again for what comes next.
    RestoreChannelBlends();
  }
  // Full alpha comes back only after the window was closed above. Set earlier, it would bring the
  // faded window back for a moment; left out, the next window would start with the alpha of the
  // last step.
  if (mode != 1 && g_pRoomChara) g_pRoomChara->SetWindowAlpha(255);
}

// The sprite the movies of "PlayMovie" play into: over the pictures and the
// windows, under the fades; in the node tree only while a movie plays.
CSprite1& MovieSprite() {
  // One static sprite serves every movie. It is not heap memory, so `ownedByParent` has to be 0 or
  // a parent node would take it for its own to delete.
  static CSprite1 sprite;
  sprite.drawOrder = 1200;
  sprite.ownedByParent = 0;
  return sprite;
}

void PlayMovie(const EpuCall& call) {
  // Auto mode returns before anything else, so neither the movie nor the background picture of
  // argument 1 appears.
  if (AutoMode()) return;
  // An earlier movie has to be gone first. A skippable one is closed at once, and so is a looping
  // one, which would never end by itself; any other is waited for frame by frame.
  while (g_pMovie && g_pMovie->IsPlaying()) {
    if (g_pMovie->IsLooping()) LogPrint("PlayMovie: the looping movie %s is closed\n", g_pMovie->GetName());
    if (g_pMovie->IsSkippable() || g_pMovie->IsLooping()) g_pMovie->Close();
    LogPrint("wait 0\n");
    Frame(call);
  }
  const char* movie = TextArgument(call, 0, ':');
  const char* background = NameArgument(call, 1, ':');
  // Argument 2 alone is not enough: the flag must be set too. Without a flag store no movie is
  // skippable.
  const bool skippable = IntArgument(call, 2) != 0 && g_pFlag && g_pFlag->Get("$NOVEL_SKIP_FIC", 0) != 0;
  CloseMessageWindow();
  // Only the found clip hides the guide bar and turns the room's turning
  // circles off: it is the one movie that plays while the room's bar is up.
  // Every other movie covers the bar (draw order 1200) and leaves its state
  // alone, so nothing has to be given back after it.
  const bool found = std::strcmp(movie, "youfoundit_010") == 0;
  if (found && g_pGuide) {
    g_pGuide->SetCircles(0);
    g_pGuide->HideForMovie();
  }
  // In read mode 2 a skippable movie is not opened at all. An empty name also passes this block
  // over, and both cases go on to the background picture below.
  if (!(g_ReadMode == 2 && skippable) && movie[0]) {
    CSprite1& sprite = MovieSprite();
    // The sprite joins the tree just for the playback. It is taken out and released right after
    // the loop, so nothing of the movie stays in the tree.
    if (GetRenderNodes().mainRoot) GetRenderNodes().mainRoot->AddChild(&sprite);
    OpenMovieInto(&sprite, movie, skippable ? 1 : 0, 0, background);
    while (MoviePlaysToAnEnd("PlayMovie")) Frame(call);
    if (GetRenderNodes().mainRoot) GetRenderNodes().mainRoot->RemoveChild(&sprite);
    sprite.Release();
  }
  // Set whether or not a movie was played, so the scene goes on over the same picture after a
  // skipped movie.
  if (g_pBG) g_pBG->Picture(8, background, 0, 0, 0, 0);
  if (found && g_pGuide) g_pGuide->RestoreAfterMovie();
}

void NovelMode(const EpuCall& call) {
  std::int32_t effect;
  // The script's numbers are not the effect numbers: 0, 1, 2, 3 become 2, 3, 4, 1, and everything
  // else becomes 0.
  switch (IntArgument(call, 0)) {
    case 0: effect = 2; break;
    case 1: effect = 3; break;
    case 2: effect = 4; break;
    case 3: effect = 1; break;
    default: effect = 0; break;
  }
  // Only script values 1 and 2 (effects 3 and 4) wait. The first wait lets a running movie end
  // before the mode is toggled, the second waits for one that plays after the toggle.
  const bool waits = effect == 3 || effect == 4;
  if (waits) {
    while (MoviePlaysToAnEnd("NovelMode")) {
      LogPrint("wait 1\n");
      Frame(call);
    }
  }
  if (g_pRuredGame) g_pRuredGame->TogglePlayMode(0, effect, 1);
  if (waits) {
    while (MoviePlaysToAnEnd("NovelMode")) {
      LogPrint("wait 2\n");
      Frame(call);
    }
  }
}

void ReloadChannels(const EpuCall&) {
  if (g_pRuredGame) g_pRuredGame->ReloadChannelPictures();
}

// Stands in the table for members without an effect. Without their entries the dispatcher would
// report an unknown function.
void Nothing(const EpuCall&) {}

// The names are compared letter by letter, so case and spellings such as "random", "Margine" or
// "ModeChangeMoive" belong to the script interface and cannot be tidied up.
const BuiltinMember kSystem[] = {
    {"SetMeta",
     [](const EpuCall& call) {
       const char* name = NameArgument(call, 0, '~');
       if (name[0] && Meta()) Meta()->SetPlace(name);
     }},
    {"Talk", &PlayLine},
    {"Narration", &PlayLine},
    {"ClearBackLog",
     [](const EpuCall&) {
       if (g_pNovelView) g_pNovelView->ClearLineRing();
     }},
    {"SkipEnable",
     [](const EpuCall& call) {
       const std::uint8_t on = IntArgument(call, 0) != 0;
       if (Meta()) Meta()->run[kRunOption] = on;
     }},
    {"Reload",
     [](const EpuCall&) {
       g_ValidSave = ScanHeaders() ? 1 : 0;
       ResetToSystemState();
     }},
    {"DataDestroy", [](const EpuCall& call) { DamageCurrentSlot(IntArgument(call, 0)); }},
    {"StopSkip",
     [](const EpuCall&) {
       if (Meta()) Meta()->run[kRunSkipLatch] = 0;
     }},
    {"AutoSave", &Nothing},
    {"TextFilter",
     [](const EpuCall& call) {
       const std::uint8_t on = IntArgument(call, 0) != 0;
       if (Meta()) Meta()->run[kRunText] = on;
       if (g_pRoomSet2) g_pRoomSet2->RaiseLevelAny();
     }},
    {"MoveIcon",
     [](const EpuCall& call) {
       const std::int32_t x = IntArgument(call, 0), y = IntArgument(call, 1), index = IntArgument(call, 2);
       const bool shown = g_pGuide && g_pGuide->MoveIcon(x, y, index);
       // The answer is inverted: 0 when the icon was shown, one when it was not or when there is
       // no guide.
       SetNumberResult(call, shown ? 0 : kFixedOne);
     }},
    {"Title",
     [](const EpuCall& call) {
       const char* first = TextArgument(call, 0, ':');
       const char* second = TextArgument(call, 1, ':');
       if (!Meta()) return;
       // `snprintf` cuts a long title to the size of the field and always ends it with a zero.
       std::snprintf(Meta()->header1, sizeof Meta()->header1, "%s", first);
       std::snprintf(Meta()->header2, sizeof Meta()->header2, "%s", second);
     }},
    {"ClearAll",
     [](const EpuCall&) {
       if (g_pFlag) g_pFlag->ClearAll();
       if (g_pTotalItem) g_pTotalItem->ClearStates();
       if (g_pCarryItem) g_pCarryItem->Clear();
       if (g_pScene) g_pScene->Clear();
       if (g_pRoomSet1) g_pRoomSet1->Reset(0);
       if (g_pRoomSet2) g_pRoomSet2->Reset(1);
     }},
    {"EnterRoom", &EnterRoom},
    {"ColorSelect", &ColorSelect},
    {"FileScreen", [](const EpuCall& call) { ShowAndKeepRunning(call, kTypeFileView, 0); }},
    {"FlowScreen", [](const EpuCall& call) { ShowAndKeepRunning(call, kTypeFlowChart, 0); }},
    {"FlowPoint",
     [](const EpuCall& call) {
       const char* text = TextArgument(call, 0, ':');
       if (g_pRuredGame) g_pRuredGame->SetFlowPoint(text);
     }},
    {"LauncherScreen", [](const EpuCall& call) { ShowAndKeepRunning(call, kTypeLogo, 0); }},
    {"ItemScreen",
     [](const EpuCall& call) {
       if (g_pCarryItem) g_pCarryItem->Clear();
       if (Meta()) Meta()->SetPlace("~B11");
       // Loads at once instead of through a request. It comes after `SetPlace` and before the
       // items and the plate symbol are looked up, so both are taken with "~B11" in place.
       call.epu->LoadScriptByName("~B11");
       if (g_pTotalItem) {
         g_pTotalItem->LoadPlaceItems();
         const SymbolId plate = RoomSymbolOf("^\x95\x88\x96\xca\x83\x76\x83\x8c\x81\x5b\x83\x67\x82\x61");
         if (plate != kSymbolNone) g_pTotalItem->GiveItem(plate);
       }
       ShowAndKeepRunning(call, kTypeItem, 0);
     }},
    {"EscapeScreen",
     [](const EpuCall& call) {
       // Only the answer 0 keeps the script running here; the other screens that use
       // `ShowAndKeepRunning` do so for any answer.
       if (Show(kTypeEscapeMenu, 0) == 0) KeepScriptRunning(call);
     }},
    {"MapScreen",
     [](const EpuCall& call) {
       WaitIdle(call);
       ShowAndKeepRunning(call, kTypeMapView, 0);
     }},
    {"LogoScreen", [](const EpuCall& call) { ShowAndKeepRunning(call, kTypeLogo, 0); }},
    {"StartScreen",
     [](const EpuCall& call) {
       const std::int32_t first = IntArgument(call, 0);
       RememberedStartId() = 1;
       WaitIdle(call);
       // Every value except 0 opens the menu as kind 1.
       if (Show(kTypeStartMenu, first != 0 ? 1 : 0) == 0) KeepScriptRunning(call);
     }},
    {"OptionScreen",
     [](const EpuCall& call) {
       WaitIdle(call);
       Show(kTypeOption, 0);
     }},
    {"TrophyScreen",
     [](const EpuCall& call) {
       WaitIdle(call);
       Show(kTypeTrophy, 0);
     }},
    {"SaveScreen",
     [](const EpuCall& call) {
       if (AutoMode()) return;
       ShowAndKeepRunning(call, kTypeSaveLoad, 5);
     }},
    {"SaveScreenTest",
     [](const EpuCall& call) {
       const std::int32_t kind = IntArgument(call, 0);
       ShowAndKeepRunning(call, kTypeSaveLoad, kind);
     }},
    {"Menu",
     [](const EpuCall& call) {
       const std::uint8_t on = IntArgument(call, 0) != 0;
       if (Meta()) Meta()->run[kRunGuide] = on;
     }},
    {"ButtonIcon",
     [](const EpuCall& call) {
       const std::uint8_t on = IntArgument(call, 0) != 0;
       if (Meta()) Meta()->run[kRunGuideSwitch] = on;
       RefreshGuideIcons();
     }},
    {"KeyWait",
     [](const EpuCall& call) {
       // The text finishes first, then an input is awaited. A button that is already held at that
       // point counts, so the wait ends without a frame.
       WaitTextIdle(call);
       if (IsAnyInputHeld()) return;
       while (!IsAnyInputHeld()) Frame(call);
     }},
    {"SetGuide",
     [](const EpuCall& call) {
       std::int32_t v[3];
       // If the three arguments cannot be read, nothing is changed. The third one drives the up
       // and the down arrow together, and also the room's guide option.
       if (!RawArguments(call, 0, 3, v)) return;
       const std::uint8_t right = v[0] != 0, left = v[1] != 0, upDown = v[2] != 0;
       if (g_pGuide) {
         g_pGuide->SetRightArrow(right);
         g_pGuide->SetLeftArrow(left);
         g_pGuide->SetUpArrow(upDown);
         g_pGuide->SetDownArrow(upDown);
       }
       if (g_pRoomSet1) g_pRoomSet1->SetGuideOption(upDown);
     }},
    {"DebugPrint", [](const EpuCall& call) { LogPrint("!!!DebugPrint %s\n", TextArgument(call, 0, ':')); }},
    {"DebugPrintFlag",
     [](const EpuCall& call) {
       const char* name = NameArgument(call, 0, '$');
       LogPrint("!!!DebugPrintFlag '%s' = %d\n", name, g_pFlag && name[0] ? g_pFlag->Get(name, 0) : 0);
     }},
    {"DebugAuto",
     [](const EpuCall& call) {
       const std::uint8_t on = IntArgument(call, 0) != 0;
       if (g_pDebug) g_pDebug->SetAutoPlay(on);
     }},
    {"Exit",
     [](const EpuCall&) {
       if (Meta()) Meta()->search[1] = 1;
     }},
    {"StaffRoll",
     [](const EpuCall& call) {
       const char* label = NameArgument(call, 0, ':');
       // An existing ending is used again. `Create` is asked only when there is none, and it has
       // to leave `g_pEnding` set when it answers true, because the next line uses it untested.
       if (!g_pEnding && !IEnding::Create()) return;
       g_pEnding->Start(label);
     }},
    {"MiniGame", &MiniGame},
    {"random",
     [](const EpuCall& call) {
       // The pick is scaled by 1024 for the script: 5 becomes 5120. The product is formed
       // unsigned, so a pick of 2097152 or more wraps instead of overflowing a signed number.
       const std::int32_t n = IntArgument(call, 0);
       // Below 1 there is no integer to pick: 0.
       SetNumberResult(call, n <= 0 ? 0 : static_cast<std::int32_t>(static_cast<std::uint32_t>(RandomBelow(n)) * 1024u));
     }},
    {"CallScript",
     [](const EpuCall& call) {
       StoreCurrent();
       if (g_pRuredGame) {
         g_pRuredGame->SavePlayMode();
         g_pRuredGame->RestorePlayMode();
       }
       // With a single argument the script starts at "START"; otherwise argument 1 names the
       // label.
       CallScriptLabel(call, call.count == 1 ? "START" : TextArgument(call, 1, ':'));
     }},
    {"CallFunction", [](const EpuCall& call) { CallScriptLabel(call, TextArgument(call, 1, ':')); }},
    {"CallNovel", &CallNovel},
    {"SearchIn", &SearchIn},
    {"JumpScript",
     [](const EpuCall& call) {
       // A wrong count only reports: the window and the page stay.
       if (call.count != 1 && call.count != 2) {
         ReportBuiltinError(call, kErrorParameter);
         return;
       }
       // The window and the page go before the script name is looked at, so an unusable name
       // leaves them cleared while the script carries on.
       CloseMessageWindow();
       if (g_pNovelView) g_pNovelView->ClearPage();
       const char* script = ScriptArgument(call);
       const char* label = call.count == 1 ? "START" : TextArgument(call, 1, ':');
       if (script[0]) call.epu->RequestJump(script, label);
     }},
    {"FlowScript",
     [](const EpuCall& call) {
       // The first byte marks a waiting jump. It is cleared as soon as it is taken, so one choice
       // leads to one call; the script learns from the result whether there was one.
       if (!g_FlowChartBytes[0]) {
         SetNumberResult(call, 0);
         return;
       }
       g_FlowChartBytes[0] = 0;
       if (g_pFlag) g_pFlag->RestoreSnapshot();
       if (g_pRuredGame) g_pRuredGame->SetPlayMode(g_FlowJump.playMode, 0, 0, 1);
       // A call, not a jump: the script that asked keeps its place and is returned to.
       call.epu->RequestCall(g_FlowJump.script, g_FlowJump.label);
       SetNumberResult(call, kFixedOne);
     }},
    {"Wait",
     [](const EpuCall& call) {
       const std::int32_t frames = IntArgument(call, 0);
       WaitTextIdle(call);
       // `EndingSkips` is asked before each frame and can cut the wait short. A count of 0 or less
       // leaves just the wait for the text.
       for (std::int32_t i = 0; i < frames && !EndingSkips(); ++i) Frame(call);
     }},
    {"Margine",
     [](const EpuCall& call) {
       std::int32_t rect[4];
       IntArguments(call, 0, 4, rect);
       if (g_pNovelView) g_pNovelView->SetMargin(rect);
     }},
    {"LineSpace",
     [](const EpuCall& call) {
       const std::int32_t space = IntArgument(call, 0);
       if (g_pNovelView) g_pNovelView->SetLineSpace(space);
     }},
    {"SetSubMode",
     [](const EpuCall& call) {
       const char* mode = call.count > 0 && call.Arg(0).IsSymbolType() ? call.epu->SymbolName(call.Arg(0).Symbol()) : "";
       std::int32_t kind;
       // The names are compared with their colon. Anything else is reported and the kind of the
       // room set stays as it was.
       if (mode && std::strcmp(mode, ":NORMAL") == 0) kind = 0;
       else if (mode && std::strcmp(mode, ":NOVEL") == 0) kind = 1;
       else {
         ReportBuiltinError(call, kErrorParameter);
         return;
       }
       if (g_pRoomSet2) g_pRoomSet2->SetKind(kind);
     }},
    {"SearchInit",
     [](const EpuCall&) {
       if (g_pSearch) g_pSearch->SearchInit();
     }},
    {"Search",
     [](const EpuCall& call) {
       // Without a search object the answer is 1, so a script that loops until the search is over
       // does not hang on it.
       const std::int32_t answer = g_pSearch ? g_pSearch->Search() : 1;
       SetNumberResult(call, answer * kFixedOne);
       // An event requested during the search is held in the run state; forcing the script to run
       // on would lose it.
       KeepRunningUnlessEvent(call);
     }},
    {"DebugInit", &Nothing},
    {"SoundTest", &Nothing},
    {"EraseWin",
     [](const EpuCall& call) {
       // The same numbers as in `FadeWin` (0 window, 1 page, 3 both), but without a fade.
       const std::int32_t which = IntArgument(call, 0);
       if (which == 0 || which == 3) CloseMessageWindow();
       if ((which == 1 || which == 3) && g_pNovelView) g_pNovelView->ClearPage();
     }},
    {"FadeWin", &FadeWin},
    {"PlayMovie", &PlayMovie},
    {"ModeChange",
     [](const EpuCall& call) {
       const std::int32_t mode = IntArgument(call, 0);
       if (g_pRuredGame) g_pRuredGame->TogglePlayMode(mode, 2, 1);
     }},
    {"AdventureMode",
     [](const EpuCall& call) {
       const std::int32_t n = IntArgument(call, 0);
       // The same mapping as "NovelMode" for 0 to 2, but 3 becomes 0 here, and no movie is waited
       // for.
       const std::int32_t effect = n == 0 ? 2 : n == 1 ? 3 : n == 2 ? 4 : 0;
       if (g_pRuredGame) g_pRuredGame->TogglePlayMode(1, effect, 1);
     }},
    {"AdventureModeF", &Nothing},
    {"NovelModeF", &ReloadChannels},
    {"ModeChangeMoive", &ReloadChannels},
    {"NovelMode", &NovelMode},
    {"TelopMode",
     [](const EpuCall& call) {
       const std::int32_t on = IntArgument(call, 0) != 0;
       if (g_pRuredGame) g_pRuredGame->ShowNovelView(on);
     }},
    {"ChannelButton",
     [](const EpuCall& call) {
       const std::uint8_t on = IntArgument(call, 0) != 0;
       if (g_pRuredGame) g_pRuredGame->SetScriptByteA(on);
     }},
    {"ModeButtonRename",
     [](const EpuCall& call) {
       const std::uint8_t on = IntArgument(call, 0) != 0;
       if (g_pRuredGame) g_pRuredGame->SetScriptByteB(on);
       RefreshGuideIcons();
     }},
    {"SwitchLanguage",
     [](const EpuCall&) {
       g_TextLanguage = g_TextLanguage == 0 ? 1 : 0;
       // Reads the text language after it was switched, so the voice gets the opposite: text 0 to
       // 1 sets voice 0, text 1 to 0 sets voice 1.
       LiveOptions().voiceLanguage = g_TextLanguage == 0 ? 1 : 0;
       RestartFromChart();
     }},
    {"MonologueEffect",
     [](const EpuCall& call) {
       const std::int32_t on = IntArgument(call, 0) != 0, level = IntArgument(call, 1);
       if (g_pRuredGame) g_pRuredGame->SetNoise(on, level, 0);
     }},
    {"PS4ShareBlock", &Nothing},
    {"UnlockTrophy",
     [](const EpuCall& call) {
       // The number leads to a name and the name to an index. If either step finds nothing, no
       // achievement is touched.
       const char* name = AchievementNameById(IntArgument(call, 0));
       if (!name) return;
       const int index = AchievementIndexByName(name);
       if (index >= 0) AchievementUnlockChecked(index);
     }},
    {"ShowAchievements", [](const EpuCall&) { ShowAchievementsStub(); }},
};

}  // namespace

// The count comes from the array itself, so a new entry needs no second change.
BuiltinTable SystemMemberTable() { return {kSystem, static_cast<int>(sizeof kSystem / sizeof kSystem[0])}; }

// The first entry with the called name runs and ends the search. A name that is not in the table
// is reported and has no other effect.
void CallSystem(const EpuCall& call) {
  const char* member = CalledMember(call);
  for (const BuiltinMember& m : kSystem) {
    if (std::strcmp(m.name, member) == 0) {
      m.run(call);
      return;
    }
  }
  ReportBuiltinError(call, kErrorFunction);
}
