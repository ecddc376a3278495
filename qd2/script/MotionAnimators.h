// Scene-node animators that scripts attach to nodes: a camera motion between
// two poses, a node motion playing a CMotion, a texture scroll and a utility
// that drives the alpha of the first material (pulse or shimmer).
//
// Each is created with reference count 1; a clone is a new animator of the
// same class in its constructed state.  Nodes without materials of their own
// are left alone by the material animators.
#pragma once

#include <irrlicht.h>

#include <vector>

#include "CMotion.h"
#include "SRT.h"
#include "irr_ptr.h"
#include "qd2/animation/IColladaSceneAnimation.h"

// The frame's elapsed seconds that motion blends advance by; the game sets
// it once a frame.
extern irr::f32 g_MotionFrameSeconds;

class CSceneNodeAnimatorCameraMotion : public irr::scene::ISceneNodeAnimator {
 public:
  void animateNode(irr::scene::ISceneNode* node, irr::u32 timeMs) override;
  irr::scene::ISceneNodeAnimator* createClone(irr::scene::ISceneNode* node,
                                              irr::scene::ISceneManager* newManager = 0) override;
  // Travels from `from` at time 0 to `to` at `duration` seconds, then stops.
  void moveTo_(const SRT& from, const SRT& to, irr::f32 duration);
  bool isMoving() const { return moving != 0; }
  void setForward(irr::f32 dt) { time += dt; }
  SRT getSRT() const { return pose; }

  std::vector<irr::f32> times;
  std::vector<SRT> keys;
  SRT pose;
  irr::f32 lastSampleTime = 0.f;
  irr::u32 startTick = 0;
  irr::u8 restart = 1;
  irr::f32 speed = 1.f;
  irr::u8 playing = 1;
  irr::u8 loop = 0;
  irr::u8 moving = 0;
  irr::f32 time = 0.f;
};

class CSceneNodeAnimatorMotion : public irr::scene::ISceneNodeAnimator {
 public:
  CSceneNodeAnimatorMotion();
  void animateNode(irr::scene::ISceneNode* node, irr::u32 timeMs) override;
  irr::scene::ISceneNodeAnimator* createClone(irr::scene::ISceneNode* node,
                                              irr::scene::ISceneManager* newManager = 0) override;
  SRT getSRT() const { return pose; }
  CMotion* getMotion() const { return motion.get(); }
  // Holds `m` (null allowed: the node is then left unchanged).
  void setMotion(CMotion* m);

  SRT pose;
  irr_ptr<CMotion> motion;
};

class CSceneNodeAnimatorTexture : public irr::scene::ISceneNodeAnimator {
 public:
  void animateNode(irr::scene::ISceneNode* node, irr::u32 timeMs) override;
  irr::scene::ISceneNodeAnimator* createClone(irr::scene::ISceneNode* node,
                                              irr::scene::ISceneManager* newManager = 0) override;

  // Scroll speed in texture units per second.
  irr::core::vector2df dir{0.f, 0.f};
};

class CSceneNodeAnimatorUtility : public irr::scene::ISceneNodeAnimator {
 public:
  void animateNode(irr::scene::ISceneNode* node, irr::u32 timeMs) override;
  irr::scene::ISceneNodeAnimator* createClone(irr::scene::ISceneNode* node,
                                              irr::scene::ISceneManager* newManager = 0) override;
  // Mode 1: alpha pulses with `a`'s time, a 1.75 s cycle starting at `v`.
  // The animation is held while the animator keeps it.
  void particle(IColladaSceneAnimation* a, irr::f32 v) {
    animation = irr_ptr<IColladaSceneAnimation>::share(a);
    value = v;
    mode = 1;
  }
  // Mode 2: alpha shimmers between 0.8 and 1.
  void laser() { mode = 2; }

  irr_ptr<IColladaSceneAnimation> animation;
  irr::f32 value = 0.f;
  irr::s32 mode = 0;
};
