// Pieces of the registration chain, each in a translation unit of its own so
// that no single luabind compile grows large.  Called by the registration
// functions of ScriptRegister.h at their place in the order.
#pragma once

#include <luabind/detail/class_registry.hpp>
#include <luabind/scope.hpp>

struct lua_State;

// color, Color, dimension2d, dimension2du, rect, vector3.
void ScriptRegisterMathValues(lua_State* L);
// quaternion, vector2di, vector2, matrix, aabbox, path, Timer, GetRandomSeed.
void ScriptRegisterMathTransforms(lua_State* L);
// "SRT"; then MotionData, Motion and the node animators (needs the base
// "Animator"), for the scene registration's module.
luabind::scope ScriptSRTClass();
luabind::scope ScriptMotionClasses();

// True when the state has a registration of the class T.
template <class T>
bool ScriptClassRegistered(lua_State* L) {
  return luabind::detail::class_registry::get_registry(L)->find_class(typeid(T)) != nullptr;
}

// memory and the pixel functions.
void ScriptRegisterImage(lua_State* L);
// FileSystem, XMLReader, FileList, FileArchive.
void ScriptRegisterFileSystem(lua_State* L);
