#include "game/screen/screen_builtins.h"

#include "dorvane/epu.h"
#include "game/game/director.h"
#include "game/game/module_pointers.h"
#include "game/game/system_object.h"
#include "game/screen/start_rows.h"

bool (*g_DebugAutoMode)() = nullptr;

namespace {

std::int32_t Show(std::int32_t type, std::int32_t kind) {
  return g_pRuredGame ? g_pRuredGame->ShowScreen(type, kind) : 0;
}

void WaitIdle(const EpuCall& call) {
  if (g_pEPU) g_pEPU->WaitIdle(call.hook);
}

const SystemMember kMembers[] = {
    {"LogoScreen",
     [](const EpuCall& call) {
       Show(kTypeLogo, 0);
       KeepScriptRunning(call);
     }},
    {"StartScreen",
     [](const EpuCall& call) {
       const std::int32_t first = IntArgument(call, 0);
       RememberedStartId() = 1;
       WaitIdle(call);
       if (Show(kTypeStartMenu, first != 0 ? 1 : 0) == 0) KeepScriptRunning(call);
     }},
    {"OptionScreen",
     [](const EpuCall& call) {
       WaitIdle(call);
       Show(kTypeOption, 0);
     }},
    {"SaveScreen",
     [](const EpuCall& call) {
       if (g_DebugAutoMode && g_DebugAutoMode()) return;
       Show(kTypeSaveLoad, 5);
       KeepScriptRunning(call);
     }},
    {"SaveScreenTest",
     [](const EpuCall& call) {
       Show(kTypeSaveLoad, IntArgument(call, 0));
       KeepScriptRunning(call);
     }},
};

}  // namespace

void InstallScreenBuiltins() { AddSystemMembers(kMembers, static_cast<int>(sizeof kMembers / sizeof kMembers[0])); }
