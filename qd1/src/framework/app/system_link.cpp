#include "framework/app/system_link.h"

#include "framework/app/fatal.h"
#include "framework/achievement/achievement.h"
#include "framework/system/system.h"
#include "steam/steam.h"

bool StartPlatformServices(bool debug) {
  SetAchievementsQuitCheck([] { return g_QuitFlag != 0; });
  // The worker thread translates faults into crash dumps like the main
  // thread, and a failure in one of its steps ends the program with the box.
  SetAchievementsWorkerGuards([] { _set_se_translator(WriteCrashDump); }, FatalErrorBox);
  return SystemStartUp(debug);
}

void StopPlatformServices() { SystemShutDown(); }

void PlatformFrame() { SteamFrame(); }

void PrepareMiniDump() { compat::steam::PrepareMiniDumps(); }

void WriteMiniDump(const char* comment, unsigned int code, EXCEPTION_POINTERS* pointers, std::uint32_t buildId) {
  compat::steam::SetMiniDumpComment(comment);
  compat::steam::WriteMiniDump(code, pointers, buildId);
}
