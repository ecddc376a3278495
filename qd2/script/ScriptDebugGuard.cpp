/*
 * Overwrites entries of the Lua debug table with guarding C functions. The upvalue guards keep the
 * stock function and its name as their own upvalues 1 and 2, so the debug library must be opened
 * before ScriptGuardDebugLibrary runs.
 */
#include "ScriptDebugGuard.h"

#include <initializer_list>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

int RefuseRegistry(lua_State* L) {
  return luaL_error(L, "debug.getregistry: the registry holds the engine's bindings and is closed to scripts");
}

// (value) -> its metatable, or the protecting "__metatable" field.
int GuardedGetMetatable(lua_State* L) {
  luaL_checkany(L, 1);
  if (!lua_getmetatable(L, 1)) {
    lua_pushnil(L);
    return 1;
  }
  lua_pushliteral(L, "__metatable");
  // A raw read, so no __index of the metatable runs; when the field is nil, popping it leaves the
  // metatable itself on top as the result.
  lua_rawget(L, -2);
  if (!lua_isnil(L, -1)) return 1;
  lua_pop(L, 1);
  return 1;
}

// The stock function (upvalue 1) unless argument 1 is a C function.
int GuardedUpvalue(lua_State* L) {
  if (lua_iscfunction(L, 1))
    return luaL_error(L, "debug.%s: the upvalues of a C function are closed to scripts",
                      lua_tostring(L, lua_upvalueindex(2)));
  // Puts the stock function below the arguments: (f, 1) becomes (stock, f, 1), called with 3 - 1 =
  // 2 arguments.
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

}  // namespace

void ScriptGuardDebugLibrary(lua_State* L) {
  lua_getglobal(L, "debug");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  lua_pushcfunction(L, RefuseRegistry);
  lua_setfield(L, -2, "getregistry");
  lua_pushcfunction(L, GuardedGetMetatable);
  lua_setfield(L, -2, "getmetatable");
  for (const char* name : {"getupvalue", "setupvalue"}) {
    lua_getfield(L, -1, name);
    if (lua_isfunction(L, -1)) {
      lua_pushstring(L, name);
      lua_pushcclosure(L, GuardedUpvalue, 2);
      lua_setfield(L, -2, name);
    } else {
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
}
