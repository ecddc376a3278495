#include "ScriptInterrupt.h"

#include <signal.h>
#include <time.h>

#include <atomic>

#include "ScriptCall.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

// Lua instructions between two looks at the signal.
constexpr int kHookCount = 4096;

// Written by the handler, read by the hook: lock-free atomics.
std::atomic<bool> g_pending{false};
std::atomic<long long> g_signalledAtMs{0};
struct sigaction g_previous;
struct sigaction g_ours;
bool g_installed = false;

long long NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void OnInterrupt(int sig, siginfo_t* info, void* context) {
  if (!g_pending.load()) {
    g_signalledAtMs.store(NowMs());
    g_pending.store(true);
  }
  if (g_previous.sa_flags & SA_SIGINFO) {
    if (g_previous.sa_sigaction) g_previous.sa_sigaction(sig, info, context);
  } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
    g_previous.sa_handler(sig);
  }
  // The previous handler may have put itself back (signal()): ours stays in front.
  sigaction(SIGINT, &g_ours, nullptr);
}

void InterruptHook(lua_State* L, lua_Debug*) {
  if (!g_pending.load(std::memory_order_relaxed) || g_ScriptErrorMode) return;
  if (NowMs() - g_signalledAtMs.load() < kScriptInterruptGraceMs) return;
  // From now on at every instruction of this thread: a pcall that catches
  // the error returns into code that raises it again, up to the engine.
  lua_sethook(L, InterruptHook, LUA_MASKCOUNT, 1);
  luaL_error(L, "interrupted!");
}

}  // namespace

void ScriptInterruptInstall(lua_State* L) {
  lua_sethook(L, InterruptHook, LUA_MASKCOUNT, kHookCount);
  if (g_installed) return;
  struct sigaction current;
  if (sigaction(SIGINT, nullptr, &current) != 0) return;
  const bool function = (current.sa_flags & SA_SIGINFO) ? current.sa_sigaction != nullptr
                                                        : current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN;
  if (!function) return;
  g_previous = current;
  g_ours = {};
  g_ours.sa_sigaction = OnInterrupt;
  g_ours.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&g_ours.sa_mask);
  if (sigaction(SIGINT, &g_ours, nullptr) == 0) g_installed = true;
}
