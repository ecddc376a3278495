// The iterator a script list's "array" property hands out for a generic
// for: a Lua function over a Lua table copied from the list, so the walk
// owns what it reads and goes on whatever happens to the list (or to the
// object that produced it) meanwhile.
#pragma once

#include <luabind/object.hpp>

#include <cstddef>

extern "C" {
#include <lua.h>
}

// The closure's step (upvalues: the copied table and the next index).
int ScriptListIteratorNext(lua_State* L);

// `push` pushes an item's Lua value; it is called once per item, in order.
template <class List, class PushItem>
luabind::object ScriptListIterator(lua_State* L, const List& items, PushItem push) {
  lua_createtable(L, static_cast<int>(items.size()), 0);
  int n = 0;
  for (const auto& item : items) {
    push(L, item);
    lua_rawseti(L, -2, ++n);
  }
  lua_pushnumber(L, 1);
  lua_pushcclosure(L, &ScriptListIteratorNext, 2);
  luabind::object iterator(luabind::from_stack(L, -1));
  lua_pop(L, 1);
  return iterator;
}
