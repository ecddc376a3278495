// The engine's matrix stores its elements transposed against the stock
// library (translation in elements 3, 7 and 11).  Every operation must give
// the transpose of what the stock matrix gives; the stock matrix and
// quaternion are compiled here in the namespace irr::stockcore from the
// unchanged library source.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

#include <irrlicht.h>
#include <stock_quaternion.h>

namespace {

using irr::f32;
using irr::u32;
using irr::core::aabbox3df;
using irr::core::plane3df;
using irr::core::vector3df;
using FM = irr::core::matrix4;
using SM = irr::stockcore::matrix4;
using FQ = irr::core::quaternion;
using SQ = irr::stockcore::quaternion;

// Holds the engine's matrix and quaternion to the stock ones by running operations on both with
// the same random input. ToFork makes the transposed twin of a stock matrix, and IsTransposeOf
// compares two results element by element within a tolerance. The equivalence tests hand RunAll
// tables of named operations; each operation starts from a freshly seeded generator, so its
// numbers do not depend on its neighbours. The later tests do without the stock classes and check
// element positions, the transposed buffer, rotation angles and frustum planes against written-out
// cases.
FM ToFork(const SM& s) {
  FM f(FM::EM4CONST_NOTHING);
  // Row and column trade places: the stock x translation in s[12] lands in f[3], for r = 0 and c =
  // 3.
  for (u32 r = 0; r < 4; ++r)
    for (u32 c = 0; c < 4; ++c) f[r * 4 + c] = s[c * 4 + r];
  return f;
}

bool Near(f32 a, f32 b, f32 tol = 2e-4f) {
  // The allowance is about tol near zero and grows with the values: around 1000 it is 2e-4 * 1001,
  // or 0.2. A NaN on either side makes the comparison false and so counts as a mismatch.
  return std::fabs(a - b) <= tol * (1.0f + std::fmax(std::fabs(a), std::fabs(b)));
}

::testing::AssertionResult IsTransposeOf(const FM& f, const SM& s) {
  // Stops at the first mismatch and names it by the fork's index; the stock value printed beside
  // it comes from the mirrored index.
  for (u32 r = 0; r < 4; ++r)
    for (u32 c = 0; c < 4; ++c)
      if (!Near(f[r * 4 + c], s[c * 4 + r]))
        return ::testing::AssertionFailure()
               << "element " << r * 4 + c << ": fork " << f[r * 4 + c] << ", stock "
               << s[c * 4 + r];
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameVector(const vector3df& a, const vector3df& b) {
  if (Near(a.X, b.X) && Near(a.Y, b.Y) && Near(a.Z, b.Z)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.X << ", " << a.Y << ", " << a.Z << ") vs ("
                                       << b.X << ", " << b.Y << ", " << b.Z << ")";
}

::testing::AssertionResult SameFloats(const f32* a, const f32* b, u32 n) {
  // The caller gives the number of values because some operations fill only part of a buffer.
  for (u32 i = 0; i < n; ++i)
    if (!Near(a[i], b[i]))
      return ::testing::AssertionFailure() << "value " << i << ": " << a[i] << " vs " << b[i];
  return ::testing::AssertionSuccess();
}

// Source of the random inputs. A check draws each input once and gives it to both libraries, so
// results stay comparable even where the draw order of a vector's components is left to the
// compiler.
struct Random {
  // The fixed seed repeats the same inputs from run to run, so a failure can be reproduced with
  // the same build.
  std::mt19937 gen{20240611u};
  f32 Uniform(f32 lo, f32 hi) { return std::uniform_real_distribution<f32>(lo, hi)(gen); }
  vector3df Vector(f32 range = 10.f) {
    return vector3df(Uniform(-range, range), Uniform(-range, range), Uniform(-range, range));
  }
  vector3df Angles() { return vector3df(Uniform(0, 360), Uniform(0, 360), Uniform(0, 360)); }
  // Any 16 values.
  SM General() {
    // Skips initialisation, as the loop writes all 16 elements.
    SM m(SM::EM4CONST_NOTHING);
    for (u32 i = 0; i < 16; ++i) m[i] = Uniform(-2.f, 2.f);
    return m;
  }
  // Scale, rotation and translation: well conditioned for inversion.
  SM Affine() {
    SM s, r, t;
    // Factors from 0.5 to 2 keep the determinant between 0.125 and 8, far enough from zero for an
    // inverse to stay within the tolerance.
    s.setScale(vector3df(Uniform(0.5f, 2.f), Uniform(0.5f, 2.f), Uniform(0.5f, 2.f)));
    r.setRotationDegrees(Angles());
    t.setTranslation(Vector());
    // Scale acts first, then rotation, then translation; in another order the scale would distort
    // the rotation or stretch the offset.
    return t * r * s;
  }
};

struct Operation {
  // Reaches the failure message through the trace in RunAll.
  const char* name;
  // Runs the operation on the stock and the fork matrix with the same random
  // inputs and checks the results correspond.
  std::function<void(Random&)> check;
};

const int kTrials = 40;

void RunAll(const std::vector<Operation>& ops) {
  for (const Operation& op : ops) {
    SCOPED_TRACE(op.name);
    // A new generator for each operation: adding, removing or reordering table entries leaves the
    // inputs of the others unchanged.
    Random rnd;
    // HasFailure looks at the whole test, so the first failed round ends not only this operation
    // but also keeps the later ones in the table from running.
    for (int i = 0; i < kTrials && !::testing::Test::HasFailure(); ++i) op.check(rnd);
  }
}

TEST(MatrixEquivalence, ProductsAndInverses) {
  RunAll({
      {"operator*",
       [](Random& r) {
         SM a = r.General(), b = r.General();
         // The operands keep their order because both classes stand for the same transform and
         // only the storage differs. Stock element formulas applied to the fork's arrays would
         // yield the twin of b * a instead.
         EXPECT_TRUE(IsTransposeOf(ToFork(a) * ToFork(b), a * b));
       }},
      {"operator*=",
       [](Random& r) {
         SM a = r.General(), b = r.General();
         // Taken before the stock a is overwritten by its own product below.
         FM f = ToFork(a);
         f *= ToFork(b);
         a *= b;
         EXPECT_TRUE(IsTransposeOf(f, a));
       }},
      {"setbyproduct",
       [](Random& r) {
         SM a = r.General(), b = r.General(), s;
         FM f;
         f.setbyproduct(ToFork(a), ToFork(b));
         s.setbyproduct(a, b);
         EXPECT_TRUE(IsTransposeOf(f, s));
         // The operands are swapped so that the a * b left in f and s from the calls above cannot
         // pass for this result.
         f.setbyproduct_nocheck(ToFork(b), ToFork(a));
         s.setbyproduct_nocheck(b, a);
         EXPECT_TRUE(IsTransposeOf(f, s));
       }},
      {"getInverse and makeInverse",
       [](Random& r) {
         // Needs an invertible matrix: sixteen arbitrary values may come close to singular, where
         // rounding outgrows the tolerance.
         SM a = r.Affine(), si;
         FM fi;
         // The success flags must agree as well as the elements.
         EXPECT_EQ(ToFork(a).getInverse(fi), a.getInverse(si));
         EXPECT_TRUE(IsTransposeOf(fi, si));
         // makeInverse overwrites its matrix, so it gets a new copy; its result is held against
         // the inverse the stock getInverse has already filled in.
         FM f = ToFork(a);
         EXPECT_TRUE(f.makeInverse());
         EXPECT_TRUE(IsTransposeOf(f, si));
       }},
      {"getInversePrimitive",
       [](Random& r) {
         SM rot, tr;
         rot.setRotationDegrees(r.Angles());
         tr.setTranslation(r.Vector());
         // Only rotation and translation, no scale: this inverse takes the short way that is valid
         // for such matrices alone.
         SM a = tr * rot, si;
         FM fi;
         EXPECT_EQ(ToFork(a).getInversePrimitive(fi), a.getInversePrimitive(si));
         EXPECT_TRUE(IsTransposeOf(fi, si));
       }},
      {"inverse constructors and transposition",
       [](Random& r) {
         SM a = r.Affine();
         EXPECT_TRUE(IsTransposeOf(FM(ToFork(a), FM::EM4CONST_INVERSE), SM(a, SM::EM4CONST_INVERSE)));
         EXPECT_TRUE(IsTransposeOf(FM(ToFork(a), FM::EM4CONST_INVERSE_TRANSPOSED),
                                   SM(a, SM::EM4CONST_INVERSE_TRANSPOSED)));
         EXPECT_TRUE(IsTransposeOf(FM(ToFork(a), FM::EM4CONST_TRANSPOSED), SM(a, SM::EM4CONST_TRANSPOSED)));
         // Transposing does not cancel the difference in layout: the fork's transposed matrix is
         // again the mirror of the stock one.
         EXPECT_TRUE(IsTransposeOf(ToFork(a).getTransposed(), a.getTransposed()));
       }},
      {"interpolate",
       [](Random& r) {
         SM a = r.General(), b = r.General();
         // Drawn once and kept, since both sides must blend by the same amount.
         const f32 t = r.Uniform(0, 1);
         EXPECT_TRUE(IsTransposeOf(ToFork(a).interpolate(ToFork(b), t), a.interpolate(b, t)));
       }},
  });
}

TEST(MatrixEquivalence, SettersAndGetters) {
  RunAll({
      {"setTranslation/getTranslation",
       [](Random& r) {
         // Starting from arbitrary values also tests the elements a setter leaves alone: they have
         // to survive in their mirrored places.
         SM s = r.General();
         FM f = ToFork(s);
         const vector3df v = r.Vector();
         // The getters are compared first, while the translation is still the random one and not
         // one just written.
         EXPECT_TRUE(SameVector(f.getTranslation(), s.getTranslation()));
         f.setTranslation(v);
         s.setTranslation(v);
         EXPECT_TRUE(IsTransposeOf(f, s));
         f.setInverseTranslation(v);
         s.setInverseTranslation(v);
         EXPECT_TRUE(IsTransposeOf(f, s));
       }},
      {"rotation setters",
       [](Random& r) {
         SM s = r.General();
         FM f = ToFork(s);
         const vector3df deg = r.Angles();
         f.setRotationDegrees(deg);
         s.setRotationDegrees(deg);
         EXPECT_TRUE(IsTransposeOf(f, s));
         // The same angles in radians, so both setters describe one rotation.
         const vector3df rad = deg * irr::core::DEGTORAD;
         f.setRotationRadians(rad);
         s.setRotationRadians(rad);
         EXPECT_TRUE(IsTransposeOf(f, s));
         f.setInverseRotationDegrees(deg);
         s.setInverseRotationDegrees(deg);
         EXPECT_TRUE(IsTransposeOf(f, s));
         vector3df axis = r.Vector();
         // The axis formula yields a pure rotation only for a vector of unit length.
         axis.normalize();
         f.setRotationAxisRadians(rad.X, axis);
         s.setRotationAxisRadians(rad.X, axis);
         EXPECT_TRUE(IsTransposeOf(f, s));
       }},
      {"setScale/getScale",
       [](Random& r) {
         SM s = r.Affine();
         FM f = ToFork(s);
         EXPECT_TRUE(SameVector(f.getScale(), s.getScale()));
         // Components run from -3 to 3, so negative factors are written too; they are not read
         // back through getScale.
         const vector3df v = r.Vector(3);
         f.setScale(v);
         s.setScale(v);
         EXPECT_TRUE(IsTransposeOf(f, s));
       }},
      {"rotation about a centre",
       [](Random& r) {
         // The matrix must already hold a rotation, because setRotationCenter works out the
         // translation from the elements it finds there.
         SM s = r.Affine();
         FM f = ToFork(s);
         const vector3df c = r.Vector(), t = r.Vector();
         f.setRotationCenter(c, t);
         s.setRotationCenter(c, t);
         EXPECT_TRUE(IsTransposeOf(f, s));
       }},
      {"texture transforms",
       [](Random& r) {
         SM s = r.General();
         FM f = ToFork(s);
         // The setters below work one after another on the same pair of matrices, so f and s must
         // go through the same calls in the same order.
         const f32 a = r.Uniform(-3, 3), x = r.Uniform(-2, 2), y = r.Uniform(-2, 2);
         f.setTextureRotationCenter(a);
         s.setTextureRotationCenter(a);
         EXPECT_TRUE(IsTransposeOf(f, s));
         f.setTextureTranslate(x, y);
         s.setTextureTranslate(x, y);
         EXPECT_TRUE(IsTransposeOf(f, s));
         // x and y change places from one call to the next, so a value left over from the previous
         // setter does not match by chance.
         f.setTextureTranslateTransposed(y, x);
         s.setTextureTranslateTransposed(y, x);
         EXPECT_TRUE(IsTransposeOf(f, s));
         f.setTextureScale(x, y);
         s.setTextureScale(x, y);
         EXPECT_TRUE(IsTransposeOf(f, s));
         f.setTextureScaleCenter(y, x);
         s.setTextureScaleCenter(y, x);
         EXPECT_TRUE(IsTransposeOf(f, s));
         FM ft;
         SM st;
         const irr::core::vector2df c(x, y), t(y, x), sc(a, x);
         // Angle, centre, translation and scale are all given at once, on fresh matrices, so the
         // way they combine is compared too.
         ft.buildTextureTransform(a, c, t, sc);
         st.buildTextureTransform(a, c, t, sc);
         EXPECT_TRUE(IsTransposeOf(ft, st));
       }},
  });
}

TEST(MatrixEquivalence, TransformsOfPointsVectorsPlanesAndBoxes) {
  RunAll({
      {"points",
       [](Random& r) {
         // Any matrix will do here because nothing is inverted.
         SM s = r.General();
         FM f = ToFork(s);
         const vector3df p = r.Vector();
         vector3df a = p, b = p, c, d;
         // The in-place form comes first, then the form with a separate output; each has its own
         // pair of vectors.
         f.transformVect(a);
         s.transformVect(b);
         EXPECT_TRUE(SameVector(a, b));
         f.transformVect(c, p);
         s.transformVect(d, p);
         EXPECT_TRUE(SameVector(c, d));
         // This form yields four values, the fourth being the w that the vector forms have no room
         // for.
         f32 o1[4], o2[4];
         f.transformVect(o1, p);
         s.transformVect(o2, p);
         EXPECT_TRUE(SameFloats(o1, o2, 4));
         const f32 in[3] = {p.X, p.Y, p.Z};
         f.transformVec3(o1, in);
         s.transformVec3(o2, in);
         // Only three values are compared: transformVec3 writes x, y and z, and the fourth slot
         // still holds the result of the call before.
         EXPECT_TRUE(SameFloats(o1, o2, 3));
         // With w at 0.5 the translation counts by half, which exposes code that takes w to be 1.
         f32 h1[4] = {p.X, p.Y, p.Z, 0.5f}, h2[4] = {p.X, p.Y, p.Z, 0.5f};
         f.multiplyWith1x4Matrix(h1);
         s.multiplyWith1x4Matrix(h2);
         EXPECT_TRUE(SameFloats(h1, h2, 4));
       }},
      {"vectors and translations",
       [](Random& r) {
         SM s = r.Affine();
         FM f = ToFork(s);
         const vector3df v = r.Vector();
         vector3df a = v, b = v, c, d;
         f.rotateVect(a);
         s.rotateVect(b);
         EXPECT_TRUE(SameVector(a, b));
         f.rotateVect(c, v);
         s.rotateVect(d, v);
         EXPECT_TRUE(SameVector(c, d));
         f32 o1[3], o2[3];
         f.rotateVect(o1, v);
         s.rotateVect(o2, v);
         EXPECT_TRUE(SameFloats(o1, o2, 3));
         // The calls work in place, so both vectors go back to v before each new pair.
         a = b = v;
         f.inverseRotateVect(a);
         s.inverseRotateVect(b);
         EXPECT_TRUE(SameVector(a, b));
         a = b = v;
         f.translateVect(a);
         s.translateVect(b);
         EXPECT_TRUE(SameVector(a, b));
         a = b = v;
         f.inverseTranslateVect(a);
         s.inverseTranslateVect(b);
         EXPECT_TRUE(SameVector(a, b));
       }},
      {"planes",
       [](Random& r) {
         SM s = r.Affine();
         // The matrix has uneven scale, under which a normal transformed like a point would no
         // longer stand at right angles to its plane.
         FM f = ToFork(s);
         vector3df n = r.Vector();
         n.normalize();
         const plane3df p(r.Vector(), n);
         plane3df a = p, b = p, c, d;
         f.transformPlane(a);
         s.transformPlane(b);
         EXPECT_TRUE(SameVector(a.Normal, b.Normal));
         EXPECT_TRUE(Near(a.D, b.D));
         f.transformPlane(p, c);
         s.transformPlane(p, d);
         EXPECT_TRUE(SameVector(c.Normal, d.Normal));
       }},
      {"boxes",
       [](Random& r) {
         SM s = r.Affine();
         FM f = ToFork(s);
         aabbox3df box(r.Vector());
         // The box begins as a single point and grows to take in the second, so its minimum never
         // exceeds its maximum, whatever is drawn.
         box.addInternalPoint(r.Vector());
         aabbox3df a = box, b = box;
         f.transformBoxEx(a);
         s.transformBoxEx(b);
         EXPECT_TRUE(SameVector(a.MinEdge, b.MinEdge));
         EXPECT_TRUE(SameVector(a.MaxEdge, b.MaxEdge));
       }},
  });
}

// The fork's projections map depth to -1..1; the Direct3D 9 driver's remap
// (elements 10 and 11 become the means of themselves and elements 14 and 15)
// turns them into the stock matrices, which map depth to 0..1.
FM RemapDepthToZeroOne(FM m) {
  // Half the sum of the z and w rows: a point on the near plane, where z = -w, comes out at 0, and
  // one on the far plane, where z = w, stays at w. Elements 8, 9, 12 and 13 are zero in the
  // projections below and need no step.
  m[10] = (m[10] + m[14]) * 0.5f;
  m[11] = (m[11] + m[15]) * 0.5f;
  return m;
}

TEST(MatrixEquivalence, ProjectionAndViewBuilders) {
  RunAll({
      {"perspective projections",
       [](Random& r) {
         // The field of view is in radians and stays below pi, so its half-angle keeps a finite,
         // positive tangent.
         const f32 fov = r.Uniform(0.3f, 2.f), aspect = r.Uniform(0.5f, 2.f);
         // The far plane lies at least 5 beyond the near one, which keeps the division by their
         // difference away from zero.
         const f32 zn = r.Uniform(0.1f, 2.f), zf = zn + r.Uniform(5.f, 500.f);
         const f32 w = r.Uniform(0.5f, 3.f), h = r.Uniform(0.5f, 3.f);
         FM f;
         SM s;
         f.buildProjectionMatrixPerspectiveFovLH(fov, aspect, zn, zf);
         s.buildProjectionMatrixPerspectiveFovLH(fov, aspect, zn, zf);
         // The remap is applied to the fork's result only; the stock builders already produce
         // depth from 0 to 1.
         EXPECT_TRUE(IsTransposeOf(RemapDepthToZeroOne(f), s));
         f.buildProjectionMatrixPerspectiveFovRH(fov, aspect, zn, zf);
         s.buildProjectionMatrixPerspectiveFovRH(fov, aspect, zn, zf);
         EXPECT_TRUE(IsTransposeOf(RemapDepthToZeroOne(f), s));
         f.buildProjectionMatrixPerspectiveFovInfinityLH(fov, aspect, zn, 0.001f);
         s.buildProjectionMatrixPerspectiveFovInfinityLH(fov, aspect, zn, 0.001f);
         EXPECT_TRUE(IsTransposeOf(RemapDepthToZeroOne(f), s));
         f.buildProjectionMatrixPerspectiveLH(w, h, zn, zf);
         s.buildProjectionMatrixPerspectiveLH(w, h, zn, zf);
         EXPECT_TRUE(IsTransposeOf(RemapDepthToZeroOne(f), s));
         f.buildProjectionMatrixPerspectiveRH(w, h, zn, zf);
         s.buildProjectionMatrixPerspectiveRH(w, h, zn, zf);
         EXPECT_TRUE(IsTransposeOf(RemapDepthToZeroOne(f), s));
       }},
      {"orthographic projections",
       [](Random& r) {
         const f32 w = r.Uniform(1.f, 50.f), h = r.Uniform(1.f, 50.f);
         // The near plane may be negative here, since an orthographic projection does not divide
         // by depth.
         const f32 zn = r.Uniform(-5.f, 2.f), zf = zn + r.Uniform(5.f, 500.f);
         FM f;
         SM s;
         f.buildProjectionMatrixOrthoLH(w, h, zn, zf);
         s.buildProjectionMatrixOrthoLH(w, h, zn, zf);
         EXPECT_TRUE(IsTransposeOf(RemapDepthToZeroOne(f), s));
         f.buildProjectionMatrixOrthoRH(w, h, zn, zf);
         s.buildProjectionMatrixOrthoRH(w, h, zn, zf);
         EXPECT_TRUE(IsTransposeOf(RemapDepthToZeroOne(f), s));
       }},
      {"look-at views",
       [](Random& r) {
         const vector3df eye = r.Vector(), target = r.Vector();
         // The up vector is in general not perpendicular to the view direction; the builders form
         // the camera's axes from the two, and both must do so alike.
         vector3df up = r.Vector();
         up.normalize();
         FM f;
         SM s;
         f.buildCameraLookAtMatrixLH(eye, target, up);
         s.buildCameraLookAtMatrixLH(eye, target, up);
         EXPECT_TRUE(IsTransposeOf(f, s));
         f.buildCameraLookAtMatrixRH(eye, target, up);
         s.buildCameraLookAtMatrixRH(eye, target, up);
         EXPECT_TRUE(IsTransposeOf(f, s));
       }},
      {"shadow, screen, rotate-from-to and billboard builders",
       [](Random& r) {
         vector3df n = r.Vector();
         n.normalize();
         const plane3df plane(r.Vector(), n);
         const vector3df light = r.Vector();
         FM f;
         SM s;
         f.buildShadowMatrix(light, plane, 1.f);
         s.buildShadowMatrix(light, plane, 1.f);
         EXPECT_TRUE(IsTransposeOf(f, s));
         // The width changes from round to round, from 640 up to about 740, while the corner stays
         // at the origin.
         const irr::core::rect<irr::s32> area(0, 0, 640 + int(r.Uniform(0, 100)), 480);
         f.buildNDCToDCMatrix(area, 0.5f);
         s.buildNDCToDCMatrix(area, 0.5f);
         EXPECT_TRUE(IsTransposeOf(f, s));
         // The two directions are passed at whatever length they were drawn.
         const vector3df from = r.Vector(), to = r.Vector();
         f.buildRotateFromTo(from, to);
         s.buildRotateFromTo(from, to);
         EXPECT_TRUE(IsTransposeOf(f, s));
         const vector3df cam = r.Vector(), center = r.Vector();
         FM fb;
         SM sb;
         const vector3df shift = r.Vector();
         // The axis and the facing direction are fixed unit vectors; only the positions and the
         // shift are random.
         fb.buildAxisAlignedBillboard(cam, center, shift, vector3df(0, 1, 0), vector3df(0, 0, 1));
         sb.buildAxisAlignedBillboard(cam, center, shift, vector3df(0, 1, 0), vector3df(0, 0, 1));
         EXPECT_TRUE(IsTransposeOf(fb, sb));
       }},
      {"quaternion matrices",
       [](Random& r) {
         const vector3df rad = r.Angles() * irr::core::DEGTORAD;
         // A quaternion has no layout of its own, so both are built from the same angles and only
         // the matrices they write differ by transposition.
         const FQ fq(rad);
         const SQ sq(rad);
         const vector3df t = r.Vector(), c = r.Vector();
         FM f;
         SM s;
         fq.getMatrix(f, t);
         sq.getMatrix(s, t);
         EXPECT_TRUE(IsTransposeOf(f, s));
         fq.getMatrix_transposed(f);
         sq.getMatrix_transposed(s);
         EXPECT_TRUE(IsTransposeOf(f, s));
         fq.getMatrixCenter(f, c, t);
         sq.getMatrixCenter(s, c, t);
         EXPECT_TRUE(IsTransposeOf(f, s));
         // And back from a rotation matrix.
         SM rot;
         rot.setRotationRadians(rad);
         // Reading the matrix in the wrong layout would give the opposite rotation, with X, Y and
         // Z negated.
         const FQ back(ToFork(rot));
         const SQ sback(rot);
         // A quaternion and its negative describe the same rotation, but the components are
         // compared directly, so the conversion must also settle on the same sign as the stock
         // one.
         EXPECT_TRUE(Near(back.X, sback.X) && Near(back.Y, sback.Y) && Near(back.Z, sback.Z) &&
                     Near(back.W, sback.W));
       }},
  });
}

TEST(Matrix, TranslationSitsInElementsThreeSevenEleven) {
  FM m;
  m.setTranslation(vector3df(1, 2, 3));
  EXPECT_EQ(m[3], 1.f);
  EXPECT_EQ(m[7], 2.f);
  EXPECT_EQ(m[11], 3.f);
  // The places where the stock layout keeps its translation must stay at the zeros of the
  // identity.
  EXPECT_EQ(m[12], 0.f);
  EXPECT_EQ(m[13], 0.f);
  EXPECT_EQ(m[14], 0.f);
  // The transposed pointer gives the stock layout: the 1 from m[3] appears at t[12], and t[3] is
  // zero.
  const f32* t = m.getTransposedPointer();
  EXPECT_EQ(t[12], 1.f);
  EXPECT_EQ(t[13], 2.f);
  EXPECT_EQ(t[14], 3.f);
  EXPECT_EQ(t[3], 0.f);
}

TEST(Matrix, PointsAreTransformedByRows) {
  FM m(FM::EM4CONST_NOTHING);
  // Sixteen different values, so a wrong index changes the sum.
  for (u32 i = 0; i < 16; ++i) m[i] = f32(i + 1);
  vector3df p(2, 3, 5);
  // Expected x is 2 + 6 + 15 + 4 = 27. Going down the columns instead would give 2 + 15 + 45 + 13
  // = 75.
  m.transformVect(p);
  // x' = M0 x + M1 y + M2 z + M3, and so on.
  EXPECT_TRUE(SameVector(p, vector3df(1 * 2 + 2 * 3 + 3 * 5 + 4, 5 * 2 + 6 * 3 + 7 * 5 + 8,
                                      9 * 2 + 10 * 3 + 11 * 5 + 12)));
}

TEST(Matrix, TransposedPointerIsOneSharedBuffer) {
  FM a, b;
  a.setTranslation(vector3df(1, 2, 3));
  b.setScale(vector3df(4, 5, 6));
  const f32* pa = a.getTransposedPointer();
  const f32* pb = b.getTransposedPointer();
  // Asking any matrix for its transposed pointer overwrites the previous answer, so a caller must
  // use or copy one result before requesting the next.
  EXPECT_EQ(pa, pb);
  EXPECT_EQ(pb[0], 4.f);
  EXPECT_EQ(pb[5], 5.f);
  EXPECT_EQ(pb[10], 6.f);
  // Would be 1, the x translation of a, had the earlier content been kept.
  EXPECT_EQ(pb[12], 0.f);  // the first result is gone
  for (u32 r = 0; r < 4; ++r)
    for (u32 c = 0; c < 4; ++c) EXPECT_EQ(pb[r * 4 + c], b[c * 4 + r]);
}

struct RotationCase {
  const char* what;
  FM matrix;
  // Expected angles, written in the range from 0 up to 360 that the getter answers in.
  vector3df degrees;
};

FM Raw(std::initializer_list<f32> values) {
  // The elements start out unset, so the list must hold exactly 16 values, in the fork's order
  // with translation at 3, 7 and 11.
  FM m(FM::EM4CONST_NOTHING);
  u32 i = 0;
  for (f32 v : values) m[i++] = v;
  return m;
}

FM Rotation(const vector3df& deg, const vector3df& scale = vector3df(1, 1, 1)) {
  FM r, s;
  r.setRotationDegrees(deg);
  s.setScale(scale);
  // The scale acts before the rotation, so it multiplies whole columns and getRotationDegrees can
  // divide it out again.
  return r * s;
}

TEST(Matrix, RotationDegreesFollowItsSteps) {
  // Angles are compared as plain numbers, not as rotations: -40 would not be accepted for 320, nor
  // 360 for 0.
  const RotationCase cases[] = {
      {"identity", FM(), {0, 0, 0}},
      {"about x", Rotation({30, 0, 0}), {30, 0, 0}},
      {"about z, negative angle raised by 360", Rotation({0, 0, -40}), {0, 0, 320}},
      {"three axes", Rotation({10, 20, 30}), {10, 20, 30}},
      {"three axes with uniform scale", Rotation({10, 20, 30}, {2, 2, 2}), {10, 20, 30}},
      {"three axes with uneven scale", Rotation({50, 40, 60}, {1, 3, 0.5f}), {50, 40, 60}},
      // h = M[8] / s.x = -1: pole, y = 90, z from elements 1 and 5.
      {"pole at y 90", Raw({0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1}), {0, 90, 0}},
      // h = +1: the other pole, y = 270.
      {"pole at y 270", Raw({0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}), {0, 270, 0}},
      // Diagonal (-1, -1, 1): s.x and s.y negated together, a half turn about z.
      {"two negative scales on x and y", Raw({-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), {0, 0, 180}},
      // Diagonal (1, -1, -1): s.y and s.z negated together, a half turn about x.
      {"two negative scales on y and z", Raw({1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}), {180, 0, 0}},
      // Diagonal (2, 3, 4): scale only, taken from the diagonal.
      {"pure scale", Raw({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}), {0, 0, 0}},
      // Translation does not take part.
      {"translated", Raw({1, 0, 0, 7, 0, 1, 0, 8, 0, 0, 1, 9, 0, 0, 0, 1}), {0, 0, 0}},
  };
  for (const RotationCase& c : cases) {
    const vector3df got = c.matrix.getRotationDegrees();
    // Wider than the default because the angles come back through inverse trigonometric functions;
    // at 320 degrees it allows 0.001 * 321, about a third of a degree.
    EXPECT_TRUE(Near(got.X, c.degrees.X, 1e-3f) && Near(got.Y, c.degrees.Y, 1e-3f) &&
                Near(got.Z, c.degrees.Z, 1e-3f))
        << c.what << ": got (" << got.X << ", " << got.Y << ", " << got.Z << ")";
  }
}

TEST(Matrix, ViewFrustumOfAnOpenGLStyleProjection) {
  // Camera at the origin looking down +z, near 1, far 100.
  FM proj, view;
  // A right-angled field of view with aspect 1 makes the half-width equal to the depth, so at z =
  // 50 the sides lie at -50 and 50.
  proj.buildProjectionMatrixPerspectiveFovLH(irr::core::PI / 2, 1.f, 1.f, 100.f);
  view.buildCameraLookAtMatrixLH(vector3df(0, 0, 0), vector3df(0, 0, 1), vector3df(0, 1, 0));
  irr::scene::SViewFrustum frustum;
  // The view acts first and the projection second; the planes are read from the combined matrix
  // and so lie in world space.
  frustum.setFrom(proj * view);
  using irr::scene::SViewFrustum;
  const auto outside = [&](const vector3df& p, u32 plane) {
    // The frustum's planes face outwards, so a point in front of one is outside; a point exactly
    // on a plane is not.
    return frustum.planes[plane].classifyPointRelation(p) == irr::core::ISREL3D_FRONT;
  };
  for (u32 i = 0; i < SViewFrustum::VF_PLANE_COUNT; ++i) {
    EXPECT_FALSE(outside(vector3df(0, 0, 50), i)) << "plane " << i;
    // Tells the depth ranges apart. Reading this -1..1 projection as if depth began at 0 would
    // place the near plane at 200 / 101, about 1.98, and 1.5 would fall outside.
    EXPECT_FALSE(outside(vector3df(0, 0, 1.5f), i)) << "plane " << i;
  }
  // Each remaining point breaks one known limit: 0.5 is before the near plane at 1, 150 is past
  // the far plane at 100, and 60 is beyond the side planes, which are 50 from the axis at that
  // depth.
  EXPECT_TRUE(outside(vector3df(0, 0, 0.5f), SViewFrustum::VF_NEAR_PLANE));
  EXPECT_TRUE(outside(vector3df(0, 0, 150), SViewFrustum::VF_FAR_PLANE));
  EXPECT_TRUE(outside(vector3df(60, 0, 50), SViewFrustum::VF_RIGHT_PLANE));
  EXPECT_TRUE(outside(vector3df(-60, 0, 50), SViewFrustum::VF_LEFT_PLANE));
  EXPECT_TRUE(outside(vector3df(0, 60, 50), SViewFrustum::VF_TOP_PLANE));
  EXPECT_TRUE(outside(vector3df(0, -60, 50), SViewFrustum::VF_BOTTOM_PLANE));
}

}  // namespace
