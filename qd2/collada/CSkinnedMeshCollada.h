// The skinned mesh of COLLADA skin controllers and of the binary skinned-mesh
// files.  Its joints are not bone nodes of its own: each joint follows the
// scene node named by its NodeName, found in the node's own scene instance
// (else anywhere in the scene) on an animated-mesh node's first skinning
// pass.  Joints follow scene nodes only when skinning on the graphics card.  It also fills the mesh's
// morph targets, one call per target, buffer and vertex, in that nesting.
#pragma once

#include <irrlicht.h>

#include <CSkinnedMesh.h>

namespace irr
{
namespace scene
{

class CSkinnedMeshCollada : public CSkinnedMesh
{
public:
	// The joints follow their scene nodes: nothing is copied from the bones,
	// the next animation pass simply starts afresh.
	void transferJointsToMesh(const core::array<IBoneSceneNode*>& jointChildSceneNodes) override;

	// Appends, per joint in order, the scene node named like the joint's
	// NodeName to the node's JointNodes: the first of that name in the
	// node's own scene instance (its top ancestor below the scene root),
	// else in the whole scene; 0 when there is none or the joint is unbound.
	void addJoints(core::array<IBoneSceneNode*>& jointChildSceneNodes, IAnimatedMeshSceneNode* node,
		ISceneManager* smgr) override;

	// On a node's first skinning pass its joint nodes are looked up afresh
	// (addJoints), since the names are bound only after the node was made.
	void skinMesh(ISceneNode* node = 0) override;

	// A new target with its name; then, per mesh buffer, addMorphBuffer and
	// that buffer's vertices.  Calls out of this order are ignored.
	virtual void addMorphTarget(const c8* name);
	virtual void addMorphBuffer();
	virtual void addMorphVertex(const core::vector3df& position, const core::vector3df& normal);
};

} // end namespace scene
} // end namespace irr
