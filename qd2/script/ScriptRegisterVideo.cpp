// The video driver and the render-pass settings object for scripts.
#include <irrlicht.h>
#include <luabind/luabind.hpp>

#include "CVideoExShell.h"
#include "ScriptRegister.h"
#include "irr_ptr.h"

CVideoEx* GetVideoEx() {
  static CVideoEx videoEx;
  return &videoEx;
}

void ScriptRegisterVideo(lua_State* L) {
  using namespace luabind;
  module(L)[class_<irr::video::IVideoDriver>("VideoDriver")
                .def("getFPS", &irr::video::IVideoDriver::getFPS),
            class_<CVideoEx>("VideoEx")];
  // The base of the scene-node animators that scripts make.
  module(L)[class_<irr::scene::ISceneNodeAnimator, irr_ptr<irr::scene::ISceneNodeAnimator>>("Animator")];
}
