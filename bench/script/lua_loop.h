// Runs a Lua chunk that loops N times (the global N is set to `n`) once per
// benchmark iteration; a load or run error ends the benchmark with its
// message.  Items processed: iterations times n.
#pragma once

#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

inline void RunLuaLoop(benchmark::State& state, lua_State* L, const char* code, int n) {
  lua_pushinteger(L, n);
  lua_setglobal(L, "N");
  if (luaL_loadstring(L, code) != 0) {
    state.SkipWithError(lua_tostring(L, -1));
    return;
  }
  const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
    if (lua_pcall(L, 0, 0, 0) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
  }
  luaL_unref(L, LUA_REGISTRYINDEX, chunk);
  state.SetItemsProcessed(state.iterations() * n);
}
