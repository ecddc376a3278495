// "CameraData": the lens and pose read from a camera (position, rotation in
// degrees, scale, target, field of view, aspect ratio, near and far
// values).  Counted: the scene's camera table and every script object that
// holds a record keep a reference, so a record outlives the camera.
#pragma once

#include <irrlicht.h>

class CameraData : public virtual irr::IReferenceCounted {
 public:
  CameraData() = default;
  // Reads the camera's values now; a null camera gives the defaults.
  explicit CameraData(irr::scene::ICameraSceneNode* camera);

  void setFOV(irr::f32 v) { fov = v; }
  void setAspectRatio(irr::f32 v) { aspect = v; }
  void setNearValue(irr::f32 v) { near_value = v; }
  void setFarValue(irr::f32 v) { far_value = v; }

  irr::core::vector3df position, rotation, scale{1.0f, 1.0f, 1.0f}, target;
  irr::f32 fov = 0.0f, aspect = 0.0f, near_value = 0.0f, far_value = 0.0f;
};
