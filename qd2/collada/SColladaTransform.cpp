/*
 * Computes the matrix of a single transform element and reads the scale back out of a finished
 * matrix. getMatrix picks the formula by Type, writes the result to the caller's matrix and keeps
 * a copy in Matrix. Translation sits in elements 3, 7 and 11, and vectors are columns;
 * ColladaQuaternionMatrix and ColladaMatrixScale rely on the same layout.
 */
#include "qd2/collada/SColladaTransform.h"

#include <cmath>
#include <initializer_list>

using irr::f32;
using irr::core::matrix4;
using irr::core::vector3df;

namespace {

const f32 kDegToRad = 0.017453292f;

void NormaliseUnlessZero(vector3df& v) {
	// The test is on the squared length, so vectors shorter than about 1e-4 keep their length.
	if (!irr::core::iszero(v.getLengthSQ(), 1e-8f))
		v.normalize();
}

}  // namespace

// The signs of the w terms make this the inverse of the usual column-vector rotation, so a caller
// wanting a turn by +angle passes the negated half angle, as the rotate case does.
void ColladaQuaternionMatrix(f32 x, f32 y, f32 z, f32 w, matrix4& m) {
	m.makeIdentity();
	m[0] = 1.f - 2.f * y * y - 2.f * z * z;
	m[1] = 2.f * x * y + 2.f * z * w;
	m[2] = 2.f * x * z - 2.f * y * w;
	m[4] = 2.f * x * y - 2.f * z * w;
	m[5] = 1.f - 2.f * x * x - 2.f * z * z;
	m[6] = 2.f * y * z + 2.f * x * w;
	m[8] = 2.f * x * z + 2.f * y * w;
	m[9] = 2.f * y * z - 2.f * x * w;
	m[10] = 1.f - 2.f * x * x - 2.f * y * y;
}

SColladaTransform::SColladaTransform() : Type(ECTT_NONE), Sid(""), SwapYZ(0) {
	for (f32& v : Values) v = 0.f;
}

void SColladaTransform::getMatrix(matrix4& out) {
	// Recompute is not cleared here, so a set flag means fresh work on each call. With it clear,
	// changes to Values have no effect.
	if (!Recompute) {
		out = Matrix;
		return;
	}
	const f32* a = Values;
	switch (Type) {
	case ECTT_LOOKAT: {
		// The placement of a viewer at the eye that looks at the target
		// along its local -Z axis: columns x, y, z, translation the eye.
		// (A camera animated by it stands at the eye and aims at the target.)
		const vector3df eye(a[0], a[1], a[2]), target(a[3], a[4], a[5]), up(a[6], a[7], a[8]);
		vector3df z = eye - target;
		NormaliseUnlessZero(z);
		vector3df x = up.crossProduct(z);
		NormaliseUnlessZero(x);
		// No normalising needed: z and x are perpendicular, and unit length unless degenerate.
		const vector3df y = z.crossProduct(x);
		out.makeIdentity();
		const vector3df columns[3] = {x, y, z};
		for (int c = 0; c < 3; ++c) {
			out[0 * 4 + c] = columns[c].X;
			out[1 * 4 + c] = columns[c].Y;
			out[2 * 4 + c] = columns[c].Z;
		}
		out[3] = eye.X;
		out[7] = eye.Y;
		out[11] = eye.Z;
		break;
	}
	case ECTT_MATRIX:
		for (int r = 0; r < 4; ++r)
			for (int c = 0; c < 4; ++c) {
				// 3 - r exchanges rows 1 and 2, and likewise for columns, so the Y translation
				// out[7] comes from a[11].
				const int sr = SwapYZ && (r == 1 || r == 2) ? 3 - r : r;
				const int sc = SwapYZ && (c == 1 || c == 2) ? 3 - c : c;
				out[r * 4 + c] = a[sr * 4 + sc];
			}
		break;
	case ECTT_ROTATE:
		if (std::fabs(a[3]) <= 0.000001f) {
			out.makeIdentity();
		} else {
			// Negated to suit ColladaQuaternionMatrix: 90 degrees about Z gives out[1] = -1 and
			// out[4] = 1, which turns X towards Y. The axis must have unit length for a pure
			// rotation.
			const f32 h = -(a[3] * kDegToRad) * 0.5f;
			const f32 s = std::sin(h);
			const f32 y = SwapYZ ? a[2] : a[1];
			const f32 z = SwapYZ ? a[1] : a[2];
			ColladaQuaternionMatrix(a[0] * s, y * s, z * s, std::cos(h), out);
		}
		break;
	case ECTT_SCALE:
		out.makeIdentity();
		out[0] = a[0];
		out[5] = SwapYZ ? a[2] : a[1];
		out[10] = SwapYZ ? a[1] : a[2];
		break;
	case ECTT_SKEW: {
		const f32 h = a[0] * kDegToRad * 0.5f;
		const f32 s = std::sin(h);
		ColladaQuaternionMatrix(a[1] * s, a[2] * s, a[3] * s, std::cos(h), out);
		if (a[4] == 1.f) {
			out[1] = out[2] = out[6] = out[9] = 0.f;
		} else if (a[5] == 1.f) {
			out[2] = out[4] = out[6] = out[8] = 0.f;
		} else if (a[6] == 1.f) {
			out[1] = out[4] = out[8] = out[9] = 0.f;
		}
		break;
	}
	case ECTT_TRANSLATE:
		out.makeIdentity();
		out[3] = a[0];
		out[7] = SwapYZ ? a[2] : a[1];
		out[11] = SwapYZ ? a[1] : a[2];
		break;
	case ECTT_NONE:
		out.makeIdentity();
		break;
	case ECTT_ROTATION_DEGREES: {
		// The product is Z times Y times X, so a vector is turned about X first, then Y, then Z.
		const double cx = std::cos(a[0] * kDegToRad), sx = std::sin(a[0] * kDegToRad);
		const double cy = std::cos(a[1] * kDegToRad), sy = std::sin(a[1] * kDegToRad);
		const double cz = std::cos(a[2] * kDegToRad), sz = std::sin(a[2] * kDegToRad);
		out.makeIdentity();
		out[0] = (f32)(cy * cz);
		out[1] = (f32)(sx * sy * cz - cx * sz);
		out[2] = (f32)(cx * sy * cz + sx * sz);
		out[4] = (f32)(cy * sz);
		out[5] = (f32)(sx * sy * sz + cx * cz);
		out[6] = (f32)(cx * sy * sz - sx * cz);
		out[8] = (f32)(-sy);
		out[9] = (f32)(sx * cy);
		out[10] = (f32)(cx * cy);
		break;
	}
	default:
		break;
	}
	Matrix = out;
}

vector3df ColladaMatrixScale(const matrix4& m) {
	// These are the off-diagonal elements of the rotation part; translation is left out of the
	// test. Column lengths cannot be negative, so only the diagonal result can carry a sign.
	for (int i : {1, 2, 4, 6, 8, 9})
		if (std::fabs(m[i]) > 0.000001f)
			return vector3df(std::sqrt(m[0] * m[0] + m[4] * m[4] + m[8] * m[8]),
			                 std::sqrt(m[1] * m[1] + m[5] * m[5] + m[9] * m[9]),
			                 std::sqrt(m[2] * m[2] + m[6] * m[6] + m[10] * m[10]));
	return vector3df(m[0], m[5], m[10]);
}
