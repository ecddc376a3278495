#include "framework/app/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/app/system_link.h"
#include "win32/message_box.h"

volatile std::uint8_t g_QuitFlag = 0;

void FatalErrorBox() {
  MessageBoxA(nullptr, "An application error occurred!\nVexmoor: \"Ostrevan\" was termed.", "Error",
              MB_OK | MB_ICONERROR);
  g_QuitFlag = 1;
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(-1);
}

long BuildIdFromDate(const char* date) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (!date) return 0;
  long month = 0;
  for (int m = 0; m < 12; ++m) {
    if (std::strncmp(date, kMonths[m], 3) == 0) {
      month = m + 1;
      break;
    }
  }
  long day = 0, year = 0;
  if (std::strlen(date) >= 4) std::sscanf(date + 3, "%ld %ld", &day, &year);
  return year * 10000 + month * 100 + day;
}

void FormatMiniDumpComment(char* out, unsigned size, long buildId) {
  std::snprintf(out, size, "Minidump comment: qd1.exe buildID=%ld\n", buildId);
}

void WriteCrashDump(unsigned int code, EXCEPTION_POINTERS* pointers) {
  const long buildId = BuildIdFromDate(__DATE__);
  char comment[128];
  FormatMiniDumpComment(comment, sizeof comment, buildId);
  WriteMiniDump(comment, code, pointers, static_cast<std::uint32_t>(buildId));
}
