// The prefab classes: a visual scene or node (CScenePrefab, with its combined
// transformation and transform elements), and one prefab per light, camera,
// geometry and controller.  Building a scene prefab's tree stops at a fixed
// depth and node budget, so a document cannot make instancing run away; the
// build and the search below a prefab use no recursion.
#ifndef QD2_COLLADA_CCOLLADAPREFABS_H
#define QD2_COLLADA_CCOLLADAPREFABS_H

#include "qd2/collada/IColladaPrefab.h"
#include "qd2/collada/SColladaTransform.h"

// Deepest prefab nesting that addInstance builds (a guard against runaway
// documents, far beyond real ones), and the most scene nodes one addInstance
// of a scene prefab builds.
const irr::u32 COLLADA_MAX_INSTANCE_DEPTH = 4096;
const irr::u32 COLLADA_MAX_INSTANCE_NODES = 200000;

// Position, rotation and scale of a node from a matrix (element r*4+c).
void ColladaDecompose(const irr::core::matrix4& m, irr::core::vector3df& position,
                      irr::core::vector3df& rotation, irr::core::vector3df& scale);

class CScenePrefab : public CPrefab {
public:
	CScenePrefab(const irr::core::stringc& id, const irr::core::stringc& name, CScenePrefab* parent)
	    : CPrefab(id, name), Parent(parent), StartTime(0.f), EndTime(0.f) {}

	irr::scene::ISceneNode* addInstance(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* smgr) override;
	bool isScene() override { return true; }
	IColladaPrefab* findChild(const irr::core::stringc& name, bool scenesOnly) override;

	// True when `prefab` is this prefab or one of its parents.
	bool isOnPath(const IColladaPrefab* prefab) const;

	CScenePrefab* Parent;
	irr::f32 StartTime;
	irr::f32 EndTime;
	irr::core::array<IColladaPrefab*> Children;
	irr::core::matrix4 Transformation;
	irr::core::array<SColladaTransform> Transforms;

private:
	// This prefab's own node under `parent`, without its children.
	irr::scene::ISceneNode* buildNode(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* smgr);
};

class CLightPrefab : public CPrefab {
public:
	explicit CLightPrefab(const irr::core::stringc& id) : CPrefab(id, "") {}
	irr::scene::ISceneNode* addInstance(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* smgr) override;
	irr::video::SLight LightData;
};

class CCameraPrefab : public CPrefab {
public:
	explicit CCameraPrefab(const irr::core::stringc& id)
	    : CPrefab(id, ""), YFov(1.2566371f), ZNear(1.f), ZFar(3000.f) {}
	irr::scene::ISceneNode* addInstance(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* smgr) override;
	irr::f32 YFov;
	irr::f32 ZNear;
	irr::f32 ZFar;
};

class CGeometryPrefab : public CPrefab {
public:
	explicit CGeometryPrefab(const irr::core::stringc& id) : CPrefab(id, ""), Mesh(0) {}
	irr::scene::ISceneNode* addInstance(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* smgr) override;
	irr::scene::IMesh* Mesh;   // not grabbed: the loaded mesh holds it
};

class CControllerPrefab : public CPrefab {
public:
	explicit CControllerPrefab(const irr::core::stringc& id) : CPrefab(id, ""), Mesh(0) {}
	irr::scene::ISceneNode* addInstance(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* smgr) override;
	irr::scene::IAnimatedMesh* Mesh;   // the skinned mesh, not grabbed
};

#endif
