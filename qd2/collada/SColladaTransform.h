// One transform element of a COLLADA scene node (look-at, matrix, rotate,
// scale, skew, translate or an Euler rotation) with its numbers and a cached
// matrix.  A node's matrix is the product of its elements in document order.
// Every creator sets Recompute: the constructor leaves it (and Matrix) unset,
// and an element driven by an animation curve must recompute.
#ifndef QD2_COLLADA_SCOLLADATRANSFORM_H
#define QD2_COLLADA_SCOLLADATRANSFORM_H

#include <irrlicht.h>

enum E_COLLADA_TRANSFORM_TYPE {
	ECTT_LOOKAT = 0,            // eye (0-2), target (3-5), up (6-8)
	ECTT_MATRIX = 1,            // 16 values, row by row
	ECTT_ROTATE = 2,            // axis (0-2), angle in degrees (3)
	ECTT_SCALE = 3,             // x, y, z
	ECTT_SKEW = 4,              // angle (0), rotation axis (1-3), translation axis (4-6)
	ECTT_TRANSLATE = 5,         // x, y, z
	ECTT_NONE = 6,              // identity
	ECTT_ROTATION_DEGREES = 7   // Euler angles in degrees about X, Y, Z
};

struct SColladaTransform {
	SColladaTransform();

	// Fills `out`: from Type and Values when Recompute is set (and refreshes
	// Matrix), else the cached Matrix.
	void getMatrix(irr::core::matrix4& out);

	irr::u32 Type;
	irr::f32 Values[16];
	irr::core::stringc Sid;
	irr::u8 Recompute;
	irr::u8 SwapYZ;   // exchange the Y and Z axes (documents whose up axis is Z)
	irr::core::matrix4 Matrix;
};

// The rotation matrix of the quaternion (x, y, z, w) as the element readers
// and getMatrix build it (element r*4+c, column vectors); not normalised.
void ColladaQuaternionMatrix(irr::f32 x, irr::f32 y, irr::f32 z, irr::f32 w, irr::core::matrix4& out);

// The scale of a matrix (element r*4+c): its diagonal when the rotation part
// is diagonal (within 1e-6, so a mirroring keeps its sign), else the lengths
// of its first three columns.
irr::core::vector3df ColladaMatrixScale(const irr::core::matrix4& m);

#endif
