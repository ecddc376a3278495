#include "CSceneNodeAnimator.h"

#include <luabind/luabind.hpp>

#include "CScript.h"
#include "ScriptCall.h"

CSceneNodeAnimator::~CSceneNodeAnimator() { Release(); }

bool CSceneNodeAnimator::PushSelf() const {
  if (ref_ == LUA_NOREF || ref_ == LUA_REFNIL) return false;
  if (CScript::State() != state_ || CScript::Generation() != generation_) return false;
  lua_rawgeti(state_, LUA_REGISTRYINDEX, ref_);
  return true;
}

void CSceneNodeAnimator::Release() {
  if (ref_ != LUA_NOREF && CScript::State() == state_ && CScript::Generation() == generation_)
    luaL_unref(state_, LUA_REGISTRYINDEX, ref_);
  ref_ = LUA_NOREF;
  state_ = nullptr;
}

luabind::object CSceneNodeAnimator::getSelf() const {
  lua_State* L = CScript::State();
  if (!L) return luabind::object();
  if (!PushSelf()) lua_pushnil(L);
  luabind::object o(luabind::from_stack(L, -1));
  lua_pop(L, 1);
  return o;
}

void CSceneNodeAnimator::setSelf(const luabind::object& value) {
  Release();
  // The registry is shared by all threads of the state: keep the main one.
  lua_State* L = CScript::State();
  if (!L || !value.interpreter() || luabind::type(value) == LUA_TNIL) return;
  value.push(L);
  ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
  state_ = L;
  generation_ = CScript::Generation();
}

void CSceneNodeAnimator::animateNode(irr::scene::ISceneNode*, irr::u32) {
  // After a script error nothing calls Lua (and nothing is pushed).
  if (g_ScriptErrorMode || !PushSelf()) return;
  lua_State* L = state_;
  lua_getfield(L, -1, "animate");
  if (lua_type(L, -1) != LUA_TFUNCTION) {
    lua_pop(L, 2);
    return;
  }
  lua_insert(L, -2);  // animate, self
  ScriptCall([L] {
    if (lua_pcall(L, 1, 0, 0) != 0) throw luabind::error(L);
  });
}

irr::scene::ISceneNodeAnimator* CSceneNodeAnimator::createClone(irr::scene::ISceneNode*,
                                                               irr::scene::ISceneManager*) {
  return new CSceneNodeAnimator();
}
