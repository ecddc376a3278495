/*
 * Turns a time record into node transformations and morph weights. The motion and morph animators
 * ask their record for the current time, evaluate curves that write into an array of transform
 * elements or weights, and then pass the result to the node. The blend animator has no curves: it
 * runs its children on the same node one after another, copies the matrix after each and mixes the
 * copies. Curves point straight into the arrays, so these must have their final size before curves
 * are attached, and a clone with its own array must re-point its curves.
 */
#include "qd2/animation/CColladaSceneNodeAnimator.h"

#include <cassert>
#include <cfloat>
#include <cmath>

#include "qd2/collada/CSkinnedMeshCollada.h"

#include <SHMSpecial.h>

using namespace irr;

// Time record ---------------------------------------------------------------

void SColladaTimeControl::copyTimeFrom(const SColladaTimeControl& o) {
	// Copy assignment is deleted, so a time field added to the record has to be added here too.
	Time = o.Time;
	Loop = o.Loop;
	Paused = o.Paused;
	Speed = o.Speed;
	StartTime = o.StartTime;
	EndTime = o.EndTime;
	LoopStartTime = o.LoopStartTime;
	PreviousTick = o.PreviousTick;
}

f32 SColladaTimeControl::getRelativeTime() const {
	const f32 length = EndTime - StartTime;
	const auto clamped = [&] { return Time > length ? length : Time < 0.f ? 0.f : Time; };
	if (!Loop) return clamped();
	// An empty range would divide by zero below; the default record, with start and end both -1,
	// ends here when looping.
	if (!(length > 0.f)) return 0.f;
	// A loop start at or after the end (or not a number) leaves no range to
	// loop over: the record plays once, as without looping.
	if (!(EndTime - LoopStartTime > 0.f)) return clamped();
	f32 t = Time;
	if (StartTime > t) {
		// Whole ranges at once: a far-off time must not loop for ever.
		const f32 ranges = std::ceil((StartTime - t) / length);
		t += ranges * length;
		// Rounding may leave it just short; where the length is lost against a
		// huge time, adding it changes nothing, so it ends at the start.
		for (int i = 0; i < 4 && StartTime > t; ++i) t += length;
		if (StartTime > t) t = StartTime;
	}
	// From the loop start on, only the part between LoopStartTime and EndTime repeats. With start
	// 0, loop start 1 and end 3, time 6 gives fmod(5, 2) + 1 = 2, and time 3 gives 1, so the end
	// itself already counts as the loop start.
	if (t > LoopStartTime) t = std::fmod(t - LoopStartTime, EndTime - LoopStartTime) + (LoopStartTime - StartTime);
	return t;
}

// Base animator ---------------------------------------------------------------

CColladaSceneNodeAnimator::CColladaSceneNodeAnimator(SColladaTimeControl* timeControl)
    : PreviousTime(FLT_MAX), TimeControl(timeControl) {
	if (TimeControl) TimeControl->grab();
}

CColladaSceneNodeAnimator::~CColladaSceneNodeAnimator() {
	if (TimeControl) TimeControl->drop();
}

void CColladaSceneNodeAnimator::setTimeControl(SColladaTimeControl* record) {
	// Grabbing before dropping keeps the record alive when it is the one already held and this is
	// its last reference.
	if (record) record->grab();
	if (TimeControl) TimeControl->drop();
	TimeControl = record;
}

f32 CColladaSceneNodeAnimator::getCurrentTime() const {
	if (!TimeControl) return 0.f;
	return TimeControl->StartTime + TimeControl->getRelativeTime();
}

// Motion ----------------------------------------------------------------------

namespace {

// A * B in the row-major layout (element r*4+c).
core::matrix4 Product(const core::matrix4& a, const core::matrix4& b) {
	// The matrix starts uninitialised; the loops below write all 16 elements.
	core::matrix4 out(core::matrix4::EM4CONST_NOTHING);
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c) {
			f32 s = 0.f;
			for (int k = 0; k < 4; ++k) s += a[r * 4 + k] * b[k * 4 + c];
			out[r * 4 + c] = s;
		}
	return out;
}

}  // namespace

CColladaSceneNodeAnimatorMotion::CColladaSceneNodeAnimatorMotion(SColladaTimeControl* timeControl,
	const core::array<SColladaTransform>& transforms)
    : CColladaSceneNodeAnimator(timeControl), Transforms(transforms) {}

// The returned reference points into Curves, so a later addCurve may reallocate the array and
// leave it dangling. Fill in the curve before adding the next.
CColladaAttachAnimationMotionCurve& CColladaSceneNodeAnimatorMotion::addCurve(u32 index, u32 elementOffset) {
	Curves.push_back(CColladaAttachAnimationMotionCurve());
	CColladaAttachAnimationMotionCurve& c = Curves.getLast();
	c.attach(index < Transforms.size() ? &Transforms[index] : 0, elementOffset);
	return c;
}

void CColladaSceneNodeAnimatorMotion::getMatrix(core::matrix4& m) {
	m.makeIdentity();
	if (Transforms.empty()) return;
	Transforms[0].getMatrix(m);
	core::matrix4 e;
	for (u32 i = 1; i < Transforms.size(); ++i) {
		Transforms[i].getMatrix(e);
		// Translation sits in elements 3, 7 and 11, so the right-hand factor acts on a point
		// first: the last element of the list is applied first and element 0 last.
		m = Product(m, e);
	}
}

void CColladaSceneNodeAnimatorMotion::animateNode(scene::ISceneNode* node, u32 timeMs) {
	(void)timeMs;
	const f32 t = getCurrentTime();
	// PreviousTime starts at FLT_MAX, which lets the first call through. While the time stands
	// still, neither the curves nor the node are touched.
	if (t == PreviousTime) return;
	PreviousTime = t;
	// The curves write into Transforms, which getMatrix reads below, so they must run first. This
	// happens even without a node.
	for (u32 i = 0; i < Curves.size(); ++i) {
		// Transforms must not have moved since the curves were attached.
		assert(!Curves[i].getTarget() ||
		       ColladaTargetIndex(Curves[i].getTarget(), Transforms.const_pointer(), Transforms.size()) < Transforms.size());
		Curves[i].update(t);
	}
	if (!node) return;
	core::matrix4 m;
	getMatrix(m);
	const core::vector3df position(m[3], m[7], m[11]);
	switch (node->getType()) {
	case scene::ESNT_DUMMY_TRANSFORMATION:
		static_cast<scene::IDummyTransformationSceneNode*>(node)->getRelativeTransformationMatrix() = m;
		// The matrix was written through a reference, past the node's setters, so the node has to
		// be told of the change.
		node->setTransformationChanged(true);
		break;
	case scene::ESNT_CAMERA: {
		scene::ICameraSceneNode* camera = static_cast<scene::ICameraSceneNode*>(node);
		camera->setPosition(position);
		// The camera looks along its local -Z axis, the negated third column. Unrotated at (0, 0,
		// 5) it gets the target (0, 0, 4).
		camera->setTarget(position - core::vector3df(m[2], m[6], m[10]));
		camera->setAspectRatio(camera->getAspectRatio());  // projection recalculated
		break;
	}
	default: {
		node->setPosition(position);
		node->setRotation(m.getRotationDegrees());
		const core::vector3df s = ColladaMatrixScale(m);
		// Only the size of each scale factor reaches the node; a negative sign is dropped.
		node->setScale(core::vector3df(std::fabs(s.X), std::fabs(s.Y), std::fabs(s.Z)));
		break;
	}
	}
}

scene::ISceneNodeAnimator* CColladaSceneNodeAnimatorMotion::createClone(scene::ISceneNode*, scene::ISceneManager*) {
	CColladaSceneNodeAnimatorMotion* c = new CColladaSceneNodeAnimatorMotion(TimeControl, Transforms);
	c->Curves = Curves;
	for (u32 i = 0; i < c->Curves.size(); ++i) {
		// The copied curves still point into the original's Transforms. Each is moved to the
		// element of the same index in the clone, or to null if its target is not in the list.
		const u32 index = ColladaTargetIndex(Curves[i].getTarget(), Transforms.const_pointer(), Transforms.size());
		c->Curves[i].attach(index < Transforms.size() ? &c->Transforms[index] : 0, Curves[i].ElementOffset);
	}
	return c;
}

// Morph -----------------------------------------------------------------------

CColladaAttachAnimationMorphCurve& CColladaSceneNodeAnimatorMorph::CSharedMorphData::addCurve(u32 index) {
	Curves.push_back(CColladaAttachAnimationMorphCurve());
	CColladaAttachAnimationMorphCurve& c = Curves.getLast();
	// The curve gets the whole weight array and its size along with its own index, so resizing
	// Weights afterwards would leave it a stale pointer.
	c.attach(Weights.empty() ? 0 : Weights.pointer(), Weights.size(), index);
	return c;
}

CColladaSceneNodeAnimatorMorph::CColladaSceneNodeAnimatorMorph(SColladaTimeControl* timeControl,
	const core::array<f32>& weights)
    : CColladaSceneNodeAnimator(timeControl), SharedData(new CSharedMorphData) {
	SharedData->Weights = weights;
}

CColladaSceneNodeAnimatorMorph::CColladaSceneNodeAnimatorMorph(SColladaTimeControl* timeControl,
	CSharedMorphData* shared)
    : CColladaSceneNodeAnimator(timeControl), SharedData(shared) {
	// The clone's own reference; the destructor drops it, and the data goes with the last animator
	// that shares it.
	SharedData->grab();
}

CColladaSceneNodeAnimatorMorph::~CColladaSceneNodeAnimatorMorph() {
	SharedData->drop();
}

void CColladaSceneNodeAnimatorMorph::animateNode(scene::ISceneNode* node, u32 timeMs) {
	(void)timeMs;
	const f32 t = getCurrentTime();
	CSharedMorphData& d = *SharedData;
	// There is no early return for an unchanged time as in the motion animator: the weights are
	// evaluated and copied on each call.
	for (u32 i = 0; i < d.Curves.size(); ++i) d.Curves[i].update(t);
	if (!node || node->getType() != scene::ESNT_ANIMATED_MESH) return;
	scene::IAnimatedMeshSceneNode* meshNode = static_cast<scene::IAnimatedMeshSceneNode*>(node);
	scene::SHMSpecial* special = meshNode->getHardwareSkinningData();
	if (!special) return;
	// The first entry stands for the whole list: while it is unresolved, the names are looked up
	// again on each call. The indices found are kept in the shared data, so clones use them as
	// well.
	if (!d.TargetIndices.empty() && d.TargetIndices[0] == CSharedMorphData::UNRESOLVED) {
		// Only a COLLADA skinned mesh has morph-target names.
		scene::CSkinnedMeshCollada* mesh = dynamic_cast<scene::CSkinnedMeshCollada*>(meshNode->getMesh());
		if (mesh) {
			const core::array<core::stringc>& names = mesh->MorphTargetNames;
			for (u32 i = 0; i < d.TargetIndices.size() && i < d.TargetNames.size(); ++i)
				for (u32 k = 0; k < names.size(); ++k)
					if (names[k] == d.TargetNames[i]) {
						d.TargetIndices[i] = s32(k);
						break;
					}
		}
	}
	core::array<f32>& w = special->MorphWeights;
	// Weight k goes to the mesh's target TargetIndices[k]: indices 2, 0 with weights 0.25, 1 set
	// target 2 to 0.25 and target 0 to 1. Targets not listed keep their value.
	for (u32 k = 0; k < d.Weights.size() && k < d.TargetIndices.size(); ++k) {
		const s32 idx = d.TargetIndices[k];
		// An unresolved name (0x3E7) is no index, however many weights there are.
		if (idx >= 0 && idx != CSharedMorphData::UNRESOLVED && u32(idx) < w.size()) w[idx] = d.Weights[k];
	}
}

scene::ISceneNodeAnimator* CColladaSceneNodeAnimatorMorph::createClone(scene::ISceneNode*, scene::ISceneManager*) {
	// Curves, weights and resolved indices are shared, not copied, so a change made through one
	// animator shows in the other.
	return new CColladaSceneNodeAnimatorMorph(TimeControl, SharedData);
}

// Blend -----------------------------------------------------------------------

void ColladaMatrixQuaternion(const core::matrix4& m, f32 q[4]) {
	// For a pure rotation these are four times the squares of x, y, z and w. They add up to 4, so
	// the largest is at least 1 and the division by its root below stays well away from zero.
	// Identity gives 0, 0, 0, 4 and so the quaternion (0, 0, 0, 1).
	const f32 cand[4] = {1.f + m[0] - m[5] - m[10], 1.f - m[0] + m[5] - m[10], 1.f - m[0] - m[5] + m[10],
		1.f + m[0] + m[5] + m[10]};
	int w = 0;
	for (int i = 1; i < 4; ++i)
		if (cand[i] > cand[w]) w = i;
	if (cand[w] < 0.f) {
		q[0] = q[1] = q[2] = 0.f;
		q[3] = 1.f;
		return;
	}
	const f32 c = std::sqrt(cand[w]) / 2.f;
	const f32 d = 0.25f / c;
	// The blend turns its result back into a matrix with ColladaQuaternionMatrix, so the signs of
	// these differences have to agree with that function.
	switch (w) {
	case 0: q[0] = c; q[1] = (m[4] + m[1]) * d; q[2] = (m[8] + m[2]) * d; q[3] = (m[6] - m[9]) * d; break;
	case 1: q[1] = c; q[0] = (m[4] + m[1]) * d; q[2] = (m[9] + m[6]) * d; q[3] = (m[8] - m[2]) * d; break;
	case 2: q[2] = c; q[0] = (m[8] + m[2]) * d; q[1] = (m[9] + m[6]) * d; q[3] = (m[1] - m[4]) * d; break;
	default: q[3] = c; q[0] = (m[6] - m[9]) * d; q[1] = (m[8] - m[2]) * d; q[2] = (m[1] - m[4]) * d; break;
	}
	// Scale in the matrix changes the length. A uniform scale of 2 without rotation gives w =
	// sqrt(7) / 2, about 1.32, which is brought back to 1 here.
	const f32 len2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
	if (len2 != 1.f) {
		const f32 inv = 1.f / std::sqrt(len2);
		for (int i = 0; i < 4; ++i) q[i] *= inv;
	}
}

void ColladaSlerp(const f32 a[4], const f32 b[4], f32 f, f32 out[4]) {
	// Working copies, because the blend passes the same array as a and out, and the sign change
	// below must not reach the caller's input.
	f32 q[4] = {a[0], a[1], a[2], a[3]}, r[4] = {b[0], b[1], b[2], b[3]};
	f32 dot = q[0] * r[0] + q[1] * r[1] + q[2] * r[2] + q[3] * r[3];
	// q and -q are the same rotation; flipping one when the dot product is negative takes the
	// shorter way round.
	if (dot < 0.f) {
		for (f32& v : q) v = -v;
		dot = -dot;
	}
	f32 sa, sb;
	if (dot + 1.f > 0.05f) {
		// For nearly equal rotations sin(theta) goes to 0 and cannot be divided by, so plain
		// linear shares are used. At a dot product of 0.5 and f = 0.5, theta is 60 degrees and
		// both shares are about 0.577.
		if (1.f - dot >= 0.05f) {
			const f32 theta = std::acos(dot), st = std::sin(theta);
			sa = std::sin(theta * (1.f - f)) / st;
			sb = std::sin(theta * f) / st;
		} else {
			sa = 1.f - f;
			sb = f;
		}
	} else {
		const f32 p[4] = {-q[1], q[0], -q[3], q[2]};
		for (int i = 0; i < 4; ++i) r[i] = p[i];
		sa = std::sin(core::PI * (0.5f - f));
		sb = std::sin(core::PI * f);
	}
	for (int i = 0; i < 4; ++i) out[i] = sa * q[i] + sb * r[i];
}

CColladaSceneNodeAnimatorMotionBlend::~CColladaSceneNodeAnimatorMotionBlend() {
	clearAnimators();
}

void CColladaSceneNodeAnimatorMotionBlend::addAnimator(CColladaSceneNodeAnimator* animator) {
	// A null child is kept as an entry, so the indices stay in step with the caller's.
	if (animator) animator->grab();
	Animators.push_back(animator);
	AnimatorWeights.push_back(0.f);
}

void CColladaSceneNodeAnimatorMotionBlend::clearAnimators() {
	for (u32 i = 0; i < Animators.size(); ++i)
		if (Animators[i]) Animators[i]->drop();
	Animators.clear();
	AnimatorWeights.clear();
}

CColladaSceneNodeAnimator* CColladaSceneNodeAnimatorMotionBlend::getAnimator(u32 index) const {
	return index < Animators.size() ? Animators[index] : 0;
}

void CColladaSceneNodeAnimatorMotionBlend::setAnimatorWeight(u32 index, f32 weight) {
	if (index < AnimatorWeights.size()) AnimatorWeights[index] = weight;
}

void CColladaSceneNodeAnimatorMotionBlend::animateNode(scene::ISceneNode* node, u32 timeMs) {
	// Mixing works on the matrix that a dummy transformation node exposes; nodes of other types
	// are left alone.
	if (!node || node->getType() != scene::ESNT_DUMMY_TRANSFORMATION || Animators.empty()) return;
	core::matrix4& rel = static_cast<scene::IDummyTransformationSceneNode*>(node)->getRelativeTransformationMatrix();
	const u32 n = Animators.size();
	core::array<core::matrix4> copies;
	copies.reallocate(n);
	for (u32 i = 0; i < n; ++i) {
		if (Animators[i]) Animators[i]->animateNode(node, timeMs);
		// The children all write to the same matrix, so each result is saved before the next child
		// overwrites it.
		copies.push_back(rel);
	}
	core::vector3df t(copies[0][3], copies[0][7], copies[0][11]);
	core::vector3df s = ColladaMatrixScale(copies[0]);
	f32 q[4];
	ColladaMatrixQuaternion(copies[0], q);
	f32 sum = AnimatorWeights[0];
	// A running mix: each child enters with its share of the weights so far. Weights 1, 1, 2 give
	// f = 1/2 and then 2/4, which leaves final shares of 0.25, 0.25 and 0.5. If the first weight
	// is 0, the first child with a weight gets f = 1 and replaces the start value.
	for (u32 i = 1; i < AnimatorWeights.size() && i < n; ++i) {
		sum += AnimatorWeights[i];
		// Nothing has weight yet, and dividing by the sum would fail. With all weights 0 the first
		// child's transformation remains.
		if (sum == 0.f) continue;
		const core::matrix4& m = copies[i];
		const f32 f = AnimatorWeights[i] / sum;
		t = t * (1.f - f) + core::vector3df(m[3], m[7], m[11]) * f;
		s = s * (1.f - f) + ColladaMatrixScale(m) * f;
		f32 qi[4];
		ColladaMatrixQuaternion(m, qi);
		ColladaSlerp(q, qi, f, q);
	}
	core::matrix4 r;
	ColladaQuaternionMatrix(q[0], q[1], q[2], q[3], r);
	core::matrix4 d;
	d[0] = s.X;
	d[5] = s.Y;
	d[10] = s.Z;
	d[3] = t.X;
	d[7] = t.Y;
	d[11] = t.Z;
	// With d on the left, the scale multiplies the rows of r and the translation stays as mixed;
	// the other order would rotate the translation too.
	rel = Product(d, r);
}

scene::ISceneNodeAnimator* CColladaSceneNodeAnimatorMotionBlend::createClone(scene::ISceneNode*, scene::ISceneManager*) {
	CColladaSceneNodeAnimatorMotionBlend* c = new CColladaSceneNodeAnimatorMotionBlend;
	for (u32 i = 0; i < Animators.size(); ++i) c->addAnimator(Animators[i]);
	// Copied after the children are added, since addAnimator gives each a weight of 0. The
	// children themselves are shared with the original.
	c->AnimatorWeights = AnimatorWeights;
	return c;
}
