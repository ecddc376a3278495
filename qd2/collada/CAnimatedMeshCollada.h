// What the COLLADA loader returns for a document: an animated mesh carrying
// the document's scenes, meshes, prefabs, skin bindings and scene
// animations.  To the engine its mesh operations act on its first mesh; to
// the game it builds scene instances (fresh node trees from a scene prefab,
// skinned meshes bound to the instance's skeleton nodes), hands out clones of
// its animations and new animation blends.  The loader fills it through
// createStaticMesh, createSkinnedMesh, addScene and addAnimation and hands
// over the prefabs and controller instances at the end of a load;
// afterwards it is read-only.
#ifndef QD2_COLLADA_CANIMATEDMESHCOLLADA_H
#define QD2_COLLADA_CANIMATEDMESHCOLLADA_H

#include <irrlicht.h>

#include "qd2/collada/CSkinnedMeshCollada.h"
#include "qd2/collada/IColladaPrefab.h"

class IColladaSceneAnimation;
class IColladaSceneAnimationBlend;
class CColladaSceneAnimation;

// A skin controller instanced in a visual scene: its skinned mesh, the
// controller id and the ids of its skeleton root nodes.
struct SColladaControllerInstance {
	SColladaControllerInstance() : Mesh(0) {}
	irr::scene::CSkinnedMeshCollada* Mesh;   // not grabbed: one of the result's meshes
	irr::core::stringc ControllerId;
	irr::core::array<irr::core::stringc> Skeletons;
};

class IAnimatedMeshCollada : public irr::scene::IAnimatedMesh {
public:
	virtual irr::u32 getSceneCount() = 0;
	virtual irr::core::stringc getSceneName(irr::u32 index) = 0;
	// A new node tree of the scene, without a parent; the caller owns it.
	// An index beyond the scenes gives null.
	virtual irr::scene::ISceneNode* createSceneInstance(irr::scene::ISceneManager* smgr, irr::u32 index) = 0;
	virtual irr::u32 getAnimationCount() = 0;
	// A clone of animation `index` (null beyond the count); the caller owns it.
	virtual IColladaSceneAnimation* getAnimation(irr::u32 index) = 0;
	// A new, empty blend on `smgr`; the caller owns it.
	virtual IColladaSceneAnimationBlend* createAnimationBlend(irr::scene::ISceneManager* smgr) = 0;
};

class CAnimatedMeshCollada : public IAnimatedMeshCollada {
public:
	explicit CAnimatedMeshCollada(irr::scene::ISceneManager* smgr);
	~CAnimatedMeshCollada() override;

	// Engine mesh operations: the first mesh's, or 0/null without meshes.
	irr::u32 getMeshBufferCount() const override;
	irr::scene::IMeshBuffer* getMeshBuffer(irr::u32 nr) const override;
	irr::scene::IMeshBuffer* getMeshBuffer(const irr::video::SMaterial& material) const override;
	const irr::core::aabbox3d<irr::f32>& getBoundingBox() const override { return BoundingBox; }
	void setBoundingBox(const irr::core::aabbox3df& box) override { BoundingBox = box; }
	void setMaterialFlag(irr::video::E_MATERIAL_FLAG flag, bool newvalue) override;
	void setHardwareMappingHint(irr::scene::E_HARDWARE_MAPPING hint, irr::scene::E_BUFFER_TYPE buffer) override;
	void setDirty(irr::scene::E_BUFFER_TYPE buffer) override;
	irr::u32 getFrameCount() const override;
	irr::f32 getAnimationSpeed() const override { return 0.f; }
	void setAnimationSpeed(irr::f32) override {}
	irr::scene::IMesh* getMesh(irr::s32 frame, irr::s32 detailLevel, irr::s32 startFrameLoop, irr::s32 endFrameLoop,
	                           irr::scene::ISceneNode* node) override;
	irr::scene::E_ANIMATED_MESH_TYPE getMeshType() const override { return irr::scene::EAMT_COLLADA; }

	irr::u32 getSceneCount() override { return Scenes.size(); }
	irr::core::stringc getSceneName(irr::u32) override { return irr::core::stringc(); }
	irr::scene::ISceneNode* createSceneInstance(irr::scene::ISceneManager* smgr, irr::u32 index) override;
	irr::u32 getAnimationCount() override { return Animations.size(); }
	IColladaSceneAnimation* getAnimation(irr::u32 index) override;
	IColladaSceneAnimationBlend* createAnimationBlend(irr::scene::ISceneManager* smgr) override;

	// The index of the animation of that name; 0 (the first) when none has it.
	irr::s32 getAnimationIndex(const irr::core::stringc& name);
	// A new skinned or static mesh, kept here; the caller receives one
	// reference too.
	irr::scene::CSkinnedMeshCollada* createSkinnedMesh();
	irr::scene::SAnimatedMesh* createStaticMesh();
	// Registers a scene prefab (no reference taken: the prefab list owns it).
	void addScene(const irr::core::stringc& name, IColladaPrefab* scene);
	// Points the joints of every skinned mesh instanced below `root` at the
	// dummy nodes of their skeleton (NodeName); called by createSceneInstance.
	void bindSkeletonNodes(irr::scene::ISceneNode* root);
	// Appends an animation (taking a reference) and indexes it by name.
	void addAnimation(CColladaSceneAnimation* animation, const irr::core::stringc& name);

	irr::scene::ISceneManager* SceneManager;
	irr::core::aabbox3df BoundingBox;
	irr::core::array<irr::scene::IAnimatedMesh*> Meshes;      // one reference each
	irr::core::array<irr::scene::CSkinnedMeshCollada*> SkinnedMeshes;
	irr::core::array<irr::scene::SAnimatedMesh*> StaticMeshes;
	irr::core::array<IColladaPrefab*> Scenes;
	irr::core::array<irr::core::stringc> SceneNames;
	irr::core::array<CColladaSceneAnimation*> Animations;     // one reference each
	irr::core::map<irr::core::stringc, irr::s32> AnimationIndices;
	irr::core::array<IColladaPrefab*> Prefabs;                // one reference each
	irr::core::array<SColladaControllerInstance> ControllerInstances;
};

#endif
