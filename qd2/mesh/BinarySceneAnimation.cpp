/*
 * Stores collada scene animations in a compact binary form and can simplify them first.
 * SerializeSceneAnimation holds the layout for both directions: names, time control, animators,
 * default morph weights and node matrices. Curves point at the transform or weight they drive; the
 * file keeps the position in that list instead, so the list comes before the curves. Writing with
 * optimisation on changes the animation itself: constant curves may fold into their elements, axis
 * rotations merge, and keys on a straight line go. The load and save functions at the end set
 * module-wide switches and wrap this with file handling.
 */
#include "qd2/mesh/BinarySceneAnimation.h"

#include <cmath>

#include "qd2/platform/files/IrrFile.h"
#include "qd2/platform/hooks/SysHooks.h"

using namespace irr;

namespace {

// Module-wide settings: the path forms set them, the file forms use them.
bool g_repairAngles = false;
// Read only while writing. It keeps its value until the next save by path, so a save to an open
// file uses the last one set.
bool g_optimizeKeys = false;
// Has an effect only together with g_optimizeKeys.
bool g_foldConstantCurves = false;

// These two numbers are written to the file as the animator type, so their values are part of the
// format.
const u32 kMotionType = scene::ESNAT_COLLADA_MOTION;
const u32 kMorphType = scene::ESNAT_COLLADA_MORPH;

// Compares times exactly, without a tolerance: curves may be treated as one only if their keys
// fall together.
bool SameTimes(const SColladaSampler& a, const SColladaSampler& b) {
	if (a.Inputs.size() != b.Inputs.size()) return false;
	for (u32 i = 0; i < a.Inputs.size(); ++i)
		if (a.Inputs[i] != b.Inputs[i]) return false;
	return true;
}

bool SameCodes(const SColladaSampler& a, const SColladaSampler& b) {
	if (a.Interpolations.size() != b.Interpolations.size()) return false;
	for (u32 i = 0; i < a.Interpolations.size(); ++i)
		if (a.Interpolations[i] != b.Interpolations[i]) return false;
	return true;
}

// A curve without a target counts as ECTT_NONE and so never matches the rotation or translation
// types asked for below.
u32 TargetType(const CColladaAttachAnimationMotionCurve& c) {
	return c.getTarget() ? c.getTarget()->Type : u32(ECTT_NONE);
}

// The flip of one key j+1 of a run (x + 180, 180 - y, z + 180, or the
// same downwards).
void Flip(f32* o0, f32* o1, f32* o2, f32 sign) {
	*o0 += sign * 180.f;
	*o1 = sign * 180.f - *o1;
	*o2 += sign * 180.f;
}

void SerializeSampler(CBinarySerializer& s, SColladaSampler& sampler) {
	// Thins the sampler in place before its arrays are written, so the animation in memory loses
	// the same keys as the file.
	if (!s.IsReading() && g_optimizeKeys) RemoveLinearKeys(sampler);
	s.SerializeF32Array(sampler.Inputs);
	s.SerializeF32Array(sampler.Outputs);
	s.SerializeF32Array(sampler.InTangents);
	s.SerializeF32Array(sampler.OutTangents);
	s.SerializeU32Array(sampler.Interpolations);
	s.SerializeU32(sampler.Stride);
}

// Curves count: each curve is at least its index, offset and an empty sampler.
const u32 kMinCurveBytes = 4 + 4 + 5 * 4 + 4;

// Transforms come first in the record because each curve refers to one of them by position. When
// reading, the list must not change size afterwards, since the curves then hold pointers into it.
bool SerializeMotion(CBinarySerializer& s, CColladaSceneNodeAnimatorMotion& m) {
	s.SerializeTransformArray(m.Transforms);
	if (!s.IsReading()) {
		const u32 size = m.Transforms.size();
		u32 count = 0;
		// Counts with the same test that the loop below uses for skipping; the two must agree, or
		// the reader would expect a wrong number of curves.
		for (u32 i = 0; i < m.Curves.size(); ++i)
			if (ColladaTargetIndex(m.Curves[i].getTarget(), m.Transforms.const_pointer(), size) < size) ++count;
		s.SerializeU32(count);
		for (u32 i = 0; i < m.Curves.size(); ++i) {
			CColladaAttachAnimationMotionCurve& c = m.Curves[i];
			u32 index = ColladaTargetIndex(c.getTarget(), m.Transforms.const_pointer(), size);
			if (index >= size) {
				SysDebugPrintf("skipping a motion curve without a transform of its animator\n");
				continue;
			}
			s.SerializeU32(index);
			s.SerializeU32(c.ElementOffset);
			SerializeSampler(s, c.Sampler);
		}
		return true;
	}
	m.Curves.clear();
	u32 count = 0;
	s.SerializeU32(count);
	// A curve takes at least 32 bytes. With 100 bytes left, 3 curves (96) pass and 4 (128) are
	// refused before memory is taken.
	if (s.hasFailed() || u64(count) * kMinCurveBytes > s.Length - s.Position) return false;
	m.Curves.reallocate(count);
	for (u32 i = 0; i < count; ++i) {
		u32 index = 0, offset = 0;
		s.SerializeU32(index);
		s.SerializeU32(offset);
		if (s.hasFailed()) return false;
		// Checked before addCurve, which attaches the curve to that transform.
		if (index >= m.Transforms.size()) {
			SysDebugPrintf("motion curve %u targets transform %u of %u\n", i, index, m.Transforms.size());
			return false;
		}
		CColladaAttachAnimationMotionCurve& c = m.addCurve(index, offset);
		SerializeSampler(s, c.Sampler);
	}
	// Works on neighbouring curves, so it has to wait until the whole list is there.
	if (g_repairAngles) RepairSceneAnimationAngles(m);
	return !s.hasFailed();
}

bool SerializeMorph(CBinarySerializer& s, CColladaSceneNodeAnimatorMorph& m) {
	// Only the weights and curves are stored; the target names and indices in the shared data are
	// not part of the record.
	CColladaSceneNodeAnimatorMorph::CSharedMorphData& d = *m.SharedData;
	if (!s.IsReading()) {
		s.SerializeF32Array(d.Weights);
		const u32 size = d.Weights.size();
		// Without weights there is no base pointer, and with size 0 no index is below it, so no
		// curve is written.
		const f32* base = size ? d.Weights.const_pointer() : 0;
		u32 count = 0;
		for (u32 i = 0; i < d.Curves.size(); ++i)
			if (ColladaTargetIndex<f32>(d.Curves[i].getTarget(), base, size) < size) ++count;
		s.SerializeU32(count);
		for (u32 i = 0; i < d.Curves.size(); ++i) {
			CColladaAttachAnimationMorphCurve& c = d.Curves[i];
			// The position of the curve's first weight (0 for curves made with addCurve).
			u32 index = ColladaTargetIndex<f32>(c.getTarget(), base, size);
			if (index >= size) {
				SysDebugPrintf("skipping a morph curve without a weight of its animator\n");
				continue;
			}
			s.SerializeU32(index);
			s.SerializeU32(c.ElementOffset);
			SerializeSampler(s, c.Sampler);
		}
		return true;
	}
	s.SerializeF32Array(d.Weights);
	d.Curves.clear();
	u32 count = 0;
	s.SerializeU32(count);
	if (s.hasFailed() || u64(count) * kMinCurveBytes > s.Length - s.Position) return false;
	d.Curves.reallocate(count);
	for (u32 i = 0; i < count; ++i) {
		u32 index = 0, offset = 0;
		s.SerializeU32(index);
		s.SerializeU32(offset);
		if (s.hasFailed()) return false;
		if (index >= d.Weights.size()) {
			SysDebugPrintf("morph curve %u targets weight %u of %u\n", i, index, d.Weights.size());
			return false;
		}
		d.Curves.push_back(CColladaAttachAnimationMorphCurve());
		CColladaAttachAnimationMorphCurve& c = d.Curves.getLast();
		// The second argument is the number of weights from the target to the end of the list: for
		// index 3 of 5 weights it is 2.
		c.attach(&d.Weights[index], d.Weights.size() - index, offset);
		SerializeSampler(s, c.Sampler);
	}
	return !s.hasFailed();
}

}  // namespace

// Optimisation ------------------------------------------------------------------

void RepairSceneAnimationAngles(CColladaSceneNodeAnimatorMotion& m) {
	core::array<CColladaAttachAnimationMotionCurve>& c = m.Curves;
	if (c.size() < 3) return;
	// Three curves in a row of one rotation type and with equal key times are taken as the x, y
	// and z angles of one rotation.
	for (u32 r = 0; r + 2 < c.size(); ++r) {
		const u32 type = TargetType(c[r]);
		if (type != ECTT_ROTATE && type != ECTT_ROTATION_DEGREES) continue;
		if (TargetType(c[r + 1]) != type || TargetType(c[r + 2]) != type) continue;
		if (!SameTimes(c[r].Sampler, c[r + 1].Sampler) || !SameTimes(c[r].Sampler, c[r + 2].Sampler)) continue;
		core::array<f32>& o0 = c[r].Sampler.Outputs;
		core::array<f32>& o1 = c[r + 1].Sampler.Outputs;
		core::array<f32>& o2 = c[r + 2].Sampler.Outputs;
		// Only the values all three lists have.
		u32 n = o0.size();
		if (o1.size() < n) n = o1.size();
		if (o2.size() < n) n = o2.size();
		for (u32 j = 0; j + 1 < n; ++j) {
			// Angles (x, y, z) and (x + 180, 180 - y, z + 180) describe the same rotation, so a
			// jump of about 180 degrees can be taken out by changing to the other form. With x
			// going from 170 to -15, |170 - 165| = 5 is under 10: the second key becomes 165, with
			// y and z changed to match. The changed key is then the reference for the next one.
			if (std::fabs(o0[j] - (o0[j + 1] + 180.f)) < 10.f)
				Flip(&o0[j + 1], &o1[j + 1], &o2[j + 1], 1.f);
			else if (std::fabs(o0[j] - (o0[j + 1] - 180.f)) < 10.f)
				Flip(&o0[j + 1], &o1[j + 1], &o2[j + 1], -1.f);
			// Uses the values as the x test left them, so a jump in both x and z is taken out by
			// one flip, not two.
			if (std::fabs(o2[j] - (o2[j + 1] + 180.f)) < 10.f)
				Flip(&o0[j + 1], &o1[j + 1], &o2[j + 1], 1.f);
			else if (std::fabs(o2[j] - (o2[j + 1] - 180.f)) < 10.f)
				Flip(&o0[j + 1], &o1[j + 1], &o2[j + 1], -1.f);
		}
		// Brings z values of -180 and -360 to 180 and 0, the same angles.
		for (u32 j = 0; j < o2.size(); ++j)
			if (std::fabs(o2[j] + 180.f) < 0.001f || std::fabs(o2[j] + 360.f) < 0.001f) o2[j] += 360.f;
	}
}

// Drops inner keys that linear interpolation between their neighbours reproduces closely enough.
// The first and last key always stay, so the time span does not change. Passes repeat until one
// removes nothing; each removal shortens the list, so this ends.
void RemoveLinearKeys(SColladaSampler& sampler) {
	const u32 stride = sampler.Stride;
	core::array<f32> times = sampler.Inputs;
	core::array<f32> values = sampler.Outputs;
	const u32 before = times.size();
	// Without a stride, or with fewer values than the keys need, the sampler is left as it was,
	// since the indexing below would run past the end.
	if (stride == 0 || u64(values.size()) < u64(before) * stride) return;
	for (;;) {
		const u32 n = times.size();
		core::array<f32> keptTimes, keptValues;
		bool removed = false;
		// Position of the last key kept in this pass. Keys are measured from it, not from a
		// neighbour that was just removed.
		u32 p = 0;
		for (u32 i = 0; i < n; ++i) {
			bool keep = i == 0 || i + 1 == n;
			if (!keep) {
				const f32 t0 = times[p], t = times[i], t1 = times[i + 1];
				// Neighbours at one time give no line to compare with.
				keep = t1 == t0;
				const f32 f = keep ? 0.f : (t - t0) / (t1 - t0);
				// One component off the line is enough to keep the whole key.
				for (u32 c = 0; c < stride && !keep; ++c) {
					const f32 h = values[p * stride + c], l = values[i * stride + c], m = values[(i + 1) * stride + c];
					const bool equal = h == l && l == m;
					const bool between = (h <= l && l <= m) || (h >= l && l >= m);
					// The tolerance is 1% of the change between the neighbours. Half way from 0 to
					// 10 the line gives 5 and the tolerance is 0.1: a value of 5.05 goes, 5.2
					// stays. On a flat stretch the tolerance is 0 and the strict comparison fails,
					// hence the separate test for equal values.
					const bool onLine = std::fabs(m - h) * 0.01f > std::fabs((1.f - f) * h + f * m - l);
					keep = !(equal || (between && onLine));
				}
				if (!keep) {
					removed = true;
					continue;
				}
				p = i;
			}
			keptTimes.push_back(times[i]);
			for (u32 c = 0; c < stride; ++c) keptValues.push_back(values[i * stride + c]);
		}
		// The next pass works on the kept keys.
		times = keptTimes;
		values = keptValues;
		if (!removed) break;
	}
	sampler.Inputs = times;
	sampler.Outputs = values;
	SysDebugPrintf("%d -> %d\n", int(before), int(times.size()));
}

namespace {

// On success k is the axis, 0 to 2. The match is exact, so a negative or slightly tilted axis does
// not count.
bool IsUnitAxis(const f32* v, u32& k) {
	const f32 axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
	for (k = 0; k < 3; ++k)
		if (v[0] == axes[k][0] && v[1] == axes[k][1] && v[2] == axes[k][2]) return true;
	return false;
}

bool Near(const f32* v, f32 value) {
	for (int i = 0; i < 3; ++i)
		if (std::fabs(v[i] - value) > 0.01f) return false;
	return true;
}

// Folds curves whose keys are all equal into their elements.  The last key
// is compared as it is: copying the next-to-last key over it first would
// turn every two-key curve into a constant one and lose its motion.
void FoldConstantCurves(CColladaSceneNodeAnimatorMotion& m) {
	for (u32 i = 0; i < m.Curves.size();) {
		CColladaAttachAnimationMotionCurve& c = m.Curves[i];
		SColladaSampler& s = c.Sampler;
		const u32 keys = s.Inputs.size(), stride = s.Stride;
		SColladaTransform* target = c.getTarget();
		// A curve without a target, keys, a stride or enough values cannot be judged and stays.
		if (!target || keys == 0 || stride == 0 || u64(s.Outputs.size()) < u64(keys) * stride) {
			++i;
			continue;
		}
		bool constant = true;
		for (u32 k = 1; k < keys && constant; ++k)
			for (u32 v = 0; v < stride && constant; ++v) constant = s.Outputs[k * stride + v] == s.Outputs[v];
		if (!constant) {
			++i;
			continue;
		}
		// Writes the constant where the curve would have written it, within the 16 values of an
		// element. A curve on the angle of a ROTATE element has offset 3 and sets Values[3].
		for (u32 v = 0; v < stride && c.ElementOffset + v < 16; ++v) target->Values[c.ElementOffset + v] = s.Outputs[v];
		// No increment here: the next curve moves into position i.
		m.Curves.erase(i);
	}
}

// Merges axis rotations into Euler elements and drops identity elements.
void MergeTransforms(CColladaSceneNodeAnimatorMotion& m) {
	const u32 count = m.Transforms.size();
	// For each old element, its place in the new list and the component its curves now drive. -1
	// means dropped for the first and offset unchanged for the second.
	core::array<s32> newIndex, newOffset;
	core::array<bool> animated;
	newIndex.set_used(count);
	newOffset.set_used(count);
	animated.set_used(count);
	for (u32 i = 0; i < count; ++i) {
		newIndex[i] = -1;
		newOffset[i] = -1;
		animated[i] = false;
	}
	for (u32 i = 0; i < m.Curves.size(); ++i) {
		const u32 t = ColladaTargetIndex(m.Curves[i].getTarget(), m.Transforms.const_pointer(), count);
		// An element with a curve must survive even if its present value is the identity, because
		// the curve will change it.
		if (t < count) animated[t] = true;
	}
	core::array<SColladaTransform> list;
	u32 axis = 0;
	s32 merged = -1;  // index in list of the current merged rotation
	for (u32 i = 0; i < count; ++i) {
		SColladaTransform& e = m.Transforms[i];
		u32 k = 0;
		if (e.Type == ECTT_ROTATE && !e.SwapYZ && IsUnitAxis(e.Values, k)) {
			// A rotation by zero without a curve has no effect. Skipping it leaves the current
			// merged element open.
			if (!animated[i] && !(std::fabs(e.Values[3]) > 1e-8f)) continue;
			const f32 angle = e.Values[3];
			// Rotations join one element only while the axis number falls. Z 30, Y 20, X 10 in
			// list order become one element with the angles (10, 20, 30); an equal or higher axis
			// starts a new element, because the order of rotations matters.
			if (merged < 0 || k >= axis) {
				SColladaTransform r = e;
				r.Type = ECTT_ROTATION_DEGREES;
				for (f32& v : r.Values) v = 0.f;
				r.Recompute = 1;
				list.push_back(r);
				merged = s32(list.size() - 1);
			}
			list[merged].Values[k] = angle;
			newIndex[i] = merged;
			// The curve drove the angle at offset 3 of the old element; now it drives component k
			// of the merged one.
			newOffset[i] = s32(k);
			axis = k;
			continue;
		}
		// Identity scales and translations without a curve vanish and, unlike kept elements, do
		// not end the current merge.
		if (!animated[i] && ((e.Type == ECTT_SCALE && Near(e.Values, 1.f)) ||
		                     (e.Type == ECTT_TRANSLATE && Near(e.Values, 0.f))))
			continue;
		list.push_back(e);
		newIndex[i] = s32(list.size() - 1);
		// Rotations on the far side of another element do not commute with
		// it: the next axis rotation starts a new merged element.
		merged = -1;
		axis = 0;
	}
	// The targets are pointers into the old list, so their positions must be noted before the list
	// is replaced below.
	core::array<u32> oldTarget;
	for (u32 i = 0; i < m.Curves.size(); ++i)
		oldTarget.push_back(ColladaTargetIndex(m.Curves[i].getTarget(), m.Transforms.const_pointer(), count));
	m.Transforms = list;
	for (u32 i = 0; i < m.Curves.size(); ++i) {
		CColladaAttachAnimationMotionCurve& c = m.Curves[i];
		const u32 t = oldTarget[i];
		// An element with a curve is never dropped above, so this concerns curves whose target was
		// not in the list to begin with.
		if (t >= count || newIndex[t] < 0) {
			c.detach();
			continue;
		}
		c.attach(&m.Transforms[newIndex[t]], newOffset[t] >= 0 ? u32(newOffset[t]) : c.ElementOffset);
	}
}

// Three single-value curves on components o, o+1, o+2 of one element with
// the same keys become one curve of three values.
void ShrinkCurves(CColladaSceneNodeAnimatorMotion& m) {
	if (m.Curves.size() < 3) return;
	core::array<CColladaAttachAnimationMotionCurve> out;
	for (u32 i = 0; i < m.Curves.size();) {
		// The grouping needs a full triple, so the last one or two curves of the list are copied
		// as they are.
		bool shrink = i + 2 < m.Curves.size();
		if (shrink) {
			const CColladaAttachAnimationMotionCurve* c = &m.Curves[i];
			const u32 type = TargetType(c[0]);
			shrink = (type == ECTT_ROTATION_DEGREES || type == ECTT_TRANSLATE);
			// Each condition guards the join: one element, components in sequence, the same key
			// times and codes, and exactly one value per key.
			for (u32 k = 0; k < 3 && shrink; ++k)
				shrink = TargetType(c[k]) == type && c[k].Sampler.Stride == 1 && c[k].getTarget() == c[0].getTarget() &&
				         c[k].ElementOffset == c[0].ElementOffset + k && SameTimes(c[k].Sampler, c[0].Sampler) &&
				         SameCodes(c[k].Sampler, c[0].Sampler) && c[k].Sampler.Outputs.size() == c[0].Sampler.Inputs.size();
		}
		if (!shrink) {
			out.push_back(m.Curves[i]);
			++i;
			continue;
		}
		SysDebugPrintf("---- shrink ------\n");
		// Starts as a copy of the first curve and so keeps its target, offset, times and codes.
		CColladaAttachAnimationMotionCurve joined = m.Curves[i];
		SColladaSampler& s = joined.Sampler;
		s.Stride = 3;
		s.Outputs.clear();
		s.InTangents.clear();
		s.OutTangents.clear();
		// Values are interleaved by key: x 1, 2 with y 3, 4 and z 5, 6 give 1, 3, 5, 2, 4, 6.
		for (u32 key = 0; key < s.Inputs.size(); ++key)
			for (u32 k = 0; k < 3; ++k) s.Outputs.push_back(m.Curves[i + k].Sampler.Outputs[key]);
		out.push_back(joined);
		i += 3;
	}
	m.Curves = out;
}

}  // namespace

void SimplifyMotionTransforms(CColladaSceneNodeAnimatorMotion& m, bool foldConstantCurves) {
	SysDebugPrintf("optimize\n");
	// Folding comes first: an element that loses its curves no longer counts as animated, so
	// MergeTransforms can drop it if it is the identity.
	if (foldConstantCurves) FoldConstantCurves(m);
	MergeTransforms(m);
	for (u32 i = 0; i < m.Curves.size(); ++i) {
		SColladaSampler& s = m.Curves[i].Sampler;
		if (s.Stride != 1) continue;
		SysDebugPrintf("Linear\n");
		core::array<f32> values;
		for (u32 k = 0; k < s.Inputs.size(); ++k) {
			f32 v;
			// Samples the curve at its own key times under its old interpolation. The results go
			// to a separate list because evaluate still reads the old values.
			s.evaluate(s.Inputs[k], &v, 1, false);
			values.push_back(v);
		}
		s.Outputs = values;
		s.InTangents.clear();
		s.OutTangents.clear();
		s.Interpolations.clear();
		// From here on the curve is linear between its keys, so its tangents are not needed.
		s.Interpolations.push_back(ECI_LINEAR);
	}
	// Must follow the loop above: joined curves lose their tangents, and the common linear code
	// lets SameCodes match.
	ShrinkCurves(m);
	SysDebugPrintf("size = %d %d\n", int(m.Transforms.size()), int(m.Curves.size()));
	for (u32 i = 0; i < m.Transforms.size(); ++i) {
		const SColladaTransform& t = m.Transforms[i];
		const f32* v = t.Values;
		switch (t.Type) {
		// Prints the axis only; the angle of this type is the fourth value.
		case ECTT_ROTATE: SysDebugPrintf("ROTATE %f %f %f\n", v[0], v[1], v[2]); break;
		case ECTT_SCALE: SysDebugPrintf("SCALE %f %f %f\n", v[0], v[1], v[2]); break;
		case ECTT_TRANSLATE: SysDebugPrintf("TRANS %f %f %f\n", v[0], v[1], v[2]); break;
		case ECTT_NONE: SysDebugPrintf("UNKOWN \n"); break;
		case ECTT_ROTATION_DEGREES: SysDebugPrintf("ROTATE_XYZ %f %f %f\n", v[0], v[1], v[2]); break;
		default: break;
		}
	}
}

void OptimizeSceneAnimation(CColladaSceneAnimation& animation, bool foldConstantCurves) {
	// Collects the names first, because removing entries during the walk would disturb the
	// iterator.
	core::array<core::stringc> folded;
	for (CColladaSceneAnimation::AnimatorMap::Iterator it = animation.Animators.getIterator(); !it.atEnd(); it++) {
		CColladaSceneNodeAnimator* a = it->getValue();
		if (!a || a->getType() != scene::ESNAT_COLLADA_MOTION) continue;
		CColladaSceneNodeAnimatorMotion& m = *static_cast<CColladaSceneNodeAnimatorMotion*>(a);
		// Runs before the simplification, while the rotation curves still carry their original
		// keys.
		RepairSceneAnimationAngles(m);
		SimplifyMotionTransforms(m, foldConstantCurves);
		// An animator without curves gives one fixed matrix. It is replaced by an entry in
		// NodeMatrices under the same node name.
		if (!m.Curves.empty()) continue;
		// Folding writes into Values without touching this flag, so it is set on each element
		// before the matrix is asked for.
		for (u32 i = 0; i < m.Transforms.size(); ++i) m.Transforms[i].Recompute = 1;
		core::matrix4 matrix;
		m.getMatrix(matrix);
		animation.NodeMatrices.set(it->getKey(), matrix);
		folded.push_back(it->getKey());
	}
	for (u32 i = 0; i < folded.size(); ++i) {
		CColladaSceneAnimation::AnimatorMap::Node* n = animation.Animators.find(folded[i]);
		// Removing the map entry does not release the animator, so the animation's reference is
		// given up here first.
		if (n->getValue()) n->getValue()->drop();
		animation.Animators.remove(folded[i]);
	}
	SysDebugPrintf("animators left %d\n", int(animation.Animators.size()));
}

// The file -------------------------------------------------------------------------

bool SerializeSceneAnimation(CBinarySerializer& s, CColladaSceneAnimation& a) {
	const bool reading = s.IsReading();
	// Must come before anything is written, as it can remove animators and add node matrices.
	if (!reading && g_optimizeKeys) OptimizeSceneAnimation(a, g_foldConstantCurves);

	s.SerializeStringArray(a.NodeNames);
	SColladaTimeControl& tc = *a.TimeControl;
	s.SerializeF32(tc.Time);
	s.SerializeBool(tc.Loop);
	s.SerializeBool(tc.Paused);
	s.SerializeF32(tc.Speed);
	s.SerializeF32(tc.StartTime);
	s.SerializeF32(tc.EndTime);
	s.SerializeU32(tc.PreviousTick);

	u32 count = a.Animators.size();
	if (reading) {
		// Reading replaces the contents. The loaded animation is attached to no scene and has no
		// scene manager.
		a.detachSceneNode();
		a.AttachedRoot = 0;
		a.SceneManager = 0;
		a.clearAnimators();
		s.SerializeU32(count);
		// A name and a type at least per entry.
		if (s.hasFailed() || u64(count) * 8 > s.Length - s.Position) return false;
		for (u32 i = 0; i < count; ++i) {
			core::stringc name;
			u32 type = 0;
			s.SerializeString(name);
			s.SerializeU32(type);
			if (s.hasFailed()) return false;
			if (type == kMotionType) {
				CColladaSceneNodeAnimatorMotion* m =
					new CColladaSceneNodeAnimatorMotion(a.TimeControl, core::array<SColladaTransform>());
				// The animation takes the animator before its data is read, so after a failure the
				// partly read animator is released along with the animation.
				a.setAnimator(name, m, false);
				m->drop();
				if (!SerializeMotion(s, *m)) return false;
			} else if (type == kMorphType) {
				CColladaSceneNodeAnimatorMorph* m = new CColladaSceneNodeAnimatorMorph(a.TimeControl, core::array<f32>());
				a.setAnimator(name, m, false);
				m->drop();
				if (!SerializeMorph(s, *m)) return false;
			}
		}
	} else {
		s.SerializeU32(count);
		for (CColladaSceneAnimation::AnimatorMap::Iterator it = a.Animators.getIterator(); !it.atEnd(); it++) {
			core::stringc name = it->getKey();
			CColladaSceneNodeAnimator* animator = it->getValue();
			// A missing animator is written with the unknown type, so the number of entries still
			// matches the count.
			u32 type = animator ? u32(animator->getType()) : u32(scene::ESNAT_UNKNOWN);
			s.SerializeString(name);
			s.SerializeU32(type);
			// Other types get a name and a type but no data; the reader passes over such an entry
			// without adding an animator.
			if (type == kMotionType) SerializeMotion(s, *static_cast<CColladaSceneNodeAnimatorMotion*>(animator));
			if (type == kMorphType) SerializeMorph(s, *static_cast<CColladaSceneNodeAnimatorMorph*>(animator));
		}
	}

	typedef core::map<core::stringc, core::array<f32> > WeightMap;
	typedef core::map<core::stringc, core::matrix4> MatrixMap;
	if (reading) {
		a.DefaultMorphWeights.clear();
		s.SerializeU32(count);
		// At least 4 bytes for the name's length and 4 for the number of weights.
		if (s.hasFailed() || u64(count) * 8 > s.Length - s.Position) return false;
		for (u32 i = 0; i < count && !s.hasFailed(); ++i) {
			core::stringc name;
			core::array<f32> weights;
			s.SerializeString(name);
			s.SerializeF32Array(weights);
			a.DefaultMorphWeights.set(name, weights);
		}
		a.NodeMatrices.clear();
		s.SerializeU32(count);
		// At least 4 bytes for the name's length and 64 for the matrix.
		if (s.hasFailed() || u64(count) * 68 > s.Length - s.Position) return false;
		for (u32 i = 0; i < count && !s.hasFailed(); ++i) {
			core::stringc name;
			core::matrix4 m;
			s.SerializeString(name);
			s.SerializeMatrix(m);
			a.NodeMatrices.set(name, m);
		}
		return !s.hasFailed();
	}
	count = a.DefaultMorphWeights.size();
	s.SerializeU32(count);
	for (WeightMap::Iterator it = a.DefaultMorphWeights.getIterator(); !it.atEnd(); it++) {
		core::stringc name = it->getKey();
		s.SerializeString(name);
		s.SerializeF32Array(it->getValue());
	}
	count = a.NodeMatrices.size();
	s.SerializeU32(count);
	for (MatrixMap::Iterator it = a.NodeMatrices.getIterator(); !it.atEnd(); it++) {
		core::stringc name = it->getKey();
		s.SerializeString(name);
		s.SerializeMatrix(it->getValue());
	}
	return true;
}

// Returns a new animation with one reference for the caller, or null for no file or damaged data.
// The file stays the caller's to drop.
CColladaSceneAnimation* LoadBinarySceneAnimation(io::IReadFile* file) {
	if (!file) return 0;
	CColladaSceneAnimation* a = new CColladaSceneAnimation(0);
	CBinarySerializer s;
	const bool read = s.LoadFile(file);
	if (!read || !SerializeSceneAnimation(s, *a)) {
		SysDebugPrintf("damaged scene animation file '%s'\n", file->getFileName().c_str());
		// Releases the partly read animation, so a damaged file never yields half a result here.
		a->drop();
		return 0;
	}
	return a;
}

CColladaSceneAnimation* LoadBinarySceneAnimation(const c8* path, bool repairAngles) {
	if (!path) return 0;
	// Set before the read, since SerializeMotion looks at it after each motion animator.
	g_repairAngles = repairAngles;
	// Through the engine's file system, so mounted archives are reached
	// first; a tool without one opens the file directly.
	io::IFileSystem* fileSystem = SysGetFileSystem();
	io::IReadFile* file = fileSystem ? fileSystem->createAndOpenFile(path) : io::createReadFile(path);
	if (!file) return 0;
	CColladaSceneAnimation* a = LoadBinarySceneAnimation(file);
	file->drop();
	return a;
}

// The setting outlasts this call and applies to later loads that do not give one.
CColladaSceneAnimation* LoadBinarySceneAnimation(io::IReadFile* file, bool repairAngles) {
	if (!file) return 0;
	g_repairAngles = repairAngles;
	return LoadBinarySceneAnimation(file);
}

bool SaveBinarySceneAnimation(CColladaSceneAnimation* animation, io::IWriteFile* file) {
	if (!animation || !file) return false;
	CBinarySerializer s;
	s.Mode = ESM_WRITE;
	// The bytes gather in the serializer and go to the file in one step below. With g_optimizeKeys
	// on, the caller's animation is simplified too.
	SerializeSceneAnimation(s, *animation);
	return s.SaveFile(file);
}

bool SaveBinarySceneAnimation(CColladaSceneAnimation* animation, const c8* path, bool optimizeKeys,
	bool foldConstantCurves) {
	// Set before the arguments are checked, so even a call that fails leaves them changed for
	// later saves.
	g_optimizeKeys = optimizeKeys;
	g_foldConstantCurves = foldConstantCurves;
	if (!animation || !path) return false;
	// Opened without append, so an existing file is replaced.
	io::IWriteFile* file = io::createWriteFile(path, false);
	if (!file) return false;
	const bool ok = SaveBinarySceneAnimation(animation, file);
	file->drop();
	return ok;
}

// Returns null only for a null argument. If the file cannot be opened or read, the caller gets an
// empty or partly filled animation and owns it.
CColladaSceneAnimation* SaveAndReloadBinarySceneAnimation(CColladaSceneAnimation* animation, const c8* path) {
	if (!animation || !path) return 0;
	if (io::IWriteFile* file = io::createWriteFile(path, false)) {
		SaveBinarySceneAnimation(animation, file);
		// Closes the file, so that what was written can be read back from the same path.
		file->drop();
	}
	CColladaSceneAnimation* back = new CColladaSceneAnimation(0);
	io::IReadFile* file = io::createReadFile(path);
	if (!file) {
		SysDebugPrintf("cannot open file '%s'\n", path);
		return back;
	}
	CBinarySerializer s;
	if (s.LoadFile(file)) SerializeSceneAnimation(s, *back);
	file->drop();
	return back;
}
