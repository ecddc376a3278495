// The keys of one animation channel (times, values, tangents, interpolation
// codes) and their evaluation at a time.
#pragma once

#include <irrlicht.h>

enum E_COLLADA_INTERPOLATION {
	ECI_LINEAR = 0,
	ECI_BEZIER = 1,
	ECI_CARDINAL = 2,
	ECI_HERMITE = 3,
	ECI_BSPLINE = 4,
	ECI_STEP = 5
};

struct SColladaSampler {
	SColladaSampler() : Stride(1) {}

	// Writes `count` floats to `out`: the first min(count, Stride) get the
	// channel's value at `time`, the rest 0.  `angles` wraps the difference
	// of two keys into [-180, 180] degrees (LINEAR and BEZIER only).
	// Lists that break the invariants are never read outside their sizes:
	// a missing interpolation code counts as LINEAR, an interval without
	// tangents as LINEAR, a value beyond Outputs as 0; Stride 0 writes
	// nothing.  A zero-length interval gives the later key's values.
	void evaluate(irr::f32 time, irr::f32* out, irr::u32 count, bool angles) const;

	bool operator==(const SColladaSampler& o) const;
	bool operator!=(const SColladaSampler& o) const { return !(*this == o); }

	irr::core::array<irr::f32> Inputs;        // key times in seconds, ascending
	irr::core::array<irr::f32> Outputs;       // Stride values per key
	irr::core::array<irr::f32> InTangents;    // (time, value) per value component per key
	irr::core::array<irr::f32> OutTangents;
	irr::core::array<irr::u32> Interpolations;  // one per key, or one for all
	irr::u32 Stride;
};

// The parameter s in [0, 1] at which the cubic Bezier segment with the time
// coordinates p0..p3 reaches the time x (bisection on de Casteljau halves).
irr::f32 ColladaBezierParameter(irr::f32 x, irr::f32 p0, irr::f32 p1, irr::f32 p2, irr::f32 p3);
