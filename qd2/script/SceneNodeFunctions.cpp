/*
 * Gives scripts null-tolerant calls on scene nodes. The subtree setters share one recursive walk,
 * PreOrder, and differ only in the small visitor they pass. Pose calls go through getSRT and
 * setSRT, which handle each node type, except where two dummy nodes can exchange matrices
 * directly. Casts to camera or dummy nodes come after a check of the node's type number, because
 * static_cast itself verifies nothing.
 */
#include "SceneNodeFunctions.h"

#include <cstdio>

#include "SceneSRT.h"
#include "hooks/SysHooks.h"
#include "qd2/animation/IColladaSceneAnimation.h"

namespace {

using irr::scene::ISceneNode;

// Visits the parent before its children and recurses once per tree level. The visitor must not add
// or remove children, since the child lists are being iterated while it runs.
template <class F>
void PreOrder(ISceneNode* node, const F& visit) {
  visit(node);
  for (ISceneNode* child : node->getChildren()) PreOrder(child, visit);
}

void MarkMoved(ISceneNode* node) {
  ++node->TransformChangeCount;
  node->setTransformationChanged(true);
}

// The silent debug print: scripts' matrix dumps are formatted and dropped.
void SilentDebugPrint(const std::string&) {}

}  // namespace

void ScriptNilArgument(const char* function, const char* what) {
  SysDebugPrintf("%s: nil %s\n", function, what);
}

ArrayOfNode getChildren(ISceneNode* node) {
  ArrayOfNode r;
  if (!node) {
    ScriptNilArgument("getChildren");
    return r;
  }
  for (ISceneNode* child : node->getChildren()) r.array.push_back(child);
  return r;
}

ArrayOfNode getSceneNodes(irr::scene::ISceneManager* smgr) {
  ArrayOfNode r;
  if (!smgr) {
    ScriptNilArgument("getSceneNodes", "scene manager");
    return r;
  }
  irr::core::array<ISceneNode*> found;
  // The null start node makes the engine search from the scene's root.
  smgr->getSceneNodesFromType(irr::scene::ESNT_ANY, found, nullptr);
  r.array.assign(found.pointer(), found.pointer() + found.size());
  return r;
}

// Recurses over the children and grows the box by both extreme corners of each child's result.
// With a node box of (0,0,0)-(1,1,1) and a child box of (-1,0,0)-(2,1,1), the result is
// (-1,0,0)-(2,1,1), even if the child is positioned 10 units away.
irr::core::aabbox3df getBoundingBox(ISceneNode* node) {
  if (!node) {
    ScriptNilArgument("getBoundingBox");
    return irr::core::aabbox3df(0, 0, 0, 0, 0, 0);
  }
  irr::core::aabbox3df box = node->getBoundingBox();
  for (ISceneNode* child : node->getChildren()) {
    const irr::core::aabbox3df c = getBoundingBox(child);
    box.addInternalPoint(c.MaxEdge);
    box.addInternalPoint(c.MinEdge);
  }
  return box;
}

// Also overwrites the ID of every node in the subtree, with 1 for visible and 2 for hidden, so IDs
// given earlier by setIDs are lost. Call setIDs afterwards if both are needed.
void setVisible(ISceneNode* node, bool visible) {
  if (!node) return ScriptNilArgument("setVisible");
  PreOrder(node, [visible](ISceneNode* n) {
    n->setVisible(visible);
    n->setID(visible ? 1 : 2);
  });
}

void setIDs(ISceneNode* node, irr::s32 id) {
  if (!node) return ScriptNilArgument("setIDs");
  PreOrder(node, [id](ISceneNode* n) { n->setID(id); });
}

void setMaterialFlagAll(ISceneNode* node, irr::video::E_MATERIAL_FLAG flag, bool value) {
  if (!node) return ScriptNilArgument("setMaterialFlagAll");
  PreOrder(node, [flag, value](ISceneNode* n) { n->setMaterialFlag(flag, value); });
}

void invalidateCommandCache(ISceneNode* node) {
  if (!node) return ScriptNilArgument("invalidateCommandCache");
  PreOrder(node, [](ISceneNode* n) { n->invalidateCommandCache(); });
}

void setRelativeTransformationMatrix(ISceneNode* node, const irr::core::matrix4& matrix) {
  // The type test must come before the cast below, as only dummy nodes have a matrix to write
  // through.
  if (!node || static_cast<irr::u32>(node->getType()) != kNodeTypeDummy) return;
  static_cast<irr::scene::IDummyTransformationSceneNode*>(node)->getRelativeTransformationMatrix() = matrix;
  // The whole subtree is marked, not just this node, because the descendants' absolute transforms
  // build on the matrix just replaced.
  PreOrder(node, &MarkMoved);
}

void ScriptSetSRT(ISceneNode* node, const SRT& srt) {
  if (!node) return ScriptNilArgument("setSRT");
  setSRT(node, srt);
}

// CameraData holds its rotation in degrees while the quaternion is set from radians, so 90 becomes
// about 1.5708.
SRT getSRT(const CameraData& data) {
  SRT r;
  const irr::f32 toRad = 0.017453292f;
  r.translation = data.position;
  r.rotation.set(data.rotation.X * toRad, data.rotation.Y * toRad, data.rotation.Z * toRad);
  r.scale = data.scale;
  return r;
}

void copySRT(ISceneNode* dst, ISceneNode* src) {
  if (!dst || !src) return ScriptNilArgument("copySRT");
  // Copying the matrix keeps shear and other content that a translation, rotation and scale cannot
  // express; going through SRT would drop it.
  if (static_cast<irr::u32>(dst->getType()) == kNodeTypeDummy &&
      static_cast<irr::u32>(src->getType()) == kNodeTypeDummy) {
    static_cast<irr::scene::IDummyTransformationSceneNode*>(dst)->getRelativeTransformationMatrix() =
        static_cast<irr::scene::IDummyTransformationSceneNode*>(src)->getRelativeTransformationMatrix();
    return;
  }
  setSRT(dst, getSRT(src));
}

// A null node and a node of another type give the same message and the same null result, so
// callers need just one check.
irr::scene::ICameraSceneNode* toCameraSceneNode(ISceneNode* node) {
  if (!node || static_cast<irr::u32>(node->getType()) != kNodeTypeCamera) {
    SysDebugPrintf("error not camera type\n");
    return nullptr;
  }
  return static_cast<irr::scene::ICameraSceneNode*>(node);
}

void setActiveCamera(irr::scene::ISceneManager* smgr, ISceneNode* node) {
  if (!smgr || !node) return;
  if (static_cast<irr::u32>(node->getType()) != kNodeTypeCamera) {
    SysDebugPrintf("error not camera type\n");
    return;
  }
  smgr->setActiveCamera(static_cast<irr::scene::ICameraSceneNode*>(node));
}

// Copies the lens and the view point, but not the up vector. updateViewArea comes last so that the
// view volume is rebuilt from the complete set of new values.
void copyParameter(irr::scene::ICameraSceneNode* dst, irr::scene::ICameraSceneNode* src) {
  if (!dst || !src) return;
  dst->setTarget(src->getTarget());
  dst->setPosition(src->getPosition());
  dst->setFOV(src->getFOV());
  dst->setAspectRatio(src->getAspectRatio());
  dst->setNearValue(src->getNearValue());
  dst->setFarValue(src->getFarValue());
  dst->updateViewArea();
}

// Uses the target for the direction of view; the rotation and scale in the data are not applied
// here, whereas getSRT(CameraData) does read them.
void copyParameter2(irr::scene::ICameraSceneNode* camera, const CameraData* data) {
  if (!camera || !data) {
    SysDebugPrintf("error copyParameter2\n");
    return;
  }
  camera->setTarget(data->target);
  camera->setPosition(data->position);
  camera->setFOV(data->fov);
  camera->setAspectRatio(data->aspect);
  camera->setNearValue(data->near_value);
  camera->setFarValue(data->far_value);
  camera->updateViewArea();
}

irr::f32 controlGetTimePos(IColladaSceneAnimation* animation) {
  return animation ? animation->controlGetTimePos() : 0.f;
}

// t is not clamped, so values outside 0 to 1 extrapolate: from 1 to 3 with t = 2 gives 1 * -1 + 3
// * 2 = 5.
irr::core::vector2df lerp(const irr::core::vector2df& a, const irr::core::vector2df& b, irr::f32 t) {
  return a * (1.f - t) + b * t;
}

irr::core::vector3df lerp(const irr::core::vector3df& a, const irr::core::vector3df& b, irr::f32 t) {
  return a * (1.f - t) + b * t;
}

SRT lerp(const SRT& a, const SRT& b, irr::f32 t) { return LerpSRT(a, b, t); }

std::string FormatMatrix(const irr::core::matrix4& m) {
  std::string s = "---------------------------\n";
  char cell[64];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // The longest finite float prints as 39 digits, a sign, a point, six decimals and the space,
      // 48 characters plus the terminator, so 64 bytes suffice. The translation, kept in elements
      // 3, 7 and 11, appears on the last line.
      std::snprintf(cell, sizeof cell, "%f ", m[4 * c + r]);
      s += cell;
    }
    s += "\n";
  }
  return s;
}

void printm(const irr::core::matrix4& m) { SilentDebugPrint(FormatMatrix(m)); }
