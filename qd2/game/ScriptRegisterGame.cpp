// The game's own classes for scripts: Game, System, the display-object base
// and Layer, Debug, memory, Input, and the debug output functions.
#include <luabind/luabind.hpp>

#include "CDebug.h"
#include "CGame.h"
#include "CScript.h"
#include "ScriptGlobalPointer.h"
#include "ScriptRegister.h"
#include "WriteCapture.h"
#include "font/CGUITTFont.h"
#include "hooks/SysHooks.h"

void ScriptRegisterGame(lua_State* L);
CDisplayObject* ReadDisplayRoot(const char* name);
void ScriptRegisterMessageClasses(lua_State* L);

namespace {

std::int32_t DebugGet(const CDebug& d, const luabind::object& key) {
  if (luabind::type(key) == LUA_TNUMBER) return d.GetCounter(luabind::object_cast<std::int32_t>(key));
  if (luabind::type(key) == LUA_TSTRING) return d.GetValue(luabind::object_cast<std::string>(key));
  return 0;
}

void DebugSet(CDebug& d, const luabind::object& key, std::int32_t value) {
  if (luabind::type(key) == LUA_TNUMBER)
    d.SetCounter(luabind::object_cast<std::int32_t>(key), value);
  else if (luabind::type(key) == LUA_TSTRING)
    d.SetValue(luabind::object_cast<std::string>(key), value);
}

bool SysFormatForScript(CGame&) { return SysSaveFormat(); }
int SysMountForScript(CGame&) { return SysSaveMount(); }
bool SysUnmountForScript(CGame&) { return SysSaveUnmount(); }

float SystemGetFPS() { return g_VideoDriver ? static_cast<float>(g_VideoDriver->getFPS()) : 0.0f; }
float SystemGetDeltaTime() { return g_FrameDelta.seconds; }

void PrintfForScript(const char* text) { DebugPrintText(text); }

CGUITTFont* LoadFontForScript(const char* name, irr::s32 size) {
  CGame* game = CGame::Instance();
  if (!game || !game->GetGraphics()) return nullptr;
  return dynamic_cast<CGUITTFont*>(game->GetGraphics()->LoadFont(name ? name : "", size));
}

void RemoveFontForScript(CGUITTFont* font) {
  CGame* game = CGame::Instance();
  if (game && game->GetGraphics() && font) game->GetGraphics()->RemoveFont(font);
}

void SetInvisibleCharactersForScript(CGUITTFont* font, const std::string& text) {
  if (font) font->setInvisibleCharacters(text);
}

luabind::object GetSelf(const CDisplayObject& o) { return o.self; }
void SetSelf(CDisplayObject& o, const luabind::object& value) { o.self = value; }
luabind::object GetOnUpdate(const CDisplayObject& o) { return o.on_update; }
void SetOnUpdate(CDisplayObject& o, const luabind::object& value) { o.SetOnUpdate(value); }
void SetTimer(CDisplayObject& o, std::int32_t ms) { o.timer = ms; }

}  // namespace

void ScriptRegisterGame(lua_State* L) {
  using namespace luabind;
  module(L)[def("loadFont", &LoadFontForScript),
            def("removeFont", &RemoveFontForScript),
            class_<IGame>("IGame")
                .def_readwrite("touch", &IGame::touch)
                .def_readwrite("touch2", &IGame::touch2)
                .def_readwrite("need_save", &IGame::need_save)
                .def_readwrite("in_proc", &IGame::in_proc)
                .def_readwrite("in_menu", &IGame::in_menu)
                .def_readwrite("disable_input", &IGame::disable_input)
                .def_readwrite("mount_f", &IGame::mount_f)
                .def_readwrite("first_f", &IGame::first_f)
                .def_readwrite("need_savef_f", &IGame::need_savef_f),
            // No constructor: Game() in a script is a script error.
            class_<CGame, IGame>("Game")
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
                .def("unmount", &SysUnmountForScript),
            namespace_("System")[def("getFPS", &SystemGetFPS), def("getDeltaTime", &SystemGetDeltaTime)],
            class_<CDisplayObject, irr_ptr<CDisplayObject>>("DisplayObject")
                .def("Add", &CDisplayObject::Add)
                .def("Remove", &CDisplayObject::Remove)
                .def_readwrite("depth", &CDisplayObject::depth)
                .def_readwrite("visible", &CDisplayObject::visible)
                .def_readonly("id", &CDisplayObject::id)
                .property("self", &GetSelf, &SetSelf)
                .property("onUpdate", &GetOnUpdate, &SetOnUpdate)
                .def("setTimer", &SetTimer),
            class_<CLayer, CDisplayObject, irr_ptr<CDisplayObject>>("Layer").def(constructor<>()),
            class_<CDebug, irr_ptr<CDebug>>("Debug")
                .def(constructor<>())
                .def("getValue", &DebugGet)
                .def("setValue", &DebugSet),
            class_<CInput>("Input"),
            def("printf", &PrintfForScript),
            def("writeCaptureToFile", &WriteCaptureToFile),
            class_<CGUITTFont>("font").def("reset_images", &CGUITTFont::reset_images),
            def("setInvisibleCharacters", &SetInvisibleCharactersForScript)];
  ScriptRegisterMessageClasses(L);
  ScriptRegisterScene(L);
}

template <>
void CScript::SetGlobal<CGame*>(const char* name, CGame* const& value) {
  lua_State* L = CScript::State();
  if (!L) return;
  if (value)
    luabind::globals(L)[name] = value;
  else
    luabind::globals(L)[name] = luabind::object();
}

template <>
void CScript::SetGlobal<CInput*>(const char* name, CInput* const& value) {
  lua_State* L = CScript::State();
  if (!L) return;
  if (value)
    luabind::globals(L)[name] = value;
  else
    luabind::globals(L)[name] = luabind::object();
}

template <>
bool CScript::GetGlobal<CDisplayObject*>(const char* name, CDisplayObject*& out) {
  return GetGlobalPointer(name, out, "a display object");
}

CDisplayObject* ReadDisplayRoot(const char* name) {
  lua_State* L = CScript::State();
  if (!L) return nullptr;
  luabind::object o = luabind::globals(L)[name];
  if (luabind::type(o) != LUA_TUSERDATA) return nullptr;
  boost::optional<CDisplayObject*> p = luabind::object_cast_nothrow<CDisplayObject*>(o);
  return p ? *p : nullptr;
}
