#include "framework/app/system_link.h"

#include <cstdio>
#include <ctime>

#include "framework/fiber/log.h"

// The platform services are not part of the program yet: start-up has only
// the log to set up (no log file until they provide the dated one), and a
// crash dump is the comment on standard error.

bool StartPlatformServices(bool) { return true; }

void StopPlatformServices() {}

void PlatformFrame() {}

void WriteMiniDump(const char* comment, unsigned int code, EXCEPTION_POINTERS*, std::uint32_t) {
  std::fprintf(stderr, "%sexception code 0x%08X\n", comment, code);
}

void LogStartTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  LogFile("%04d.%02d.%02d %02d:%02d\n", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
          local.tm_min);
}
