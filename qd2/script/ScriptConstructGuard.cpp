// A class's "__init" is a member of every one of its objects, so a script
// can call it itself ("obj.__init(x)"), while the constructor trusts its
// first argument to be the fresh object the class call has just made: any
// other value is read as an object, and an object made before is made
// again over its first self.  The wrapper lets only a fresh object through.
#include "ScriptConstructGuard.h"

#include <luabind/detail/class_registry.hpp>
#include <luabind/detail/class_rep.hpp>
#include <luabind/detail/object_rep.hpp>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

// True when the value at `index` is an object of a class that was never
// given a C++ object.  One whose object is gone (let go of, or failing its
// handle check) still has its holder, and a constructor would overwrite it
// unreleased.
bool IsFreshObject(lua_State* L, int index) {
  const luabind::detail::object_rep* self = luabind::detail::get_instance(L, index);
  return self && self->crep() && !self->has_instance();
}

int GuardedInit(lua_State* L) {
  if (!IsFreshObject(L, 1)) return luaL_error(L, "__init: only a class call makes an object");
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// Wraps "__init" in the table on the top of the stack.
void GuardInitIn(lua_State* L) {
  lua_pushliteral(L, "__init");
  lua_rawget(L, -2);
  if (lua_isfunction(L, -1) && lua_tocfunction(L, -1) != &GuardedInit) {
    lua_pushcclosure(L, &GuardedInit, 1);
    lua_pushliteral(L, "__init");
    lua_insert(L, -2);
    lua_rawset(L, -3);
  } else {
    lua_pop(L, 1);
  }
}

}  // namespace

void ScriptGuardConstructors(lua_State* L) {
  const luabind::detail::class_registry* registry = luabind::detail::class_registry::get_registry(L);
  if (!registry) return;
  // Members ("obj.__init") and the class's own table ("Class.__init").
  for (const auto& entry : registry->get_classes()) {
    entry.second->get_table(L);
    GuardInitIn(L);
    lua_pop(L, 1);
    entry.second->get_default_table(L);
    GuardInitIn(L);
    lua_pop(L, 1);
  }
}
