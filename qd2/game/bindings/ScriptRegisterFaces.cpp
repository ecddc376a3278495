// "LipySyncData", "getLipAnimation" and "getEyeAnimation": the face
// animations for scripts (the class "Animation" they return comes from the
// scene registration).  Each animation belongs to its handle; a scene that
// a script adds one to ("addMotion") holds a reference of its own.
#include <luabind/detail/class_registry.hpp>
#include <luabind/luabind.hpp>

#include "bindings/ScriptRegisterGameParts.h"
#include "irr_ptr.h"
#include "message/CLipSyncData.h"
#include "qd2/animation/IColladaSceneAnimation.h"
#include "scene/LipSyncAnimation.h"

namespace {

// New animations: the script's handle takes over their first reference.
irr_ptr<IColladaSceneAnimation> GetAnimation(const CLipSyncData& d, irr::s32 emotion, bool alternate) {
  return irr_ptr<IColladaSceneAnimation>(LipSyncAnimation(d, emotion, alternate));
}

}  // namespace

void ScriptRegisterFaces(lua_State* L) {
  using namespace luabind;
  module(L)[class_<CLipSyncData, irr_ptr<CLipSyncData>>("LipySyncData")
                .def(constructor<const std::string&>())
                .def("getAnimation", &GetAnimation),
            def("getLipAnimation", &Adopting<&LipAnimation>::call)];
  module(L)[def("getEyeAnimation", &Adopting<&EyeAnimation>::call)];
}
