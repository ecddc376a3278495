// Animation curves: one channel's sampler bound to the floats it drives, a
// transform element's values (motion) or a list of morph weights (morph).
// A curve knows its target's length and never writes past it.
#pragma once

#include "qd2/animation/SColladaSampler.h"
#include "qd2/collada/SColladaTransform.h"

// Index of a curve's `target` within `base[0..size)`, or size when it is
// not there (a detached curve has no target).
template <class T>
irr::u32 ColladaTargetIndex(const T* target, const T* base, irr::u32 size) {
	if (!target || !base || target < base || target >= base + size) return size;
	return irr::u32(target - base);
}

class CColladaAttachAnimationCurve {
public:
	CColladaAttachAnimationCurve() : ElementOffset(0), Target(0), TargetLength(0) {}
	virtual ~CColladaAttachAnimationCurve() {}

	virtual void detach() {
		Target = 0;
		ElementOffset = 0;
		TargetLength = 0;
	}
	virtual void update(irr::f32 time) { (void)time; }

	SColladaSampler Sampler;
	irr::u32 ElementOffset;  // first driven float within the target

protected:
	// Evaluates the sampler at `time` into target[ElementOffset...], at most
	// min(16, TargetLength) floats in all.
	void write(irr::f32* target, irr::f32 time, bool angles) const;

	void* Target;
	irr::u32 TargetLength;  // floats in the target
};

class CColladaAttachAnimationMotionCurve : public CColladaAttachAnimationCurve {
public:
	void attach(SColladaTransform* target, irr::u32 elementOffset) {
		Target = target;
		ElementOffset = elementOffset;
		TargetLength = 16;
	}
	SColladaTransform* getTarget() const { return static_cast<SColladaTransform*>(Target); }
	// Angles of rotate and Euler elements wrap into +-180 degrees per key.
	void update(irr::f32 time) override;
};

class CColladaAttachAnimationMorphCurve : public CColladaAttachAnimationCurve {
public:
	// `weights` is the first of `count` weights, which must not move while
	// the curve points at them.
	void attach(irr::f32* weights, irr::u32 count, irr::u32 elementOffset) {
		Target = weights;
		TargetLength = weights ? count : 0;
		ElementOffset = elementOffset;
	}
	irr::f32* getTarget() const { return static_cast<irr::f32*>(Target); }
	void update(irr::f32 time) override;
};
