#include "game/game/module_links.h"

#include <cstring>

#include "dorvane/epu.h"
#include "dorvane/epu_links.h"
#include "framework/input/pad.h"
#include "framework/movie/movie.h"
#include "framework/movie/movie_host.h"
#include "game/chara/room_chara.h"
#include "game/game/data.h"
#include "game/game/director.h"
#include "game/anime/anime.h"
#include "game/game/flag.h"
#include "game/game/global_string.h"
#include "game/game/meta.h"
#include "game/game/module_pointers.h"
#include "game/game/modules.h"
#include "game/game/room_set.h"
#include "game/novel/debug.h"
#include "game/render/render.h"
#include "game/game_links.h"
#include "game/novel/ending.h"
#include "game/save/save_cursor.h"
#include "game/save/system_save.h"
#include "game/window/text_flow.h"

namespace {

struct PlaceLinks final : IPlaceLinks {
  static CMeta* Meta() { return static_cast<CMeta*>(g_pMeta); }
  BackgroundRecord* BackgroundRecords() override { return Meta() ? Meta()->layers : DefaultBackgroundRecords(); }
  bool MusicOn() override { return !Meta() || Meta()->switches[0] != 0; }
  std::int32_t GameValue(const char* name) override { return g_pData ? g_pData->Value(name) : 128; }
};

// The program's movie host with the effect level, its switch and the movie
// volume taken from the game.
struct MovieHost final : IMovieHost {
  IMovieHost* base = nullptr;
  bool IsAnyInputHeld() override { return g_pRuredGame ? ::IsAnyInputHeld() : base->IsAnyInputHeld(); }
  void SetPlayMode(int a, int b, int c, int d) override {
    if (g_pRuredGame) g_pRuredGame->SetPlayMode(a, b, c, d);
    else base->SetPlayMode(a, b, c, d);
  }
  int EffectLevel() override { return LiveOptions().levels[1]; }
  bool EffectSwitch() override { return LiveOptions().switches[1] != 0; }
  int MovieVolume() override { return g_pData ? g_pData->Value("MovieVolume") : 128; }
  uint32_t GetTickCount() override { return base->GetTickCount(); }
  bool IsDirect3D() override { return base->IsDirect3D(); }
  bool IsEnglish() override { return base->IsEnglish(); }
  bool FileExists(const char* name) override { return base->FileExists(name); }
};

struct GameBusy final : IEpuBusy {
  bool Busy() override {
    if (g_pRender && g_pRender->IsBackgroundBusy()) return true;
    if (g_pRoomChara && g_pRoomChara->IsBusy()) return true;
    for (IRoomSet* set : {g_pRoomSet1, g_pRoomSet2})
      if (set && set->IsEffectRunning()) return true;
    if (g_pMovie && g_pMovie->IsPlaying()) {
      const char* name = g_pMovie->GetName();
      if (!name || std::strcmp(name, "noise") != 0) return true;
    }
    return g_pEnding && g_pEnding->IsBusy();
  }
  // The renderer's picture change and the characters' picture loads.
  bool TextBusy() override {
    return (g_pRender && g_pRender->IsBackgroundChanging()) || (g_pRoomChara && g_pRoomChara->IsLoading());
  }
  void ScriptLoaded() override {
    if (g_pAnime) g_pAnime->Clear();
  }
  bool AutoMode() override { return g_pDebug && g_pDebug->IsAutoPlay(); }
};

// A script abort (the way back to the title) ends in the director's reset.
struct GameDirector final : IEpuDirector {
  void ResetAfterAbort() override {
    if (g_pRuredGame) g_pRuredGame->ResetToTitle();
  }
};

// The interpreter as the picture modules see it: its message counter is
// the step and tick counter; it defers effects unless its waits are on.
struct ScriptProgress final : IScriptProgress {
  std::uint32_t MessageCounter() override { return g_pEPU ? g_pEPU->MessageCount() : 0; }
  std::uint32_t Tick() override { return MessageCounter(); }
  bool DefersEffects() override { return g_pEPU && !g_pEPU->ShouldWait(0xFFFFFFFFu); }
  const char* CallingScript() override {
    if (!g_pEPU) return "";
    GlobalStringId id = 0;
    g_pEPU->CurrentScript(&id);
    return GlobalStringIds::Str(id);
  }
};

// The message box's flow: the guide bar's read mode, the debug module's
// skip and pacing answers, the director's story test and menu shortcuts
// (the wait defaults come from the flags and game values).
struct GameTextFlow final : ITextFlow {
  void MenuShortcuts() override { HandleMenuShortcuts(1); }
  bool IsStoryActive() override { return g_pRuredGame && g_pRuredGame->IsStoryActive(0); }
  int MessageMode() override { return g_ReadMode; }
  bool SkipPermitted() override { return !g_pDebug || g_pDebug->CanSkipLine(); }
  bool PacingQuery() override { return g_pDebug ? g_pDebug->TakeClickAdvance() : ITextFlow::PacingQuery(); }
  bool NotFastForwarding() override { return g_pDebug ? g_pDebug->MayWait() : ITextFlow::NotFastForwarding(); }
  bool TimedAdvance() override { return TextTimedAdvanceByte() != 0; }
  bool KeyCodePressed() override { return PadState.keyPressed != kPadNoKey; }
  bool KeyCodeHeld() override { return PadState.keyHeld != kPadNoKey; }
  bool MenuEventPressed() override { return (PadState.events & kPadEventWheelUp) != 0; }
  int& PendingRequests() override { return PadState.pendingRequests; }
};

// The game flow as the picture modules ask about it: the debug module's
// skipping, the ending on show, the flow chart's replay byte, and the room
// view a background change shows on the first room set.
struct GameFlow final : IFlowLinks {
  bool SkippingEffects() override { return g_pDebug && static_cast<CDebug*>(g_pDebug)->Skipping(); }
  bool EndingExists() override { return g_pEnding != nullptr; }
  std::uint8_t ReplayByte() override { return g_FlowChartBytes[1]; }
  void ShowRoomView(const char* viewName) override {
    if (g_pRoomSet1) g_pRoomSet1->DrawViewPicture(viewName);
  }
};

}  // namespace

IEpuBusy* GameBusyForInterpreter() {
  static GameBusy busy;
  return &busy;
}

IEpuDirector* DirectorForInterpreter() {
  static GameDirector director;
  return &director;
}

void InstallModuleLinks() {
  static PlaceLinks place;
  static MovieHost movie;
  static GameTextFlow text;
  static ScriptProgress script;
  static GameFlow flow;
  GameLinks& links = GetGameLinks();
  links.script = &script;
  links.flow = &flow;
  links.place = &place;
  links.save = SaveCursorForModules();
  if (!movie.base) {
    SetMovieHost(nullptr);
    movie.base = GetMovieHost();
  }
  SetMovieHost(&movie);
  SetTextFlow(&text);
}
