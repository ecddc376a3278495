/*
 * Returns the copied table's next item per call; a nil leaves the index unadvanced, ending the
 * walk.
 */
#include "ScriptListIterator.h"

int ScriptListIteratorNext(lua_State* L) {
  const lua_Number i = lua_tonumber(L, lua_upvalueindex(2));
  lua_rawgeti(L, lua_upvalueindex(1), static_cast<int>(i));
  if (lua_isnil(L, -1)) return 1;
  lua_pushnumber(L, i + 1);
  lua_replace(L, lua_upvalueindex(2));
  return 1;
}
