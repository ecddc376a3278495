// "ArrayOfString": its "array" is an iterator function for a generic for.
// The iterator walks a Lua table copied from the list, so dropping or
// collecting the list during the walk frees nothing the walk still reads.
#include <luabind/luabind.hpp>

extern "C" {
#include <lua.h>
}

#include "ScriptRegisterGameParts.h"

namespace {

// Upvalues: the copied table and the next index.
int NextName(lua_State* L) {
  const lua_Number i = lua_tonumber(L, lua_upvalueindex(2));
  lua_rawgeti(L, lua_upvalueindex(1), static_cast<int>(i));
  if (lua_isnil(L, -1)) return 1;
  lua_pushnumber(L, i + 1);
  lua_replace(L, lua_upvalueindex(2));
  return 1;
}

luabind::object ArrayIterator(const ArrayOfString& list, lua_State* L) {
  lua_createtable(L, static_cast<int>(list.array.size()), 0);
  int n = 0;
  for (const std::string& s : list.array) {
    lua_pushlstring(L, s.data(), s.size());
    lua_rawseti(L, -2, ++n);
  }
  lua_pushnumber(L, 1);
  lua_pushcclosure(L, &NextName, 2);
  luabind::object iterator(luabind::from_stack(L, -1));
  lua_pop(L, 1);
  return iterator;
}

}  // namespace

void ScriptRegisterArrayOfString(lua_State* L) {
  using namespace luabind;
  module(L)[class_<ArrayOfString>("ArrayOfString").property("array", &ArrayIterator)];
}
