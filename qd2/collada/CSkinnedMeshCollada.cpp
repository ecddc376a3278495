#include "qd2/collada/CSkinnedMeshCollada.h"

#include <SHMSpecial.h>

namespace irr
{
namespace scene
{

void CSkinnedMeshCollada::transferJointsToMesh(const core::array<IBoneSceneNode*>&)
{
	AnimationFrames = -1.f;
	LastAnimatedFrame = -1.f;
}

void CSkinnedMeshCollada::addJoints(core::array<IBoneSceneNode*>&, IAnimatedMeshSceneNode* node,
	ISceneManager* smgr)
{
	if (!node || !smgr)
		return;
	SHMSpecial* s = node->getHardwareSkinningData();
	if (!s)
		return;
	ISceneNode* instance = node;
	while (instance->getParent() && instance->getParent() != smgr->getRootSceneNode())
		instance = instance->getParent();
	for (u32 i = 0; i < AllJoints.size(); ++i)
	{
		const core::stringc& name = AllJoints[i]->NodeName;
		ISceneNode* found = 0;
		// An unbound joint has no node: an empty name (or one that a damaged
		// file starts with a zero byte) would find any unnamed one, the
		// skinned node itself among them.
		if (!name.empty() && name.c_str()[0] != 0)
		{
			found = smgr->getSceneNodeFromName(name.c_str(), instance);
			if (!found)
				found = smgr->getSceneNodeFromName(name.c_str());
		}
		s->JointNodes.push_back(found);
	}
}

void CSkinnedMeshCollada::skinMesh(ISceneNode* node)
{
	if (HardwareSkinning && node && node->getType() == ESNT_ANIMATED_MESH)
	{
		IAnimatedMeshSceneNode* meshNode = static_cast<IAnimatedMeshSceneNode*>(node);
		SHMSpecial* s = meshNode->getHardwareSkinningData();
		// The joint change counts are sized on the first pass.
		if (s && s->JointChangeCounts.size() < AllJoints.size())
		{
			s->JointNodes.clear();
			core::array<IBoneSceneNode*> unused;
			addJoints(unused, meshNode, meshNode->getSceneManager());
		}
	}
	CSkinnedMesh::skinMesh(node);
}

void CSkinnedMeshCollada::addMorphTarget(const c8* name)
{
	MorphTargets.push_back(core::array<core::array<SMorphVertex> >());
	MorphTargetNames.push_back(name ? name : "");
}

void CSkinnedMeshCollada::addMorphBuffer()
{
	if (MorphTargets.empty())
		return;
	MorphTargets.getLast().push_back(core::array<SMorphVertex>());
}

void CSkinnedMeshCollada::addMorphVertex(const core::vector3df& position, const core::vector3df& normal)
{
	if (MorphTargets.empty() || MorphTargets.getLast().empty())
		return;
	SMorphVertex v;
	v.Pos = position;
	v.Normal = normal;
	MorphTargets.getLast().getLast().push_back(v);
}

} // end namespace scene
} // end namespace irr
