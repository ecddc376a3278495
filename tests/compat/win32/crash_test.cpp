/*
 * Raises signals and overflows the stack in child processes, then checks what each child printed
 * and how it ended. A fault goes first to the translator installed by the faulting thread, which
 * prints its code, and then to the catch-all, which ends the process with code 3. The remaining
 * tests run in the test process and look at how translators are installed and how their threads
 * end.
 */
#include "win32/crash.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

namespace {

void PrintingTranslator(unsigned int code, EXCEPTION_POINTERS* p) {
  std::fprintf(stderr, "translated %08X signal %d\n", code, p->ExceptionRecord->Signal);
}

// Must not return: it ends the process itself, and code 3 lets the tests tell this path from death
// by the signal. _exit runs no exit handlers and flushes no stdio buffers, hence the explicit
// flush.
void CatchAll() {
  std::fprintf(stderr, "catch-all\n");
  std::fflush(stderr);
  _exit(3);
}

// Volatile, so the compiler can't work out where the recursion ends. At 1024 bytes a level, 1 <<
// 30 levels would take 1 TiB, so the stack runs out first.
volatile int g_limit = 1 << 30;
int Overflow(int n) {
  volatile char pad[1024];
  pad[0] = static_cast<char>(n);
  if (n >= g_limit) return pad[0];
  return Overflow(n + 1) + pad[0];
}

TEST(CrashTranslatorDeathTest, SignalsReachTheTranslatorThenTheCatchAll) {
  const struct {
    int signal;
    const char* expected;
  } cases[] = {
      {SIGSEGV, "translated C0000005 signal 11\ncatch-all"},
      {SIGBUS, "translated C0000005 signal 7\ncatch-all"},
      {SIGILL, "translated C000001D signal 4\ncatch-all"},
      {SIGFPE, "translated C0000094 signal 8\ncatch-all"},
      {SIGABRT, "translated 40000015 signal 6\ncatch-all"},
  };
  // Each row gets its own child, as the first fault ends the process. SIGSEGV and SIGBUS share one
  // code, and the signal number tells them apart.
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          _set_se_translator(PrintingTranslator);
          compat::win32::SetCrashCatchAll(CatchAll);
          raise(c.signal);
        },
        ::testing::ExitedWithCode(3), c.expected)
        << c.signal;
  }
}

TEST(CrashTranslatorDeathTest, StackOverflowIsCaughtOnTheAlternateStack) {
  EXPECT_EXIT(
      {
        _set_se_translator(PrintingTranslator);
        compat::win32::SetCrashCatchAll(CatchAll);
        std::printf("%d", Overflow(0));
      },
      ::testing::ExitedWithCode(3), "translated C0000005.*\ncatch-all");
}

TEST(CrashTranslatorDeathTest, WithoutCatchAllTheSignalKillsAfterTranslation) {
  EXPECT_EXIT(
      {
        _set_se_translator(PrintingTranslator);
        compat::win32::SetCrashCatchAll(nullptr);
        raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), "translated C0000005");
}

TEST(CrashTranslator, ReturnsThePreviousTranslatorOfTheThread) {
  auto first = _set_se_translator(PrintingTranslator);
  // Putting the earlier translator back returns the one it replaces, and leaves the thread as the
  // test found it.
  EXPECT_EQ(_set_se_translator(first), PrintingTranslator);
}

// Threads other than the main one: their own translator catches their
// faults, and a thread that installed one can end like any other (its
// alternate stack goes with it).
TEST(CrashTranslatorDeathTest, WorkerThreadsTranslateTheirOwnFaults) {
  EXPECT_EXIT(
      {
        compat::win32::SetCrashCatchAll(CatchAll);
        std::thread([] {
          // The translator is installed on the worker itself, while the catch-all set on the other
          // thread serves this one too.
          _set_se_translator(PrintingTranslator);
          raise(SIGILL);
        }).join();
      },
      ::testing::ExitedWithCode(3), "translated C000001D signal 4\ncatch-all");
}

TEST(CrashTranslator, ThreadsWithATranslatorEndCleanly) {
  for (int i = 0; i < 50; ++i) {
    std::thread([] {
      _set_se_translator(PrintingTranslator);
      stack_t current{};
      // With a null first argument the call changes nothing and only reports this thread's current
      // alternate stack.
      ASSERT_EQ(sigaltstack(nullptr, &current), 0);
      EXPECT_FALSE(current.ss_flags & SS_DISABLE) << "a fault on this thread needs an alternate stack";
      _set_se_translator(nullptr);
    }).join();
  }
}

}  // namespace
