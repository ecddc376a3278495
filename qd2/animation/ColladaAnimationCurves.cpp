/*
 * Samples a curve and copies the result into the floats it drives; a curve without a target does
 * nothing.
 */
#include "qd2/animation/ColladaAnimationCurves.h"

using irr::f32;
using irr::u32;

void CColladaAttachAnimationCurve::write(f32* target, f32 time, bool angles) const {
	if (Sampler.Stride == 1) {
		if (ElementOffset >= TargetLength) return;
		f32 v;
		Sampler.evaluate(time, &v, 1, angles);
		target[ElementOffset] = v;
		return;
	}
	f32 buffer[16];
	// Evaluating into a fixed buffer lets the copy be clipped: offset 14 with Stride 3 gives end
	// 17, cut to 16, so only elements 14 and 15 are written.
	Sampler.evaluate(time, buffer, 16, angles);
	u32 end = ElementOffset + Sampler.Stride;
	if (end < ElementOffset || end > 16) end = 16;  // also guards the sum's overflow
	if (end > TargetLength) end = TargetLength;
	for (u32 i = ElementOffset; i < end; ++i) target[i] = buffer[i - ElementOffset];
}

void CColladaAttachAnimationMotionCurve::update(f32 time) {
	SColladaTransform* t = getTarget();
	if (!t) return;
	const bool angles = t->Type == ECTT_ROTATE || t->Type == ECTT_ROTATION_DEGREES;
	write(t->Values, time, angles);
}

void CColladaAttachAnimationMorphCurve::update(f32 time) {
	if (f32* w = getTarget()) write(w, time, false);
}
