// The engine's system objects for scripts: file system, sound manager and
// voices, the image buffer and SVG path.
#include <irrlicht.h>
#include <luabind/luabind.hpp>

#include "ScriptRegister.h"
#include "ScriptRegisterParts.h"
#include "irr_ptr.h"
#include "sound_manager.h"

namespace {

// Scripts give the fade length as a number; the voice counts whole frames.
void SetFadeForScript(sound::IVoice& v, float from, float to, float frames) {
  v.setFade(from, to, static_cast<int>(frames));
}

}  // namespace

void ScriptRegisterSystem(lua_State* L) {
  ScriptRegisterImage(L);
  using namespace luabind;
  using sound::ISoundManager;
  using sound::IVoice;
  module(L)[class_<irr::io::IFileSystem>("FileSystem"),
            // Voices pass without ownership: the manager holds them.
            class_<ISoundManager, irr_ptr<ISoundManager>>("SoundManager")
                .def("createVoice", &ISoundManager::createVoice)
                .def("setListenerPosition", &ISoundManager::setListenerPosition)
                .def("setListenerPara", &ISoundManager::setListenerPara)
                .def("pauseAll", &ISoundManager::pauseAll)
                .def("resumeAll", &ISoundManager::resumeAll),
            class_<IVoice>("Voice")
                .def("load", &IVoice::load)
                .def("play", &IVoice::play)
                .def("stop", &IVoice::stop)
                .def("pause", &IVoice::pause)
                .def("volume", &IVoice::volume)
                .def("pan", &IVoice::pan)
                .def("playing", &IVoice::playing)
                .def("isPrepared", &IVoice::isPrepared)
                .def("setPosition", &IVoice::setPosition)
                .def("setFade", &SetFadeForScript)
                .def("getTime", &IVoice::getTime)];
}
