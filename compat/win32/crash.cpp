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
// The alternate signal stack this code gave the thread, freed when the
// thread ends.
struct AltStack {
  void* memory = nullptr;
  ~AltStack() {
    if (!memory) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    std::free(memory);
  }
};
thread_local AltStack t_altStack;
thread_local bool t_altStackChecked = false;
constexpr std::size_t kAltStackBytes = 64 * 1024;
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
  if (t_altStackChecked) return;
  t_altStackChecked = true;
  // A thread that has a large enough alternate stack already (one its
  // runtime made) keeps it: that stack belongs to whoever made it.
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
      current.ss_size >= kAltStackBytes / 2) {
    return;
  }
  void* memory = std::malloc(kAltStackBytes);
  if (!memory) return;
  stack_t ss{};
  ss.ss_sp = memory;
  ss.ss_size = kAltStackBytes;
  if (sigaltstack(&ss, nullptr) != 0) {
    std::free(memory);
    return;
  }
  t_altStack.memory = memory;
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
