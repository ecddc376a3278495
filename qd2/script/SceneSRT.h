// Poses of scene nodes as SRT values: getSRT reads a node's transform,
// setSRT writes one.  Cameras are aimed (position, target, pitch and yaw;
// the scale is ignored), dummy transformation nodes get the matrix
// (R x S) x T, other nodes their position, rotation and scale.
#pragma once

#include <irrlicht.h>

#include "SRT.h"

// Little-endian four-character codes of the scene-node types.
constexpr irr::u32 kNodeTypeCamera = 0x5F6D6163;  // "cam_"
constexpr irr::u32 kNodeTypeDummy = 0x796D6D64;   // "dmmy"

SRT getSRT(irr::scene::ISceneNode* node);
void setSRT(irr::scene::ISceneNode* node, const SRT& srt);

// The rotation block of Euler angles in radians, as the engine's matrix
// builds it (elements 0-2, 4-6, 8-10 of the engine's layout).
void SetRotationBlock(irr::core::matrix4& m, const irr::core::vector3df& radians);
