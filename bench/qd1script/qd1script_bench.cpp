// Commands per second of the script interpreter on a counting loop (five
// commands a turn: push the counter, pre-increment it, push the limit,
// compare, jump), and the same loop in Lua 5.1.  "lua_ratio" is the script
// loop's time per turn over Lua's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "dorvane/epu.h"
#include "fsb/fsb_assembler.h"
#include "ruz/tagged_heap.h"
#include "support/dorvane/epu_fakes.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

namespace {

// Runs the same counting loop in the script interpreter and in Lua and reports their speeds. Both
// use this turn count, so times per turn can be compared directly. The script is assembled once
// from text, while each Lua measurement compiles its chunk before its clock starts.
constexpr int kTurns = 100000;

const std::string& LoopImage() {
  // The counter is raised before the compare, so from zero it takes the values 1 to 100000; the
  // last fails the less-than test and falls through to ret, after exactly kTurns turns. The limit
  // is written with ".0" appended.
  static const std::string image = fsbtool::AssembleScript(
      "label ~B.loop\n"
      "  frame\n"
      "top:\n"
      "  push ?4\n"
      "  preinc\n"
      "  push " + std::to_string(kTurns) + ".0\n"
      "  lt\n"
      "  jt top\n"
      "  ret\n");
  return image;
}

// The chunk receives its limit as an argument, through "...".
const char kLuaLoop[] = "local n = ... local i = 0 while i < n do i = i + 1 end";

struct LuaLoop {
  lua_State* L = luaL_newstate();
  LuaLoop() {
    luaL_openlibs(L);
    // Leaves the compiled chunk on top of the stack, where Run expects it.
    luaL_loadstring(L, kLuaLoop);
  }
  ~LuaLoop() { lua_close(L); }
  void Run() {
    // lua_call removes the function and its argument, so a copy is called and the chunk stays for
    // the next run.
    lua_pushvalue(L, -1);
    lua_pushinteger(L, kTurns);
    lua_call(L, 1, 0);
  }
};

double LuaSecondsPerTurn() {
  LuaLoop loop;
  const auto start = std::chrono::steady_clock::now();
  constexpr int kRuns = 20;
  for (int i = 0; i < kRuns; ++i) loop.Run();
  // 20 runs of 100000 turns divide the time by 2,000,000.
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / (kRuns * kTurns);
}

void BM_ScriptLoop(benchmark::State& state) {
  TaggedHeapStartUp();
  qdtest::EpuFakes fakes;
  EPU* epu = static_cast<EPU*>(IEPU::Create(fakes.Links()));
  fakes.Attach(epu);
  const std::string& image = LoopImage();
  if (!epu || !epu->LoadImageBytes(image.data(), image.size(), false)) {
    state.SkipWithError("script not loaded");
    return;
  }
  epu->LoadScriptByName("~B");
  // Taken after loading, so that only commands run from here on are counted.
  const uint64_t before = epu->CommandsRun();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    epu->Run("~B.loop", 0, 0, nullptr);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double commands = static_cast<double>(epu->CommandsRun() - before);
  state.counters["commands/s"] = benchmark::Counter(commands, benchmark::Counter::kIsRate);
  const double perTurn = seconds / (static_cast<double>(state.iterations()) * kTurns);
  // Lua is timed here, after the script loop has finished; a ratio above 1 means that a script
  // turn takes longer than a Lua turn.
  state.counters["lua_ratio"] = perTurn / LuaSecondsPerTurn();
  IEPU* made = epu;
  TaggedHeapDestroy(made, "EPU");
}
BENCHMARK(BM_ScriptLoop)->Unit(benchmark::kMillisecond);

void BM_LuaLoop(benchmark::State& state) {
  LuaLoop loop;
  for (auto _ : state) loop.Run();
  state.counters["turns/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kTurns, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LuaLoop)->Unit(benchmark::kMillisecond);

}  // namespace


