#include "qd2/collada/CColladaPrefabs.h"
#include "qd2/collada/ColladaLog.h"

#include <cmath>

using namespace irr;
using core::matrix4;
using core::vector3df;

void ColladaDecompose(const matrix4& m, vector3df& position, vector3df& rotation, vector3df& scale) {
	position.set(m[3], m[7], m[11]);
	rotation = m.getRotationDegrees();
	const f32 e = 1e-6f;
	if (core::iszero(m[1], e) && core::iszero(m[2], e) && core::iszero(m[4], e) && core::iszero(m[6], e) &&
	    core::iszero(m[8], e) && core::iszero(m[9], e)) {
		scale.set(m[0], m[5], m[10]);
	} else {
		scale.set(std::sqrt(m[0] * m[0] + m[4] * m[4] + m[8] * m[8]),
		          std::sqrt(m[1] * m[1] + m[5] * m[5] + m[9] * m[9]),
		          std::sqrt(m[2] * m[2] + m[6] * m[6] + m[10] * m[10]));
	}
	scale.set(std::fabs(scale.X), std::fabs(scale.Y), std::fabs(scale.Z));
}

scene::ISceneNode* CScenePrefab::addInstance(scene::ISceneNode* parent, scene::ISceneManager* smgr) {
	u32 budget = COLLADA_MAX_INSTANCE_NODES;
	return build(parent, smgr, 0, budget);
}

scene::ISceneNode* CScenePrefab::build(scene::ISceneNode* parent, scene::ISceneManager* smgr, u32 depth,
                                       u32& budget) {
	if (!smgr || budget == 0) return 0;
	--budget;
	scene::IDummyTransformationSceneNode* node = smgr->addDummyTransformationSceneNode(parent, -1);
	if (!node) return 0;
	node->setName(Id);
	node->getRelativeTransformationMatrix() = Transformation;
	vector3df position, rotation, scale;
	ColladaDecompose(Transformation, position, rotation, scale);
	node->setPosition(position);
	node->setRotation(rotation);
	node->setScale(scale);
	if (depth + 1 >= COLLADA_MAX_INSTANCE_DEPTH) {
		if (!Children.empty())
			ColladaLog("COLLADA loader warning: node nesting too deep, children skipped", Id.c_str(),
			                 ELL_WARNING);
		return node;
	}
	for (u32 i = 0; i < Children.size(); ++i) {
		IColladaPrefab* child = Children[i];
		if (child->isScene()) {
			static_cast<CScenePrefab*>(child)->build(node, smgr, depth + 1, budget);
		} else if (budget > 0) {
			--budget;
			child->addInstance(node, smgr);
		}
	}
	return node;
}

IColladaPrefab* CScenePrefab::findChild(const core::stringc& name, bool scenesOnly) {
	core::array<IColladaPrefab*> level(Children), next;
	// Every level is one step deeper; the depth bound keeps a damaged tree finite.
	for (u32 depth = 0; !level.empty() && depth < COLLADA_MAX_INSTANCE_DEPTH; ++depth) {
		next.clear();
		for (u32 i = 0; i < level.size(); ++i) {
			IColladaPrefab* p = level[i];
			if (p->getName() == name && (!scenesOnly || p->isScene())) return p;
			if (p->isScene()) {
				const core::array<IColladaPrefab*>& c = static_cast<CScenePrefab*>(p)->Children;
				for (u32 k = 0; k < c.size(); ++k) next.push_back(c[k]);
			}
		}
		level.swap(next);
	}
	return 0;
}

bool CScenePrefab::isOnPath(const IColladaPrefab* prefab) const {
	for (const CScenePrefab* p = this; p; p = p->Parent)
		if (p == prefab) return true;
	return false;
}

scene::ISceneNode* CLightPrefab::addInstance(scene::ISceneNode* parent, scene::ISceneManager* smgr) {
	scene::ILightSceneNode* node =
	    smgr->addLightSceneNode(parent, vector3df(0, 0, 0), video::SColorf(1.f, 1.f, 1.f, 1.f), 100.f, -1);
	if (!node) return 0;
	node->setLightData(LightData);
	node->setName(Id);
	return node;
}

scene::ISceneNode* CCameraPrefab::addInstance(scene::ISceneNode* parent, scene::ISceneManager* smgr) {
	scene::ICameraSceneNode* node =
	    smgr->addCameraSceneNode(parent, vector3df(0, 0, 0), vector3df(0, 0, 100), -1, true);
	if (!node) return 0;
	node->setFOV(YFov);
	node->setNearValue(ZNear);
	node->setFarValue(ZFar);
	node->setName(Id);
	return node;
}

scene::ISceneNode* CGeometryPrefab::addInstance(scene::ISceneNode* parent, scene::ISceneManager* smgr) {
	if (!Mesh) return 0;
	scene::IMeshSceneNode* node = smgr->addMeshSceneNode(Mesh, parent, -1, vector3df(0, 0, 0),
	                                                     vector3df(0, 0, 0), vector3df(1, 1, 1));
	if (!node) return 0;
	node->setName(Id);
	return node;
}

scene::ISceneNode* CControllerPrefab::addInstance(scene::ISceneNode* parent, scene::ISceneManager* smgr) {
	if (!Mesh) return 0;
	scene::IAnimatedMeshSceneNode* node = smgr->addAnimatedMeshSceneNode(
	    Mesh, parent, -1, vector3df(0, 0, 0), vector3df(0, 0, 0), vector3df(1, 1, 1));
	if (!node) return 0;
	node->setName(Id);
	node->setJointMode(scene::EJUOR_CONTROL);
	return node;
}
