// The skinned mesh of COLLADA skin controllers and of the binary skinned-mesh
// files.  Its joints are not bone nodes of its own: each joint follows the
// scene node named by its NodeName, found anywhere in the scene when an
// animated-mesh node first asks for its joints.  It also fills the mesh's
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

	// Appends, per joint in order, the first scene node named like the
	// joint's NodeName (0 when there is none) to the node's JointNodes.
	void addJoints(core::array<IBoneSceneNode*>& jointChildSceneNodes, IAnimatedMeshSceneNode* node,
		ISceneManager* smgr) override;

	// A new target with its name; then, per mesh buffer, addMorphBuffer and
	// that buffer's vertices.  Calls out of this order are ignored.
	virtual void addMorphTarget(const c8* name);
	virtual void addMorphBuffer();
	virtual void addMorphVertex(const core::vector3df& position, const core::vector3df& normal);
};

} // end namespace scene
} // end namespace irr
