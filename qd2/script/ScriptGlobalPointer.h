// Reads a global that holds an engine object of a registered class: nil
// gives null; any other value (a number, a table, an object of an unrelated
// class) is a failed conversion reported through the script error path.
// The Lua stack is left as it was.
#pragma once

#include <luabind/luabind.hpp>

#include "CScript.h"

template <class T>
bool GetGlobalPointer(const char* name, T*& out, const char* expected) {
  lua_State* L = CScript::State();
  if (!L) return false;
  luabind::object o = luabind::globals(L)[name];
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
