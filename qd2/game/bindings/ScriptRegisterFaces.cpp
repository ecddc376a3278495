// "LipySyncData", "getLipAnimation" and "getEyeAnimation": the face
// animations for scripts (the class "Animation" they return comes from the
// scene registration).  The animations pass without ownership: the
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

void ScriptRegisterFaces(lua_State* L) {
  using namespace luabind;
  module(L)[class_<CLipSyncData, irr_ptr<CLipSyncData>>("LipySyncData")
                .def(constructor<const std::string&>())
                .def("getAnimation", &GetAnimation),
            def("getLipAnimation", &LipAnimation)];
  module(L)[def("getEyeAnimation", &EyeAnimation)];
}
