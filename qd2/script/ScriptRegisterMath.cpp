// Vectors for scripts.
#include <irrlicht.h>
#include <luabind/luabind.hpp>
#include <luabind/operator.hpp>

#include "ScriptRegister.h"

void ScriptRegisterMath(lua_State* L) {
  using namespace luabind;
  using irr::core::vector3df;
  module(L)[class_<vector3df>("vector3")
                .def(constructor<>())
                .def(constructor<irr::f32, irr::f32, irr::f32>())
                .def_readwrite("X", &vector3df::X)
                .def_readwrite("Y", &vector3df::Y)
                .def_readwrite("Z", &vector3df::Z)
                .def(const_self == other<const vector3df&>())];
}
