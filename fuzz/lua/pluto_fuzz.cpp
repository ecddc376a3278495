// Fuzz target: pluto.unpersist on damaged streams.  The seeds are streams
// that pluto.persist writes for graphs with every kind of value (tables
// with cycles and metatables, closures with shared upvalues, prototypes
// with goto, suspended and finished coroutines, userdata, light userdata).
// After a successful read the result is walked by a full collection, which
// would trip over any half-built object.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include "lauxlib.h"
#include "lpluto.h"
#include "lua.h"
#include "lualib.h"
}

namespace {

// Code inside a stream (special persistence) runs at most this many
// instructions.
constexpr int kInstructionBudget = 2000;

void OverBudget(lua_State* L, lua_Debug*) { luaL_error(L, "instruction budget exceeded"); }

// A state with the persistence library and only the libraries that cannot
// reach files or the process: stream code may call what it finds.
lua_State* NewState() {
  lua_State* L = luaL_newstate();
  const lua_CFunction libs[] = {luaopen_pluto, luaopen_base, luaopen_table, luaopen_string,
                                luaopen_math};
  for (lua_CFunction open : libs) {
    lua_pushcfunction(L, open);
    lua_call(L, 0, 0);
  }
  for (const char* name : {"print", "dofile", "loadfile", "require", "module"}) {
    lua_pushnil(L);
    lua_setglobal(L, name);
  }
  return L;
}

// The permanents of the seeds, and their inverse, as globals.
const char* kSetUp =
    "perms = {[coroutine.yield] = 'yield', [_G] = 'G', [string.format] = 'format'}\n"
    "inverse = {yield = coroutine.yield, G = _G, format = string.format}\n";

const char* kSeedGraphs[] = {
    "return {1, 'two', {3}, true, [false] = 0.5, n = -0.0, nan = 0/0, big = 2^53}",
    "local a, b = {}, {} a.b = b b.a = a a[a] = b "
    "return setmetatable({a, b, a, s = string.rep('x', 40)}, {__index = a, __mode = 'k'})",
    "local n, log = 0, {} "
    "local function inc(k) n = n + k log[#log + 1] = n return n end "
    "local function get() return n, #log end "
    "return {inc, get, inc}",
    "function count(k) local n = 0 label again n = n + 1 "
    "if n < k then goto again end return n, string.format('%d', n) end "
    "return count",
    "local function gen(n) local acc = 0 local peek = function() return acc end "
    "for i = 1, n do acc = acc + i coroutine.yield(acc, peek) end return acc end "
    "local co = coroutine.create(gen) coroutine.resume(co, 4) "
    "local fresh = coroutine.create(gen) "
    "local done = coroutine.create(function() return 1 end) coroutine.resume(done) "
    "return {co, fresh, done}",
    "local u = newproxy(true) getmetatable(u).__index = {__persist = true} "
    "local s = newproxy(true) getmetatable(s).__index = {__persist = function(self) "
    "return function() local r = newproxy(true) getmetatable(r).kind = 'rebuilt' return r end "
    "end} "
    "return {u, s, u, s}",
};

std::string PersistSeed(lua_State* L, const char* graph) {
  if (luaL_dostring(L, graph) != 0) return "";
  lua_getglobal(L, "pluto");
  lua_getfield(L, -1, "persist");
  lua_getglobal(L, "perms");
  lua_pushvalue(L, -4);
  std::string out;
  if (lua_pcall(L, 2, 1, 0) == 0) {
    size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    out.assign(s, n);
  }
  lua_settop(L, 0);
  return out;
}

}  // namespace

std::vector<std::string> QdFuzzSeeds() {
  std::vector<std::string> seeds;
  lua_State* L = NewState();
  luaL_dostring(L, kSetUp);
  for (const char* graph : kSeedGraphs) {
    std::string s = PersistSeed(L, graph);
    if (!s.empty()) seeds.push_back(s);
  }
  lua_close(L);
  return seeds;
}

namespace {

// Calls pluto.<fn>(<table global>, value on top) in place of the value;
// true on success, else the error message is left there.
bool PlutoCall(lua_State* L, const char* fn, const char* table) {
  lua_getglobal(L, "pluto");
  lua_getfield(L, -1, fn);
  lua_remove(L, -2);
  lua_getglobal(L, table);
  lua_pushvalue(L, -3);
  lua_remove(L, -4);
  return lua_pcall(L, 2, 1, 0) == 0;
}

bool OverBudgetError(lua_State* L) {
  const char* message = lua_tostring(L, -1);
  return message && std::strstr(message, "instruction budget exceeded");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lua_State* L = NewState();
  luaL_dostring(L, kSetUp);
  lua_sethook(L, OverBudget, LUA_MASKCOUNT, kInstructionBudget);
  lua_pushlstring(L, size ? reinterpret_cast<const char*>(data) : "", size);
  if (PlutoCall(L, "unpersist", "inverse")) {
    lua_gc(L, LUA_GCCOLLECT, 0);
    // What was read is written again (the writer runs on every shape the
    // reader builds) and that reads back, unless stream code ran too long.
    if (PlutoCall(L, "persist", "perms") && !PlutoCall(L, "unpersist", "inverse") &&
        !OverBudgetError(L))
      __builtin_trap();
  }
  lua_gc(L, LUA_GCCOLLECT, 0);
  lua_close(L);
  return 0;
}
