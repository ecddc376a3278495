// The game with its script run up, as the binding tests drive it: chunks
// run in its Lua state and the display objects that globals name.
#pragma once

#include <luabind/luabind.hpp>

#include <string>

#include "CDisplayObject.h"
#include "game_fixture.h"

extern "C" {
#include <lauxlib.h>
}

namespace qdtest {

class Bindings : public GameFixture {
 protected:
  // A game whose script run is up, with ULCD a Layer.
  void StartRun(const char* main = "ULCD = Layer()\nfunction main_thread() end\n") {
    WriteMain(main);
    MakeGame();
    game->InitializeGame();
    ASSERT_FALSE(g_ScriptErrorMode);
  }
  // Runs a chunk; "" or the error text.
  std::string Do(const std::string& code) {
    lua_State* L = CScript::State();
    if (luaL_dostring(L, code.c_str()) == 0) return "";
    std::string e = lua_tostring(L, -1);
    lua_pop(L, 1);
    return e;
  }
  CDisplayObject* Object(const char* global) {
    luabind::object o = luabind::globals(CScript::State())[global];
    return luabind::object_cast<CDisplayObject*>(o);
  }
};

}  // namespace qdtest
