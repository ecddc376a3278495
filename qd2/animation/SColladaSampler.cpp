/*
 * Turns a channel's keys into values at one time. Bisection finds the last key at or before the
 * time, and the interval's interpolation code decides how that key blends with the next. For
 * BEZIER and HERMITE the time is first solved for a curve parameter s, which the same cubic then
 * applies to each value component. Past the last key its values hold.
 */
#include "qd2/animation/SColladaSampler.h"

#include <cmath>

using irr::f32;
using irr::u32;

namespace {

const f32 kThird = 0.33333334f;

f32 Cubic(f32 s, f32 a0, f32 c1, f32 c2, f32 a1) {
	const f32 r = 1.f - s;
	return r * r * r * a0 + 3.f * s * r * r * c1 + 3.f * s * s * r * c2 + s * s * s * a1;
}

// Shifts a1 by whole turns so the blend takes the short way round: from 170 to -170 the difference
// -340 becomes 20, and a1 becomes 190.
f32 WrapAngle(f32 a0, f32 a1) {
	f32 d = a1 - a0;
	// Far-off values (from a damaged file) wrap at once instead of turn by turn.
	if (std::fabs(d) > 720.f) d = std::fmod(d, 360.f);
	while (d < -180.f) d += 360.f;
	while (d > 180.f) d -= 360.f;
	return a0 + d;
}

template <class T>
T At(const irr::core::array<T>& a, u32 i) {
	return i < a.size() ? a[i] : T(0);
}

}  // namespace

// Each round halves the segment at its middle and keeps the half holding x, while lo and hi narrow
// to that half's parameter range; this relies on times that rise along the segment. With times 0,
// 0, 0, 1 and x = 0.125 the first middle is already 0.125, so s is 0.5.
f32 ColladaBezierParameter(f32 x, f32 p0, f32 p1, f32 p2, f32 p3) {
	if (p3 - x < 1e-20f) return 1.f;
	f32 lo = 0.f, hi = 1.f;
	// The round limit ends the search where floats near x are spaced wider than the 1e-9
	// tolerance.
	for (int i = 0; i < 1000; ++i) {
		const f32 a = (p0 + p1) / 2, b = (p1 + p2) / 2, c = (p2 + p3) / 2;
		const f32 ab = (a + b) / 2, bc = (b + c) / 2, m = (ab + bc) / 2;
		if (std::fabs(m - x) < 1e-9f) break;
		if (x > m) {
			p0 = m;
			p1 = bc;
			p2 = c;
			lo = (lo + hi) / 2;
		} else {
			p1 = a;
			p2 = ab;
			p3 = m;
			hi = (lo + hi) / 2;
		}
	}
	f32 s = (lo + hi) / 2;
	if (s < 0.f) s = 0.f;
	if (s > 1.f) s = 1.f;
	return s;
}

void SColladaSampler::evaluate(f32 time, f32* out, u32 count, bool angles) const {
	for (u32 i = 0; i < count; ++i) out[i] = 0.f;
	const u32 n = count < Stride ? count : Stride;
	if (n == 0) return;
	const u32 keys = Inputs.size();
	if (keys == 0) return;

	u32 k0 = 0;
	if (keys >= 2) {
		// For key times 0, 1, 2 and time 1.5, mid goes 1, 2, 1 and ends at key 1. A time before
		// the first key ends at key 0, and of keys with equal times the last is taken.
		u32 lo = 0, hi = keys, mid = keys / 2, width;
		do {
			if (Inputs[mid] > time) {
				hi = mid;
				width = mid - lo;
				mid = lo + width / 2;
			} else {
				lo = mid;
				width = hi - mid;
				mid = mid + width / 2;
			}
		} while (width > 1);
		k0 = mid;
	}
	const u32 k1 = k0 + 1;
	if (k1 >= keys) {
		for (u32 c = 0; c < n; ++c) out[c] = At(Outputs, k0 * Stride + c);
		return;
	}
	const f32 t0 = Inputs[k0], t1 = Inputs[k1];
	// Equal times: the later key holds from here on.
	if (!(t1 > t0)) {
		for (u32 c = 0; c < n; ++c) out[c] = At(Outputs, k1 * Stride + c);
		return;
	}
	u32 code = ECI_LINEAR;
	if (Interpolations.size() == 1)
		code = Interpolations[0];
	else if (k0 < Interpolations.size())
		code = Interpolations[k0];
	if (code == ECI_BEZIER || code == ECI_HERMITE) {
		// Both keys' tangents must be there for every component.
		const u32 need = (k1 * Stride + n - 1) * 2 + 2;
		if (OutTangents.size() < need || InTangents.size() < need) code = ECI_LINEAR;
	}

	switch (code) {
	case ECI_LINEAR: {
		const f32 s = (time - t0) / (t1 - t0);
		for (u32 c = 0; c < n; ++c) {
			const f32 a0 = At(Outputs, k0 * Stride + c);
			f32 a1 = At(Outputs, k1 * Stride + c);
			if (angles) a1 = WrapAngle(a0, a1);
			out[c] = (1.f - s) * a0 + s * a1;
		}
		break;
	}
	case ECI_BEZIER: {
		f32 s = 0.f;
		if (!(time - t0 < 1e-20f))
			s = ColladaBezierParameter(time, t0, OutTangents[(k0 * Stride) * 2], InTangents[(k1 * Stride) * 2], t1);
		for (u32 c = 0; c < n; ++c) {
			const f32 a0 = At(Outputs, k0 * Stride + c);
			f32 a1 = At(Outputs, k1 * Stride + c);
			if (angles) a1 = WrapAngle(a0, a1);
			const f32 c1 = OutTangents[(k0 * Stride + c) * 2 + 1];
			const f32 c2 = InTangents[(k1 * Stride + c) * 2 + 1];
			out[c] = Cubic(s, a0, c1, c2, a1);
		}
		break;
	}
	// A Hermite segment equals the Bezier one whose inner points lie a third of the tangent from
	// each end: a value 0 with out-tangent 3 gives c1 = 1.
	case ECI_HERMITE: {
		f32 s = 0.f;
		if (!(time - t0 < 1e-20f))
			s = ColladaBezierParameter(time, t0, t0 + OutTangents[(k0 * Stride) * 2] * kThird,
			                           t1 - InTangents[(k1 * Stride) * 2] * kThird, t1);
		for (u32 c = 0; c < n; ++c) {
			const f32 a0 = At(Outputs, k0 * Stride + c);
			const f32 a1 = At(Outputs, k1 * Stride + c);
			const f32 c1 = a0 + OutTangents[(k0 * Stride + c) * 2 + 1] * kThird;
			const f32 c2 = a1 - InTangents[(k1 * Stride + c) * 2 + 1] * kThird;
			out[c] = Cubic(s, a0, c1, c2, a1);
		}
		break;
	}
	case ECI_STEP:
		for (u32 c = 0; c < n; ++c) out[c] = At(Outputs, k0 * Stride + c);
		break;
	default:  // CARDINAL, BSPLINE and unknown codes write nothing
		break;
	}
}

namespace {

template <class T>
bool SameList(const irr::core::array<T>& a, const irr::core::array<T>& b) {
	if (a.size() != b.size()) return false;
	for (u32 i = 0; i < a.size(); ++i)
		if (!(a[i] == b[i])) return false;
	return true;
}

}  // namespace

bool SColladaSampler::operator==(const SColladaSampler& o) const {
	return SameList(Inputs, o.Inputs) && SameList(Outputs, o.Outputs) && SameList(InTangents, o.InTangents) &&
	       SameList(OutTangents, o.OutTangents) && SameList(Interpolations, o.Interpolations) && Stride == o.Stride;
}
