#include "framework/app/system_link.h"

#include "framework/system/log.h"
#include "framework/system/save_folder.h"
#include "steam/steam.h"

// The services that exist so far: the save folder and the dated log.  The
// data archive, Steam, the achievements worker and Steam Input join here
// once the system start that brings them up in order is part of the program.

bool StartPlatformServices(bool debug) {
  SaveFolderInit();
  StartLogFile(debug);
  return true;
}

void StopPlatformServices() {
  StopLogFile();
  SaveFolderClear();
}

void PlatformFrame() {}

void WriteMiniDump(const char* comment, unsigned int code, EXCEPTION_POINTERS* pointers, std::uint32_t buildId) {
  compat::steam::SetMiniDumpComment(comment);
  compat::steam::WriteMiniDump(code, pointers, buildId);
}
