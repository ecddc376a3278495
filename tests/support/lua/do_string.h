// Runs a Lua chunk for a test: "" on success, otherwise the error text
// (popped from the stack).
#pragma once

#include <string>

extern "C" {
#include <lauxlib.h>
}

namespace qdtest {

inline std::string DoLua(lua_State* L, const std::string& code) {
  if (luaL_dostring(L, code.c_str()) == 0) return "";
  std::string e = lua_tostring(L, -1);
  lua_pop(L, 1);
  return e;
}

}  // namespace qdtest
