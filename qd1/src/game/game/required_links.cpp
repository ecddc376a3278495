/*
 * Collects the names of links that are still empty, so that start-up can be refused with a
 * complete list. One vector is handed by reference through the table, screen and hook checks, and
 * each appends to it without stopping at a gap. The result reflects the moment of the call, so
 * modules must have installed their links beforehand. Nothing here installs or changes a link.
 */
#include "game/game/required_links.h"

#include <cstdio>

#include "dorvane/builtins.h"
#include "dorvane/epu.h"
#include "framework/fiber/frame_services.h"
#include "framework/input/pad.h"
#include "framework/system/log.h"
#include "game/chara/room_chara.h"
#include "game/game/director.h"
#include "game/game/flag.h"
#include "game/game/module_pointers.h"
#include "game/game/search.h"
#include "game/game_links.h"
#include "game/render/frame_modules.h"
#include "game/save/save_image.h"
#include "game/save/save_slots.h"
#include "game/screen/screen_builtins.h"
#include "game/window/text_flow.h"

namespace {

using Missing = std::vector<std::string>;

// Every required field of a link table that is empty now.
template <class Table>
void CheckTable(const Table& table, Missing& missing) {
  ForEachLink(table, [&](const char* field, LinkMark mark, const auto& value) {
    // Optional fields are passed over even when empty; a required one is reported as table name,
    // "::" and field name.
    if (mark == kLinkRequired && !LinkIsSet(value))
      missing.push_back(std::string(LinkTableName(table)) + "::" + field);
  });
}

void CheckScreens(Missing& missing) {
// The macro expands once per SCREEN_TYPES row, and #type turns the row's type into text. A
// required screen lacking both functions adds two entries, one lacking only destroy adds one.
#define CHECK_SCREEN(type, value, mark)                                                       \
  if (mark == kLinkRequired) {                                                                \
    if (!ScreenFactoryFor(type).create) missing.emplace_back("ScreenFactory " #type "::create");   \
    if (!ScreenFactoryFor(type).destroy) missing.emplace_back("ScreenFactory " #type "::destroy"); \
  }
  SCREEN_TYPES(CHECK_SCREEN)
#undef CHECK_SCREEN
}

// The single hooks, each set by the module that answers it.
void CheckHooks(Missing& missing) {
  // Built afresh on every call, so each flag holds the hook's state now; a static table would
  // freeze the first answer.
  const struct {
    const char* name;
    bool set;
  } hooks[] = {
      {"ITextFlow (SetTextFlow)", TextFlowInstalled()},
      {"g_pTalkLinks", g_pTalkLinks != nullptr},
      {"g_pTextVoice", g_pTextVoice != nullptr},
      {"g_FlagCommitHook", g_FlagCommitHook != nullptr},
      {"g_NovelViewReset", g_NovelViewReset != nullptr},
      {"g_ClearRoomCharacters", g_ClearRoomCharacters != nullptr},
      {"g_DebugAutoMode", g_DebugAutoMode != nullptr},
      {"g_RefreshItemScreen", g_RefreshItemScreen != nullptr},
  };
  for (const auto& hook : hooks)
    if (!hook.set) missing.emplace_back(hook.name);
  // Saving and loading are needed as a pair: lacking either or both yields a single entry, the
  // object's label.
  const SavedObject* saved = SavedObjects();
  for (int i = 0; i < kSavedObjectCount; ++i) {
    if (!saved[i].save || !saved[i].load) missing.emplace_back(saved[i].label);
  }
}

}  // namespace

std::vector<std::string> MissingRequiredLinks() {
  Missing missing;
  // Without an interpreter there is no table to read, so "EPU" stands in for all its fields and
  // the other checks still run.
  if (auto* epu = static_cast<EPU*>(g_pEPU)) CheckTable(epu->Links(), missing);
  else missing.emplace_back("EPU");
  CheckTable(GetDirectorLinks(), missing);
  CheckTable(GetRestoreSteps(), missing);
  CheckTable(GetSearchLinks(), missing);
  CheckTable(GetGameLinks(), missing);
  CheckTable(GetFrameModules(), missing);
  CheckTable(GetFrameServices(), missing);
  CheckTable(GetPadContext(), missing);
  CheckScreens(missing);
  CheckHooks(missing);
  return missing;
}

bool CheckRequiredLinks() {
  // Every missing name is reported before the false answer, so one run shows them all.
  const std::vector<std::string> missing = MissingRequiredLinks();
  for (const std::string& name : missing) {
    LogFile("Start-up failed: required link %s is not installed\n", name.c_str());
    std::fprintf(stderr, "Start-up failed: required link %s is not installed\n", name.c_str());
  }
  return missing.empty();
}
