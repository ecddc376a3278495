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
	for (u32 i = 0; i < AllJoints.size(); ++i)
		s->JointNodes.push_back(smgr->getSceneNodeFromName(AllJoints[i]->NodeName.c_str()));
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
