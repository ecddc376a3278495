#include "CSceneNodeAnimator.h"

#include <luabind/luabind.hpp>

#include "CScript.h"
#include "ScriptCall.h"

CSceneNodeAnimator::~CSceneNodeAnimator() { Release(); }

namespace {

// self.animate(self) for the self at index 1, when self can have fields and
// its "animate" is a function; nothing otherwise.
int CallAnimate(lua_State* L) {
  if (lua_type(L, 1) != LUA_TTABLE) {
    if (!lua_getmetatable(L, 1)) return 0;  // no fields to read
    lua_pop(L, 1);
  }
  lua_getfield(L, 1, "animate");
  if (lua_type(L, -1) != LUA_TFUNCTION) return 0;
  lua_pushvalue(L, 1);
  lua_call(L, 1, 0);
  return 0;
}

}  // namespace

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
  // The field is read inside the protected call: a value without fields
  // (a number, a boolean) is skipped there, and an __index that raises an
  // error is a script error like one in "animate" itself.
  lua_pushcfunction(L, CallAnimate);
  lua_insert(L, -2);  // CallAnimate, self
  ScriptCall([L] {
    if (lua_pcall(L, 1, 0, 0) != 0) throw luabind::error(L);
  });
}

irr::scene::ISceneNodeAnimator* CSceneNodeAnimator::createClone(irr::scene::ISceneNode*,
                                                               irr::scene::ISceneManager*) {
  return new CSceneNodeAnimator();
}
