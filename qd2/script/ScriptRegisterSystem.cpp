// The engine's system objects for scripts: file system, timer, sound manager.
#include <irrlicht.h>
#include <luabind/luabind.hpp>

#include "ScriptRegister.h"
#include "irr_ptr.h"
#include "sound_manager.h"

void ScriptRegisterSystem(lua_State* L) {
  using namespace luabind;
  module(L)[class_<irr::io::IFileSystem>("FileSystem"),
            class_<irr::ITimer>("Timer")
                .def("getTime", &irr::ITimer::getTime)
                .def("getRealTime", &irr::ITimer::getRealTime),
            class_<sound::ISoundManager, irr_ptr<sound::ISoundManager>>("SoundManager")
                .def("pauseAll", &sound::ISoundManager::pauseAll)
                .def("resumeAll", &sound::ISoundManager::resumeAll)];
}
