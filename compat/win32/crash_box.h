// The error box of a crashing program, safe inside a signal handler.
//
// PrepareCrashBox, called in normal context, keeps the text and caption and
// decides whether a box can be shown (as MessageBoxA does).  ShowCrashBox
// then writes "[caption] text" to standard error with write() and, where a
// box can be shown, has a fresh copy of the program show it (fork and exec,
// so that no lock the crashed process held matters) and waits until it is
// closed.  It allocates nothing and takes no lock.
#pragma once

namespace compat::win32 {

void PrepareCrashBox(const char* text, const char* caption);
void ShowCrashBox();

}  // namespace compat::win32
