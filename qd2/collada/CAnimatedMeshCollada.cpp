/*
 * Holds the loaded content under reference counts and makes new objects from it. Buffer and frame
 * queries go to the first mesh, while material, mapping and dirty calls reach all meshes. A scene
 * instance is grown from its prefab first and only then bound, because bindSkeletonNodes looks up
 * the new nodes by name below the instance's root.
 */
#include "qd2/collada/CAnimatedMeshCollada.h"

#include "qd2/animation/CColladaSceneAnimation.h"
#include "qd2/animation/CColladaSceneAnimationBlend.h"

using namespace irr;

CAnimatedMeshCollada::CAnimatedMeshCollada(scene::ISceneManager* smgr)
    : SceneManager(smgr), BoundingBox(-1.f, -1.f, -1.f, 1.f, 1.f, 1.f) {}

// SkinnedMeshes, StaticMeshes, Scenes and the controller instances hold no references of their
// own, so dropping their entries here as well would release objects twice.
CAnimatedMeshCollada::~CAnimatedMeshCollada() {
	for (u32 i = 0; i < Meshes.size(); ++i) Meshes[i]->drop();
	for (u32 i = 0; i < Prefabs.size(); ++i) Prefabs[i]->drop();
	for (u32 i = 0; i < Animations.size(); ++i) Animations[i]->drop();
}

u32 CAnimatedMeshCollada::getMeshBufferCount() const {
	return Meshes.empty() ? 0 : Meshes[0]->getMeshBufferCount();
}

scene::IMeshBuffer* CAnimatedMeshCollada::getMeshBuffer(u32 nr) const {
	return Meshes.empty() ? 0 : Meshes[0]->getMeshBuffer(nr);
}

scene::IMeshBuffer* CAnimatedMeshCollada::getMeshBuffer(const video::SMaterial& material) const {
	return Meshes.empty() ? 0 : Meshes[0]->getMeshBuffer(material);
}

void CAnimatedMeshCollada::setMaterialFlag(video::E_MATERIAL_FLAG flag, bool newvalue) {
	for (u32 i = 0; i < Meshes.size(); ++i) Meshes[i]->setMaterialFlag(flag, newvalue);
}

void CAnimatedMeshCollada::setHardwareMappingHint(scene::E_HARDWARE_MAPPING hint, scene::E_BUFFER_TYPE buffer) {
	for (u32 i = 0; i < Meshes.size(); ++i) Meshes[i]->setHardwareMappingHint(hint, buffer);
}

void CAnimatedMeshCollada::setDirty(scene::E_BUFFER_TYPE buffer) {
	for (u32 i = 0; i < Meshes.size(); ++i) Meshes[i]->setDirty(buffer);
}

u32 CAnimatedMeshCollada::getFrameCount() const {
	return Meshes.empty() ? 0 : Meshes[0]->getFrameCount();
}

scene::IMesh* CAnimatedMeshCollada::getMesh(s32 frame, s32 detailLevel, s32 startFrameLoop, s32 endFrameLoop,
                                            scene::ISceneNode* node) {
	return Meshes.empty() ? 0 : Meshes[0]->getMesh(frame, detailLevel, startFrameLoop, endFrameLoop, node);
}

scene::CSkinnedMeshCollada* CAnimatedMeshCollada::createSkinnedMesh() {
	scene::CSkinnedMeshCollada* mesh = new scene::CSkinnedMeshCollada();
	// new yields the caller's reference and this grab the one the mesh list keeps; the caller must
	// drop its own.
	mesh->grab();
	Meshes.push_back(mesh);
	SkinnedMeshes.push_back(mesh);
	return mesh;
}

scene::SAnimatedMesh* CAnimatedMeshCollada::createStaticMesh() {
	scene::SAnimatedMesh* mesh = new scene::SAnimatedMesh();
	mesh->grab();
	Meshes.push_back(mesh);
	StaticMeshes.push_back(mesh);
	return mesh;
}

void CAnimatedMeshCollada::addScene(const core::stringc& name, IColladaPrefab* scene) {
	SceneNames.push_back(name);
	Scenes.push_back(scene);
}

scene::ISceneNode* CAnimatedMeshCollada::createSceneInstance(scene::ISceneManager* smgr, u32 index) {
	if (!smgr || index >= Scenes.size()) return 0;
	scene::ISceneNode* node = smgr->addDummyTransformationSceneNode(0, -1);
	if (!node) return 0;
	// The dummy starts under the scene root, which holds its reference; without this grab,
	// removeChild below would delete the node before it is returned.
	node->grab();
	node->setName(SceneNames[index]);
	Scenes[index]->addInstance(node, smgr);
	bindSkeletonNodes(node);
	if (node->getParent()) node->getParent()->removeChild(node);
	return node;
}

IColladaSceneAnimation* CAnimatedMeshCollada::getAnimation(u32 index) {
	return index < Animations.size() ? Animations[index]->clone() : 0;
}

IColladaSceneAnimationBlend* CAnimatedMeshCollada::createAnimationBlend(scene::ISceneManager* smgr) {
	return new CColladaSceneAnimationBlend(smgr);
}

s32 CAnimatedMeshCollada::getAnimationIndex(const core::stringc& name) {
	core::map<core::stringc, s32>::Node* n = AnimationIndices.find(name);
	return n ? n->getValue() : 0;
}

void CAnimatedMeshCollada::addAnimation(CColladaSceneAnimation* animation, const core::stringc& name) {
	if (!animation) return;
	animation->grab();
	// The size before push_back is the new entry's index. A name used again points to the later
	// animation, and the earlier one stays reachable by index.
	AnimationIndices.set(name, (s32)Animations.size());
	Animations.push_back(animation);
}

void CAnimatedMeshCollada::bindSkeletonNodes(scene::ISceneNode* root) {
	if (!root) return;
	scene::ISceneManager* smgr = SceneManager;
	for (u32 r = 0; r < ControllerInstances.size(); ++r) {
		const SColladaControllerInstance& R = ControllerInstances[r];
		if (!R.Mesh) continue;
		core::array<IColladaPrefab*> skeletons;
		for (u32 k = 0; k < R.Skeletons.size(); ++k)
			for (u32 i = 0; i < Prefabs.size(); ++i)
				if (Prefabs[i]->getId() == R.Skeletons[k]) skeletons.push_back(Prefabs[i]);
		if (skeletons.empty()) continue;
		// Prefabs sharing an id can make the list longer than the id list, and ids without a
		// prefab make it shorter, so the smaller count is used.
		const u32 used = core::min_(skeletons.size(), R.Skeletons.size());
		core::array<scene::ISceneNode*> skeletonNodes;
		bool anyNode = false;
		for (u32 i = 0; i < used; ++i) {
			scene::ISceneNode* n = smgr->getSceneNodeFromName(skeletons[i]->getId().c_str(), root);
			// Null is stored too, so that skeletonNodes[i] keeps matching skeletons[i].
			skeletonNodes.push_back(n);
			anyNode = anyNode || n;
		}
		if (!anyNode) continue;
		scene::ISceneNode* meshNode = smgr->getSceneNodeFromName(R.ControllerId.c_str(), root);
		if (!meshNode || meshNode->getType() != scene::ESNT_ANIMATED_MESH) continue;

		core::array<scene::ISkinnedMesh::SJoint*>& joints = R.Mesh->getAllJoints();
		for (u32 j = 0; j < joints.size(); ++j) {
			scene::ISkinnedMesh::SJoint* J = joints[j];
			IColladaPrefab* item = 0;
			u32 p = 0;
			for (; p < used && !item; ++p) {
				item = skeletons[p]->findChild(J->Name, true);
				if (!item && skeletons[p]->getName() == J->Name) item = skeletons[p];
			}
			if (!item) continue;
			// The loop steps p once more after a hit, so the matching skeleton is p - 1: a hit in
			// the first leaves p at 1.
			scene::ISceneNode* skeletonNode = skeletonNodes[p - 1];
			if (!skeletonNode) continue;
			scene::ISceneNode* n = smgr->getSceneNodeFromName(item->getId().c_str(), skeletonNode);
			// Only the id goes into the joint, and the joint belongs to the mesh, so instances
			// using the same mesh write the same joints. A joint without a matching dummy node
			// keeps its NodeName.
			if (n && n->getType() == scene::ESNT_DUMMY_TRANSFORMATION) J->NodeName = item->getId();
		}
	}
}
