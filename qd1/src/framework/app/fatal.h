// The end of the program on a crash or an unexpected failure.
#pragma once

#include <cstdint>

#include "build_id/build_id.h"
#include "win32/crash.h"

// Quit flag: set by FatalErrorBox; the window loop and the achievements
// worker stop when it is set.
extern volatile std::uint8_t g_QuitFlag;

// Shows the application-error box, sets the quit flag and ends the process
// with exit code -1.
[[noreturn]] void FatalErrorBox();

// The same end from inside the crash signal handler: only async-signal-safe
// calls (the box as compat/win32/crash_box.h shows it).
[[noreturn]] void CrashErrorBox();

// What main sets up before anything else: prepares the crash dump (build
// identifier, comment, the dump file's folder) and the crash box, installs
// WriteCrashDump as the calling thread's translator and CrashErrorBox as the
// catch-all.  Other threads and fibers install WriteCrashDump themselves.
void InstallCrashHandlers();

// The build identifier the crash dumps carry: the date this file was
// compiled, as the program's build records it.
long ProgramBuildId();

// The crash translator of every thread and fiber of the program: writes a
// crash dump with the build identifier, then returns.  Safe inside a signal
// handler once InstallCrashHandlers has run.
void WriteCrashDump(unsigned int code, EXCEPTION_POINTERS* pointers);


// The crash-dump comment for a build identifier.
void FormatMiniDumpComment(char* out, unsigned size, long buildId);
