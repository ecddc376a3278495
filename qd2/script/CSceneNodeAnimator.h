// The scene-node animator that scripts write in Lua: every animateNode calls
// the "animate" function of its script object `self` (with `self` as the only
// argument) through the one protected call path.
//
// `self` is kept in the registry of the Lua state it came from, together
// with that state's run generation: the reference is released only while
// that state is open, and forgotten once it has closed.
#pragma once

#include <irrlicht.h>

#include <luabind/object.hpp>

struct lua_State;

class CSceneNodeAnimator : public irr::scene::ISceneNodeAnimator {
 public:
  ~CSceneNodeAnimator() override;
  void animateNode(irr::scene::ISceneNode* node, irr::u32 timeMs) override;
  irr::scene::ISceneNodeAnimator* createClone(irr::scene::ISceneNode* node,
                                              irr::scene::ISceneManager* newManager = 0) override;

  // The script object, or nil when none is set (or its state has closed).
  luabind::object getSelf() const;
  // Holds `value` (nil releases it).
  void setSelf(const luabind::object& value);

 private:
  // Pushes `self` when it is set and its state is the open one.
  bool PushSelf() const;
  void Release();

  lua_State* state_ = nullptr;
  unsigned generation_ = 0;
  int ref_ = -2;  // LUA_NOREF
};
