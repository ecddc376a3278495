// Helpers of the persistence tests: persist and unpersist from C++ through
// the script functions, with results as bytes or text.
#pragma once

#include <string>

#include "support/lua/lua_fixture.h"

namespace plutotest {

// pluto.persist(<perms>, <value>) where both are Lua expressions; returns
// the stream, or "error: <message>".
inline std::string Persist(qdtest::LuaFixtureState& lua, const std::string& value,
                           const std::string& perms = "{}") {
  lua_State* L = lua.L();
  std::string code = "return pluto.persist(" + perms + ", " + value + ")";
  if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
    std::string err = std::string("error: ") + lua_tostring(L, -1);
    lua_pop(L, 1);
    return err;
  }
  size_t n = 0;
  const char* s = lua_tolstring(L, -1, &n);
  std::string out(s, n);
  lua_pop(L, 1);
  return out;
}

// Sets the global `stream` to `bytes` and evaluates `code` (which may use
// it); returns the results as text, or "error: <message>".
inline std::string WithStream(qdtest::LuaFixtureState& lua, const std::string& bytes,
                              const std::string& code) {
  lua_pushlstring(lua.L(), bytes.data(), bytes.size());
  lua_setglobal(lua.L(), "stream");
  return lua.Eval(code);
}

// The error of pluto.unpersist(<perms>, bytes), or "" when it succeeds.
inline std::string UnpersistError(qdtest::LuaFixtureState& lua, const std::string& bytes,
                                  const std::string& perms = "{}") {
  std::string r = WithStream(lua, bytes,
                             "local ok, e = pcall(pluto.unpersist, " + perms +
                                 ", stream) if ok then return '' end return e");
  return r;
}

}  // namespace plutotest
