// The program's outermost shell: the application main, the fatal-error
// exit and the crash-dump translator.
#pragma once

#include "win32/crash.h"

// Prepares the process, refuses a second instance of either game, reads the
// launch options, starts the platform, runs the game and tears it all down.
// 0 for every orderly end; non-zero when the game window could not be made
// or a script error ended the game.  A lost display connection ends the
// process at once with compat::win32::kDisplayLostExit after one log line.
int AppMain(int argc, char** argv);

// Shows the application-error box, sets the global quit flag and ends the
// process with -1.  On the thread that installed the crash handlers (main's)
// it leaves through exit, so the static holder deletes the game object; on
// any other thread the process ends without that clean-up.
[[noreturn]] void ShowFatalError();

// What main sets up first: the crash dump (build identifier and comment),
// the crash box, WriteCrashDump as the calling thread's translator; the
// calling thread becomes the main thread for ShowFatalError.
void InstallCrashHandlers();

// The translator of every thread: writes a crash dump with the build
// identifier, then returns.
void WriteCrashDump(unsigned int code, EXCEPTION_POINTERS* pointers);

// The four (window class, title) pairs of the single-instance test.
struct GameWindowName {
  const char* windowClass;
  const char* title;
};
extern const GameWindowName kGameWindowNames[4];
