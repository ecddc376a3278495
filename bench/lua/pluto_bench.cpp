// The persistence library on a large graph: 100,000 table nodes with
// strings, numbers, shared references and cycles (each node refers to its
// parent and to the node before it), persisted and read back.
// Bytes per second are those of the stream.
#include <benchmark/benchmark.h>

#include <string>

#include "tools/lua/lua_state.h"

namespace {

const char* kGraph =
    "local nodes = {}\n"
    "for i = 1, 100000 do\n"
    "  nodes[i] = {id = i, name = 'node' .. (i % 1000), weight = i * 0.5, flags = {i % 2 == 0}}\n"
    "end\n"
    "for i = 1, 100000 do\n"
    "  local n = nodes[i]\n"
    "  n.prev = nodes[i - 1]  -- written before it: the graph is wide, not deep\n"
    "  n.parent = nodes[math.max(1, math.floor(i / 2))]\n"
    "end\n"
    "graph = {nodes = nodes, root = nodes[1]}\n";

struct State {
  lua_State* L = luaL_newstate();
  State() {
    qdlua::OpenLibraries(L);
    if (luaL_dostring(L, kGraph) != 0) L = nullptr;
  }
  ~State() {
    if (L) lua_close(L);
  }
};

// Persists `graph`; leaves the stream on the stack.
bool Persist(lua_State* L) {
  lua_getglobal(L, "pluto");
  lua_getfield(L, -1, "persist");
  lua_remove(L, -2);
  lua_newtable(L);
  lua_getglobal(L, "graph");
  return lua_pcall(L, 2, 1, 0) == 0;
}

void BM_PersistGraph(benchmark::State& state) {
  State s;
  if (!s.L) {
    state.SkipWithError("graph not built");
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) {
    if (!Persist(s.L)) {
      state.SkipWithError(lua_tostring(s.L, -1));
      return;
    }
    bytes = lua_objlen(s.L, -1);
    lua_pop(s.L, 1);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
  state.counters["stream_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PersistGraph)->Unit(benchmark::kMillisecond);

void BM_UnpersistGraph(benchmark::State& state) {
  State s;
  if (!s.L || !Persist(s.L)) {
    state.SkipWithError("graph not persisted");
    return;
  }
  size_t bytes = lua_objlen(s.L, -1);
  lua_setglobal(s.L, "stream");
  for (auto _ : state) {
    lua_getglobal(s.L, "pluto");
    lua_getfield(s.L, -1, "unpersist");
    lua_remove(s.L, -2);
    lua_newtable(s.L);
    lua_getglobal(s.L, "stream");
    if (lua_pcall(s.L, 2, 1, 0) != 0) {
      state.SkipWithError(lua_tostring(s.L, -1));
      return;
    }
    lua_pop(s.L, 1);
    state.PauseTiming();
    lua_gc(s.L, LUA_GCCOLLECT, 0);  // the copy is garbage; collect it untimed
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
}
BENCHMARK(BM_UnpersistGraph)->Unit(benchmark::kMillisecond);

}  // namespace
