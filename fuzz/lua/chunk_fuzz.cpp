// Fuzz target: loading damaged scripts and precompiled chunks of the game's
// Lua (the lexer and parser with label and goto, the chunk reader with 4-
// and 8-byte size fields, the code checker).  Loaded code is never run.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

#include "support/lua/chunk.h"

namespace {

const char* kSources[] = {
    "count = 0\n"
    "function f()\n"
    "  label top\n"
    "  count = count + 1\n"
    "  if count < 10 then goto top end\n"
    "  return count\n"
    "end\n",
    "local t = {1, 2, 3, 'x', y = {z = true}} local function g(...) local a, b = ... "
    "for i = 1, #t do a = (a or 0) + i end for k, v in pairs(t) do b = k end "
    "return a and b or not a, #t, -a, a .. 'c', select('#', ...) end return g",
    "local u = 1 local function h(n) u = u * n if n > 1 then return h(n - 1) end "
    "goto (n > 0) and 5 or 7 return u end local big = {" 
    "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,"
    "31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,55} return h",
    // Number constants that are no int: the constant table's keys.
    "local t = {[1e10] = 1, [0/0 ~= 0/0 and 1 or 2] = 2} return 1e10, -2^31 - 1, 2^53, 0/0, t",
};

}  // namespace

// A damaged chunk may state any size for a string or array; the loader then
// asks for that much memory.  Outside the sanitizer such a request fails or
// is never touched; here it is refused, which Lua reports as a memory error.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=256";
}

std::vector<std::string> QdFuzzSeeds() {
  std::vector<std::string> seeds;
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  for (const char* src : kSources) {
    seeds.emplace_back(src);
    // The same code precompiled.
    lua_getglobal(L, "string");
    lua_getfield(L, -1, "dump");
    if (luaL_loadstring(L, src) == 0 && lua_pcall(L, 1, 1, 0) == 0) {
      size_t n = 0;
      const char* s = lua_tolstring(L, -1, &n);
      seeds.emplace_back(s, n);
      // And with 8-byte size fields, as a 64-bit compiler writes them.
      qdtest::Chunk chunk;
      std::string error;
      if (qdtest::ParseChunk(seeds.back(), &chunk, &error))
        seeds.push_back(qdtest::WriteChunk(chunk, 8));
    }
    lua_settop(L, 0);
  }
  lua_close(L);
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lua_State* L = luaL_newstate();
  luaL_loadbuffer(L, size ? reinterpret_cast<const char*>(data) : "", size, "=fuzz");
  lua_close(L);
  return 0;
}
