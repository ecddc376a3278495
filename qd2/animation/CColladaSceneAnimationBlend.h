// Several scene animations played on one scene at once, their node
// transformations mixed by weight: per driven node one blend animator whose
// child i is animation i's animator for the node (or the Placeholder).
#pragma once

#include "qd2/animation/CColladaSceneNodeAnimator.h"
#include "qd2/animation/IColladaSceneAnimation.h"

class IColladaSceneAnimationBlend : public virtual IColladaSceneAnimation {
public:
	virtual void addAnimation(IColladaSceneAnimation* animation) = 0;
	virtual void removeAnimation(IColladaSceneAnimation* animation) = 0;
	virtual void clearAnimations() = 0;
	// Null when out of range; no reference is added.
	virtual IColladaSceneAnimation* getAnimation(irr::u32 index) = 0;
	// Both ignore an index out of range (the getter answers 0).
	virtual void setAnimationWeight(irr::u32 index, irr::f32 weight) = 0;
	virtual irr::f32 getAnimationWeight(irr::u32 index) = 0;
	virtual irr::u32 getReserved() = 0;
};

class CColladaSceneAnimationBlend : public IColladaSceneAnimationBlend {
public:
	explicit CColladaSceneAnimationBlend(irr::scene::ISceneManager* sceneManager);
	~CColladaSceneAnimationBlend() override;

	void addAnimation(IColladaSceneAnimation* animation) override;
	void removeAnimation(IColladaSceneAnimation* animation) override;
	void clearAnimations() override;
	IColladaSceneAnimation* getAnimation(irr::u32 index) override;
	void setAnimationWeight(irr::u32 index, irr::f32 weight) override;
	irr::f32 getAnimationWeight(irr::u32 index) override;
	irr::u32 getReserved() override { return 0; }
	irr::u32 getAnimationCount() const { return Animations.size(); }

	// Each contained animation keeps its own time: these do nothing or
	// answer constants, and controlUpdate passes the update on.
	irr::f32 controlGetTimeLength() override { return 0.f; }
	void controlPlayStart() override {}
	void controlPause() override {}
	bool controlIsEnd() override { return false; }
	void controlSetLoopFlag(bool) override {}
	bool controlGetLoopFlag() override { return false; }
	void controlSetTimePos(irr::f32) override {}
	irr::f32 controlGetTimePos() override { return 0.f; }
	irr::f32 controlGetOverTime() override { return 0.f; }
	void controlSetSpeedRatio(irr::f32) override {}
	irr::f32 controlGetSpeedRatio() override { return 1.f; }
	void controlUpdate(irr::u32 timeMs) override;
	void attachSceneNode(irr::scene::ISceneNode* root) override;
	void detachSceneNode() override;
	void animateSceneNodes() override {}
	IColladaSceneAnimation* clone() override;
	irr::u32 getSceneNodeNameCount() override { return NodeNames.size(); }
	irr::core::stringc getSceneNodeName(irr::u32 index) override;
	CColladaSceneNodeAnimator* getSceneNodeAnimatorFromNodeName(const irr::core::stringc& name) override;
	void addSceneNodeAnimator(IColladaSceneAnimation*, const irr::c8*) override {}
	void setTimeRange(irr::f32, irr::f32) override {}
	void setLoopStartTime(irr::f32) override {}

	typedef irr::core::map<irr::core::stringc, CColladaSceneNodeAnimatorMotionBlend*> BlenderMap;

	irr::scene::ISceneManager* SceneManager;
	// The subtree the blenders are attached to; one reference held, so that a
	// script removing it leaves the later detach a live tree to walk.
	irr::scene::ISceneNode* AttachedRoot;
	CColladaSceneNodeAnimatorMotionBlend* Placeholder;
	irr::core::array<IColladaSceneAnimation*> Animations;
	irr::core::array<irr::f32> AnimationWeights;
	irr::core::array<irr::core::stringc> NodeNames;
	BlenderMap NodeBlenders;

private:
	void rebuildBlenders();
	void releaseBlenders();
	// Adds the blenders to (or removes them from) their nodes under AttachedRoot.
	void moveBlenders(bool add);
};
