#include "win32/crash.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace compat::win32 {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

thread_local _se_translator_function t_translator = nullptr;
thread_local void* t_altStack = nullptr;
std::atomic<void (*)()> g_catchAll{nullptr};
std::atomic<bool> g_inHandler{false};
std::once_flag g_installOnce;

void RestoreDefaultAndRaise(int sig) {
  signal(sig, SIG_DFL);
  raise(sig);
}

void Handler(int sig, siginfo_t* info, void* context) {
  // A second fault while handling the first: give up at once.
  if (g_inHandler.exchange(true)) RestoreDefaultAndRaise(sig);
  EXCEPTION_RECORD record{ExceptionCodeForSignal(sig), info ? info->si_addr : nullptr, sig};
  EXCEPTION_POINTERS pointers{&record, context};
  if (t_translator) t_translator(record.ExceptionCode, &pointers);
  if (auto catchAll = g_catchAll.load()) {
    // SIGABRT must not re-enter this handler from inside the catch-all.
    signal(SIGABRT, SIG_DFL);
    catchAll();
  }
  RestoreDefaultAndRaise(sig);
}

void InstallHandlers() {
  struct sigaction sa {};
  sa.sa_sigaction = Handler;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : kSignals) sigaction(sig, &sa, nullptr);
}

void EnsureAltStack() {
  if (t_altStack) return;
  const std::size_t size = 64 * 1024;
  t_altStack = std::malloc(size);
  if (!t_altStack) return;
  stack_t ss{};
  ss.ss_sp = t_altStack;
  ss.ss_size = size;
  sigaltstack(&ss, nullptr);
}

}  // namespace

void SetCrashCatchAll(void (*catchAll)()) { g_catchAll.store(catchAll); }

DWORD ExceptionCodeForSignal(int signal) {
  switch (signal) {
    case SIGSEGV:
    case SIGBUS:
      return EXCEPTION_ACCESS_VIOLATION;
    case SIGILL:
      return EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGFPE:
      return EXCEPTION_INT_DIVIDE_BY_ZERO;
    default:
      return STATUS_FATAL_APP_EXIT;
  }
}

}  // namespace compat::win32

_se_translator_function _set_se_translator(_se_translator_function translator) {
  using namespace compat::win32;
  std::call_once(g_installOnce, InstallHandlers);
  EnsureAltStack();
  _se_translator_function previous = t_translator;
  t_translator = translator;
  return previous;
}
