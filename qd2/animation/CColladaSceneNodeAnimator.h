// Scene-node animators of the scene animations and their shared time record.
// The motion animator evaluates curves into its own copy of a node's
// transform elements and writes the node's transformation; the morph
// animator evaluates weights and copies them into an animated-mesh node's
// morph weights; the blend animator mixes several children by weight.
#pragma once

#include <irrlicht.h>

#include "qd2/animation/ColladaAnimationCurves.h"

// The time line of one scene animation.  Reference counted: its animation
// holds one reference and every animator that reads it holds one, so an
// animator moved to another animation's record keeps that record alive.
struct SColladaTimeControl : public irr::IReferenceCounted {
	SColladaTimeControl() {}
	SColladaTimeControl(const SColladaTimeControl&) = delete;
	SColladaTimeControl& operator=(const SColladaTimeControl&) = delete;

	// Copies every time field of `o` (not the reference count).
	void copyTimeFrom(const SColladaTimeControl& o);
	// The time within the range: clamped to [0, length] when not looping,
	// wrapped when looping; StartTime is not added.
	irr::f32 getRelativeTime() const;

	irr::f32 Time = 0.f;
	bool Loop = false;
	bool Paused = false;
	irr::f32 Speed = 1.f;
	irr::f32 StartTime = -1.f;
	irr::f32 EndTime = -1.f;
	irr::f32 LoopStartTime = 0.f;
	irr::u32 PreviousTick = 0xFFFFFFFFu;  // none
};

class CColladaSceneNodeAnimator : public irr::scene::ISceneNodeAnimator {
public:
	class CSharedData : public irr::IReferenceCounted {};

	explicit CColladaSceneNodeAnimator(SColladaTimeControl* timeControl = 0);
	~CColladaSceneNodeAnimator() override;

	bool isEventReceiverEnabled() const override { return false; }
	bool OnEvent(const irr::SEvent&) override { return false; }
	irr::scene::ESCENE_NODE_ANIMATOR_TYPE getType() const override { return irr::scene::ESNAT_UNKNOWN; }
	bool hasFinished() const override { return false; }

	// Follows `record` from now on (holding a reference to it).
	virtual void setTimeControl(SColladaTimeControl* record);
	SColladaTimeControl* getTimeControl() const { return TimeControl; }
	// StartTime plus the record's relative time; 0 without a record.
	virtual irr::f32 getCurrentTime() const;

	// Children of the blend animator; the others have none.
	virtual void addAnimator(CColladaSceneNodeAnimator* animator) { (void)animator; }
	virtual void clearAnimators() {}
	virtual CColladaSceneNodeAnimator* getAnimator(irr::u32 index) const { (void)index; return 0; }
	virtual void setAnimatorWeight(irr::u32 index, irr::f32 weight) { (void)index; (void)weight; }

	irr::f32 PreviousTime;  // time of the previous evaluation, FLT_MAX for none

protected:
	SColladaTimeControl* TimeControl;
};

class CColladaSceneNodeAnimatorMotion : public CColladaSceneNodeAnimator {
public:
	CColladaSceneNodeAnimatorMotion(SColladaTimeControl* timeControl,
		const irr::core::array<SColladaTransform>& transforms);

	void animateNode(irr::scene::ISceneNode* node, irr::u32 timeMs) override;
	irr::scene::ISceneNodeAnimator* createClone(irr::scene::ISceneNode* node,
		irr::scene::ISceneManager* newManager = 0) override;
	irr::scene::ESCENE_NODE_ANIMATOR_TYPE getType() const override { return irr::scene::ESNAT_COLLADA_MOTION; }

	// The product of the elements' matrices in list order (identity when empty).
	void getMatrix(irr::core::matrix4& out);
	// Adds a curve on element `index` (null target when out of range) and
	// returns it.  Transforms must not change size once curves point into it.
	CColladaAttachAnimationMotionCurve& addCurve(irr::u32 index, irr::u32 elementOffset);

	irr::core::array<CColladaAttachAnimationMotionCurve> Curves;
	irr::core::array<SColladaTransform> Transforms;
};

class CColladaSceneNodeAnimatorMorph : public CColladaSceneNodeAnimator {
public:
	class CSharedMorphData : public CSharedData {
	public:
		enum { UNRESOLVED = 0x3E7 };
		irr::core::array<CColladaAttachAnimationMorphCurve> Curves;
		// Sized by the creator before curves are attached; never resized.
		irr::core::array<irr::f32> Weights;
		irr::core::array<irr::s32> TargetIndices;
		irr::core::array<irr::core::stringc> TargetNames;

		// Adds a curve on weight `index` of Weights and returns it.
		CColladaAttachAnimationMorphCurve& addCurve(irr::u32 index);
	};

	CColladaSceneNodeAnimatorMorph(SColladaTimeControl* timeControl, const irr::core::array<irr::f32>& weights);
	~CColladaSceneNodeAnimatorMorph() override;

	void animateNode(irr::scene::ISceneNode* node, irr::u32 timeMs) override;
	irr::scene::ISceneNodeAnimator* createClone(irr::scene::ISceneNode* node,
		irr::scene::ISceneManager* newManager = 0) override;
	irr::scene::ESCENE_NODE_ANIMATOR_TYPE getType() const override { return irr::scene::ESNAT_COLLADA_MORPH; }

	CSharedMorphData* SharedData;

private:
	CColladaSceneNodeAnimatorMorph(SColladaTimeControl* timeControl, CSharedMorphData* shared);
};

class CColladaSceneNodeAnimatorMotionBlend : public CColladaSceneNodeAnimator {
public:
	CColladaSceneNodeAnimatorMotionBlend() {}
	~CColladaSceneNodeAnimatorMotionBlend() override;

	void animateNode(irr::scene::ISceneNode* node, irr::u32 timeMs) override;
	irr::scene::ISceneNodeAnimator* createClone(irr::scene::ISceneNode* node,
		irr::scene::ISceneManager* newManager = 0) override;

	void addAnimator(CColladaSceneNodeAnimator* animator) override;
	void clearAnimators() override;
	// Out-of-range indices answer null and are ignored.
	CColladaSceneNodeAnimator* getAnimator(irr::u32 index) const override;
	void setAnimatorWeight(irr::u32 index, irr::f32 weight) override;
	irr::u32 getAnimatorCount() const { return Animators.size(); }
	irr::f32 getAnimatorWeight(irr::u32 index) const {
		return index < AnimatorWeights.size() ? AnimatorWeights[index] : 0.f;
	}

	irr::core::array<CColladaSceneNodeAnimator*> Animators;
	irr::core::array<irr::f32> AnimatorWeights;
};

// The rotation of a matrix as a normalised quaternion (x, y, z, w), and the
// spherical interpolation of two quaternions, as the blend animator uses
// them.
void ColladaMatrixQuaternion(const irr::core::matrix4& m, irr::f32 q[4]);
void ColladaSlerp(const irr::f32 a[4], const irr::f32 b[4], irr::f32 f, irr::f32 out[4]);
