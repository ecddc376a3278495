// SRT: a translation, a rotation quaternion and a scale, the keyframe value of
// motions and the pose that scripts read from and write to scene nodes.
#pragma once

#include <irrlicht.h>

struct SRT {
  irr::core::vector3df translation{0.f, 0.f, 0.f};
  irr::core::quaternion rotation{0.f, 0.f, 0.f, 1.f};
  irr::core::vector3df scale{1.f, 1.f, 1.f};

  SRT() = default;
  // From a position, Euler angles in degrees and a scale.
  SRT(const irr::core::vector3df& position, const irr::core::vector3df& degrees,
      const irr::core::vector3df& scale_)
      : translation(position), scale(scale_) {
    rotation.set(degrees.X * 0.017453292f, degrees.Y * 0.017453292f, degrees.Z * 0.017453292f);
  }
};

// a at u = 0, b at u = 1: translation and scale linearly, the rotation by the
// engine's slerp.
inline SRT LerpSRT(const SRT& a, const SRT& b, float u) {
  SRT r;
  r.translation = a.translation * (1.f - u) + b.translation * u;
  r.scale = a.scale * (1.f - u) + b.scale * u;
  r.rotation.slerp(a.rotation, b.rotation, u);
  return r;
}
