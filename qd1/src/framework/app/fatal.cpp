/*
 * Ends the process with an error box, either from ordinary code or from a crash handler.
 * InstallCrashHandlers must run first, because WriteCrashDump uses the identifier and comment it
 * stores.
 */
#include "framework/app/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/app/system_link.h"
#include "win32/crash_box.h"
#include "win32/message_box.h"

volatile std::uint8_t g_QuitFlag = 0;

namespace {

constexpr char kFatalText[] = "An application error occurred!\nVexmoor: \"Ostrevan\" was termed.";
constexpr char kFatalCaption[] = "Error";

// Prepared by InstallCrashHandlers for the signal handler, which may not
// format or allocate.
long g_buildId = 0;
char g_dumpComment[128];

}  // namespace

void FatalErrorBox() {
  MessageBoxA(nullptr, kFatalText, kFatalCaption, MB_OK | MB_ICONERROR);
  g_QuitFlag = 1;
  // _Exit does not flush the standard streams, so buffered log text would be lost without this.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(-1);
}

void CrashErrorBox() {
  compat::win32::ShowCrashBox();
  g_QuitFlag = 1;
  // No flush here: fflush is not async-signal-safe.
  std::_Exit(-1);
}

long ProgramBuildId() { return BuildIdFromDate(__DATE__); }

void InstallCrashHandlers() {
  g_buildId = ProgramBuildId();
  // Text and dump are prepared before the handlers are installed, so no crash can reach them half
  // ready.
  FormatMiniDumpComment(g_dumpComment, sizeof g_dumpComment, g_buildId);
  PrepareMiniDump();
  compat::win32::PrepareCrashBox(kFatalText, kFatalCaption);
  _set_se_translator(WriteCrashDump);
  compat::win32::SetCrashCatchAll(CrashErrorBox);
}

void FormatMiniDumpComment(char* out, unsigned size, long buildId) {
  std::snprintf(out, size, "Minidump comment: qd1.exe buildID=%ld\n", buildId);
}

void WriteCrashDump(unsigned int code, EXCEPTION_POINTERS* pointers) {
  WriteMiniDump(g_dumpComment, code, pointers, static_cast<std::uint32_t>(g_buildId));
}
