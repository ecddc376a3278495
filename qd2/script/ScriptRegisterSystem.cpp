// The system services for scripts: the pointer events scripts post to the
// message windows, trophies, sound voices, saves and compression, the save
// lock, background save, load and preload jobs, noise, the SVG path and the
// image buffer.  Each new script state gets a fresh program-wide noise
// generator.
#include <irrlicht.h>
#include <luabind/detail/class_rep.hpp>
#include <luabind/detail/object_rep.hpp>
#include <luabind/luabind.hpp>

#include <stdexcept>
#include <string>
#include <utility>

#include "CSVG.h"
#include "FlowFunctions.h"
#include "ScriptGlobalPointer.h"
#include "ScriptMessageEvents.h"
#include "ScriptRegister.h"
#include "ScriptRegisterParts.h"
#include "hooks/ScriptStubs.h"
#include "irr_ptr.h"
#include "CPerlinNoise.h"
#include "qd2/platform/jobs/CPreload.h"
#include "qd2/platform/jobs/CPreloadArchive.h"
#include "qd2/platform/memory/SysMemInfo.h"
#include "qd2/platform/save/CSaveLoad.h"
#include "qd2/platform/save/LzmaString.h"
#include "qd2/platform/save/SaveFlags.h"
#include "sound_manager.h"

namespace {

std::function<void(const ScriptMessageEvent&)>& Sink() {
  static std::function<void(const ScriptMessageEvent&)> sink;
  return sink;
}

void Post(std::int32_t kind, std::int32_t x, std::int32_t y, std::int32_t dx, std::int32_t dy) {
  ScriptMessageEvent e;
  e.kind = kind;
  e.x = x;
  e.y = y;
  e.dx = dx;
  e.dy = dy;
  PostScriptMessageEvent(e);
}

void MessageEventClick() { Post(0, 0, 0, 0, 0); }
void MessageEventMouseDown(std::int32_t x, std::int32_t y) { Post(1, x, y, 0, 0); }
void MessageEventMouseUp(std::int32_t x, std::int32_t y) { Post(2, x, y, 0, 0); }
void MessageEventMouseMove(std::int32_t x, std::int32_t y, std::int32_t dx, std::int32_t dy) {
  Post(3, x, y, dx, dy);
}
void MessageEventMouseRepeat(std::int32_t x, std::int32_t y) { Post(4, x, y, 0, 0); }

// Scripts give the fade length as a number; the voice counts whole frames.
void SetFadeForScript(sound::IVoice& v, float from, float to, float frames) {
  v.setFade(from, to, static_cast<int>(frames));
}

void LoadVoice(sound::IVoice& v, const std::string& file, bool loop) { v.load(file.c_str(), loop); }
// The script's handle owns the voice: once no handle holds it and it has
// stopped playing, the manager lets it go.
sound::IVoice* CreateVoiceForScript(sound::ISoundManager& manager, bool stream) {
  sound::IVoice* voice = manager.createVoice(stream);
  if (voice) voice->releaseWhenUnheld();
  return voice;
}

std::string DataReadForScript(const std::string& name) { return DataRead(name); }
void DataRemoveForScript(const std::string& name) { DataRemove(name); }

// The SVG file is read through the file system scripts see as FS.
void SvgLoad(CSVG& svg, const char* name, lua_State* L) {
  if (name) svg.load(GlobalObject<irr::io::IFileSystem>(L, "FS"), name);
}

double NoiseGet1D(CPerlinNoise& n, double x, int octaves) { return n.get1D(static_cast<irr::f32>(x), octaves); }
double NoiseGet2D(CPerlinNoise& n, double x, double y, int octaves) {
  return n.get2D(static_cast<irr::f32>(x), static_cast<irr::f32>(y), octaves);
}
double NoiseGet3D(CPerlinNoise& n, double x, double y, double z, int octaves) {
  return n.get3D(static_cast<irr::f32>(x), static_cast<irr::f32>(y), static_cast<irr::f32>(z), octaves);
}

// Lets scripts give any value a metatable, engine objects included; nil
// removes it.  Anything else as the metatable is a script error (thrown, so
// luabind unwinds before it raises the Lua error).
// The finalizer of an engine object whose metatable a script replaced: the
// object gets its class's metatable (the upvalue) back, whose finalizer then
// releases what the object holds.
int FinalizeEngineObject(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_setmetatable(L, 1);
  lua_getfield(L, lua_upvalueindex(1), "__gc");
  if (!lua_isfunction(L, -1)) return 0;
  lua_pushvalue(L, 1);
  lua_call(L, 1, 0);
  return 0;
}

void SetMetatableForScript(lua_State* L, const luabind::object& value, const luabind::object& metatable) {
  const int kind = luabind::type(metatable);
  if (kind != LUA_TNIL && kind != LUA_TTABLE)
    throw std::invalid_argument("setmetatable_: the metatable must be a table or nil");
  value.push(L);
  const int object = lua_gettop(L);
  luabind::detail::object_rep* instance = luabind::detail::get_instance(L, object);
  if (!instance || !instance->crep()) {
    metatable.push(L);
    lua_setmetatable(L, object);
    lua_settop(L, object - 1);
    return;
  }
  // An engine object takes a copy of the script's metatable (nil: an empty
  // one) that keeps the object's finalizer and its mark as an engine object:
  // what it holds is released when it is collected, and the bindings still
  // take it.
  lua_newtable(L);
  const int own = lua_gettop(L);
  if (kind == LUA_TTABLE) {
    metatable.push(L);
    lua_pushnil(L);
    while (lua_next(L, own + 1)) {
      lua_pushvalue(L, -2);
      lua_insert(L, -2);
      lua_rawset(L, own);
    }
    lua_pop(L, 1);
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, instance->crep()->metatable_ref());
  lua_rawgeti(L, -1, 1);
  lua_rawseti(L, own, 1);
  lua_pushcclosure(L, &FinalizeEngineObject, 1);
  lua_setfield(L, own, "__gc");
  lua_setmetatable(L, object);
  lua_settop(L, object - 1);
}

unsigned int UsableSize() { return static_cast<unsigned int>(get_usable_size()); }

const char* TrophyName(int index) {
  const char* name = ScriptStubs::getTrophyName(index);
  return name;
}
int TrophyId(const std::string& name) { return ScriptStubs::getTrophyNameToId(name.c_str()); }

// "dummy": something a script can construct and hand around.
struct ScriptDummy {};

}  // namespace

void SetScriptMessageEventSink(std::function<void(const ScriptMessageEvent&)> sink) { Sink() = std::move(sink); }

void PostScriptMessageEvent(const ScriptMessageEvent& e) {
  if (Sink()) Sink()(e);
}

void ScriptRegisterSystem(lua_State* L) {
  MakeProgramNoise();
  ScriptRegisterImage(L);
  using namespace luabind;
  using sound::ISoundManager;
  using sound::IVoice;
  module(L)[def("sleep_lock", &ScriptStubs::sleep_lock),
            def("sleep_unlock", &ScriptStubs::sleep_unlock),
            def("save_lock", &SaveLock),
            def("save_unlock", &SaveUnlock),
            def("commit_save", &ScriptStubs::commit_save),
            def("data_compress", &DataCompress),
            def("data_decompress", &DataDecompress),
            def("setmetatable_", &SetMetatableForScript),
            def("get_usable_size", &UsableSize),
            class_<ScriptDummy>("dummy").def(constructor<>()),
            class_<CSVG>("SVG")
                .def(constructor<>())
                .def("load", &SvgLoad)
                .def("getLen", &CSVG::getLen)
                .def("getPos", &CSVG::getPos),
            class_<CPerlinNoise>("Noise")
                .def(constructor<>())
                .def("get1D", &NoiseGet1D)
                .def("get2D", &NoiseGet2D)
                .def("get3D", &NoiseGet3D),
            class_<IPreload>("IPreload").def("wait", &IPreload::wait),
            class_<CPreload, IPreload>("Preload").def(constructor<>()).def("load", &CPreload::load),
            class_<CPreloadArchive, IPreload>("PreloadArchive")
                .def(constructor<>())
                .def("load", &CPreloadArchive::load)
                .def("get", &CPreloadArchive::get),
            class_<CSaveLoad, IPreload>("SaveLoad")
                .def(constructor<>())
                .def("write", &CSaveLoad::write)
                .def("read", &CSaveLoad::read)
                .def("erase", &CSaveLoad::erase),
            def("data_read", &DataReadForScript),
            def("data_remove", &DataRemoveForScript),
            def("set_camera", &ScriptStubs::set_camera),
            class_<IVoice>("Voice")
                .def("load", &LoadVoice)
                .def("play", &IVoice::play)
                .def("stop", &IVoice::stop)
                .def("pause", &IVoice::pause)
                .def("volume", &IVoice::volume)
                .def("pan", &IVoice::pan)
                .def("playing", &IVoice::playing)
                .def("isPrepared", &IVoice::isPrepared)
                .def("setPosition", &IVoice::setPosition)
                .def("setFade", &SetFadeForScript)
                .def("getTime", &IVoice::getTime),
            // A voice belongs to its handles (and to the manager while it
            // plays).
            class_<ISoundManager, irr_ptr<ISoundManager>>("SoundManager")
                .def("createVoice", &CreateVoiceForScript)
                .def("setListenerPosition", &ISoundManager::setListenerPosition)
                .def("setListenerPara", &ISoundManager::setListenerPara),
            // The flowchart layout (FlowFunctions.h).
            def("updateFlow", &updateFlow),
            def("unlockTrophy", &ScriptStubs::unlockTrophy),
            def("isEnableUnlockTrophy", &ScriptStubs::isEnableUnlockTrophy),
            def("resetTrophy", &ScriptStubs::resetTrophy),
            def("getTrophyCount", &ScriptStubs::getTrophyCount),
            def("getTrophyName", &TrophyName),
            def("isUnlockTrophy", &ScriptStubs::isUnlockTrophy),
            def("getTrophyNameToId", &TrophyId),
            def("setSystemInfoViewFlag", &ScriptStubs::setSystemInfoViewFlag),
            def("messageEvent_Click", &MessageEventClick),
            def("messageEvent_MouseDown", &MessageEventMouseDown),
            def("messageEvent_MouseUp", &MessageEventMouseUp),
            def("messageEvent_MouseMove", &MessageEventMouseMove),
            def("messageEvent_MouseRepeat", &MessageEventMouseRepeat)];
  // The engine's file system, archives and XML reader.
  ScriptRegisterFileSystem(L);
}
