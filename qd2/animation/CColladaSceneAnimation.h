// The scene animation: node animators registered by node name, one time
// record they all read, and fixed morph weights and node matrices applied
// when attaching.  Creators (the COLLADA animation reader, the binary
// animation files) fill the public fields directly; every animator they
// register must read this animation's TimeControl.
#pragma once

#include "qd2/animation/CColladaSceneNodeAnimator.h"
#include "qd2/animation/IColladaSceneAnimation.h"

class CColladaSceneAnimation : public IColladaSceneAnimation {
public:
	explicit CColladaSceneAnimation(irr::scene::ISceneManager* sceneManager);
	~CColladaSceneAnimation() override;

	irr::f32 controlGetTimeLength() override;
	void controlPlayStart() override;
	void controlPause() override;
	bool controlIsEnd() override;
	void controlSetLoopFlag(bool loop) override;
	bool controlGetLoopFlag() override;
	void controlSetTimePos(irr::f32 time) override;
	irr::f32 controlGetTimePos() override;
	irr::f32 controlGetOverTime() override;
	void controlSetSpeedRatio(irr::f32 speed) override;
	irr::f32 controlGetSpeedRatio() override;
	void controlUpdate(irr::u32 timeMs) override;
	void attachSceneNode(irr::scene::ISceneNode* root) override;
	void detachSceneNode() override;
	void animateSceneNodes() override;
	IColladaSceneAnimation* clone() override;
	irr::u32 getSceneNodeNameCount() override;
	irr::core::stringc getSceneNodeName(irr::u32 index) override;
	CColladaSceneNodeAnimator* getSceneNodeAnimatorFromNodeName(const irr::core::stringc& name) override;
	void addSceneNodeAnimator(IColladaSceneAnimation* other, const irr::c8* name) override;
	void setTimeRange(irr::f32 start, irr::f32 end) override;
	void setLoopStartTime(irr::f32 time) override;

	// Registers `animator` under `name` (taking a reference, releasing the
	// one it replaces); with `listName` the name joins NodeNames when new.
	void setAnimator(const irr::core::stringc& name, CColladaSceneNodeAnimator* animator, bool listName = true);
	// Releases every animator and empties the map.
	void clearAnimators();

	typedef irr::core::map<irr::core::stringc, CColladaSceneNodeAnimator*> AnimatorMap;

	irr::scene::ISceneManager* SceneManager;
	// The attached subtree; one reference held, so that a script removing it
	// leaves the later detach a live tree to walk.
	irr::scene::ISceneNode* AttachedRoot;
	irr::core::array<irr::core::stringc> NodeNames;
	AnimatorMap Animators;
	irr::core::map<irr::core::stringc, irr::core::array<irr::f32> > DefaultMorphWeights;
	irr::core::map<irr::core::stringc, irr::core::matrix4> NodeMatrices;
	SColladaTimeControl* TimeControl;  // one reference held
	bool Attached;

private:
	// Adds the animators to (or removes them from) their nodes in the table.
	void moveAnimators(const class ColladaNodeTable& table, bool add);
};

// The node lookup table the scene animations share: every node of a subtree
// by name (the later of two alike in depth-first order wins).  Filling it
// again before it is emptied is a programming error (asserted).
class ColladaNodeTable {
public:
	explicit ColladaNodeTable(irr::scene::ISceneNode* root);
	~ColladaNodeTable();
	irr::scene::ISceneNode* find(const irr::core::stringc& name) const;

private:
	ColladaNodeTable(const ColladaNodeTable&) = delete;
	ColladaNodeTable& operator=(const ColladaNodeTable&) = delete;
};

// The first node named `name` in depth-first order under root (root itself
// included), or null.
irr::scene::ISceneNode* ColladaFindNode(irr::scene::ISceneNode* root, const irr::core::stringc& name);
