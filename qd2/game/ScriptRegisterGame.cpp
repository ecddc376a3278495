// The game's classes and functions for scripts, registered into every new
// Lua state after the engine interface: each group lives in a translation
// unit of its own (bindings/), called here in the order scripts see them.
#include <luabind/luabind.hpp>

#include "CGame.h"
#include "CScript.h"
#include "ScriptGlobalPointer.h"
#include "ScriptRegister.h"
#include "bindings/ScriptRegisterGameParts.h"
#include "display/ScriptRegisterSprites.h"

void ScriptRegisterGame(lua_State* L);
CDisplayObject* ReadDisplayRoot(const char* name);
void ScriptRegisterMessageClasses(lua_State* L);

void ScriptRegisterGame(lua_State* L) {
  // Scene, enumerations, system, math, video, motions and memory info.
  ScriptRegisterScene(L);
  ScriptRegisterGameFunctions(L);
  ScriptRegisterArrayOfString(L);
  ScriptRegisterInput(L);
  ScriptRegisterGameObjects(L);
  ScriptRegisterLayer(L);
  ScriptRegisterCapture(L);
  ScriptRegisterGUI(L);
  ScriptRegisterSprites(L);
  // "Text" and "Message", "Movie", "Scene", then the face animations
  // ("LipySyncData", "getLipAnimation", "getEyeAnimation") and
  // "CameraData".
  ScriptRegisterMessageClasses(L);
  ScriptRegisterMovie(L);
  ScriptRegisterScene3D(L);
  ScriptRegisterFaces(L);
  ScriptRegisterCameraData(L);
  ScriptRegisterFontFunctions(L);
}

template <>
void CScript::SetGlobal<CGame*>(const char* name, CGame* const& value) {
  lua_State* L = CScript::State();
  if (!L) return;
  CScript::SetGlobalObject(L, name, value ? luabind::object(L, value) : luabind::object());
}

template <>
void CScript::SetGlobal<CInput*>(const char* name, CInput* const& value) {
  lua_State* L = CScript::State();
  if (!L) return;
  CScript::SetGlobalObject(L, name, value ? luabind::object(L, value) : luabind::object());
}

template <>
bool CScript::GetGlobal<CDisplayObject*>(const char* name, CDisplayObject*& out) {
  return GetGlobalPointer(name, out, "a display object");
}

CDisplayObject* ReadDisplayRoot(const char* name) {
  lua_State* L = CScript::State();
  if (!L) return nullptr;
  return GlobalObject<CDisplayObject>(L, name);
}
