// Reads a global that holds an engine object of a registered class.
// GetGlobalPointer: nil gives null; any other value (a number, a table, an
// object of an unrelated class) is a failed conversion reported through the
// script error path.  GlobalObject: the object, or null for anything else,
// quietly (for callers that report a missing object their own way).  The Lua
// stack is left as it was.
#pragma once

#include <luabind/luabind.hpp>

#include "CScript.h"

template <class T>
bool GetGlobalPointer(const char* name, T*& out, const char* expected) {
  lua_State* L = CScript::State();
  if (!L) return false;
  if (!CScript::PushGlobal(L, name)) {
    lua_pop(L, 1);
    return false;
  }
  luabind::object o(luabind::from_stack(L, -1));
  lua_pop(L, 1);
  if (luabind::type(o) == LUA_TNIL) {
    out = nullptr;
    return true;
  }
  boost::optional<T*> p = luabind::object_cast_nothrow<T*>(o);
  if (!p) {
    ScriptGlobalConversionFailed(name, expected);
    return false;
  }
  out = *p;
  return true;
}

template <class T>
T* GlobalObject(lua_State* L, const char* name) {
  luabind::object o = CScript::Global(L, name);
  if (luabind::type(o) != LUA_TUSERDATA) return nullptr;
  boost::optional<T*> p = luabind::object_cast_nothrow<T*>(o);
  return p ? *p : nullptr;
}
