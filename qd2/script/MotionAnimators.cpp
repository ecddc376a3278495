/*
 * Scene-node animators that change a node on each animateNode call: two set its position, rotation
 * and scale, from timed keys or from a CMotion, and two change its first material, by scrolling
 * the texture or varying the alpha. They take the tick in milliseconds and work in seconds where
 * they need a rate. The key-driven one keeps its clock between calls and must be restarted to
 * begin a new journey.
 */
#include "MotionAnimators.h"

#include <cmath>

#include "SceneSRT.h"
#include "qd2/animation/IColladaSceneAnimation.h"

// Shared by the node motions, which pass it to CMotion::update as the frame's length.
irr::f32 g_MotionFrameSeconds = 0.f;

// ------------------------------------------------------------ camera motion

void CSceneNodeAnimatorCameraMotion::moveTo_(const SRT& from, const SRT& to, irr::f32 duration) {
  keys = {from, to};
  // One time for two keys: keys outnumber times by one, the shape that animateNode checks before
  // it holds the last key.
  times = {duration};
  time = 0.f;
  lastSampleTime = 0.f;
  startTick = 0;
  speed = 1.f;
  // Makes the next animateNode take its own tick as the start, as the current tick is not known
  // here.
  restart = 1;
  playing = 1;
  moving = 1;
}

void CSceneNodeAnimatorCameraMotion::animateNode(irr::scene::ISceneNode* node, irr::u32 now) {
  if (!node) return;
  if (restart) startTick = now;
  // The unsigned difference stays right when the tick counter wraps. 1500 ms at speed 2 gives 3
  // seconds.
  if (playing) time = static_cast<irr::f32>(now - startTick) * speed * 0.001f;
  // Unchanged time means no sampling, so a paused animator does not overwrite the node's
  // transform.
  if ((restart || !(time == lastSampleTime)) && !keys.empty() && !times.empty()) {
    lastSampleTime = time;
    const irr::f32 period = times.back();
    irr::f32 t = time;
    if (loop) {
      if (period > 0.f && std::isfinite(t)) {
        // fmod keeps the sign of t, which a negative speed makes negative: with a period of 2,
        // -0.5 becomes 1.5.
        t = std::fmod(t, period);
        while (t < 0.f) t += period;
      }
    } else {
      if (time > period) {
        time = period;
        playing = 0;
        moving = 0;
      }
      t = time;
    }
    // At the end the last key itself, so a journey of no duration still arrives.
    const bool ended = !loop && !playing && keys.size() == times.size() + 1;
    pose = ended ? keys.back() : SampleKeys(times, keys, t);
    setSRT(node, pose);
  }
  restart = 0;
}

irr::scene::ISceneNodeAnimator* CSceneNodeAnimatorCameraMotion::createClone(irr::scene::ISceneNode*,
                                                                           irr::scene::ISceneManager*) {
  return new CSceneNodeAnimatorCameraMotion();
}

// -------------------------------------------------------------- node motion

CSceneNodeAnimatorMotion::CSceneNodeAnimatorMotion() : motion(new CMotion()) {}

void CSceneNodeAnimatorMotion::setMotion(CMotion* m) { motion = irr_ptr<CMotion>::share(m); }

void CSceneNodeAnimatorMotion::animateNode(irr::scene::ISceneNode* node, irr::u32 now) {
  if (!motion) return;
  motion->update(now, g_MotionFrameSeconds);
  pose = motion->current;
  if (!node) return;
  irr::core::vector3df euler;
  pose.rotation.toEuler(euler);
  node->setPosition(pose.translation);
  // The Euler angles are in radians and setRotation takes degrees.
  node->setRotation(euler * 57.295776f);
  node->setScale(pose.scale);
}

irr::scene::ISceneNodeAnimator* CSceneNodeAnimatorMotion::createClone(irr::scene::ISceneNode*,
                                                                     irr::scene::ISceneManager*) {
  return new CSceneNodeAnimatorMotion();
}

// ---------------------------------------------------------- texture scroll

void CSceneNodeAnimatorTexture::animateNode(irr::scene::ISceneNode* node, irr::u32 now) {
  if (!node || node->getMaterialCount() == 0) return;
  // dir is in texture units per second; 0.25 at 5000 ms is 1.25 and wraps to 0.25.
  const irr::f32 u = std::fmod(dir.X * static_cast<irr::f32>(now) * 0.001f, 1.0f);
  const irr::f32 v = std::fmod(dir.Y * static_cast<irr::f32>(now) * 0.001f, 1.0f);
  node->getMaterial(0).TextureOffset = irr::core::vector2df(u, v);
  node->updateCommandCache();
}

irr::scene::ISceneNodeAnimator* CSceneNodeAnimatorTexture::createClone(irr::scene::ISceneNode*,
                                                                      irr::scene::ISceneManager*) {
  return new CSceneNodeAnimatorTexture();
}

// ---------------------------------------------------------------- utility

void CSceneNodeAnimatorUtility::animateNode(irr::scene::ISceneNode* node, irr::u32 now) {
  irr::f32 alpha;
  if (mode == 1) {
    if (!animation) return;
    const irr::f32 s = animation->controlGetTimePos();
    // One cycle lasts 1.75 units of the animation's time, counted from `value`: a quick rise over
    // the first quarter, then a slow fall. At 0.875 past `value`, a is 0.5 and alpha about 0.67.
    const irr::f32 a = std::fmod((s - value) * 0.5714286f + 1.0f, 1.0f);
    alpha = a < 0.25f ? a * 4.0f : 1.0f - (a - 0.25f) * 1.3333334f;
  } else if (mode == 2) {
    // The sine is mapped to 0..1 and then squeezed, so alpha stays between 0.8 and 1.
    alpha = (std::sin(static_cast<irr::f32>(now * 10u)) + 1.0f) * 0.5f * 0.2f + 0.8f;
  } else {
    return;
  }
  if (!node || node->getMaterialCount() == 0) return;
  if (!(alpha >= 0.f)) alpha = 0.f;  // NaN too
  if (alpha > 1.f) alpha = 1.f;
  // The clamp above keeps this conversion in range; the fraction is cut, so 0.5 gives 127.
  const irr::u32 A = static_cast<irr::u32>(alpha * 255.f);
  node->getMaterial(0).DiffuseColor = irr::video::SColor(A << 24 | 0xFFFFFFu);
  node->invalidateCommandCache();
}

irr::scene::ISceneNodeAnimator* CSceneNodeAnimatorUtility::createClone(irr::scene::ISceneNode*,
                                                                      irr::scene::ISceneManager*) {
  return new CSceneNodeAnimatorUtility();
}
