// The scene functions scripts call on engine scene nodes: tree walks
// (children, every node of a scene, bounding box, visibility, IDs,
// material flags, command caches), poses between nodes and cameras, camera
// lenses, and value helpers (lerp, printm).  Nodes pass without ownership.
//
// Misuse by a script never raises: a nil node makes the call do nothing
// (or give an empty result) and prints one debug line naming the function.
#pragma once

#include <irrlicht.h>

#include <string>
#include <vector>

#include "CameraData.h"
#include "SRT.h"

class IColladaSceneAnimation;

// A list of nodes scripts walk with `for n in list.array do`; it does not
// own the nodes.
struct ArrayOfNode {
  std::vector<irr::scene::ISceneNode*> array;
};

// Prints "<function>: nil <what>\n" on the debug output.
void ScriptNilArgument(const char* function, const char* what = "node");

ArrayOfNode getChildren(irr::scene::ISceneNode* node);
// The root first, then every node depth-first in pre-order.
ArrayOfNode getSceneNodes(irr::scene::ISceneManager* smgr);
// The union of the local boxes of the node and of its whole subtree; no box
// is moved into its parent's space.
irr::core::aabbox3df getBoundingBox(irr::scene::ISceneNode* node);
void setVisible(irr::scene::ISceneNode* node, bool visible);
void setIDs(irr::scene::ISceneNode* node, irr::s32 id);
void setMaterialFlagAll(irr::scene::ISceneNode* node, irr::video::E_MATERIAL_FLAG flag, bool value);
void invalidateCommandCache(irr::scene::ISceneNode* node);
// Dummy transformation nodes only: the matrix is copied and the node and
// its descendants are marked moved.
void setRelativeTransformationMatrix(irr::scene::ISceneNode* node, const irr::core::matrix4& matrix);

// setSRT for scripts: a nil node prints one line.
void ScriptSetSRT(irr::scene::ISceneNode* node, const SRT& srt);
SRT getSRT(const CameraData& data);
// Between two dummy transformation nodes the matrix, unmarked; otherwise
// dst gets src's pose.
void copySRT(irr::scene::ISceneNode* dst, irr::scene::ISceneNode* src);

// The node when it is a camera; otherwise "error not camera type\n" and null.
irr::scene::ICameraSceneNode* toCameraSceneNode(irr::scene::ISceneNode* node);
void setActiveCamera(irr::scene::ISceneManager* smgr, irr::scene::ISceneNode* node);
void copyParameter(irr::scene::ICameraSceneNode* dst, irr::scene::ICameraSceneNode* src);
void copyParameter2(irr::scene::ICameraSceneNode* camera, const CameraData* data);
irr::f32 controlGetTimePos(IColladaSceneAnimation* animation);

irr::core::vector2df lerp(const irr::core::vector2df& a, const irr::core::vector2df& b, irr::f32 t);
irr::core::vector3df lerp(const irr::core::vector3df& a, const irr::core::vector3df& b, irr::f32 t);
SRT lerp(const SRT& a, const SRT& b, irr::f32 t);

// The text printm writes: a rule, then four lines of the matrix's columns
// read across (M[r], M[4+r], M[8+r], M[12+r]).
std::string FormatMatrix(const irr::core::matrix4& m);
// printm: the text goes to the silent debug print, which discards it.
void printm(const irr::core::matrix4& m);
