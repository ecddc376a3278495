// A Lua state of the game's Lua for tests, with helpers that run code and
// read results back as text.
#pragma once

#include <string>

#include "tools/lua/lua_state.h"

namespace qdtest {

class LuaFixtureState {
 public:
  LuaFixtureState();
  ~LuaFixtureState();
  LuaFixtureState(const LuaFixtureState&) = delete;
  LuaFixtureState& operator=(const LuaFixtureState&) = delete;

  lua_State* L() const { return L_; }

  // Compiles and runs `code` (chunk name `name`); returns "" or the error.
  std::string Run(const std::string& code, const std::string& name = "=test");
  // Runs `code` and returns its results joined by "," (each converted with
  // tostring), or "error: <message>".
  std::string Eval(const std::string& code, const std::string& name = "=test");
  // Only compiles `code`; returns "" or the syntax error.
  std::string Compile(const std::string& code, const std::string& name = "=test");

 private:
  lua_State* L_;
};

}  // namespace qdtest
