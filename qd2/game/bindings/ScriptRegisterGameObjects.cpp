// "System", "Debug" and "Game".  "Game" has no constructor: the one game
// object is published as GAME, and Game() in a script is a script error.
#include <luabind/luabind.hpp>

#include "CDebug.h"
#include "CGame.h"
#include "ScriptFlags.h"
#include "ScriptRegisterGameParts.h"
#include "hooks/SysHooks.h"
#include "irr_ptr.h"

namespace {

// "System": frame rate and frame time, read through an object of the class
// or through the class itself (System.getDeltaTime()).
class CSystem {};

// Gives 0 while no video driver exists, so scripts can ask at any time.
std::int32_t SystemGetFPS() { return g_VideoDriver ? g_VideoDriver->getFPS() : 0; }
float SystemGetDeltaTime() { return g_FrameDelta.seconds; }
// Called as a method, luabind passes the object as the first argument. These two forms take it and
// ignore it, while the forms without a parameter serve calls through the class itself.
std::int32_t SystemGetFPSOf(const CSystem&) { return SystemGetFPS(); }
float SystemGetDeltaTimeOf(const CSystem&) { return SystemGetDeltaTime(); }

// The type of the key picks the store: a number reads a counter, a string reads a named value, and
// other types give 0. The Lua type itself is tested, so getValue("3") looks up the name "3" and
// not counter 3.
std::int32_t DebugGet(const CDebug& d, const luabind::object& key) {
  if (luabind::type(key) == LUA_TNUMBER) return d.GetCounter(luabind::object_cast<std::int32_t>(key));
  if (luabind::type(key) == LUA_TSTRING) return d.GetValue(luabind::object_cast<std::string>(key));
  return 0;
}

// Has to split keys just as DebugGet does, or a value would be written to one store and read from
// the other. Keys that are neither number nor string store nothing.
void DebugSet(CDebug& d, const luabind::object& key, std::int32_t value) {
  if (luabind::type(key) == LUA_TNUMBER)
    d.SetCounter(luabind::object_cast<std::int32_t>(key), value);
  else if (luabind::type(key) == LUA_TSTRING)
    d.SetValue(luabind::object_cast<std::string>(key), value);
}

// The unused CGame parameter lets these free functions be registered as methods of "Game", so that
// a script can write GAME:format(). The work is done by the save functions in the hooks and does
// not touch the object.
bool SysFormatForScript(CGame&) { return SysSaveFormat(); }
int SysMountForScript(CGame&) { return SysSaveMount(); }
bool SysUnmountForScript(CGame&) { return SysSaveUnmount(); }

}  // namespace

// Debug objects are held through irr_ptr, while "Game" names no holder, so this registration gives
// its script handles no counted reference on the game.
void ScriptRegisterGameObjects(lua_State* L) {
  using namespace luabind;
  // The script name "start" runs ResetScriptState, not a method called Start. The touch and other
  // flags are members of IGame, which is not registered here; the second template argument
  // therefore names CGame as the class the accessors work on.
  module(L)[class_<CSystem>("System")
                .def(constructor<>())
                .def("getFPS", &SystemGetFPSOf)
                .def("getDeltaTime", &SystemGetDeltaTimeOf)
                .scope[def("getFPS", &SystemGetFPS), def("getDeltaTime", &SystemGetDeltaTime)],
            class_<CDebug, irr_ptr<CDebug>>("Debug")
                .def(constructor<>())
                .def("getValue", &DebugGet)
                .def("setValue", &DebugSet),
            class_<CGame>("Game")
                .def("start", &CGame::ResetScriptState)
                .def("start2", &CGame::Start2)
                .def("exit", &CGame::Exit)
                .def("save", &CGame::Save)
                .def("load", &CGame::Load)
                .def("reboot", &CGame::Reboot)
                .def("setFPS", &CGame::SetFPS)
                .def("getFPS", &CGame::GetFPS)
                .def("format", &SysFormatForScript)
                .def("mount", &SysMountForScript)
                .def("unmount", &SysUnmountForScript)
                .property("touch", &GetFlag<&IGame::touch, CGame>, &SetFlag<&IGame::touch, CGame>)
                .property("touch2", &GetFlag<&IGame::touch2, CGame>, &SetFlag<&IGame::touch2, CGame>)
                .property("need_save", &GetFlag<&IGame::need_save, CGame>, &SetFlag<&IGame::need_save, CGame>)
                .property("in_proc", &GetFlag<&IGame::in_proc, CGame>, &SetFlag<&IGame::in_proc, CGame>)
                .property("in_menu", &GetFlag<&IGame::in_menu, CGame>, &SetFlag<&IGame::in_menu, CGame>)
                .property("disable_input", &GetFlag<&IGame::disable_input, CGame>,
                          &SetFlag<&IGame::disable_input, CGame>)
                .property("mount_f", &GetFlag<&IGame::mount_f, CGame>, &SetFlag<&IGame::mount_f, CGame>)
                .property("first_f", &GetFlag<&IGame::first_f, CGame>, &SetFlag<&IGame::first_f, CGame>)
                .property("need_savef_f", &GetFlag<&IGame::need_savef_f, CGame>,
                          &SetFlag<&IGame::need_savef_f, CGame>)];
}
