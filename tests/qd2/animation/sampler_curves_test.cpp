// Sampler evaluation, transform-element matrices and curve writes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qd2/animation/ColladaAnimationCurves.h"

using irr::f32;
using irr::u32;

namespace {

SColladaSampler Keys(std::vector<f32> times, std::vector<f32> values, u32 stride, std::vector<u32> codes) {
	SColladaSampler s;
	for (f32 t : times) s.Inputs.push_back(t);
	for (f32 v : values) s.Outputs.push_back(v);
	for (u32 c : codes) s.Interpolations.push_back(c);
	s.Stride = stride;
	return s;
}

// Tangents as (time, value) pairs, one pair per key (stride 1).
void Tangents(SColladaSampler& s, std::vector<f32> in, std::vector<f32> out) {
	for (f32 v : in) s.InTangents.push_back(v);
	for (f32 v : out) s.OutTangents.push_back(v);
}

}  // namespace

TEST(ColladaSampler, EvaluateCases) {
	// BEZIER whose time handles lie on thirds (so s equals the time) and
	// whose value handles are both 1: the cubic gives 0.75 in the middle.
	SColladaSampler bezier = Keys({0, 1}, {0, 0}, 1, {ECI_BEZIER});
	Tangents(bezier, {0, 0, 2.f / 3, 1}, {1.f / 3, 1, 0, 0});
	// HERMITE with slopes 3 and -3: the same control points.
	SColladaSampler hermite = Keys({0, 1}, {0, 0}, 1, {ECI_HERMITE});
	Tangents(hermite, {0, 0, 1, -3}, {1, 3, 0, 0});
	SColladaSampler hermiteWide = Keys({0, 1}, {170, -170}, 1, {ECI_HERMITE});
	Tangents(hermiteWide, {0, 0, 1, 0}, {1, 0, 0, 0});
	// Tangents far off, to show they are not used at a key.
	SColladaSampler bezierAtKey = Keys({0, 1}, {4, 8}, 1, {ECI_BEZIER});
	Tangents(bezierAtKey, {0, 0, 0.5f, 99}, {0.5f, -99, 0, 0});
	SColladaSampler hermiteAtKey = hermiteWide;
	hermiteAtKey.OutTangents[1] = 500;

	struct Case {
		const char* Name;
		SColladaSampler Sampler;
		f32 Time;
		bool Angles;
		std::vector<f32> Expected;  // the first outputs; the rest of 16 must be 0
	} cases[] = {
	    {"one key before", Keys({1}, {5}, 1, {ECI_BEZIER}), -3, false, {5}},
	    {"one key after", Keys({1}, {5}, 1, {ECI_LINEAR}), 9, false, {5}},
	    {"stride 3 into 16", Keys({0, 1}, {0, 2, 4, 10, 20, 40}, 3, {ECI_LINEAR}), 0.5f, false, {5, 11, 22}},
	    {"linear extrapolates", Keys({0, 1}, {0, 2}, 1, {ECI_LINEAR}), -1, false, {-2}},
	    {"after the last key", Keys({0, 1}, {0, 2}, 1, {ECI_LINEAR}), 7, false, {2}},
	    {"angle wrap", Keys({0, 1}, {170, -170}, 1, {ECI_LINEAR}), 0.5f, true, {180}},
	    {"no angle wrap", Keys({0, 1}, {170, -170}, 1, {ECI_LINEAR}), 0.5f, false, {0}},
	    {"far-off angles wrap at once", Keys({0, 1}, {0, 1e30f}, 1, {ECI_LINEAR}), 0, true, {0}},
	    {"hermite with angles", hermiteWide, 0.5f, true, {0}},
	    {"hermite without angles", hermiteWide, 0.5f, false, {0}},
	    {"bezier cubic", bezier, 0.5f, false, {0.75f}},
	    {"hermite cubic", hermite, 0.5f, false, {0.75f}},
	    {"bezier at a key", bezierAtKey, 1e-21f, false, {4}},
	    {"hermite at a key", hermiteAtKey, 0, false, {170}},
	    {"key time starts its interval", Keys({0, 1, 2}, {0, 10, 30}, 1, {ECI_STEP}), 1, false, {10}},
	    {"step holds", Keys({0, 1, 2}, {0, 10, 30}, 1, {ECI_STEP}), 1.9f, false, {10}},
	    {"per-key codes", Keys({0, 1, 2}, {0, 10, 30}, 1, {ECI_STEP, ECI_LINEAR, ECI_LINEAR}), 1.5f, false, {20}},
	    {"cardinal", Keys({0, 1}, {3, 4}, 1, {ECI_CARDINAL}), 0.5f, false, {0}},
	    {"bspline", Keys({0, 1}, {3, 4}, 1, {ECI_BSPLINE}), 0.5f, false, {0}},
	    {"unknown code", Keys({0, 1}, {3, 4}, 1, {77}), 0.5f, false, {0}},
	    {"no keys", Keys({}, {}, 1, {}), 0.5f, false, {0}},
	    // Lists that break the invariants are read only within their sizes.
	    {"equal key times", Keys({1, 1, 2}, {4, 8, 9}, 1, {ECI_LINEAR}), 0, false, {8}},
	    {"missing codes are linear", Keys({0, 1}, {0, 2}, 1, {}), 0.5f, false, {1}},
	    {"bezier without tangents is linear", Keys({0, 1}, {0, 2}, 1, {ECI_BEZIER}), 0.5f, false, {1}},
	    {"short outputs read 0", Keys({0, 1}, {4}, 1, {ECI_LINEAR}), 0.5f, false, {2}},
	    {"stride 0 writes nothing", Keys({0, 1}, {4, 5}, 0, {ECI_LINEAR}), 0.5f, false, {0}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.Name);
		f32 out[16];
		for (f32& v : out) v = 123.f;
		c.Sampler.evaluate(c.Time, out, 16, c.Angles);
		for (u32 i = 0; i < 16; ++i) {
			const f32 want = i < c.Expected.size() ? c.Expected[i] : 0.f;
			EXPECT_NEAR(out[i], want, 1e-4f) << "output " << i;
		}
	}
}

TEST(ColladaSampler, EqualityComparesEveryList) {
	const SColladaSampler a = Keys({0, 1}, {0, 2}, 1, {ECI_LINEAR});
	SColladaSampler b = a;
	EXPECT_TRUE(a == b);
	b.Stride = 2;
	EXPECT_FALSE(a == b);
	b = a;
	b.InTangents.push_back(0);
	EXPECT_FALSE(a == b);
	b = a;
	b.Interpolations[0] = ECI_STEP;
	EXPECT_FALSE(a == b);
}

TEST(ColladaTransformMatrix, AxisIsNotNormalisedAndSwapYZExchangesAxes) {
	// An axis of length 2 scales the quaternion's vector part: the result is
	// not a rotation (element 0 = 1 - 2(y^2 + z^2) with z = 2 sin h).
	SColladaTransform r;
	r.Type = ECTT_ROTATE;
	r.Values[2] = 2;
	r.Values[3] = 90;
	r.Recompute = 1;
	irr::core::matrix4 m;
	r.getMatrix(m);
	const f32 s = std::sin(-45.f * 0.017453292f);
	EXPECT_NEAR(m[0], 1.f - 2.f * (2 * s) * (2 * s), 1e-5f);
	EXPECT_NEAR(m[0], -3.f, 1e-4f);

	struct Case {
		u32 Type;
		f32 V[4];
		int Element;  // element that takes the value meant for Y under SwapYZ
		f32 Want;
	} cases[] = {
	    {ECTT_TRANSLATE, {1, 2, 3}, 7, 3},
	    {ECTT_TRANSLATE, {1, 2, 3}, 11, 2},
	    {ECTT_SCALE, {1, 2, 3}, 5, 3},
	    {ECTT_SCALE, {1, 2, 3}, 10, 2},
	};
	for (const Case& c : cases) {
		SColladaTransform t;
		t.Type = c.Type;
		for (int i = 0; i < 4; ++i) t.Values[i] = c.V[i];
		t.SwapYZ = 1;
		t.Recompute = 1;
		t.getMatrix(m);
		EXPECT_EQ(m[c.Element], c.Want) << c.Type << " element " << c.Element;
	}
	// Rotating about Y under SwapYZ turns about Z: x goes to y.
	SColladaTransform swapped;
	swapped.Type = ECTT_ROTATE;
	swapped.Values[1] = 1;
	swapped.Values[3] = 90;
	swapped.SwapYZ = 1;
	swapped.Recompute = 1;
	swapped.getMatrix(m);
	EXPECT_NEAR(m[4], 1.f, 1e-5f);  // row 1, column 0: x -> y
}

TEST(ColladaCurves, MotionCurveWritesWithinTheElement) {
	struct Case {
		const char* Name;
		u32 Type;
		u32 Stride;
		u32 Offset;
		u32 FirstWritten, EndWritten;
	} cases[] = {
	    {"translate stride 3", ECTT_TRANSLATE, 3, 0, 0, 3},
	    {"matrix from 4", ECTT_MATRIX, 16, 4, 4, 16},
	    {"single value at 3", ECTT_ROTATE, 1, 3, 3, 4},
	    {"single value at 16 writes nothing", ECTT_SCALE, 1, 16, 0, 0},
	    {"stride 3 at 15 stops at 16", ECTT_MATRIX, 3, 15, 15, 16},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.Name);
		SColladaTransform t;
		t.Type = c.Type;
		for (f32& v : t.Values) v = -1.f;
		CColladaAttachAnimationMotionCurve curve;
		std::vector<f32> values;
		for (u32 i = 0; i < c.Stride; ++i) values.push_back(f32(i + 1));
		curve.Sampler = Keys({0}, values, c.Stride, {ECI_LINEAR});
		curve.attach(&t, c.Offset);
		curve.update(0);
		for (u32 i = 0; i < 16; ++i) {
			const bool written = i >= c.FirstWritten && i < c.EndWritten;
			EXPECT_EQ(t.Values[i], written ? f32(i - c.Offset + 1) : -1.f) << "value " << i;
		}
	}
}

TEST(ColladaCurves, AngleWrapFollowsTheElementType) {
	for (u32 type : {ECTT_ROTATE, ECTT_ROTATION_DEGREES, ECTT_SCALE}) {
		SColladaTransform t;
		t.Type = type;
		CColladaAttachAnimationMotionCurve curve;
		curve.Sampler = Keys({0, 1}, {170, -170}, 1, {ECI_LINEAR});
		curve.attach(&t, 0);
		curve.update(0.5f);
		EXPECT_NEAR(t.Values[0], type == ECTT_SCALE ? 0.f : 180.f, 1e-4f) << type;
	}
}

TEST(ColladaCurves, MorphCurveWritesOnlyInsideItsWeights) {
	std::vector<f32> weights(21, 0.f);
	CColladaAttachAnimationMorphCurve curve;
	curve.Sampler = Keys({0}, {0.5f}, 1, {ECI_LINEAR});
	curve.attach(weights.data(), 21, 20);
	curve.update(0);
	EXPECT_EQ(weights[20], 0.5f);

	// The same channel on 20 weights has no weight 20 to write.
	std::vector<f32> shorter(21, 0.f);
	curve.attach(shorter.data(), 20, 20);
	curve.update(0);
	EXPECT_EQ(shorter[20], 0.f);

	// Three values from weight 13 of 15: weights 13 and 14 only.
	CColladaAttachAnimationMorphCurve wide;
	wide.Sampler = Keys({0}, {1, 2, 3}, 3, {ECI_LINEAR});
	wide.attach(shorter.data(), 15, 13);
	wide.update(0);
	EXPECT_EQ(shorter[13], 1.f);
	EXPECT_EQ(shorter[14], 2.f);
	EXPECT_EQ(shorter[15], 0.f);
	// Channels of several values end at 16 whatever the list's length.
	wide.attach(shorter.data(), 21, 18);
	wide.update(0);
	EXPECT_EQ(shorter[18], 0.f);

	// Detached, a curve writes nothing.
	wide.detach();
	shorter[13] = 7;
	wide.update(0);
	EXPECT_EQ(shorter[13], 7.f);
}
