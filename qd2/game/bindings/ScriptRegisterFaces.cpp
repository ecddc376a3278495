// "LipySyncData", "getLipAnimation" and "getEyeAnimation": the face
// animations for scripts, and the "Animation" class they return when the
// state does not have it yet.  The animations pass without ownership: the
// scene that a script adds one to ("addMotion") takes its reference over.
#include <luabind/detail/class_registry.hpp>
#include <luabind/luabind.hpp>

#include "bindings/ScriptRegisterGameParts.h"
#include "irr_ptr.h"
#include "message/CLipSyncData.h"
#include "qd2/animation/IColladaSceneAnimation.h"
#include "scene/LipSyncAnimation.h"

namespace {

IColladaSceneAnimation* GetAnimation(const CLipSyncData& d, irr::s32 emotion, bool alternate) {
  return LipSyncAnimation(d, emotion, alternate);
}

}  // namespace

void ScriptRegisterAnimationClass(lua_State* L) {
  using namespace luabind;
  if (detail::class_registry::get_registry(L)->find_class(typeid(IColladaSceneAnimation))) return;
  module(L)[class_<IColladaSceneAnimation>("Animation")
                .def("attachSceneNode", &IColladaSceneAnimation::attachSceneNode)
                .def("detachSceneNode", &IColladaSceneAnimation::detachSceneNode)
                .def("controlPlayStart", &IColladaSceneAnimation::controlPlayStart)
                .def("controlPause", &IColladaSceneAnimation::controlPause)
                .def("controlIsEnd", &IColladaSceneAnimation::controlIsEnd)
                .def("controlSetLoopFlag", &IColladaSceneAnimation::controlSetLoopFlag)
                .def("controlSetTimePos", &IColladaSceneAnimation::controlSetTimePos)
                .def("controlGetTimePos", &IColladaSceneAnimation::controlGetTimePos)
                .def("controlGetTimeLength", &IColladaSceneAnimation::controlGetTimeLength)];
}

void ScriptRegisterFaces(lua_State* L) {
  using namespace luabind;
  ScriptRegisterAnimationClass(L);
  module(L)[class_<CLipSyncData, irr_ptr<CLipSyncData>>("LipySyncData")
                .def(constructor<const std::string&>())
                .def("getAnimation", &GetAnimation),
            def("getLipAnimation", &LipAnimation)];
  module(L)[def("getEyeAnimation", &EyeAnimation)];
}
