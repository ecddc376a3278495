// "ArrayOfString": its "array" is an iterator function for a generic for
// over a copy of the names (ScriptListIterator), so dropping or collecting
// the list during the walk frees nothing the walk still reads.
#include <luabind/luabind.hpp>

#include "ScriptListIterator.h"
#include "ScriptRegisterGameParts.h"

namespace {

luabind::object ArrayIterator(const ArrayOfString& list, lua_State* L) {
  return ScriptListIterator(L, list.array,
                            [](lua_State* S, const std::string& s) { lua_pushlstring(S, s.data(), s.size()); });
}

}  // namespace

void ScriptRegisterArrayOfString(lua_State* L) {
  using namespace luabind;
  module(L)[class_<ArrayOfString>("ArrayOfString").property("array", &ArrayIterator)];
}
