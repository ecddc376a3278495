#include "qd2/collada/CAnimatedMeshCollada.h"

using namespace irr;

CAnimatedMeshCollada::CAnimatedMeshCollada(scene::ISceneManager* smgr)
    : SceneManager(smgr), BoundingBox(-1.f, -1.f, -1.f, 1.f, 1.f, 1.f) {}

CAnimatedMeshCollada::~CAnimatedMeshCollada() {
	for (u32 i = 0; i < Meshes.size(); ++i) Meshes[i]->drop();
	for (u32 i = 0; i < Prefabs.size(); ++i) Prefabs[i]->drop();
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
	node->grab();
	node->setName(SceneNames[index]);
	Scenes[index]->addInstance(node, smgr);
	// Skeleton binding of skinned meshes joins here once skins are read.
	if (node->getParent()) node->getParent()->removeChild(node);
	return node;
}
