// Typed globals of the engine's own objects (their classes are registered
// by the script registration chain).
#include <irrlicht.h>
#include <luabind/luabind.hpp>

#include "CScript.h"
#include "ScriptGlobalPointer.h"
#include "irr_ptr.h"
#include "qd2/video/CVideoEx.h"
#include "sound_manager.h"

namespace {

template <class T>
void SetObjectGlobal(const char* name, const T& value) {
  lua_State* L = CScript::State();
  if (!L) return;
  CScript::SetGlobalObject(L, name, luabind::object(L, value));
}

// A raw pointer gives Lua no ownership, so the engine object has to outlive its use by scripts;
// null is handed on as an empty luabind object instead of being converted.
template <class T>
void SetPointerGlobal(const char* name, T* value) {
  lua_State* L = CScript::State();
  if (!L) return;
  CScript::SetGlobalObject(L, name, value ? luabind::object(L, value) : luabind::object());
}

}  // namespace

template <>
void CScript::SetGlobal<qd2video::CVideoEx*>(const char* name, qd2video::CVideoEx* const& value) {
  SetPointerGlobal(name, value);
}
template <>
void CScript::SetGlobal<irr::io::IFileSystem*>(const char* name, irr::io::IFileSystem* const& value) {
  SetPointerGlobal(name, value);
}
template <>
void CScript::SetGlobal<irr::ITimer*>(const char* name, irr::ITimer* const& value) {
  SetPointerGlobal(name, value);
}
template <>
void CScript::SetGlobal<irr::video::IVideoDriver*>(const char* name, irr::video::IVideoDriver* const& value) {
  SetPointerGlobal(name, value);
}
// luabind gets the smart pointer itself, not the raw pointer inside. An empty one takes the
// pointer path, where the type is spelled out because T cannot be deduced from nullptr.
template <>
void CScript::SetGlobal<irr_ptr<sound::ISoundManager>>(const char* name, const irr_ptr<sound::ISoundManager>& value) {
  if (value)
    SetObjectGlobal(name, value);
  else
    SetPointerGlobal<sound::ISoundManager>(name, nullptr);
}
template <>
void CScript::SetGlobal<irr::core::vector3df>(const char* name, const irr::core::vector3df& value) {
  SetObjectGlobal(name, value);
}

// A nil global succeeds with a null `out`, while a failed conversion leaves `out` as it was, so a
// caller has to test both the result and the pointer.
template <>
bool CScript::GetGlobal<sound::IVoice*>(const char* name, sound::IVoice*& out) {
  return GetGlobalPointer(name, out, "a voice");
}
