#include "game/game/required_links.h"

#include <cstdio>

#include "dorvane/builtins.h"
#include "dorvane/epu.h"
#include "framework/system/log.h"
#include "game/game/director.h"
#include "game/game/flag.h"
#include "game/game/module_pointers.h"
#include "game/game/search.h"
#include "game/game_links.h"
#include "game/save/save_image.h"
#include "game/save/save_slots.h"
#include "game/screen/screen_builtins.h"
#include "game/window/text_flow.h"

namespace {

struct Check {
  std::vector<std::string>& missing;
  void operator()(const char* name, bool set) const {
    if (!set) missing.emplace_back(name);
  }
};

#define LINK(table, field) check(#table "::" #field, table##Ref.field != nullptr)

void CheckInterpreter(const Check& check) {
  auto* epu = static_cast<EPU*>(g_pEPU);
  if (!epu) {
    check("EPU", false);
    return;
  }
  const EpuLinks& EpuLinksRef = epu->Links();
  LINK(EpuLinks, strings);
  LINK(EpuLinks, flags);
  LINK(EpuLinks, place);
  LINK(EpuLinks, director);
  LINK(EpuLinks, text);
  LINK(EpuLinks, busy);
  LINK(EpuLinks, timeline);
  LINK(EpuLinks, builtins);
  LINK(EpuLinks, save);
  LINK(EpuLinks, frameHook);
}

void CheckDirector(const Check& check) {
  const DirectorLinks& DirectorLinksRef = GetDirectorLinks();
  LINK(DirectorLinks, guideReset);
  LINK(DirectorLinks, guideRefresh);
  LINK(DirectorLinks, guideClearCaption);
  LINK(DirectorLinks, guideRedisplay);
  LINK(DirectorLinks, fileFeature);
  LINK(DirectorLinks, mapFeature);
  LINK(DirectorLinks, guideKeys);
  LINK(DirectorLinks, guideSaveRoomTimers);
  LINK(DirectorLinks, guideRestoreRoomTimers);
  LINK(DirectorLinks, charactersMode);
  LINK(DirectorLinks, closeTalkWindow);
  LINK(DirectorLinks, recreateTalkWindow);
  LINK(DirectorLinks, charactersShown);
  LINK(DirectorLinks, charactersHeld);
  LINK(DirectorLinks, setCharactersShown);
  LINK(DirectorLinks, showNovelWindow);
  LINK(DirectorLinks, hideNovelView);
  LINK(DirectorLinks, roomViewRefresh);
  LINK(DirectorLinks, roomFullView);
  LINK(DirectorLinks, roomViewReset);
  LINK(DirectorLinks, sceneReset);
  LINK(DirectorLinks, screenWindowsAway);
  LINK(DirectorLinks, screenWindowsBack);
  LINK(DirectorLinks, charactersKeepState);
  LINK(DirectorLinks, charactersHideWindows);
  LINK(DirectorLinks, charactersShowWindows);
  LINK(DirectorLinks, charactersWindowLevel);
  LINK(DirectorLinks, itemBarSetEnabled);
}

void CheckRestore(const Check& check) {
  const RestoreSteps& RestoreStepsRef = GetRestoreSteps();
  LINK(RestoreSteps, isStoryActive);
  LINK(RestoreSteps, isEscapeActive);
  LINK(RestoreSteps, resetRoomView);
  LINK(RestoreSteps, rebuildRoomSet);
  LINK(RestoreSteps, showRoomView);
  LINK(RestoreSteps, refreshRoomView);
  LINK(RestoreSteps, rebuildItems);
  LINK(RestoreSteps, refreshGuide);
}

void CheckSearch(const Check& check) {
  const SearchLinks& SearchLinksRef = GetSearchLinks();
  LINK(SearchLinks, clearLineRing);
  LINK(SearchLinks, closeNovelText);
  LINK(SearchLinks, clearNovelPage);
  LINK(SearchLinks, charactersClearAll);
  LINK(SearchLinks, charactersOut);
  LINK(SearchLinks, autoPlay);
  LINK(SearchLinks, normalReadMode);
}

void CheckGame(const Check& check) {
  const GameLinks& GameLinksRef = GetGameLinks();
  LINK(GameLinks, script);
  LINK(GameLinks, place);
  LINK(GameLinks, save);
  LINK(GameLinks, flow);
  check("ITextFlow (SetTextFlow)", TextFlowInstalled());
  check("g_pTextVoice", g_pTextVoice != nullptr);
  check("g_FlagCommitHook", g_FlagCommitHook != nullptr);
  check("g_NovelViewReset", g_NovelViewReset != nullptr);
  check("g_ClearRoomCharacters", g_ClearRoomCharacters != nullptr);
  check("g_DebugAutoMode", g_DebugAutoMode != nullptr);
  check("g_RefreshItemScreen", g_RefreshItemScreen != nullptr);
  const SavedObject* saved = SavedObjects();
  for (int i = 0; i < kSavedObjectCount; ++i) {
    if (!saved[i].save || !saved[i].load) check(saved[i].label, false);
  }
}

#undef LINK

}  // namespace

std::vector<std::string> MissingRequiredLinks() {
  std::vector<std::string> missing;
  const Check check{missing};
  CheckInterpreter(check);
  CheckDirector(check);
  CheckRestore(check);
  CheckSearch(check);
  CheckGame(check);
  return missing;
}

bool CheckRequiredLinks() {
  const std::vector<std::string> missing = MissingRequiredLinks();
  for (const std::string& name : missing) {
    LogFile("Start-up failed: required link %s is not installed\n", name.c_str());
    std::fprintf(stderr, "Start-up failed: required link %s is not installed\n", name.c_str());
  }
  return missing.empty();
}
