// Structured-exception translation on POSIX signals.
//
// A thread installs a translator with _set_se_translator.  When that thread
// faults (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) the signal handler, on an
// alternate stack so that a stack overflow is caught too, calls the
// translator with a Windows-style exception code, then the process-wide
// catch-all (which must end the process).  Without a catch-all the signal
// takes its default action after the translator returns.
#pragma once

#include "win32/types.h"

constexpr DWORD EXCEPTION_ACCESS_VIOLATION = 0xC0000005u;
constexpr DWORD EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001Du;
constexpr DWORD EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094u;
constexpr DWORD STATUS_FATAL_APP_EXIT = 0x40000015u;

struct EXCEPTION_RECORD {
  DWORD ExceptionCode;
  void* ExceptionAddress;
  int Signal;  // the POSIX signal behind it
};

struct EXCEPTION_POINTERS {
  EXCEPTION_RECORD* ExceptionRecord;
  void* ContextRecord;  // the signal handler's ucontext
};

using _se_translator_function = void (*)(unsigned int code, EXCEPTION_POINTERS* pointers);

// Installs `translator` for the calling thread (null removes it) and returns
// the previous one.  The first call in a thread also gives the thread its
// alternate signal stack; the first call at all installs the handlers.
_se_translator_function _set_se_translator(_se_translator_function translator);

namespace compat::win32 {

// The process-wide action after the translator: a function that ends the
// process (it must not return).  Null removes it.
void SetCrashCatchAll(void (*catchAll)());

// The exception code reported for a signal.
DWORD ExceptionCodeForSignal(int signal);

}  // namespace compat::win32
