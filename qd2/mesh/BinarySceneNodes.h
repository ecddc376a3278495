// Binary scene-node files ("bsn"): a tree of scene nodes below a root that is
// not stored itself.  The file is the root's child count, then each node in
// pre-order: type code, name, id, relative position, rotation and scale,
// visibility, culling, debug bits, debug-object flag, a payload for meshes,
// animated meshes, cameras, lights and dummy-transformation nodes, the
// materials and the children.
//
// Loading creates the nodes with the scene manager's factories; a type no
// factory creates is read into a throw-away node so the rest stays aligned.
// A damaged file (short, light type above 4, deeper than MaxSceneNodeDepth)
// removes every node the load created and answers false.
#pragma once

#include <irrlicht.h>

#include "qd2/mesh/CBinarySerializer.h"

// Deepest node tree a scene-node file may hold below its root.
const irr::u32 MaxSceneNodeDepth = 64;

// One node record and its children (isRoot: the children of node only).
// Read mode creates the record's node under node; write mode stores node.
// False when the data is damaged (reading only).
bool SerializeSceneNode(CBinarySerializer& s, irr::scene::ISceneNode* node, bool isRoot, irr::u32 depth = 0);

bool LoadBinarySceneNodes(irr::io::IReadFile* file, irr::scene::ISceneNode* parent);
bool LoadBinarySceneNodes(const irr::c8* path, irr::scene::ISceneNode* parent);
bool SaveBinarySceneNodes(irr::io::IWriteFile* file, irr::scene::ISceneNode* root);
bool SaveBinarySceneNodes(const irr::c8* path, irr::scene::ISceneNode* root);
