// The back-end independent half of the shader-emulated fixed pipeline: name
// tables, the texture-slot computation, colour conversion, palettes and the
// 2D projection.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "FixedPipelineContract.h"

namespace {

using namespace qd2video;

// Checks plain functions and tables that turn engine values into what the shader programs read,
// without a device or a window. Inputs are built in memory, passed through one conversion and
// compared with numbers written out by hand, so a change of layout, order or rounding shows here
// before any drawing is involved. The tests share no state and can run in any order; the
// texture-slot rules run once per row of a case table.
TEST(FixedPipelineNames, TablesHoldTheirNamesInOrder) {
  EXPECT_STREQ(kFixedPipelineUniformNames[0], "uVertexColor");
  EXPECT_STREQ(kFixedPipelineUniformNames[kUTextureMatrix], "uTextureMatrix");
  EXPECT_STREQ(kFixedPipelineUniformNames[kUUseTexMatrix], "uUseTexMatrix");
  EXPECT_STREQ(kFixedPipelineUniformNames[43], "uTextureUnit1");
  EXPECT_STREQ(kVertexAttributeNames[5], "inIndex");
  EXPECT_STREQ(kRenderer2DUniformNames[kURatio], "uRatio");

  const std::vector<std::string>& light = FragmentLightingNames();
  // Stops the test on a wrong size, since the fixed indices below, up to 79, would read past a
  // shorter list.
  ASSERT_EQ(light.size(), 83u);
  EXPECT_EQ(light[9], "dmp_TexEnv[0].combineRgb");
  EXPECT_EQ(light[28], "dmp_TexEnv[3].srcAlpha");
  EXPECT_EQ(light[kDmpLightSourceEnabled0], "dmp_FragmentLightSource[0].enabled");
  EXPECT_EQ(light[72], "dmp_FragmentLightSource[3].spotEnabled");
  EXPECT_EQ(light[79], "dmp_LightEnv.lutEnabledRefl");
  EXPECT_EQ(light[kDmpAlphaRefValue], "dmp_FragOperation.alphaRefValue");

  // A separate list with its own numbering: an index from the lighting names does not carry over.
  const std::vector<std::string>& combiner = FragmentCombinerNames();
  ASSERT_EQ(combiner.size(), 39u);
  EXPECT_EQ(combiner[12], "dmp_TexEnv[0].srcRgb");
  EXPECT_EQ(combiner[35], "dmp_TexEnv[3].operandRgb");
  EXPECT_EQ(combiner[kDmp2DEnableAlphaTest], "dmp_FragOperation.enableAlphaTest");
}

// Returned by value, so a test can change its matrix without touching another's.
std::vector<float> Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// One row of inputs and the flag expected from them: `offBy` is added to element `offElement` of
// an identity matrix, and `useTexMatrix` is the expected result.
struct SlotCase {
  const char* name;
  bool texture;
  bool renderTarget;
  int offElement;  // -1: identity matrix
  float offBy;
  int useTexMatrix;
};

class TextureSlotsTest : public ::testing::TestWithParam<SlotCase> {};

// Only slot 0 is computed. The value planted in its matrix beforehand shows whether the matrix was
// written or left alone.
TEST_P(TextureSlotsTest, FlagsFollowTextureAndMatrix) {
  const SlotCase& c = GetParam();
  std::vector<float> m = Identity();
  if (c.offElement >= 0) m[c.offElement] += c.offBy;
  TextureSlots slots;
  slots.Matrix[0][5] = 7.f;  // what a slot held before
  ComputeTextureSlots(c.texture, c.renderTarget, m.data(), kGLRenderTargetCorrection, true, &slots);
  EXPECT_EQ(slots.UseTexture[0], c.texture ? 1 : 0);
  EXPECT_EQ(slots.UseTexMatrix[0], c.useTexMatrix);
  // Flags are 0 or 1, so a sum of 0 means both are off.
  for (int i = 1; i < 4; ++i) EXPECT_EQ(slots.UseTexture[i] + slots.UseTexMatrix[i], 0);
  if (!c.useTexMatrix) {
    EXPECT_EQ(slots.Matrix[0][5], 7.f) << "a slot without a matrix keeps its old one";
  }
}

// The rows fix the order of the decisions. Without a texture even a matrix off by 5 sets nothing;
// with one, a difference of 2e-6 counts and 5e-7 does not, on the diagonal as well as off it; a
// render target needs its matrix even when the given one is identity.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextureSlotsTest,
    ::testing::Values(SlotCase{"NoTexture", false, false, 3, 5.f, 0},
                      SlotCase{"IdentityTexture", true, false, -1, 0, 0},
                      SlotCase{"Off2e6IsNotIdentity", true, false, 6, 2e-6f, 1},
                      SlotCase{"Off5e7IsIdentity", true, false, 6, 5e-7f, 0},
                      SlotCase{"DiagonalOff2e6", true, false, 10, 2e-6f, 1},
                      SlotCase{"RenderTarget", true, true, -1, 0, 1}),
    [](const ::testing::TestParamInfo<SlotCase>& i) { return std::string(i.param.name); });

TEST(TextureSlots, RenderTargetStoresTheCorrectionTransposedOnOpenGLAndAsIsOnDirect3D) {
  TextureSlots gl, d3d;
  // A null matrix is allowed here and leaves the correction alone as the result.
  ComputeTextureSlots(true, true, nullptr, kGLRenderTargetCorrection, true, &gl);
  ComputeTextureSlots(true, true, nullptr, kD3DRenderTargetCorrection, false, &d3d);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      // Rows and columns swap: element 6 of the correction, its 1, ends up in element 9.
      EXPECT_EQ(gl.Matrix[0][r * 4 + c], kGLRenderTargetCorrection[c * 4 + r]);
      EXPECT_EQ(d3d.Matrix[0][r * 4 + c], kD3DRenderTargetCorrection[r * 4 + c]);
    }
  // The correction flips v: (u, v, 1) -> (u, 1 - v).
  EXPECT_EQ(kGLRenderTargetCorrection[5], -1.f);
  EXPECT_EQ(kGLRenderTargetCorrection[6], 1.f);
  // An equality check cannot tell -0 from 0, so the sign bit itself is tested.
  EXPECT_TRUE(std::signbit(kGLRenderTargetCorrection[1]));
}

TEST(TextureSlots, RenderTargetMatrixIsProductWithCorrection) {
  // A scale by 2 in u: row 0 of the product is twice row 0 of R.
  std::vector<float> m = Identity();
  m[0] = 2.f;
  TextureSlots slots;
  ComputeTextureSlots(true, true, m.data(), kD3DRenderTargetCorrection, false, &slots);
  // The texture matrix is the left factor; as the right one it would double column 0 instead of
  // row 0.
  for (int j = 0; j < 4; ++j) EXPECT_EQ(slots.Matrix[0][j], 2.f * kD3DRenderTargetCorrection[j]);
  for (int j = 4; j < 16; ++j) EXPECT_EQ(slots.Matrix[0][j], kD3DRenderTargetCorrection[j]);
}

// SColor takes alpha first while the floats end with it: the 128 comes out last, as 128 / 255 =
// 0.50196.
TEST(ColourConversion, ChannelsOver255InRgbaOrder) {
  float f[4];
  ColorToFloats(irr::video::SColor(128, 255, 0, 0), f);
  EXPECT_FLOAT_EQ(f[0], 1.0f);
  EXPECT_FLOAT_EQ(f[1], 0.0f);
  EXPECT_FLOAT_EQ(f[2], 0.0f);
  EXPECT_NEAR(f[3], 0.50196, 1e-5);
}

TEST(Palette, JointsAreClampedTo20AndRepackedByColumn) {
  // A joint takes 12 floats, so 24 floats are 2 joints; 300 floats would be 25 and are cut to 20.
  EXPECT_EQ(PaletteJoints(24), 2u);
  EXPECT_EQ(PaletteJoints(12 * 25), 20u) << "the shader's palette holds 20 joints";
  // One joint more than fits: of 252 floats only 240 may be written, which is exactly the room
  // `out` has.
  std::vector<float> palette(12 * 21);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<float>(i);
  std::vector<float> out(240, -1.f);
  EXPECT_EQ(RepackPaletteColumns(palette.data(), static_cast<irr::u32>(palette.size()), out.data()), 240u);
  // A joint comes as 3 rows of 4 and leaves as 4 columns of 3, so out[1] is input 4. The second
  // joint starts again at 12, followed by 16.
  const float firstJoint[12] = {0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], firstJoint[i]);
  EXPECT_EQ(out[12], 12.f);
  EXPECT_EQ(out[13], 16.f);
}

TEST(Ortho2D, MapsTheTargetToClipSpaceWithTheHorizontalShift) {
  float m[16];
  Ortho2D(800, 600, 0.1f, m);
  // The shift is added to the usual -1: -1 + 0.1 = -0.9. Translations sit in elements 3 and 7.
  EXPECT_FLOAT_EQ(m[3], -0.9f);
  EXPECT_FLOAT_EQ(m[0], 2.f / 800);
  EXPECT_FLOAT_EQ(m[5], -2.f / 600);
  EXPECT_FLOAT_EQ(m[7], 1.f);
  EXPECT_FLOAT_EQ(m[10], 0.5f);
  // x = 800 lands on the right edge, y = 600 on the bottom.
  EXPECT_FLOAT_EQ(800 * m[0] + m[3], 1.1f);
  EXPECT_FLOAT_EQ(600 * m[5] + m[7], -1.f);
}

}  // namespace

namespace {

// Lights reach the programs in the fixed-function light's terms: a
// directional light as the way towards it with w 0, a spot's cone as the
// cosine of its outer half angle and its falloff as the exponent, no cone
// (-2) for the others; the ninth light finds no room.
TEST(PackedLights, TypesBecomeFixedFunctionTerms) {
  PackedLights packed;
  irr::video::SLight spot;
  spot.Type = irr::video::ELT_SPOT;
  spot.Position = irr::core::vector3df(1, 2, 3);
  spot.Direction = irr::core::vector3df(0, -1, 0);
  spot.OuterCone = 60.f;
  spot.Falloff = 4.f;
  irr::video::SLight sun;
  sun.Type = irr::video::ELT_DIRECTIONAL;
  sun.Direction = irr::core::vector3df(0, -1, 0);
  sun.DiffuseColor = irr::video::SColorf(0.25f, 0.5f, 0.75f, 1.f);
  PackLight(spot, &packed);
  PackLight(sun, &packed);
  // Seven more make nine calls, one past the room; the count must stay at the limit.
  for (int i = 2; i < 9; ++i) PackLight(irr::video::SLight(), &packed);
  ASSERT_EQ(packed.Count, kMaxShaderLights);

  EXPECT_EQ(std::vector<float>(packed.Position[0], packed.Position[0] + 4), (std::vector<float>{1, 2, 3, 1}));
  // A spot keeps its direction as given, unlike the directional light below, whose direction is
  // negated.
  EXPECT_EQ(std::vector<float>(packed.Spot[0], packed.Spot[0] + 4), (std::vector<float>{0, -1, 0, 4}));
  // The cosine of the 60 degree outer cone.
  EXPECT_NEAR(packed.Attenuation[0][3], 0.5f, 1e-6f);
  EXPECT_EQ(std::vector<float>(packed.Position[1], packed.Position[1] + 4), (std::vector<float>{0, 1, 0, 0}));
  EXPECT_EQ(packed.Spot[1][3], 0.f);
  EXPECT_EQ(packed.Attenuation[1][3], -2.f);
  EXPECT_EQ(std::vector<float>(packed.Diffuse[1], packed.Diffuse[1] + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));
  // A default light has constant attenuation 1 and no cone; -2 lies below every cosine, so it
  // cannot be mistaken for a real one.
  EXPECT_EQ(std::vector<float>(packed.Attenuation[2], packed.Attenuation[2] + 4), (std::vector<float>{1, 0, 0, -2}));
}

// 0 is kept for fog switched off, whatever the type, so the three types start at 1.
TEST(FogMode, OffWithoutTheMaterialsFogElseByType) {
  EXPECT_EQ(FogMode(irr::video::EFT_FOG_LINEAR, false), 0);
  EXPECT_EQ(FogMode(irr::video::EFT_FOG_LINEAR, true), 1);
  EXPECT_EQ(FogMode(irr::video::EFT_FOG_EXP, true), 2);
  EXPECT_EQ(FogMode(irr::video::EFT_FOG_EXP2, true), 3);
}

}  // namespace
