// The video driver and the render-pass settings record for scripts.
#include <irrlicht.h>
#include <luabind/luabind.hpp>

#include "ScriptRegister.h"
#include "qd2/video/CVideoEx.h"
#include "irr_ptr.h"

namespace {

using qd2video::CVideoEx;

bool SolidVisible(const CVideoEx& v) { return v.solid_visible != 0; }
void SetSolidVisible(CVideoEx& v, bool on) { v.solid_visible = on ? 1 : 0; }
bool TransparentVisible(const CVideoEx& v) { return v.transparent_visible != 0; }
void SetTransparentVisible(CVideoEx& v, bool on) { v.transparent_visible = on ? 1 : 0; }

}  // namespace

void ScriptRegisterVideo(lua_State* L) {
  using namespace luabind;
  module(L)[class_<irr::video::IVideoDriver>("VideoDriver")
                .def("getFPS", &irr::video::IVideoDriver::getFPS),
            class_<CVideoEx>("VideoEx")
                .property("solid_visible", &SolidVisible, &SetSolidVisible)
                .property("transparent_visible", &TransparentVisible, &SetTransparentVisible)
                .def_readwrite("depth", &CVideoEx::depth)
                .def_readwrite("factor", &CVideoEx::factor)];
  // The base of the scene-node animators that scripts make.
  module(L)[class_<irr::scene::ISceneNodeAnimator, irr_ptr<irr::scene::ISceneNodeAnimator>>("Animator")];
}
