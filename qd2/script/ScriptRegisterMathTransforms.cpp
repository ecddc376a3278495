// Quaternions, 2D vectors, matrices, boxes, engine strings, the timer and
// the random seed for scripts.
#include <irrlicht.h>
#include <luabind/luabind.hpp>
#include <luabind/operator.hpp>

#include "PathConverter.h"
#include "ScriptRegisterParts.h"
#include "hooks/SysHooks.h"

namespace {

using irr::f32;
using irr::core::matrix4;
using irr::core::quaternion;
using irr::core::vector2df;
using irr::core::vector3df;

// The engine's setters return the object itself; scripts get nothing back.
void QuaternionSet(quaternion& q, const vector3df& radians) { q.set(radians); }
// Changes the script's own object in place: the engine negates X, Y and Z and keeps W, so (0.6, 0,
// 0, 0.8) becomes (-0.6, 0, 0, 0.8). That is the true inverse only for a unit quaternion.
void QuaternionMakeInverse(quaternion& q) { q.makeInverse(); }
void MatrixSetTranslation(matrix4& m, const vector3df& v) { m.setTranslation(v); }
// Overwrites the three diagonal elements and does not multiply into what is there, while
// setRotationDegrees rewrites the whole upper 3x3 part. Calling both on one matrix therefore loses
// part of the first; scripts combine them by multiplying two matrices.
void MatrixSetScale(matrix4& m, const vector3df& v) { m.setScale(v); }
void MatrixSetScaleAll(matrix4& m, f32 s) { m.setScale(s); }
void MatrixSetRotationDegrees(matrix4& m, const vector3df& v) { m.setRotationDegrees(v); }
// The angle is in radians here, unlike setRotationDegrees. The engine fills the whole matrix, so
// nothing set earlier survives.
void MatrixBuildTextureTransform(matrix4& m, f32 rotateRad, const vector2df& center, const vector2df& translate,
                                 const vector2df& scale) {
  m.buildTextureTransform(rotateRad, center, translate, scale);
}
void MatrixTransformVect(const matrix4& m, vector3df& out, const vector3df& in) { m.transformVect(out, in); }
// luabind copies the characters into a Lua string, so the result outlives the path object.
const char* PathCStr(const irr::io::path& p) { return p.c_str(); }
// Seeds nothing itself: the script has to hand the number to its generator.
int GetRandomSeed() { return static_cast<int>(SysGetTime()); }

}  // namespace

void ScriptRegisterMathTransforms(lua_State* L) {
  using namespace luabind;
  using irr::core::aabbox3df;
  using irr::core::vector2di;
  // Objects without a bound constructor (vector2di, aabbox, Timer) can't be made by scripts, only
  // received from other calls. The two "setScale" entries are told apart by argument type, vector3
  // or number. For vector2, * with another vector works per component: (2, 3) * (4, 5) gives (8,
  // 15), while * 2 gives (4, 6).
  module(L)[class_<quaternion>("quaternion")
                .def(constructor<>())
                .def(constructor<const quaternion&>())
                .def(constructor<f32, f32, f32, f32>())
                .def(const_self * other<const quaternion&>())
                .def("toEuler", &quaternion::toEuler)
                .def("set", &QuaternionSet)
                .def("makeInverse", &QuaternionMakeInverse)
                .def_readwrite("x", &quaternion::X)
                .def_readwrite("y", &quaternion::Y)
                .def_readwrite("z", &quaternion::Z)
                .def_readwrite("w", &quaternion::W),
            class_<vector2di>("vector2di").def_readwrite("x", &vector2di::X).def_readwrite("y", &vector2di::Y),
            class_<vector2df>("vector2")
                .def(constructor<f32, f32>())
                .def(const_self + other<const vector2df&>())
                .def(const_self - other<const vector2df&>())
                .def(const_self * other<const vector2df&>())
                .def(const_self * f32())
                .def_readwrite("x", &vector2df::X)
                .def_readwrite("y", &vector2df::Y),
            class_<matrix4>("matrix")
                .def(constructor<>())
                .def(const_self * other<const matrix4&>())
                .def("setTranslation", &MatrixSetTranslation)
                .def("setScale", &MatrixSetScale)
                .def("setScale", &MatrixSetScaleAll)
                .def("setRotationCenter", &matrix4::setRotationCenter)
                .def("setRotationDegrees", &MatrixSetRotationDegrees)
                .def("getInverse", &matrix4::getInverse)
                .def("getRotationDegrees", &matrix4::getRotationDegrees)
                .def("buildTextureTransform", &MatrixBuildTextureTransform)
                .def("transformVect", &MatrixTransformVect),
            class_<aabbox3df>("aabbox")
                .def("getCenter", &aabbox3df::getCenter)
                .def_readwrite("min", &aabbox3df::MinEdge)
                .def_readwrite("max", &aabbox3df::MaxEdge),
            class_<irr::io::path>("path").def(constructor<const char*>()).def("c_str", &PathCStr),
            class_<irr::ITimer>("Timer")
                .def("getTime", &irr::ITimer::getTime)
                .def("getRealTime", &irr::ITimer::getRealTime)
                .def("setTime", &irr::ITimer::setTime),
            def("GetRandomSeed", &GetRandomSeed)];
}
