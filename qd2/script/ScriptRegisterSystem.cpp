// The engine's system objects for scripts: file system, sound manager, the
// image buffer and SVG path.
#include <irrlicht.h>
#include <luabind/luabind.hpp>

#include "ScriptRegister.h"
#include "ScriptRegisterParts.h"
#include "irr_ptr.h"
#include "sound_manager.h"

void ScriptRegisterSystem(lua_State* L) {
  ScriptRegisterImage(L);
  using namespace luabind;
  module(L)[class_<irr::io::IFileSystem>("FileSystem"),
            class_<sound::ISoundManager, irr_ptr<sound::ISoundManager>>("SoundManager")
                .def("pauseAll", &sound::ISoundManager::pauseAll)
                .def("resumeAll", &sound::ISoundManager::resumeAll)];
}
