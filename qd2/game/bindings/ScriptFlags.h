// Flag bytes as script properties: read as booleans, written from a
// boolean or a number (0 and nil are false), so both script styles work.
#pragma once

#include <luabind/object.hpp>

inline bool FlagFromScript(const luabind::object& value) {
  switch (luabind::type(value)) {
    case LUA_TBOOLEAN:
      return luabind::object_cast<bool>(value);
    case LUA_TNUMBER:
      return luabind::object_cast<double>(value) != 0.0;
    case LUA_TNIL:
      return false;
    default:
      return true;
  }
}

template <auto Field, class C>
bool GetFlag(const C& object) {
  return object.*Field != 0;
}

template <auto Field, class C>
void SetFlag(C& object, const luabind::object& value) {
  object.*Field = FlagFromScript(value) ? 1 : 0;
}
