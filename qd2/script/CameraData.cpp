/*
 * Copies a camera's pose and lens values once, so later changes to the camera do not reach the
 * record.
 */
#include "CameraData.h"

CameraData::CameraData(irr::scene::ICameraSceneNode* camera) {
  if (!camera) return;
  position = camera->getPosition();
  rotation = camera->getRotation();
  scale = camera->getScale();
  target = camera->getTarget();
  fov = camera->getFOV();
  aspect = camera->getAspectRatio();
  near_value = camera->getNearValue();
  far_value = camera->getFarValue();
}
