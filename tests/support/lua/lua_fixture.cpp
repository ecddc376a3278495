/*
 * Runs Lua source in a state of its own and returns text instead of Lua values. Run and Eval arm
 * an instruction budget, load the source and call it in protected mode, while Compile stops after
 * loading. Load and call errors go through PopError, so the stack returns to its earlier height.
 */
#include "support/lua/lua_fixture.h"

#include <stdexcept>

namespace qdtest {

LuaFixtureState::LuaFixtureState() : L_(luaL_newstate()) {
  if (!L_) throw std::runtime_error("no Lua state");
  qdlua::OpenLibraries(L_);
}

LuaFixtureState::~LuaFixtureState() { lua_close(L_); }

static std::string PopError(lua_State* L) {
  const char* msg = lua_tostring(L, -1);
  // lua_tostring gives null for an error value such as a table, which std::string must not
  // receive.
  std::string err = msg ? msg : "(non-string error)";
  lua_pop(L, 1);
  return err;
}

// Every run may execute this many instructions: a faulty jump fails the
// test instead of hanging it.
constexpr int kInstructionBudget = 50000000;

static void OverBudget(lua_State* L, lua_Debug*) { luaL_error(L, "instruction budget exceeded"); }

// Setting the hook restarts its count, so each run gets the full budget.
static void ArmBudget(lua_State* L) { lua_sethook(L, OverBudget, LUA_MASKCOUNT, kInstructionBudget); }

std::string LuaFixtureState::Run(const std::string& code, const std::string& name) {
  ArmBudget(L_);
  if (luaL_loadbuffer(L_, code.data(), code.size(), name.c_str()) != 0 ||
      lua_pcall(L_, 0, 0, 0) != 0)
    return PopError(L_);
  return "";
}

std::string LuaFixtureState::Eval(const std::string& code, const std::string& name) {
  ArmBudget(L_);
  // Results are whatever lies above this height: `return 1, nil` gives "1,nil".
  int top = lua_gettop(L_);
  if (luaL_loadbuffer(L_, code.data(), code.size(), name.c_str()) != 0 ||
      lua_pcall(L_, 0, LUA_MULTRET, 0) != 0)
    return "error: " + PopError(L_);
  std::string out;
  int n = lua_gettop(L_);
  for (int i = top + 1; i <= n; ++i) {
    lua_getglobal(L_, "tostring");
    lua_pushvalue(L_, i);
    lua_call(L_, 1, 1);
    if (i > top + 1) out += ",";
    out += lua_tostring(L_, -1);
    lua_pop(L_, 1);
  }
  lua_settop(L_, top);
  return out;
}

std::string LuaFixtureState::Compile(const std::string& code, const std::string& name) {
  if (luaL_loadbuffer(L_, code.data(), code.size(), name.c_str()) != 0) return PopError(L_);
  lua_pop(L_, 1);
  return "";
}

}  // namespace qdtest
