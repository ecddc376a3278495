// The Direct3D 9 driver's drawing half on the headless stand-in, read from
// the device's call log, render states and constant registers: shader-mode
// state application, basic render states, the stored projection, the 2D
// blend table, the material renderers' blend table and registrations, and
// the shader classes (uniform registers, palettes, missing D3DX or files,
// variable setters, the 2D matrices).
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "CD3D9MaterialRenderers.h"
#include "FixedPipelineContract.h"
#include "SMeshBuffer.h"
#include "ShaderMode.h"
#include "d3d9_test_support.h"

using irr::core::dimension2du;
using irr::video::S3DVertex;
using irr::video::SColor;
using irr::video::SColorf;
using irr::video::SMaterial;
using qdtest::D3D9Test;

namespace {

// A right triangle in the z = 0 plane with white vertices. Tests that compare vertex bytes,
// strides or colours rely on these values; the mapped-buffer test, for example, expects the second
// vertex at (1, 0, 0).
const S3DVertex kTriangle[3] = {S3DVertex(0, 0, 0, 0, 0, 1, SColor(255, 255, 255, 255), 0, 0),
                                S3DVertex(1, 0, 0, 0, 0, 1, SColor(255, 255, 255, 255), 1, 0),
                                S3DVertex(0, 1, 0, 0, 0, 1, SColor(255, 255, 255, 255), 0, 1)};
const irr::u16 kIndices[3] = {0, 1, 2};

// Keeps a driver open and a scene begun for the whole test body, so that a test can draw at once.
// A test that changes the adapter or the open parameters has to close, open and begin the scene
// again itself.
class D3D9Draw : public D3D9Test {
 protected:
  void SetUp() override {
    D3D9Test::SetUp();
    open();
    ASSERT_NE(driver, nullptr);
    ASSERT_TRUE(driver->beginScene());
  }
  // The fixture is torn down even when an assertion in SetUp fails, so the driver may be null
  // here.
  void TearDown() override {
    if (driver) driver->endScene();
    D3D9Test::TearDown();
  }
  // Sets the material first, because the renderer and the render states for the draw come from the
  // current material. One call makes one indexed draw of one triangle.
  void draw(const SMaterial& m) {
    driver->setMaterial(m);
    driver->drawVertexPrimitiveList(kTriangle, 3, kIndices, 1, irr::video::EVT_STANDARD,
                                    irr::scene::EPT_TRIANGLES, irr::video::EIT_16BIT);
  }
  // Reads the state at the moment of the call, so it must come after the draw or pass whose effect
  // is tested.
  static DWORD state(const char* name) { return d3d9standin::RenderState(d3d9standin::GetStats(), name); }
  // Counts log entries by prefix, whatever value follows the state's name. The count runs on from
  // the last ClearCallLog, so a test without a clear also counts what SetUp caused.
  static size_t calls(const std::string& prefix) {
    return d3d9standin::CallsStartingWith(d3d9standin::GetStats(), prefix).size();
  }
  // A texture as the game makes them (quality flag); an R8G8B8 request
  // without alpha channel becomes X8R8G8B8.
  irr::video::ITexture* texture(irr::video::ECOLOR_FORMAT format) {
    driver->setTextureCreationFlag(irr::video::ETCF_OPTIMIZED_FOR_QUALITY, true);
    // Set only for R8G8B8, so an A8R8G8B8 request keeps its alpha channel. That difference decides
    // whether a solid material blends.
    driver->setTextureCreationFlag(irr::video::ETCF_NO_ALPHA_CHANNEL, format == irr::video::ECF_R8G8B8);
    irr::video::IImage* image = driver->createImage(format, dimension2du(4, 4));
    image->fill(SColor(255, 255, 255, 255));
    irr::video::ITexture* t = static_cast<irr::video::IVideoDriver*>(driver)->addTexture(format == irr::video::ECF_A8R8G8B8 ? "argb" : "rgb", image);
    // Gives up this function's reference to the image; the texture has been built from it by now
    // and is what the caller gets.
    image->drop();
    // The creation flags belong to the driver and outlast this call, so the no-alpha flag is
    // cleared here lest it strip the alpha channel from the next texture.
    driver->setTextureCreationFlag(irr::video::ETCF_NO_ALPHA_CHANNEL, false);
    return t;
  }
  irr::video::CD3D9FixedPipelineShader* fixed() { return driver->getFixedPipelineShader(); }
  irr::video::CD3D9Renderer2D* r2d() { return driver->getRenderer2D(); }
};

// ---- Shader modes ----

TEST_F(D3D9Draw, ModeStatesApplyOncePerChangeAndAgainAfterATargetSwitch) {
  // Drops the calls that opening the driver and beginning the scene have logged, so that the
  // counts below start from zero.
  d3d9standin::ClearCallLog();
  driver->beginPass2D(0.f);
  driver->beginPass2D(0.f);
  EXPECT_EQ(calls("SetRenderState ALPHATESTENABLE"), 1u) << "two binds, one application";
  irr::video::ITexture* rt = driver->addRenderTargetTexture(dimension2du(32, 16), "rt2");
  // The 32 by 16 target differs in size from the back buffer, so a projection left over from the
  // earlier bind would show in the register check below.
  ASSERT_TRUE(driver->setRenderTarget(rt, false, false));
  driver->beginPass2D(0.f);
  EXPECT_EQ(calls("SetRenderState ALPHATESTENABLE"), 2u) << "a target switch forgets the applied mode";
  // The projection then uses the new target size (element 0 is 2 / w).
  const int reg = registerOf(r2d(), "uOrthoMatrix");
  ASSERT_GE(reg, 0);
  // With a width of 32 this is 0.0625. The mode has to be bound again after the switch for the new
  // size to reach the register.
  EXPECT_FLOAT_EQ(vsF(reg)[0], 2.f / 32.f);
  driver->beginPass3D();
  EXPECT_EQ(calls("SetRenderState ALPHATESTENABLE"), 3u);
  EXPECT_EQ(state("ZENABLE"), (DWORD)D3DZB_FALSE);
  EXPECT_EQ(state("ZWRITEENABLE"), (DWORD)FALSE) << "alpha blending is on for the frame";
  EXPECT_EQ(state("CULLMODE"), (DWORD)D3DCULL_CW);
  EXPECT_EQ(state("ALPHAREF"), 1u) << "1/255 times 255, truncated";
  EXPECT_EQ(qd2video::VideoEx().g_ShaderAlphaBlend, 1) << "stays set";
  // Puts the back buffer back. The cast names the single-texture overload, since setRenderTarget
  // also takes an array of targets.
  ASSERT_TRUE(driver->setRenderTarget((irr::video::ITexture*)nullptr, false, false));
}

// The material parameter is the alpha reference as a fraction: 0.5 times 255 is 127.5, truncated
// to 127. A parameter of 0 gives a reference of 1 and turns depth writes off, while 0.5 leaves
// them on.
TEST_F(D3D9Draw, TransparentAlphaChannelDepthWritesAndReference) {
  const struct {
    float param;
    DWORD zwrite;
    DWORD reference;
  } cases[] = {{0.f, FALSE, 1}, {0.5f, TRUE, 127}};
  for (const auto& c : cases) {
    SMaterial m;
    m.MaterialType = irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL;
    m.MaterialTypeParam = c.param;
    draw(m);
    EXPECT_EQ(state("ZWRITEENABLE"), c.zwrite) << c.param;
    EXPECT_EQ(state("ALPHAREF"), c.reference) << c.param;
    EXPECT_EQ(state("ALPHAFUNC"), (DWORD)D3DCMP_GREATEREQUAL);
  }
}

// Guards the conversion from a clip depth of -1..1 to Direct3D's 0..1, which setTransform applies
// to the matrix it stores. getTransform therefore returns a different matrix from the one passed
// in.
TEST_F(D3D9Draw, StoredProjectionMapsNearToZeroAndFarToOne) {
  irr::core::matrix4 p;
  p.buildProjectionMatrixPerspectiveFovLH(1.0f, 4.f / 3.f, 1.f, 100.f);
  driver->setTransform(irr::video::ETS_PROJECTION, p);
  const irr::core::matrix4& stored = driver->getTransform(irr::video::ETS_PROJECTION);
  // Sends a point on the view axis through the matrix and divides by w, which gives the depth that
  // the device would compare.
  auto depth = [&](const irr::core::matrix4& m, float z) {
    float v[4] = {0, 0, z, 1};
    m.multiplyWith1x4Matrix(v);
    return v[2] / v[3];
  };
  // The engine's own projection spans -1..1 (GL style); the stored one 0..1.
  EXPECT_NEAR(depth(p, 1.f), -1.f, 1e-4f);
  EXPECT_NEAR(depth(stored, 1.f), 0.f, 1e-4f);
  EXPECT_NEAR(depth(stored, 100.f), 1.f, 1e-4f);
  // The conversion is (d + 1) / 2 between the planes too. For z = 10 the engine's matrix gives
  // about 0.818 and the stored one about 0.909.
  EXPECT_NEAR(depth(stored, 10.f), (depth(p, 10.f) + 1.f) / 2.f, 1e-4f);
}

TEST_F(D3D9Draw, AnisotropyIsCappedByTheDevice) {
  // SetUp has already opened a driver with the default limits, so it is closed and opened again
  // for the new adapter and parameters to take effect. The scene is begun again as well, because
  // TearDown ends one.
  close();
  adapter.maxAnisotropy = 4;
  params.AnisotropicLevel = 8;
  open();
  ASSERT_TRUE(driver->beginScene());
  draw(SMaterial());
  const auto s = d3d9standin::GetStats();
  // The smaller of the requested 8 and the adapter's 4 reaches the sampler.
  EXPECT_EQ(s.samplerStates.at({0, D3DSAMP_MAXANISOTROPY}), 4u);
  EXPECT_EQ(s.samplerStates.at({0, D3DSAMP_MINFILTER}), (DWORD)D3DTEXF_ANISOTROPIC);
  EXPECT_EQ(s.samplerStates.at({0, D3DSAMP_MAGFILTER}), (DWORD)D3DTEXF_ANISOTROPIC);
}

TEST_F(D3D9Draw, NoAnisotropyRequestedMeansLinear) {
  draw(SMaterial());
  const auto s = d3d9standin::GetStats();
  EXPECT_EQ(s.samplerStates.at({0, D3DSAMP_MINFILTER}), (DWORD)D3DTEXF_LINEAR);
  // Looks for a missing entry instead of a value: without a requested level the anisotropy state
  // of sampler 0 is not written at all.
  EXPECT_EQ(s.samplerStates.count({0, D3DSAMP_MAXANISOTROPY}), 0u);
}

// ---- 2D ----

struct Blend2DCase {
  const char* name;
  // Alpha of the colour handed to the draw. A value below 1 is enough to turn blending on, even
  // when useAlpha is false.
  float alpha;
  bool useAlpha;
  irr::s32 blendMode;
  irr::s32 reverseSubtract;
  // When this is FALSE the operation and both factors are left unchecked, so their zeros in the
  // table mean nothing.
  DWORD blendOn;
  DWORD op, src, dest;
  // Expected alpha-test flag of the 2D renderer. When it is set the reference has to be 2/255 as
  // well.
  irr::u8 alphaTest;
};

// Found by GoogleTest through the argument's type; a failing case is then reported by name instead
// of as raw bytes.
void PrintTo(const Blend2DCase& c, std::ostream* os) { *os << c.name; }

class D3D9Blend2D : public D3D9Draw, public ::testing::WithParamInterface<Blend2DCase> {};

// Runs one row of the table through draw2DMeshBuffer, then checks the blend states on the device,
// the alpha test held by the 2D renderer, and the vertex layout and offset of the draw.
TEST_P(D3D9Blend2D, DisplayObjectDraws) {
  const Blend2DCase& c = GetParam();
  irr::scene::SMeshBuffer mb;
  for (const S3DVertex& v : kTriangle) mb.Vertices.push_back(v);
  for (irr::u16 i : kIndices) mb.Indices.push_back(i);
  irr::video::ITexture* t = texture(irr::video::ECF_A8R8G8B8);
  // The sprite blend mode and reverse-subtract flag are globals that the draw reads, not
  // arguments. Each row writes both, so no row depends on what another one left behind.
  qd2video::VideoEx().g_SpriteBlendMode = c.blendMode;
  qd2video::VideoEx().g_SpriteReverseSubtract = c.reverseSubtract;
  driver->draw2DMeshBuffer(t, &mb, irr::core::vector2df(3, 4), 0, SColorf(1, 1, 1, c.alpha), c.useAlpha,
                           irr::core::IdentityMatrix);
  EXPECT_EQ(state("ALPHABLENDENABLE"), c.blendOn);
  if (c.blendOn) {
    EXPECT_EQ(state("BLENDOP"), c.op);
    EXPECT_EQ(state("SRCBLEND"), c.src);
    EXPECT_EQ(state("DESTBLEND"), c.dest);
  }
  EXPECT_EQ(r2d()->getAlphaTest(), c.alphaTest);
  if (c.alphaTest) {
    EXPECT_FLOAT_EQ(r2d()->getAlphaReference(), 2.f / 255.f);
  }
  const auto s = d3d9standin::GetStats();
  ASSERT_FALSE(s.indexedDraws.empty());
  // 36 bytes is a whole S3DVertex: position 12, normal 12, colour 4 and texture coordinates 8.
  EXPECT_EQ(s.indexedDraws.back().stride, 36u);
  const int offset = registerOf(r2d(), "uOffset");
  ASSERT_GE(offset, 0);
  // The position argument (3, 4) travels as a uniform; the vertices themselves are not moved.
  EXPECT_FLOAT_EQ(vsF(offset)[0], 3.f);
  EXPECT_FLOAT_EQ(vsF(offset)[1], 4.f);
}

// Blending comes on for a translucent colour, for useAlpha or for sprite mode 2, each on its own.
// Reverse subtract replaces the usual factors and turns the alpha test off. Its result is the
// target minus source times alpha, so white at alpha 0.5 over 0.8 leaves 0.3.
INSTANTIATE_TEST_SUITE_P(
    Table, D3D9Blend2D,
    ::testing::Values(
        Blend2DCase{"OpaqueNoBlend", 1.f, false, 0, 0, FALSE, 0, 0, 0, 1},
        Blend2DCase{"AlphaColour", 0.5f, false, 0, 0, TRUE, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1},
        Blend2DCase{"AlphaChannel", 1.f, true, 0, 0, TRUE, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1},
        Blend2DCase{"Additive", 1.f, false, 2, 0, TRUE, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_ONE, 1},
        Blend2DCase{"ReverseSubtract", 0.5f, false, 0, 1, TRUE, D3DBLENDOP_REVSUBTRACT, D3DBLEND_SRCALPHA,
                    D3DBLEND_ONE, 0}),
    [](const ::testing::TestParamInfo<Blend2DCase>& i) { return std::string(i.param.name); });

// The colour uniform keeps its last value when a draw passes no colour. The first draw writes red
// and the rectangle then asks for green, so a register that is still red proves that the uniform
// was not touched.
TEST_F(D3D9Draw, ANullColourLeavesUColor) {
  const int reg = registerOf(r2d(), "uColor");
  ASSERT_GE(reg, 0);
  irr::scene::SMeshBuffer mb;
  for (const S3DVertex& v : kTriangle) mb.Vertices.push_back(v);
  for (irr::u16 i : kIndices) mb.Indices.push_back(i);
  driver->draw2DMeshBuffer(nullptr, &mb, irr::core::vector2df(0, 0), 0, SColorf(1, 0, 0, 1), false,
                           irr::core::IdentityMatrix);
  EXPECT_EQ(vsF(reg), (std::array<float, 4>{1, 0, 0, 1}));
  // The library's 2D draws pass no colour.
  driver->draw2DRectangle(SColor(255, 0, 255, 0), irr::core::rect<irr::s32>(0, 0, 4, 4));
  EXPECT_EQ(vsF(reg), (std::array<float, 4>{1, 0, 0, 1})) << "still red";
}

// ---- Material renderers ----

// Types without a blend step keep the frame's mode blending (on).
struct RendererCase {
  // Serves both as the material type and as the index of the renderer, which are the same number
  // in this driver.
  irr::s32 type;
  // The two factors are compared only when this is TRUE.
  DWORD blendOn;
  DWORD src, dest;
  // What the renderer's isTransparent answers. It is independent of blendOn: type 24 reports true
  // with blending off, and type 2 reports false with blending on.
  bool transparent;
};

void PrintTo(const RendererCase& c, std::ostream* os) { *os << "type " << c.type; }

class D3D9Renderers : public D3D9Draw, public ::testing::WithParamInterface<RendererCase> {};

TEST_P(D3D9Renderers, BlendStatesPerType) {
  const RendererCase& c = GetParam();
  SMaterial m;
  m.MaterialType = (irr::video::E_MATERIAL_TYPE)c.type;
  // The missing alpha channel matters for type 0, which would blend with an alpha texture and then
  // fail its row.
  m.TextureLayer[0].Texture = texture(irr::video::ECF_R8G8B8);  // X8R8G8B8: no alpha channel
  driver->beginPass3D();  // as the scene manager does: mode 3 applied first
  draw(m);
  EXPECT_EQ(state("ALPHABLENDENABLE"), c.blendOn) << "type " << c.type;
  if (c.blendOn) {
    EXPECT_EQ(state("SRCBLEND"), c.src) << "type " << c.type;
    EXPECT_EQ(state("DESTBLEND"), c.dest) << "type " << c.type;
  }
  EXPECT_EQ(driver->getMaterialRenderer(c.type)->isTransparent(), c.transparent) << "type " << c.type;
}

// Most rows differ from the frame's source-alpha blending in a factor or in the transparent flag.
// Rows 2, 9, 10 and 15 expect exactly the frame's blending, while 0 and 24 have to switch it off.
INSTANTIATE_TEST_SUITE_P(
    Table, D3D9Renderers,
    ::testing::Values(RendererCase{0, FALSE, 0, 0, false},
                      RendererCase{2, TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false},
                      RendererCase{9, TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false},
                      RendererCase{10, TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false},
                      RendererCase{12, TRUE, D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR, true},
                      RendererCase{13, TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true},
                      RendererCase{14, TRUE, D3DBLEND_SRCALPHA, D3DBLEND_ONE, true},
                      RendererCase{15, TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false},
                      RendererCase{16, TRUE, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, true},
                      RendererCase{17, TRUE, D3DBLEND_ONE, D3DBLEND_SRCALPHA, true},
                      RendererCase{24, FALSE, 0, 0, true}),
    [](const ::testing::TestParamInfo<RendererCase>& i) { return "Type" + std::to_string(i.param.type); });

// Type 0 decides on blending for each material: either a diffuse alpha below 255 or a texture with
// an alpha channel is enough. The opaque case comes last, so it also proves that the blending left
// on by the two before it is switched off.
TEST_F(D3D9Draw, SolidBlendsForAlphaColourOrAlphaTexture) {
  const struct {
    irr::u32 alpha;
    irr::video::ECOLOR_FORMAT texture;  // ECF_UNKNOWN: none
    DWORD blend;
  } cases[] = {{128, irr::video::ECF_UNKNOWN, TRUE},
               {255, irr::video::ECF_A8R8G8B8, TRUE},
               {255, irr::video::ECF_R8G8B8, FALSE}};
  for (const auto& c : cases) {
    SMaterial m;
    m.DiffuseColor.setAlpha(c.alpha);
    if (c.texture != irr::video::ECF_UNKNOWN) m.TextureLayer[0].Texture = texture(c.texture);
    draw(m);
    EXPECT_EQ(state("ALPHABLENDENABLE"), c.blend) << c.alpha << " " << c.texture;
    if (c.blend) {
      EXPECT_EQ(state("DESTBLEND"), (DWORD)D3DBLEND_INVSRCALPHA);
    }
  }
}

TEST_F(D3D9Draw, RegistrationIndexIsTheMaterialType) {
  // Types 0 to 24, one entry each. A renderer that is added or left out in the middle would shift
  // every later type onto the wrong one.
  ASSERT_EQ(driver->getMaterialRendererCount(), 25u);
  // The pointers are equal: types 3 to 8 are further entries for the single renderer object
  // registered as type 2.
  for (irr::u32 t = 3; t <= 8; ++t) EXPECT_EQ(driver->getMaterialRenderer(t), driver->getMaterialRenderer(2));
  EXPECT_NE(dynamic_cast<irr::video::CD3D9MaterialRenderer_ONETEXTURE_BLEND*>(driver->getMaterialRenderer(24)),
            nullptr);
  for (irr::u32 t = 18; t <= 23; ++t)
    EXPECT_NE(dynamic_cast<irr::video::CD3D9NormalMapRenderer*>(driver->getMaterialRenderer(t)), nullptr) << t;
  // Type 14 leaves blending off for the next material.
  SMaterial add;
  add.MaterialType = irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL_ADD;
  draw(add);
  // Confirms that the additive factors really reached the device, since otherwise the check after
  // the solid draw would prove little.
  EXPECT_EQ(state("DESTBLEND"), (DWORD)D3DBLEND_ONE);
  SMaterial solid;
  solid.TextureLayer[0].Texture = texture(irr::video::ECF_R8G8B8);
  draw(solid);
  EXPECT_EQ(state("ALPHABLENDENABLE"), (DWORD)FALSE);
}

// Type 30 lies beyond the last registered index, 24. The draws still have to reach the device, and
// three of them together may log only one warning, so that a bad material does not flood the log.
TEST_F(D3D9Draw, TypesPastTheRenderersDrawAsSolidWithOneWarning) {
  // Taken as a starting point, so that draws made before the loop do not matter.
  const size_t before = d3d9standin::GetStats().drawCalls;
  for (int i = 0; i < 3; ++i) {
    SMaterial m;
    m.MaterialType = (irr::video::E_MATERIAL_TYPE)30;
    draw(m);
  }
  EXPECT_EQ(log.count("No Direct3D 9 renderer for material type"), 1) << log.all();
  EXPECT_EQ(d3d9standin::GetStats().drawCalls, before + 3);
}

// ---- Shader classes ----

TEST_F(D3D9Draw, OurShaderFilesResolveEveryName) {
  EXPECT_FALSE(log.has("HLSL Variable to set not found")) << log.all();
  EXPECT_TRUE(fixed()->hasShaders());
  EXPECT_TRUE(r2d()->hasShaders());
  // The uniform index and the index into the name table are the same, so a failure can print the
  // name that the shader file lacks.
  for (irr::u32 i = 0; i < qd2video::kFixedPipelineUniformCount; ++i)
    EXPECT_NE(fixed()->getUniform(i)->Handle, nullptr) << qd2video::kFixedPipelineUniformNames[i];
  for (irr::u32 i = 0; i < qd2video::FragmentCombinerNames().size(); ++i)
    EXPECT_NE(r2d()->getFragmentUniform(i)->Handle, nullptr) << qd2video::FragmentCombinerNames()[i];
}

// Follows material fields through to the registers their uniforms occupy. Floats, integers and
// booleans live in three separate register sets (f, i and b), so a register number means something
// only together with its set.
TEST_F(D3D9Draw, MaterialValuesLandInTheTableRegisters) {
  SMaterial m;
  m.DiffuseColor = SColor(128, 255, 0, 0);
  m.EmissiveColor = SColor(255, 0, 255, 0);
  m.Shininess = 7.f;
  m.Lighting = true;
  m.ColorMaterial = 3;
  draw(m);
  const int diffuse = registerOf(fixed(), "uMaterialDiffuse");
  const int emission = registerOf(fixed(), "uMaterialEmission");
  const int shininess = registerOf(fixed(), "uMaterialShininess");
  const int vertexColour = registerOf(fixed(), "uVertexColor");
  ASSERT_TRUE(diffuse >= 0 && emission >= 0 && shininess >= 0 && vertexColour >= 0);
  // If two uniforms shared a register, the later write would hide the earlier one and the checks
  // below could pass or fail for the wrong reason.
  EXPECT_NE(diffuse, emission);
  EXPECT_FLOAT_EQ(vsF(diffuse)[0], 1.f);
  EXPECT_FLOAT_EQ(vsF(diffuse)[1], 0.f);
  // Colours are written as red, green, blue, alpha, so the alpha of 128 lands in the fourth slot
  // as 128 / 255.
  EXPECT_NEAR(vsF(diffuse)[3], 0.50196f, 1e-5f);
  EXPECT_FLOAT_EQ(vsF(emission)[1], 1.f);
  EXPECT_FLOAT_EQ(vsF(shininess)[0], 7.f);
  // The second component of this uniform tells the shader whether there is a texture; it is 2 here
  // because the material has none.
  EXPECT_FLOAT_EQ(vsF(vertexColour)[1], 2.f) << "no texture";
  const int colourMaterial = registerOf(fixed(), "uColorMaterial");
  ASSERT_GE(colourMaterial, 0);
  EXPECT_EQ(d3d9standin::GetStats().vertexRegisters.i[colourMaterial][0], 3);
  const int lighting = registerOf(fixed(), "uLighting");
  ASSERT_GE(lighting, 0);
  EXPECT_EQ(d3d9standin::GetStats().vertexRegisters.b[lighting], TRUE);
}

// Two joints of 12 floats fill six registers. The palette is passed through a global pointer that
// the draw uses up, so it applies to exactly one draw and has to be set again for the next skinned
// one.
TEST_F(D3D9Draw, PaletteGoesInTransposedJointOrderForOneDraw) {
  irr::core::array<irr::f32> palette;
  for (int i = 0; i < 24; ++i) palette.push_back((irr::f32)i);
  g_SkinPalette = &palette;
  draw(SMaterial());
  const int reg = registerOf(fixed(), "uMatrixPalette");
  const int skin = registerOf(fixed(), "uSkinMesh");
  ASSERT_TRUE(reg >= 0 && skin >= 0);
  const auto s = d3d9standin::GetStats();
  // a0, a4, a8, a1 | a5, a9, a2, a6 | a10, a3, a7, a11, then the next joint.
  const float want[24] = {0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, 12, 16, 20, 13, 17, 21, 14, 18, 22, 15, 19, 23};
  // Four floats share a register. Element 9, for instance, is the second float of the third
  // register and must hold source element 3.
  for (int i = 0; i < 24; ++i) EXPECT_FLOAT_EQ(s.vertexRegisters.f[reg + i / 4][i % 4], want[i]) << i;
  EXPECT_EQ(s.vertexRegisters.b[skin], TRUE);
  // The draw clears the pointer. If it stayed set, the next unskinned mesh would be drawn with
  // this palette, and the pointer could outlive the array.
  EXPECT_EQ(g_SkinPalette, nullptr);
  // An unscaled, unrotated matrix with its translation (5, 6, 7) in elements 12 to 14.
  const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
  g_WorldMatrixPointer = world;
  draw(SMaterial());
  // Without a palette the skinning flag has to be written back to false, because boolean registers
  // keep their value between draws.
  EXPECT_EQ(d3d9standin::GetStats().vertexRegisters.b[skin], FALSE);
  // A matrix's registers are its columns: x's translation ends column 0.
  EXPECT_FLOAT_EQ(vsF(registerOf(fixed(), "uWorldMatrix"))[3], 5.f);
  EXPECT_FLOAT_EQ(vsF(registerOf(fixed(), "uWorldMatrix") + 1)[3], 6.f);
}

// Thirty joints would need 360 floats, or 90 registers from the palette's start. The driver cuts
// the upload at the shader's limit instead of writing on past it.
TEST_F(D3D9Draw, PaletteOfMoreThanTwentyJointsIsClamped) {
  irr::core::array<irr::f32> palette;
  for (int i = 0; i < 12 * 30; ++i) palette.push_back(1.f);
  g_SkinPalette = &palette;
  draw(SMaterial());
  const auto writes = d3d9standin::CallsStartingWith(d3d9standin::GetStats(), "SetVertexShaderConstantF");
  // The comparison uses the whole log line, so both the first register and the register count have
  // to match; an upload of the full 90 would not be found.
  bool sawPalette = false;
  const int reg = registerOf(fixed(), "uMatrixPalette");
  for (const std::string& w : writes)
    if (w == "SetVertexShaderConstantF " + std::to_string(reg) + " 60") sawPalette = true;
  EXPECT_TRUE(sawPalette) << "20 joints, 240 floats, 60 registers";
}

// Direct3D 9 puts pixel centres on whole coordinates, so the 2D projection is moved by half a
// pixel to line texels up with pixels. A pixel is 2 / 800 = 0.0025 wide in clip space, which gives
// 0.00125 across, and 1 / 600 = 0.0016667 down the other axis.
TEST_F(D3D9Draw, SetOrthoMatrixShiftsByHalfAPixel) {
  driver->setRenderTargetSize(800, 600);
  // The size set above reaches the matrix register when the 2D mode is bound.
  driver->beginPass2D(0.f);
  const int reg = registerOf(r2d(), "uOrthoMatrix");
  ASSERT_GE(reg, 0);
  // Written transposed: elements 12 and 13 are row 3, the ends of the
  // first two column registers.
  EXPECT_NEAR(vsF(reg)[3], -1.f - 0.00125f, 1e-6f);
  EXPECT_NEAR(vsF(reg + 1)[3], 1.f + 0.0016667f, 1e-6f);
  EXPECT_FLOAT_EQ(vsF(reg)[0], 2.f / 800.f);
}

TEST_F(D3D9Draw, TextureStateWithoutTextureIgnoresTextureColour) {
  // Asks for texture colour while saying that there is no texture. The second request must lose,
  // or the shader would use the colour of a texture that is not there.
  r2d()->setTextureState(false, true, false);
  // The last argument looks the name up in the pixel shader, whose registers are numbered apart
  // from the vertex shader's.
  const int use = registerOf(r2d(), "uUseTexture", true);
  const int useColour = registerOf(r2d(), "uUseTextureColor", true);
  const int ratio = registerOf(r2d(), "uRatio", true);
  ASSERT_TRUE(use >= 0 && useColour >= 0 && ratio >= 0);
  const auto s = d3d9standin::GetStats();
  EXPECT_EQ(s.pixelRegisters.b[use], FALSE);
  EXPECT_EQ(s.pixelRegisters.b[useColour], FALSE);
  EXPECT_EQ(psF(ratio), (std::array<float, 4>{0, 1, 0, 1}));
}

// The first argument of setVariable picks the stage, true for vertex and false for pixel. A name
// that is not found answers false and logs the list of variables that do exist, each with its
// registers.
TEST_F(D3D9Draw, TypedSettersFindSamplersAndListVariables) {
  const float f[4] = {1, 2, 3, 4};
  // Clears the constant writes made earlier, so that the count of zero below speaks only for the
  // sampler call.
  d3d9standin::ClearCallLog();
  EXPECT_TRUE(fixed()->setVariable(false, "uTextureUnit0", f, 1)) << "a sampler answers true";
  EXPECT_EQ(calls("SetPixelShaderConstant"), 0u) << "and writes nothing";
  EXPECT_TRUE(fixed()->setVariable(true, "uEyePos", f, 4));
  EXPECT_EQ(vsF(registerOf(fixed(), "uEyePos")), (std::array<float, 4>{1, 2, 3, 4}));
  EXPECT_FALSE(fixed()->setVariable(true, "uNoSuchName", f, 1));
  EXPECT_EQ(log.count("HLSL Variable to set not found: 'uNoSuchName'. Available variables are:"), 1) << log.all();
  const int first = registerOf(fixed(), "uVertexColor");
  EXPECT_TRUE(log.has("  'uVertexColor' Registers:[begin:" + std::to_string(first) + ", count:1]")) << log.all();
  EXPECT_TRUE(log.has("  'uMatrixPalette' Registers:[begin:")) << log.all();
}

// Leaves the driver closed, so that a test can take the library away or choose a shader directory
// before open, which is when the shaders are built.
class D3D9Shaders : public D3D9Test {};

TEST_F(D3D9Shaders, WithoutD3DXOneErrorPerFunctionAndDrawingGoesOn) {
  // The library has to go before the driver opens, and the access reset makes the driver look its
  // functions up afresh instead of keeping ones it has already found.
  d3dx9standin::RemoveLibrary();
  qd2video::ResetD3DXAccess();
  open();
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(log.count("Could not load shader function D3DXCompileShader from dll, shaders disabled"), 1)
      << log.all();
  EXPECT_EQ(log.count("Could not load shader function D3DXAssembleShader from dll, shaders disabled"), 1)
      << "the normal-map renderers' assembler";
  // Counts both messages together, so a third function reported as missing or a repeat for another
  // shader would fail here.
  EXPECT_EQ(log.count("Could not load shader function"), 2) << "one per function, not per shader" << log.all();
  EXPECT_FALSE(log.has("HLSL Variable to set not found"));
  EXPECT_FALSE(driver->getFixedPipelineShader()->hasShaders());
  ASSERT_TRUE(driver->beginScene());
  driver->beginPass3D();
  driver->setMaterial(SMaterial());
  driver->drawVertexPrimitiveList(kTriangle, 3, kIndices, 1, irr::video::EVT_STANDARD, irr::scene::EPT_TRIANGLES,
                                  irr::video::EIT_16BIT);
  const auto s = d3d9standin::GetStats();
  ASSERT_EQ(s.indexedDraws.size(), 1u);
  // The draw goes through with no vertex shader bound, which leaves the device's fixed-function
  // pipeline to do the work.
  EXPECT_EQ(s.indexedDraws[0].vertexShader, nullptr);
  EXPECT_TRUE(driver->endScene());
}

TEST_F(D3D9Shaders, MissingFilesLogTheOpenErrorTwiceAndNoWarnings) {
  const std::string dir = ::testing::TempDir() + "qd2_d3d9_no_shaders";
  // Removes what an earlier run may have left, so the directory is certain to be empty and the
  // shader files cannot be found in it.
  std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
  open(dir);
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(log.count("Could not open shader file : shaders/CD3D9FixedPipeline.fx"), 2) << log.all();
  EXPECT_EQ(log.count("Could not open shader file : shaders/CD3D9Renderer2D.fx"), 2) << log.all();
  // A shader that did not load has no variables, and a warning for each of its names would bury
  // the real error.
  EXPECT_FALSE(log.has("HLSL Variable to set not found")) << log.all();
}

TEST_F(D3D9Shaders, CompileErrorsCarryTheCompilerText) {
  const std::string dir = ::testing::TempDir() + "qd2_d3d9_bad_shaders";
  std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/shaders'").c_str());
  // Only the fixed-pipeline file is written, and its single line makes the compiler stop with a
  // known text that the log can be searched for.
  std::system(("printf '#error not for this build\\n' > '" + dir + "/shaders/CD3D9FixedPipeline.fx'").c_str());
  open(dir);
  ASSERT_NE(driver, nullptr);
  EXPECT_TRUE(log.has("HLSL vertex shader compilation failed:")) << log.all();
  EXPECT_TRUE(log.has("#error not for this build")) << log.all();
  EXPECT_FALSE(log.has("HLSL pixel shader compilation failed:")) << "the pixel stage is not tried";
  EXPECT_FALSE(driver->getFixedPipelineShader()->hasShaders());
}

// ---- Pixels: without D3DX the device's fixed-function pipeline draws ----

class D3D9Pixels : public D3D9Test {
 protected:
  // The library is removed before open so that no shaders exist. View and projection are identity,
  // so vertex positions are clip coordinates, except that the stored projection still maps depth:
  // z = -0.5 becomes 0.25 and z = 0.5 becomes 0.75.
  void SetUp() override {
    D3D9Test::SetUp();
    d3dx9standin::RemoveLibrary();
    qd2video::ResetD3DXAccess();
    open();
    ASSERT_NE(driver, nullptr);
    ASSERT_TRUE(driver->beginScene(true, true, SColor(255, 0, 0, 0)));
    driver->setTransform(irr::video::ETS_VIEW, irr::core::IdentityMatrix);
    driver->setTransform(irr::video::ETS_PROJECTION, irr::core::IdentityMatrix);
    driver->beginPass3D();
  }
  void TearDown() override {
    if (driver) driver->endScene();
    D3D9Test::TearDown();
  }
  // The lower-left half of the screen at clip depth z.
  void triangle(SColor colour, float z, const SMaterial& m) {
    const S3DVertex v[3] = {S3DVertex(-1, -1, z, 0, 0, 1, colour, 0, 0), S3DVertex(1, -1, z, 0, 0, 1, colour, 1, 0),
                            S3DVertex(-1, 1, z, 0, 0, 1, colour, 0, 1)};
    driver->setMaterial(m);
    driver->drawVertexPrimitiveList(v, 3, kIndices, 1, irr::video::EVT_STANDARD, irr::scene::EPT_TRIANGLES,
                                    irr::video::EIT_16BIT);
  }
  // Reads one pixel of the first render target as 0xRRGGBB, with y = 0 at the top. Rows are a
  // pitch apart, which need not equal the width times four, and the mask drops the top byte so
  // that alpha does not enter the comparisons.
  static irr::u32 pixel(int x, int y) {
    d3d9standin::SurfaceInfo info;
    EXPECT_TRUE(d3d9standin::DescribeSurface(d3d9standin::GetStats().renderTargets[0], &info));
    irr::u32 v;
    std::memcpy(&v, &info.bytes[static_cast<size_t>(y) * info.pitch + x * 4], 4);
    return v & 0xFFFFFFu;
  }
  // Switches culling off, so that the winding of the test triangle cannot decide whether it shows.
  static SMaterial plain() {
    SMaterial m;
    m.BackfaceCulling = false;
    return m;
  }
};

TEST_F(D3D9Pixels, TrianglesReachTheBackBuffer) {
  triangle(SColor(255, 255, 0, 0), 0.f, plain());
  // A point near the lower-left corner lies well inside the triangle, away from its edges, where
  // rasterisation rules would matter. The upper-right one below is just as far outside.
  EXPECT_EQ(pixel(2, qdtest::kD3DH - 3), 0xFF0000u) << "inside";
  EXPECT_EQ(pixel(qdtest::kD3DW - 3, 2), 0x000000u) << "outside keeps the clear colour";
}

// The near triangle goes first. Without a depth test the far one, drawn later, would cover it and
// the pixel would be red.
TEST_F(D3D9Pixels, NearerDepthWins) {
  triangle(SColor(255, 0, 255, 0), -0.5f, plain());
  triangle(SColor(255, 255, 0, 0), 0.5f, plain());
  EXPECT_EQ(pixel(2, qdtest::kD3DH - 3), 0x00FF00u);
  SMaterial always = plain();
  always.ZBuffer = irr::video::ECFN_NEVER;  // depth test off
  // This triangle lies behind both others, so blue can appear only when the depth comparison is
  // skipped.
  triangle(SColor(255, 0, 0, 255), 0.9f, always);
  EXPECT_EQ(pixel(2, qdtest::kD3DH - 3), 0x0000FFu);
}

TEST_F(D3D9Pixels, TranslucentDiffuseBlendsOverTheBackground) {
  SMaterial m = plain();
  // The material's alpha is what turns blending on, as for any solid material; the vertex colour
  // carries the same alpha of 128.
  m.DiffuseColor.setAlpha(128);
  triangle(SColor(128, 255, 0, 0), 0.f, m);
  // The top byte is already masked away, so the shift leaves red alone. 255 times 128 / 255 over
  // black is 128, and the tolerance of 1 allows for rounding.
  const irr::u32 red = pixel(2, qdtest::kD3DH - 3) >> 16;
  EXPECT_NEAR((int)red, 128, 1) << "half of red over black";
}

// ---- Library 2D lists, multiple targets, shader materials ----

TEST_F(D3D9Draw, TwoDListsTakeBlendingFromTheMaterialType) {
  // Type 24 appears twice because its parameter decides: the same type blends with one value and
  // not with the other. That opaque row follows blended ones, so it also shows that blending is
  // switched off again.
  const struct {
    irr::s32 type;
    float param;
    DWORD blend;
  } cases[] = {{0, 0.f, FALSE}, {16, 0.f, TRUE}, {13, 0.f, TRUE}, {24, (float)0x1000, TRUE}, {24, 0.f, FALSE}};
  for (const auto& c : cases) {
    SMaterial m;
    m.MaterialType = (irr::video::E_MATERIAL_TYPE)c.type;
    m.MaterialTypeParam = c.param;
    driver->setMaterial(m);
    driver->draw2DVertexPrimitiveList(kTriangle, 3, kIndices, 1);
    EXPECT_EQ(state("ALPHABLENDENABLE"), c.blend) << c.type << " " << c.param;
  }
}

// Direct3D 9 has no line loop: the indices go as a strip and the closing
// segment joins the last index to the first, in either index width.
TEST_F(D3D9Draw, LineLoopsCloseFromTheLastIndexToTheFirst) {
  const S3DVertex square[4] = {S3DVertex(-0.5f, -0.5f, 0, 0, 0, 1, SColor(255, 255, 255, 255), 0, 0),
                               S3DVertex(0.5f, -0.5f, 0, 0, 0, 1, SColor(255, 255, 255, 255), 0, 0),
                               S3DVertex(0.5f, 0.5f, 0, 0, 0, 1, SColor(255, 255, 255, 255), 0, 0),
                               S3DVertex(-0.5f, 0.5f, 0, 0, 0, 1, SColor(255, 255, 255, 255), 0, 0)};
  // Neither loop starts at vertex 0, so a closing segment wrongly drawn to vertex 0 instead of the
  // loop's first index would be caught.
  const irr::u16 loop16[4] = {2, 1, 0, 3};
  const irr::u32 loop32[4] = {1, 2, 3, 0};
  driver->setMaterial(SMaterial());
  driver->drawVertexPrimitiveList(square, 4, loop16, 4, irr::video::EVT_STANDARD, irr::scene::EPT_LINE_LOOP,
                                  irr::video::EIT_16BIT);
  driver->drawVertexPrimitiveList(square, 4, loop32, 4, irr::video::EVT_STANDARD, irr::scene::EPT_LINE_LOOP,
                                  irr::video::EIT_32BIT);
  const std::vector<d3d9standin::IndexedDraw> draws = d3d9standin::GetStats().indexedDraws;
  // Two draws for each loop: an open strip over all four indices, then a single line that closes
  // it, from 3 to 2 for the first loop and from 0 to 1 for the second.
  ASSERT_EQ(draws.size(), 4u);
  EXPECT_EQ(draws[0].type, D3DPT_LINESTRIP);
  EXPECT_EQ(draws[0].indices, (std::vector<std::uint32_t>{2, 1, 0, 3}));
  EXPECT_EQ(draws[1].type, D3DPT_LINELIST);
  EXPECT_EQ(draws[1].indices, (std::vector<std::uint32_t>{3, 2}));
  EXPECT_EQ(draws[2].indices, (std::vector<std::uint32_t>{1, 2, 3, 0}));
  EXPECT_EQ(draws[3].type, D3DPT_LINELIST);
  EXPECT_EQ(draws[3].indices, (std::vector<std::uint32_t>{0, 1}));
}

// A mesh buffer that asks for hardware mapping draws from vertex and index
// buffers: the draw reads what the buffers hold, a change of the mesh
// buffer is written again, skinning vertices draw from memory, and a reset
// (which needs every default-pool buffer gone) brings them back.
TEST_F(D3D9Draw, MappedMeshBuffersDrawFromDeviceBuffers) {
  // Drops the size limit, since a mesh of three vertices could otherwise be too small to be given
  // device buffers.
  driver->setMinHardwareBufferVertexCount(0);
  driver->setMaterial(SMaterial());
  irr::scene::SMeshBuffer* mb = new irr::scene::SMeshBuffer();
  for (const S3DVertex& v : kTriangle) mb->Vertices.push_back(v);
  // Reversed on purpose, so the recorded indices can be told apart from the usual 0, 1, 2 and must
  // have come from this mesh buffer.
  for (irr::u16 i : {2, 1, 0}) mb->Indices.push_back(i);
  mb->setHardwareMappingHint(irr::scene::EHM_STATIC);
  driver->drawMeshBuffer(mb);
  d3d9standin::Stats st = d3d9standin::GetStats();
  EXPECT_EQ(st.bufferDraws, 1);
  // One vertex buffer and one index buffer.
  EXPECT_EQ(st.buffersCreated, 2);
  ASSERT_FALSE(st.indexedDraws.empty());
  EXPECT_EQ(st.indexedDraws.back().indices, (std::vector<std::uint32_t>{2, 1, 0}));
  ASSERT_EQ(st.indexedDraws.back().vertexBytes.size(), 3 * sizeof(S3DVertex));
  // The second vertex's position (its first three floats).
  float drawn[3];
  std::memcpy(drawn, st.indexedDraws.back().vertexBytes.data() + sizeof(S3DVertex), sizeof drawn);
  EXPECT_EQ(irr::core::vector3df(drawn[0], drawn[1], drawn[2]), kTriangle[1].Pos);

  // Changed vertices reach the next draw; the buffers are kept.
  mb->Vertices[1].Pos.X = 0.75f;
  // Marks the vertices as changed, which is how the driver learns that its copy is out of date.
  mb->setDirty(irr::scene::EBT_VERTEX);
  driver->drawMeshBuffer(mb);
  st = d3d9standin::GetStats();
  EXPECT_EQ(st.bufferDraws, 2);
  // Still two, so the new vertices were written into the existing buffer and no second one was
  // made.
  EXPECT_EQ(st.buffersCreated, 2);
  std::memcpy(drawn, st.indexedDraws.back().vertexBytes.data() + sizeof(S3DVertex), sizeof drawn);
  EXPECT_FLOAT_EQ(drawn[0], 0.75f);

  // Skinning vertices: no buffers, drawn from memory.
  irr::scene::CMeshBuffer<irr::video::S3DVertexSkinning>* skinned =
      new irr::scene::CMeshBuffer<irr::video::S3DVertexSkinning>();
  skinned->Vertices.push_back(irr::video::S3DVertexSkinning());
  skinned->Vertices.push_back(irr::video::S3DVertexSkinning());
  skinned->Vertices.push_back(irr::video::S3DVertexSkinning());
  for (irr::u16 i : {0, 1, 2}) skinned->Indices.push_back(i);
  skinned->setHardwareMappingHint(irr::scene::EHM_STATIC);
  const size_t before = d3d9standin::GetStats().indexedDraws.size();
  driver->drawMeshBuffer(skinned);
  st = d3d9standin::GetStats();
  // The count of buffer draws stands still while the number of indexed draws grows by one, which
  // shows that the skinned mesh was drawn from memory in spite of its static hint.
  EXPECT_EQ(st.bufferDraws, 2);
  EXPECT_EQ(st.indexedDraws.size(), before + 1);
  skinned->drop();

  // The buffers go before the reset and come back for the next draw.
  driver->endScene();
  // The size stays the same; the call is made for the device reset it causes. The scene is ended
  // before it and begun again after it.
  driver->OnResize(dimension2du(qdtest::kD3DW, qdtest::kD3DH));
  EXPECT_FALSE(log.has("Resetting failed")) << log.all();
  ASSERT_TRUE(driver->beginScene());
  driver->drawMeshBuffer(mb);
  st = d3d9standin::GetStats();
  EXPECT_EQ(st.bufferDraws, 3);
  // Counts buffers that exist now, not those ever created. More than two would mean that the old
  // pair survived the reset.
  EXPECT_EQ(st.buffersAlive, 2);
  mb->drop();
}

// Stencil shadows: each volume is drawn twice by position only, counting
// up on one side and down on the other (z-pass on the depth test's pass,
// z-fail on its failure); the fill covers the screen where the count is
// not zero, blended by its colours' alpha; the next 3D draw has its shaders
// and no stencil test again.
TEST_F(D3D9Test, StencilShadowsCountVolumesThenFill) {
  // Has to be set before open, because the depth and stencil surface is chosen when the device is
  // created.
  params.Stencilbuffer = true;
  open();
  ASSERT_TRUE(driver->getStencilBuffer());
  ASSERT_TRUE(driver->beginScene(true, true, SColor(255, 200, 200, 200)));
  irr::core::array<irr::core::vector3df> volume;
  // Two triangles that form a unit square at depth 0.5, given as six separate points because a
  // shadow volume has no indices.
  for (const irr::core::vector3df& p : {irr::core::vector3df(0, 0, 0.5f), irr::core::vector3df(1, 0, 0.5f),
                                        irr::core::vector3df(0, 1, 0.5f), irr::core::vector3df(1, 0, 0.5f),
                                        irr::core::vector3df(1, 1, 0.5f), irr::core::vector3df(0, 1, 0.5f)})
    volume.push_back(p);
  auto state = [](const char* name) { return d3d9standin::RenderState(d3d9standin::GetStats(), name); };
  auto calls = [](const std::string& prefix) {
    return d3d9standin::CallsStartingWith(d3d9standin::GetStats(), prefix);
  };
  for (bool zfail : {false, true}) {
    // Starts the log afresh for each method, so the lists of calls compared below hold this
    // volume's calls only.
    d3d9standin::ClearCallLog();
    const size_t before = d3d9standin::GetStats().draws.size();
    driver->drawStencilShadowVolume(volume, zfail);
    const d3d9standin::Stats st = d3d9standin::GetStats();
    ASSERT_EQ(st.draws.size(), before + 2) << zfail;
    for (size_t k = before; k < st.draws.size(); ++k) {
      // Six positions of 12 bytes each, two triangles to a draw, with no normals, colours or
      // texture coordinates.
      EXPECT_EQ(st.draws[k].fvf, D3DFVF_XYZ);
      EXPECT_EQ(st.draws[k].primitives, 2u);
      EXPECT_EQ(st.draws[k].vertices.size(), 6 * sizeof(irr::core::vector3df));
    }
    EXPECT_EQ(st.vertexShader, nullptr);
    EXPECT_EQ(state("STENCILENABLE"), (DWORD)TRUE);
    EXPECT_EQ(state("ZWRITEENABLE"), (DWORD)FALSE);
    // Zero times the source plus one times the target leaves the picture as it was, so the volume
    // changes only the stencil count. Depth writes are off for the same reason: the volume must
    // not hide anything.
    EXPECT_EQ(state("SRCBLEND"), (DWORD)D3DBLEND_ZERO);
    EXPECT_EQ(state("DESTBLEND"), (DWORD)D3DBLEND_ONE);
    EXPECT_EQ(state("STENCILFUNC"), (DWORD)D3DCMP_ALWAYS);
    const char* counted = zfail ? "SetRenderState STENCILZFAIL" : "SetRenderState STENCILPASS";
    const std::vector<std::string> counts = calls(counted);
    // Only the last two writes matter, because the state may be set to another value before the
    // counting starts.
    ASSERT_GE(counts.size(), 2u);
    EXPECT_EQ(counts[counts.size() - 2], std::string(counted) + " 4") << "increment first";
    EXPECT_EQ(counts.back(), std::string(counted) + " 5") << "then decrement";
    EXPECT_EQ(state(zfail ? "STENCILPASS" : "STENCILZFAIL"), (DWORD)D3DSTENCILOP_KEEP);
    // 2 is D3DCULL_CW and 3 is D3DCULL_CCW. Both methods draw both sides, but z-fail takes them in
    // the opposite order. As the increment goes with the first draw, the order decides which side
    // counts up.
    const std::vector<std::string> cullFirstCw = {"SetRenderState CULLMODE 2", "SetRenderState CULLMODE 3"};
    const std::vector<std::string> cullFirstCcw = {"SetRenderState CULLMODE 3", "SetRenderState CULLMODE 2"};
    EXPECT_EQ(calls("SetRenderState CULLMODE"), zfail ? cullFirstCw : cullFirstCcw);
  }

  // The fill: half-transparent black over the whole screen, then the
  // stencil buffer cleared.
  const SColor shade(128, 0, 0, 0);
  driver->drawStencilShadow(true, shade, shade, shade, shade);
  // Direct3D compares the reference with the stored value, so 1 <= count passes wherever at least
  // one volume is still counted.
  EXPECT_EQ(state("STENCILFUNC"), (DWORD)D3DCMP_LESSEQUAL);
  EXPECT_EQ(state("STENCILREF"), 1u);
  EXPECT_EQ(state("ZENABLE"), (DWORD)D3DZB_FALSE);
  EXPECT_EQ(state("ALPHABLENDENABLE"), (DWORD)TRUE);
  // The first argument asked for the stencil clear. Colour and depth must not be in the flags, or
  // the finished picture would be lost with it.
  EXPECT_EQ(d3d9standin::GetStats().lastClearFlags, (DWORD)D3DCLEAR_STENCIL);
  d3d9standin::SurfaceInfo back;
  ASSERT_TRUE(d3d9standin::DescribeSurface(d3d9standin::GetStats().renderTargets[0], &back));
  for (const auto& [x, y] : {std::pair<int, int>{0, 0}, {qdtest::kD3DW - 1, qdtest::kD3DH - 1}, {30, 20}}) {
    irr::u32 v;
    std::memcpy(&v, &back.bytes[y * back.pitch + x * 4], 4);
    // Black at alpha 128 leaves 127 / 255 of the background: 200 becomes 99.6, which rounds to
    // 100, or 0x64 in each channel.
    EXPECT_EQ(v & 0xFFFFFFu, 0x646464u) << x << " " << y;
  }

  // A 3D draw afterwards: shaders again, no stencil test.
  SMaterial m;
  driver->setMaterial(m);
  driver->drawVertexPrimitiveList(kTriangle, 3, kIndices, 1, irr::video::EVT_STANDARD, irr::scene::EPT_TRIANGLES,
                                  irr::video::EIT_16BIT);
  // The volumes were drawn without a vertex shader, so the next ordinary draw has to bind its own
  // again.
  EXPECT_NE(d3d9standin::GetStats().vertexShader, nullptr);
  EXPECT_EQ(state("STENCILENABLE"), (DWORD)FALSE);
  driver->endScene();
}

// Without a stencil buffer shadows draw nothing.
TEST_F(D3D9Draw, StencilShadowsNeedAStencilBuffer) {
  ASSERT_FALSE(driver->getStencilBuffer());
  irr::core::array<irr::core::vector3df> volume;
  for (int i = 0; i < 3; ++i) volume.push_back(irr::core::vector3df((float)i, 0, 0));
  // Adds up plain and indexed draws, since a shadow drawn by either route would be a failure.
  const size_t before = d3d9standin::GetStats().draws.size() + d3d9standin::GetStats().indexedDraws.size();
  driver->drawStencilShadowVolume(volume, false);
  driver->drawStencilShadow();
  EXPECT_EQ(d3d9standin::GetStats().draws.size() + d3d9standin::GetStats().indexedDraws.size(), before);
}

// Each target carries its own colour mask. The first has all four channels, 1 + 2 + 4 + 8 = 15,
// and the second only red and alpha, 1 + 8 = 9.
TEST_F(D3D9Draw, MultipleTargetsGetTheirWriteMasks) {
  irr::video::ITexture* a = driver->addRenderTargetTexture(dimension2du(8, 8), "mrt0");
  irr::video::ITexture* b = driver->addRenderTargetTexture(dimension2du(8, 8), "mrt1");
  irr::video::ITexture* small = driver->addRenderTargetTexture(dimension2du(4, 4), "mrt2");
  irr::core::array<irr::video::IRenderTarget> targets;
  targets.push_back(irr::video::IRenderTarget(a));
  targets.push_back(
      irr::video::IRenderTarget(b, (irr::video::E_COLOR_PLANE)(irr::video::ECP_RED | irr::video::ECP_ALPHA)));
  ASSERT_TRUE(driver->setRenderTarget(targets, false, false));
  auto s = d3d9standin::GetStats();
  EXPECT_NE(s.renderTargets[1], nullptr);
  EXPECT_EQ(d3d9standin::RenderState(s, "COLORWRITEENABLE"), 15u);
  EXPECT_EQ(d3d9standin::RenderState(s, "COLORWRITEENABLE1"), 9u);
  // A target of another size is left out.
  targets.push_back(irr::video::IRenderTarget(small));
  // A target of the wrong size costs only its own slot. The call still succeeds with the two that
  // match, and the third slot stays empty.
  ASSERT_TRUE(driver->setRenderTarget(targets, false, false));
  EXPECT_TRUE(log.has("Render target texture has wrong size.")) << log.all();
  EXPECT_EQ(d3d9standin::GetStats().renderTargets[2], nullptr);
  ASSERT_TRUE(driver->setRenderTarget((irr::video::ITexture*)nullptr, false, false));
  EXPECT_EQ(d3d9standin::GetStats().renderTargets[1], nullptr) << "further targets are unset";
  irr::core::array<irr::video::IRenderTarget> none;
  none.push_back(irr::video::IRenderTarget(nullptr));
  // An array without one usable target is refused, unlike the null texture above, which means the
  // back buffer.
  EXPECT_FALSE(driver->setRenderTarget(none, false, false));
  EXPECT_TRUE(log.has("Fatal Error: No valid MRT found.")) << log.all();
}

TEST_F(D3D9Draw, ShaderMaterials) {
  // Assembly programs register a material type of their own.
  const irr::s32 type = driver->addShaderMaterial("vs.1.1\nmov oPos, v0\n", "ps.2.0\nmov oC0, c0\n");
  // The new type takes the next free index after 0 to 24, and the renderer count grows with it.
  EXPECT_EQ(type, 25);
  EXPECT_EQ(driver->getMaterialRendererCount(), 26u);
  // High-level ones are built and dropped again: no type.
  const irr::s32 hl = driver->getGPUProgrammingServices()->addHighLevelShaderMaterial("float4 c; float4 v() : POSITION { return c; }", "v",
                                                         irr::video::EVST_VS_3_0, nullptr, "p",
                                                         irr::video::EPST_PS_3_0);
  // -1 means that no type was registered, and the unchanged count below confirms that no renderer
  // was left behind.
  EXPECT_EQ(hl, -1);
  EXPECT_EQ(driver->getMaterialRendererCount(), 26u);
  // Name-based setters go to the current material's renderer; the family's
  // renderers have no variables.
  SMaterial m;
  driver->setMaterial(m);
  const float f = 1.f;
  EXPECT_FALSE(driver->setVertexShaderConstant("x", &f, 1));
  EXPECT_TRUE(log.has("Invalid material to set variable in.")) << log.all();
  // Register-based ones write the device's registers.
  const float four[4] = {1, 2, 3, 4};
  // Writes one group of four floats from register 40 on, without looking up any variable name.
  driver->setPixelShaderConstant(four, 40, 1);
  EXPECT_EQ(psF(40), (std::array<float, 4>{1, 2, 3, 4}));
}

}  // namespace
