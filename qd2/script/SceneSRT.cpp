/*
 * Reads and writes a node's pose as an SRT, choosing the method by node type. Dummy nodes keep
 * their pose in a matrix with the translation in elements 3, 7 and 11, so it is composed and taken
 * apart here. Cameras are written through position and target, but read like ordinary nodes from
 * their stored rotation. Quaternions convert to and from Euler angles in radians, while the nodes'
 * rotations are in degrees.
 */
#include "SceneSRT.h"

#include <cmath>

namespace {

const irr::f32 kDegToRad = 0.017453292f;
const irr::f32 kRadToDeg = 57.295776f;

void MarkChanged(irr::scene::ISceneNode* node) {
  ++node->TransformChangeCount;
  node->setTransformationChanged(true);
}

// Corrects by one turn only, which is enough for the atan2 results passed in: -90 becomes 270. The
// second test is not an else, because a tiny negative angle plus 360 can round to exactly 360 and
// must become 0.
double WrapDegrees(double a) {
  if (a < 0.0) a += 360.0;
  if (a >= 360.0) a -= 360.0;
  return a;
}

// Roll about the view direction and the scale are not carried over.
void SetCameraSRT(irr::scene::ICameraSceneNode* camera, const SRT& srt) {
  const irr::core::quaternion& q = srt.rotation;
  camera->setPosition(srt.translation);
  // This is the +Z axis turned by the quaternion, of length 1 only if the quaternion is
  // normalised. The identity gives (0,0,1).
  const irr::core::vector3df forward(2.f * (q.X * q.Z + q.W * q.Y), 2.f * (q.Y * q.Z - q.W * q.X),
                                     q.W * q.W - q.X * q.X - q.Y * q.Y + q.Z * q.Z);
  camera->setTarget(srt.translation + forward);
  const irr::core::vector3df d = camera->getTarget() - camera->getPosition();
  const double toDeg = 57.29577951308232;
  const double yaw = WrapDegrees(std::atan2(d.X, d.Z) * toDeg);
  // The angle from straight up, less 90, gives 0 for a level view. Looking straight up gives 0 -
  // 90 = -90, wrapped to 270.
  const double pitch =
      WrapDegrees(std::atan2(std::sqrt(double(d.X) * d.X + double(d.Z) * d.Z), double(d.Y)) * toDeg - 90.0);
  // Straight into the relative rotation: the camera's own rotation setter
  // would move the target again.
  const_cast<irr::core::vector3df&>(camera->getRotation()) =
      irr::core::vector3df(static_cast<irr::f32>(pitch), static_cast<irr::f32>(yaw), 0.f);
  MarkChanged(camera);
  camera->setRelativeTransformationChanged(true);
  camera->updateViewArea();
}

void SetDummySRT(irr::scene::IDummyTransformationSceneNode* dummy, const SRT& srt) {
  // The matrices start as identity, which matters because only some of their elements are filled
  // in below.
  irr::core::matrix4 T, R, S;
  T.setTranslation(srt.translation);  // elements 3, 7, 11
  irr::core::vector3df euler;
  srt.rotation.toEuler(euler);
  SetRotationBlock(R, euler);
  S[0] = srt.scale.X;
  S[5] = srt.scale.Y;
  S[10] = srt.scale.Z;
  irr::core::matrix4& m = dummy->getRelativeTransformationMatrix();
  m = (R * S) * T;
  MarkChanged(dummy);
}

}  // namespace

// Takes radians and writes only the nine rotation elements, leaving the rest of the matrix as it
// was. A turn of 90 degrees about Z gives m[4] = 1, m[1] = -1 and m[10] = 1, with the others near
// 0.
void SetRotationBlock(irr::core::matrix4& m, const irr::core::vector3df& r) {
  const double cx = std::cos(r.X), sx = std::sin(r.X);
  const double cy = std::cos(r.Y), sy = std::sin(r.Y);
  const double cz = std::cos(r.Z), sz = std::sin(r.Z);
  m[0] = static_cast<irr::f32>(cy * cz);
  m[4] = static_cast<irr::f32>(cy * sz);
  m[8] = static_cast<irr::f32>(-sy);
  m[1] = static_cast<irr::f32>(sx * sy * cz - cx * sz);
  m[5] = static_cast<irr::f32>(sx * sy * sz + cx * cz);
  m[9] = static_cast<irr::f32>(sx * cy);
  m[2] = static_cast<irr::f32>(cx * sy * cz + sx * sz);
  m[6] = static_cast<irr::f32>(cx * sy * sz - sx * cz);
  m[10] = static_cast<irr::f32>(cx * cy);
}

// A null node yields the default pose: no translation, identity rotation and unit scale.
SRT getSRT(irr::scene::ISceneNode* node) {
  SRT r;
  if (!node) return r;
  if (static_cast<irr::u32>(node->getType()) == kNodeTypeDummy) {
    const irr::core::matrix4& m =
        static_cast<irr::scene::IDummyTransformationSceneNode*>(node)->getRelativeTransformationMatrix();
    r.translation.set(m[3], m[7], m[11]);
    const irr::core::vector3df deg = m.getRotationDegrees();
    r.rotation.set(deg.X * kDegToRad, deg.Y * kDegToRad, deg.Z * kDegToRad);
    // With no off-diagonal terms the scale is read straight from the diagonal, which keeps its
    // sign: -2 stays -2, where the lengths taken below would give 2.
    const irr::f32 eps = 0.000001f;
    if (std::fabs(m[4]) <= eps && std::fabs(m[8]) <= eps && std::fabs(m[1]) <= eps && std::fabs(m[9]) <= eps &&
        std::fabs(m[2]) <= eps && std::fabs(m[6]) <= eps) {
      r.scale.set(m[0], m[5], m[10]);
    } else {
      r.scale.set(std::sqrt(m[0] * m[0] + m[4] * m[4] + m[8] * m[8]),
                  std::sqrt(m[1] * m[1] + m[5] * m[5] + m[9] * m[9]),
                  std::sqrt(m[2] * m[2] + m[6] * m[6] + m[10] * m[10]));
    }
    return r;
  }
  const irr::core::vector3df deg = node->getRotation();
  r.translation = node->getPosition();
  r.rotation.set(deg.X * kDegToRad, deg.Y * kDegToRad, deg.Z * kDegToRad);
  r.scale = node->getScale();
  return r;
}

void setSRT(irr::scene::ISceneNode* node, const SRT& srt) {
  if (!node) return;
  const irr::u32 type = static_cast<irr::u32>(node->getType());
  if (type == kNodeTypeCamera) {
    SetCameraSRT(static_cast<irr::scene::ICameraSceneNode*>(node), srt);
  } else if (type == kNodeTypeDummy) {
    SetDummySRT(static_cast<irr::scene::IDummyTransformationSceneNode*>(node), srt);
  } else {
    irr::core::vector3df euler;
    srt.rotation.toEuler(euler);
    node->setPosition(srt.translation);
    // toEuler yields radians, but the node's setter takes degrees.
    node->setRotation(euler * kRadToDeg);
    node->setScale(srt.scale);
  }
}
