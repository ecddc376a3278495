/*
 * Turns the prefabs of a read document into Irrlicht scene nodes. CScenePrefab::addInstance makes
 * one transformation node per scene prefab through buildNode and passes that node as parent to the
 * light, camera, geometry and controller prefabs below it, which are created at its origin and so
 * take their placement from it. The search in findChild follows the same Children links downwards,
 * while isOnPath climbs the Parent links. Each builder names its node with the prefab's Id and
 * returns null when no node was made.
 */
#include "qd2/collada/CColladaPrefabs.h"
#include "qd2/collada/ColladaLog.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

using namespace irr;
using core::matrix4;
using core::vector3df;

void ColladaDecompose(const matrix4& m, vector3df& position, vector3df& rotation, vector3df& scale) {
	position.set(m[3], m[7], m[11]);
	rotation = m.getRotationDegrees();
	scale = ColladaMatrixScale(m);
	// ColladaMatrixScale returns a diagonal as it stands, so a half turn about Z would give -1,
	// -1, 1; the absolute values make that 1, 1, 1. The sign of a mirroring is dropped with it.
	scale.set(std::fabs(scale.X), std::fabs(scale.Y), std::fabs(scale.Z));
}

scene::ISceneNode* CScenePrefab::addInstance(scene::ISceneNode* parent, scene::ISceneManager* smgr) {
	if (!smgr) return 0;
	// Each node is made when its parent is visited, so siblings keep their
	// order; the children of the made nodes wait on an explicit stack, so a
	// deep tree cannot exhaust the call stack.  The node budget bounds a tree
	// whose instancing doubles.
	struct SPending {
		CScenePrefab* Prefab;
		scene::ISceneNode* Node;
		u32 Depth;
	};
	// The top node is built outside the loop, so its share is taken off beforehand.
	u32 budget = COLLADA_MAX_INSTANCE_NODES - 1;
	scene::ISceneNode* top = buildNode(parent, smgr);
	std::vector<SPending> stack;
	if (top) stack.push_back({this, top, 0});
	while (!stack.empty()) {
		// A copy, because the pop and the later pushes would invalidate a reference into the
		// stack.
		const SPending item = stack.back();
		stack.pop_back();
		const core::array<IColladaPrefab*>& children = item.Prefab->Children;
		// The top node has depth 0, so nodes exist at depths 0 to 4095 and the children of the
		// last level are skipped.
		if (item.Depth + 1 >= COLLADA_MAX_INSTANCE_DEPTH) {
			if (!children.empty())
				ColladaLog("COLLADA loader warning: node nesting too deep, children skipped", item.Prefab->Id.c_str(),
				           ELL_WARNING);
			continue;
		}
		// Only what this prefab pushes is reversed: children A, B, C end up as C, B, A above the
		// mark, so A is popped next and older entries keep their place.
		const size_t mark = stack.size();
		for (u32 i = 0; i < children.size() && budget > 0; ++i) {
			// Counted before building, so a child that yields no node still uses up one.
			--budget;
			if (!children[i]->isScene()) {
				children[i]->addInstance(item.Node, smgr);
				continue;
			}
			CScenePrefab* child = static_cast<CScenePrefab*>(children[i]);
			if (scene::ISceneNode* node = child->buildNode(item.Node, smgr))
				stack.push_back({child, node, item.Depth + 1});
		}
		// The first child's subtree is built first, as a recursion would.
		std::reverse(stack.begin() + mark, stack.end());
	}
	return top;
}

scene::ISceneNode* CScenePrefab::buildNode(scene::ISceneNode* parent, scene::ISceneManager* smgr) {
	scene::IDummyTransformationSceneNode* node = smgr->addDummyTransformationSceneNode(parent, -1);
	if (!node) return 0;
	node->setName(Id);
	// The whole matrix is stored besides its decomposed parts, since position, rotation and scale
	// cannot express a skew.
	node->getRelativeTransformationMatrix() = Transformation;
	vector3df position, rotation, scale;
	ColladaDecompose(Transformation, position, rotation, scale);
	node->setPosition(position);
	node->setRotation(rotation);
	node->setScale(scale);
	return node;
}

IColladaPrefab* CScenePrefab::findChild(const core::stringc& name, bool scenesOnly) {
	// Breadth first; a prefab instanced on many paths is looked at once, so
	// the walk is linear in the number of prefabs and links.
	std::unordered_set<const IColladaPrefab*> seen{this};
	std::vector<IColladaPrefab*> level, next;
	const auto follow = [&](const core::array<IColladaPrefab*>& children) {
		for (u32 i = 0; i < children.size(); ++i)
			if (seen.insert(children[i]).second) next.push_back(children[i]);
	};
	follow(Children);
	while (!next.empty()) {
		level.swap(next);
		next.clear();
		for (IColladaPrefab* p : level) {
			// The shallowest match wins, and within a level the earliest reached. An empty name
			// matches unnamed prefabs, such as lights, unless scenesOnly is set.
			if (p->getName() == name && (!scenesOnly || p->isScene())) return p;
			if (p->isScene()) follow(static_cast<CScenePrefab*>(p)->Children);
		}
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
	// Replaces the white colour and the radius of 100 given at creation.
	node->setLightData(LightData);
	node->setName(Id);
	return node;
}

scene::ISceneNode* CCameraPrefab::addInstance(scene::ISceneNode* parent, scene::ISceneManager* smgr) {
	// The last argument makes the new camera the active one, so of several cameras the last built
	// stays active.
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
	// Joints are then driven from scene nodes instead of the mesh's own animation.
	node->setJointMode(scene::EJUOR_CONTROL);
	return node;
}
