// The OpenGL driver's drawing half for real (SDL offscreen on Mesa): the
// shader files compile and every name resolves, the uniforms each operation
// writes (read back from the programs), 2D and 3D pixels, depth writes and
// how often the mode states are applied.
#include <gtest/gtest.h>

#include <unistd.h>

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "COpenGLDriver.h"
#include "COpenGLShaders.h"
#include "COpenGLTexture.h"
#include "CVideoEx.h"
#include "FixedPipelineContract.h"
#include "SHMSpecial.h"
#include "SCommandCache.h"
#include "SMeshBuffer.h"
#include "ShaderMode.h"
#include "irrlicht.h"
#include "support/video/gl_readback.h"
#include "support/video/log_capture.h"
#include "support/test_env.h"
#include "support/video/scene_builders.h"
#include "tools/mesh/skinned_ribbon.h"
#include "win32/window.h"

using irr::core::dimension2du;
using irr::video::COpenGLDriver;
using irr::video::S3DVertex;
using irr::video::SColor;
using irr::video::SColorf;
using irr::video::SMaterial;

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr int kW = 64, kH = 48;

class GLDraw : public ::testing::Test {
 protected:
  // Opens a device whose shader files come from `dir` (the sample data's
  // shaders unless a test writes its own).
  void open(const std::string& dir = QD2_DEMO_DIR, dimension2du size = dimension2du(kW, kH)) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    irr::SIrrlichtCreationParameters p;
    p.DriverType = irr::video::EDT_OPENGL;
    p.WindowSize = size;
    p.ZBufferBits = 24;
    p.Stencilbuffer = stencil;
    p.EventReceiver = &log;
    p.LoggingLevel = irr::ELL_DEBUG;
    device = irr::createDeviceEx(p);
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_NE(device, nullptr) << log.all();
    driver = static_cast<COpenGLDriver*>(device->getVideoDriver());
    fixed = driver->getFixedPipelineShader();
    r2d = driver->getRenderer2D();
  }
  void TearDown() override {
    qd2video::VideoEx().reset();
    g_SkinPalette = nullptr;
    g_WorldMatrixPointer = nullptr;
    if (device) device->drop();
  }

  irr::video::ITexture* texture(const char* name, dimension2du size, std::vector<SColor> pixels) {
    return qdtest::AddPixelTexture(driver, name, size, pixels);
  }

  // A quad of S3DVertex from (x0, y0) to (x1, y1), texture v 0 at y0.
  irr::scene::SMeshBuffer* quad(float x0, float y0, float x1, float y1, float z = 0) {
    irr::scene::SMeshBuffer* mb = qdtest::NewQuad(x0, y0, x1, y1, z);
    buffers.emplace_back(mb);
    return mb;
  }

  // A 3D frame with identity view and projection: positions are clip space.
  void begin3D(SColor clear = SColor(255, 0, 0, 0)) {
    driver->beginScene(true, true, clear);
    driver->setTransform(irr::video::ETS_VIEW, irr::core::IdentityMatrix);
    driver->setTransform(irr::video::ETS_PROJECTION, irr::core::IdentityMatrix);
    driver->beginPass3D();
  }
  SMaterial plain(irr::s32 type = 0) {
    SMaterial m;
    m.MaterialType = (irr::video::E_MATERIAL_TYPE)type;
    m.Lighting = false;
    m.BackfaceCulling = false;
    return m;
  }

  float uniformF(irr::u32 program, const char* name, int index = 0) {
    float v[16] = {};
    glGetUniformfv(program, glGetUniformLocation(program, name), v);
    return v[index];
  }
  std::vector<float> uniformFv(irr::u32 program, const char* name, int n) {
    std::vector<float> v(16);
    glGetUniformfv(program, glGetUniformLocation(program, name), v.data());
    v.resize(n);
    return v;
  }
  int uniformI(irr::u32 program, const char* name, int index = 0) {
    int v[4] = {};
    glGetUniformiv(program, glGetUniformLocation(program, name), v);
    return v[index];
  }
  SColor pixel(int x, int y) { return SColor(qdtest::ReadGLPixels(0, 0, kW, kH).at(x, y)); }
  float depthAt(int x, int y) {
    float d = -1;
    glReadPixels(x, kH - 1 - y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
    return d;
  }

  bool stencil = false;  // ask for a stencil buffer
  qdtest::LogCapture log;
  irr::IrrlichtDevice* device = nullptr;
  COpenGLDriver* driver = nullptr;
  irr::video::COpenGLFixedPipelineShader* fixed = nullptr;
  irr::video::COpenGLRenderer2D* r2d = nullptr;
  struct Drop {
    void operator()(irr::scene::SMeshBuffer* b) const { b->drop(); }
  };
  std::vector<std::unique_ptr<irr::scene::SMeshBuffer, Drop>> buffers;
};

#define EXPECT_COLOUR(c, r, g, b)             \
  do {                                        \
    SColor got_ = (c);                        \
    EXPECT_NEAR(got_.getRed(), r, 3);         \
    EXPECT_NEAR(got_.getGreen(), g, 3);       \
    EXPECT_NEAR(got_.getBlue(), b, 3);        \
  } while (0)

TEST_F(GLDraw, ShaderFilesCompileAndEveryNameResolves) {
  open();
  EXPECT_EQ(log.count("Unable to find uniform"), 0) << log.all();
  EXPECT_EQ(log.count("failed to"), 0) << log.all();
  ASSERT_NE(fixed->getProgram(), 0u);
  ASSERT_NE(r2d->getProgram(), 0u);
  for (irr::u32 i = 0; i < qd2video::kFixedPipelineUniformCount; ++i)
    EXPECT_NE(fixed->getUniform(i).Location, -1) << qd2video::kFixedPipelineUniformNames[i];
  for (irr::u32 i = 0; i < qd2video::kRenderer2DUniformCount; ++i)
    EXPECT_NE(r2d->getUniform(i).Location, -1) << qd2video::kRenderer2DUniformNames[i];
  for (irr::u32 i : {1u, 29u, 30u, 31u, 32u, 80u, 82u})
    EXPECT_NE(fixed->getFragmentLocation(i), -1) << qd2video::FragmentLightingNames()[i];
  for (irr::u32 i : {36u, 38u}) EXPECT_NE(r2d->getCombinerLocation(i), -1) << qd2video::FragmentCombinerNames()[i];
  EXPECT_FLOAT_EQ(uniformF(fixed->getProgram(), "dmp_FragOperation.wScale"), 0.01f);
  // The attributes sit at their fixed locations.
  for (irr::u32 i = 0; i < qd2video::kVertexAttributeCount; ++i)
    EXPECT_EQ(glGetAttribLocation(fixed->getProgram(), qd2video::kVertexAttributeNames[i]), (int)i);
  EXPECT_EQ(glGetAttribLocation(r2d->getProgram(), "inTexCoord0"), 3);
}

// Shader folders a test makes: none of the files, empty ones, ones that do
// not compile, and programs that declare none of the names.
struct BrokenShaders {
  const char* name;
  const char* text;  // null: no files at all
  int unableLines;
  const char* line;  // one line of the log, exactly
};

class GLDrawBroken : public GLDraw, public ::testing::WithParamInterface<BrokenShaders> {};

TEST_P(GLDrawBroken, DrivingGoesOnWithoutPrograms) {
  const BrokenShaders& c = GetParam();
  // A folder of this process's own: other runs of the suite may be going on at the same time.
  const std::string dir = qdtest::MakeTempDir(std::string("gl_shaders_") + c.name);
  std::filesystem::create_directories(dir + "/shaders");
  if (c.text) {
    for (const char* f : {"COGL2FixedPipeline.vsh", "COGL2FixedPipeline.fsh", "COGL2Renderer2D.vsh",
                          "COGL2Renderer2D.fsh"}) {
      std::ofstream out(dir + "/shaders/" + f, std::ios::binary);
      std::string text = c.text;
      // A program of one vertex and one fragment stage.
      if (text == "main") text = std::string(f).find(".vsh") != std::string::npos
                                     ? "void main() { gl_Position = vec4(0.0); }"
                                     : "void main() { gl_FragColor = vec4(1.0); }";
      out << text;
    }
  }
  open(dir);
  EXPECT_EQ(log.count("Unable to find uniform"), c.unableLines) << log.all();
  EXPECT_TRUE(log.hasLine(c.line)) << log.all();
  // Drawing goes on.
  begin3D();
  SMaterial m = plain();
  driver->setMaterial(m);
  g_WorldMatrixPointer = kIdentity;
  driver->drawMeshBuffer(quad(-1, -1, 1, 1));
  driver->beginPass2D(0);
  driver->draw2DMeshBuffer(nullptr, quad(0, 0, 10, 10), {0, 0}, 0, SColorf(1, 1, 1, 1), false,
                           irr::core::IdentityMatrix);
  driver->drawStereoPlane(0);
  EXPECT_TRUE(driver->endScene());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GLDrawBroken,
    ::testing::Values(
        BrokenShaders{"Missing", nullptr, 0, "Could not open shader file : shaders/COGL2FixedPipeline.vsh"},
        BrokenShaders{"Empty", "", 0, "shaders/COGL2Renderer2D.fsh shader file is empty"},
        BrokenShaders{"NotGLSL", "this is not a shader", 0, "GLSL shader failed to compile"},
        BrokenShaders{"DeclaresNone", "main", 44 + 11, "Unable to find uniform : uOrthoMatrix"}),
    [](const ::testing::TestParamInfo<BrokenShaders>& i) { return std::string(i.param.name); });

TEST_F(GLDraw, MaterialUniformsFollowTheMaterial) {
  open();
  const irr::u32 p = fixed->getProgram();
  begin3D();
  SMaterial m = plain();
  m.DiffuseColor = SColor(128, 255, 0, 0);
  fixed->bindProgram();
  fixed->applyMaterial(m);
  fixed->OnRender(driver, irr::video::EVT_STANDARD);
  EXPECT_EQ(uniformI(p, "uUseTexture", 0), 0);
  EXPECT_FLOAT_EQ(uniformF(p, "uVertexColor", 1), 2.f);
  EXPECT_FLOAT_EQ(uniformF(p, "uVertexColor", 0), 1.f);
  EXPECT_NEAR(uniformF(p, "uMaterialDiffuse", 3), 0.50196f, 1e-5);
  EXPECT_FLOAT_EQ(uniformF(p, "uMaterialDiffuse", 0), 1.f);

  // A render-target texture: the transposed correction, slot 0 flagged.
  irr::video::ITexture* rt = driver->addRenderTargetTexture(dimension2du(8, 8), "target");
  m.TextureLayer[0].Texture = rt;
  fixed->applyMaterial(m);
  fixed->OnRender(driver, irr::video::EVT_STANDARD);
  EXPECT_EQ(uniformI(p, "uUseTexture", 0), 1);
  EXPECT_FLOAT_EQ(uniformF(p, "uVertexColor", 1), 4.f);
  EXPECT_EQ(uniformI(p, "uUseTexMatrix[0]"), 1);
  EXPECT_EQ(uniformI(p, "uUseTexMatrix[1]"), 0);
  const std::vector<float> got = uniformFv(p, "uTextureMatrix[0]", 16);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(got[r * 4 + c], qd2video::kGLRenderTargetCorrection[c * 4 + r]) << r << "," << c;

  // The scene's "vertex_color" false: 0 during the pass only.
  qd2video::VideoEx().g_VertexColorFlag = 0;
  fixed->applyMaterial(m);
  EXPECT_FLOAT_EQ(uniformF(p, "uVertexColor", 0), 0.f);
  qd2video::VideoEx().g_VertexColorFlag = 1;
  fixed->applyMaterial(m);
  EXPECT_FLOAT_EQ(uniformF(p, "uVertexColor", 0), 1.f);
}

TEST_F(GLDraw, PaletteAppliesToOneDrawAndWorldMatrixToTheRest) {
  open();
  const irr::u32 p = fixed->getProgram();
  begin3D();
  fixed->bindProgram();
  irr::core::array<irr::f32> palette;
  for (int i = 0; i < 24; ++i) palette.push_back(0.5f + i);
  const float world[16] = {2, 0, 0, 3, 0, 2, 0, 4, 0, 0, 2, 5, 0, 0, 0, 1};
  g_WorldMatrixPointer = world;
  g_SkinPalette = &palette;
  fixed->OnRender(driver, irr::video::EVT_SKINNING);
  EXPECT_EQ(g_SkinPalette, nullptr);
  EXPECT_EQ(uniformI(p, "uSkinMesh"), 1);
  for (int v = 0; v < 6; ++v) {
    const std::vector<float> row = uniformFv(p, ("uMatrixPalette[" + std::to_string(v) + "]").c_str(), 4);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(row[k], palette[v * 4 + k]);
  }
  EXPECT_EQ(uniformF(p, "uMatrixPalette[6]"), 0.f) << "2 joints write 6 vec4";
  fixed->OnRender(driver, irr::video::EVT_STANDARD);
  EXPECT_EQ(uniformI(p, "uSkinMesh"), 0);
  EXPECT_EQ(uniformFv(p, "uWorldMatrix", 16), std::vector<float>(world, world + 16));

  // The next pass forgets the pointer: a draw publishing none keeps the
  // matrix uploaded last even after the old one is overwritten.
  std::vector<float> gone(world, world + 16);
  g_WorldMatrixPointer = gone.data();
  driver->beginPass3D();
  EXPECT_EQ(g_WorldMatrixPointer, nullptr);
  gone.assign(16, -7.f);
  fixed->OnRender(driver, irr::video::EVT_STANDARD);
  EXPECT_EQ(uniformFv(p, "uWorldMatrix", 16), std::vector<float>(world, world + 16));
}

// A subclass whose class table is longer than the uniform table.
class LongTable : public irr::video::COpenGLSLMaterialRenderer {
 public:
  LongTable(COpenGLDriver* d, irr::s32 count) : COpenGLSLMaterialRenderer(d) {
    static std::vector<const char*> names(300, "uColor");
    static std::vector<irr::s32> types(300, GL_FLOAT_VEC4);
    accepted = setClassTable(names.data(), types.data(), count);
  }
  bool accepted = false;
};

TEST_F(GLDraw, ClassTableLongerThanTheUniformTableIsRefused) {
  open();
  LongTable fits(driver, 256), tooLong(driver, 257);
  EXPECT_TRUE(fits.accepted);
  EXPECT_FALSE(tooLong.accepted);
  EXPECT_TRUE(log.has("Uniform table too long")) << log.all();
}

TEST_F(GLDraw, TypedAndNamedUploadsCountElements) {
  open();
  const irr::u32 p = fixed->getProgram();
  fixed->bindProgram();
  float matrices[64];
  for (int i = 0; i < 64; ++i) matrices[i] = static_cast<float>(i);
  fixed->setUniform(matrices, 4, qd2video::kUTextureMatrix);
  EXPECT_EQ(uniformF(p, "uTextureMatrix[3]", 15), 63.f) << "count 4 of a mat4 writes 4 matrices";
  const float vectors[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_TRUE(fixed->setPixelShaderConstant("uMatrixPalette", vectors, 8));
  EXPECT_EQ(uniformFv(p, "uMatrixPalette[1]", 4), (std::vector<float>{5, 6, 7, 8}));
  EXPECT_FALSE(fixed->setPixelShaderConstant("uNoSuchName", vectors, 8));

  // A material of the same type without the reset flag leaves the program.
  glUseProgram(r2d->getProgram());
  SMaterial a = plain(), b = plain();
  fixed->irr::video::COpenGLSLMaterialRenderer::OnSetMaterial(a, b, false, driver);
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, (GLint)r2d->getProgram());
  b.MaterialType = irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL;
  fixed->irr::video::COpenGLSLMaterialRenderer::OnSetMaterial(a, b, false, driver);
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, (GLint)p);
}

// 2D blending: the quad covers the left half of the window.
struct Blend2D {
  const char* name;
  float alpha;
  int blendMode;
  int reverseSubtract;
  SColor clear;
  SColorf colour;
  int r, g, b;
};

class GLDraw2D : public GLDraw, public ::testing::WithParamInterface<Blend2D> {};

TEST_P(GLDraw2D, BlendsAsTheSpriteModesSay) {
  const Blend2D& c = GetParam();
  open();
  qd2video::VideoEx().g_SpriteBlendMode = c.blendMode;
  qd2video::VideoEx().g_SpriteReverseSubtract = c.reverseSubtract;
  driver->beginScene(true, true, c.clear);
  driver->beginPass2D(0);
  SColorf colour = c.colour;
  colour.a = c.alpha;
  driver->draw2DMeshBuffer(nullptr, quad(0, 0, kW / 2, kH), {0, 0}, 0, colour, false, irr::core::IdentityMatrix);
  EXPECT_COLOUR(pixel(8, 20), c.r, c.g, c.b);
  EXPECT_COLOUR(pixel(kW - 8, 20), c.clear.getRed(), c.clear.getGreen(), c.clear.getBlue());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GLDraw2D,
    ::testing::Values(
        Blend2D{"HalfAlpha", 0.5f, 0, 0, SColor(255, 0, 0, 0), SColorf(1, 1, 1), 128, 128, 128},
        Blend2D{"Opaque", 1.f, 0, 0, SColor(255, 0, 0, 100), SColorf(0.8f, 0, 0), 204, 0, 0},
        Blend2D{"Additive", 1.f, 1, 0, SColor(255, 0, 0, 100), SColorf(0.8f, 0, 0), 204, 0, 100},
        Blend2D{"ReverseSubtract", 0.5f, 0, 1, SColor(255, 200, 200, 200), SColorf(0.8f, 0.4f, 0), 98, 149, 200}),
    [](const ::testing::TestParamInfo<Blend2D>& i) { return std::string(i.param.name); });

// 2D texture effects over a black background; the quad covers the window.
struct Effect2D {
  const char* name;
  int mono, blendMode;
  float subtract;
  bool alphaTexture, renderTarget;
  SColor texel;
  SColorf colour;
  int r, g, b;
};

class GLDraw2DEffect : public GLDraw, public ::testing::WithParamInterface<Effect2D> {};

TEST_P(GLDraw2DEffect, TexelTurnsIntoTheExpectedColour) {
  const Effect2D& c = GetParam();
  open();
  irr::video::ITexture* t = nullptr;
  if (c.alphaTexture) {
    // An 8-bit alpha texture: colour from the draw, coverage from the texel.
    irr::video::IImage* image = driver->createImage((irr::video::ECOLOR_FORMAT)10, dimension2du(2, 2));
    std::memset(image->lock(), c.texel.getAlpha(), 4);
    image->unlock();
    t = static_cast<irr::video::IVideoDriver*>(driver)->addTexture("alpha8", image);
    image->drop();
  } else if (c.renderTarget) {
    // Top half of the target drawn in the texel colour, bottom half black.
    t = driver->addRenderTargetTexture(dimension2du(kW, kH), "effect_rt");
    driver->setRenderTarget(t, true, true, SColor(255, 0, 0, 0));
    driver->beginPass2D(0);
    driver->draw2DMeshBuffer(nullptr, quad(0, 0, kW, kH / 2), {0, 0}, 0, SColorf(c.texel), false,
                             irr::core::IdentityMatrix);
    driver->setRenderTarget((irr::video::ITexture*)nullptr, false, false);
  } else {
    t = texture("effect", dimension2du(2, 2), {c.texel, c.texel, c.texel, c.texel});
  }
  ASSERT_NE(t, nullptr);
  driver->beginScene(true, true, SColor(255, 0, 0, 0));
  driver->beginPass2D(0);
  qd2video::VideoEx().g_SpriteMono = c.mono;
  qd2video::VideoEx().g_SpriteBlendMode = c.blendMode;
  qd2video::VideoEx().g_SpriteSubtract = c.subtract;
  driver->draw2DMeshBuffer(t, quad(0, 0, kW, kH), {0, 0}, 0, c.colour, c.alphaTexture, irr::core::IdentityMatrix);
  EXPECT_COLOUR(pixel(32, 12), c.r, c.g, c.b);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GLDraw2DEffect,
    ::testing::Values(
        Effect2D{"Plain", 0, 0, 0.f, false, false, SColor(255, 200, 100, 50), SColorf(1, 1, 1, 1), 200, 100, 50},
        Effect2D{"ColourModulates", 0, 0, 0.f, false, false, SColor(255, 200, 100, 50), SColorf(0.5f, 1, 1, 1), 100, 100, 50},
        Effect2D{"Mono", 1, 0, 0.f, false, false, SColor(255, 255, 0, 0), SColorf(1, 1, 1, 1), 76, 76, 76},
        Effect2D{"AddTwice", 0, 2, 0.f, false, false, SColor(255, 60, 30, 10), SColorf(1, 1, 1, 1), 120, 60, 20},
        Effect2D{"AddFourTimes", 0, 4, 0.f, false, false, SColor(255, 60, 30, 10), SColorf(1, 1, 1, 1), 240, 120, 40},
        Effect2D{"Subtract", 0, 0, 0.2f, false, false, SColor(255, 200, 100, 255), SColorf(1, 1, 1, 1), 149, 49, 204},
        Effect2D{"AlphaTexture", 0, 0, 0.f, true, false, SColor(128, 0, 0, 0), SColorf(0, 1, 0, 1), 0, 128, 0},
        Effect2D{"RenderTargetUpright", 0, 0, 0.f, false, true, SColor(255, 0, 0, 255), SColorf(1, 1, 1, 1), 0, 0, 255}),
    [](const ::testing::TestParamInfo<Effect2D>& i) { return std::string(i.param.name); });

TEST_F(GLDraw, AlphaTestDropsBelowTwoOver255) {
  open();
  irr::video::ITexture* t = texture("alphas", dimension2du(2, 1), {SColor(1, 255, 0, 0), SColor(2, 255, 0, 0)});
  driver->beginScene(true, true, SColor(255, 0, 0, 0));
  driver->beginPass2D(0);
  // Blended over black a passing fragment leaves red = alpha exactly.
  driver->draw2DMeshBuffer(t, quad(0, 0, kW, kH), {0, 0}, 0, SColorf(1, 1, 1, 1), true, irr::core::IdentityMatrix);
  EXPECT_EQ(pixel(8, 20).getRed(), 0u) << "alpha 1/255 is dropped";
  EXPECT_EQ(pixel(kW - 8, 20).getRed(), 2u) << "alpha 2/255 passes";
  // Without the alpha channel the texel's alpha is ignored: solid red.
  driver->draw2DMeshBuffer(t, quad(0, 0, kW, kH), {0, 0}, 0, SColorf(1, 1, 1, 1), false, irr::core::IdentityMatrix);
  EXPECT_COLOUR(pixel(8, 20), 255, 0, 0);
}

TEST_F(GLDraw, LibraryTwoDDrawsGoThroughTheTwoDProgram) {
  open();
  driver->beginScene(true, true, SColor(255, 0, 0, 0));
  driver->draw2DRectangle(SColor(255, 0, 255, 0), irr::core::rect<irr::s32>(0, 0, 16, 16));
  EXPECT_COLOUR(pixel(8, 8), 0, 255, 0);
  EXPECT_COLOUR(pixel(24, 8), 0, 0, 0);

  // Vertex alpha blends for type 16 only.
  irr::scene::SMeshBuffer* mb = quad(0, 24, kW, kH);
  for (irr::u32 i = 0; i < mb->Vertices.size(); ++i) mb->Vertices[i].Color = SColor(128, 255, 0, 0);
  for (irr::s32 type : {16, 0}) {
    driver->setMaterial(plain(type));
    driver->draw2DVertexPrimitiveList(mb->Vertices.const_pointer(), 4, mb->Indices.const_pointer(), 2);
    SCOPED_TRACE(type);
    EXPECT_COLOUR(pixel(32, 40), type == 16 ? 128 : 255, 0, 0);
  }
}

// The library's 2D line and pixel draws: integer positions land inside
// their pixels, rows counted from the top.
TEST_F(GLDraw, LinesAndPixelsLandOnTheirPixels) {
  open();
  driver->beginScene(true, true, SColor(255, 0, 0, 0));
  driver->draw2DLine({2, 5}, {12, 5}, SColor(255, 255, 0, 0));
  driver->draw2DLine({20, 2}, {20, 12}, SColor(255, 0, 0, 255));
  driver->drawPixel(30, 20, SColor(255, 0, 255, 0));
  driver->draw2DLine({40, 30}, {40, 30}, SColor(255, 255, 255, 0));  // one point: a pixel
  driver->drawPixel(kW + 5, 3, SColor(255, 255, 255, 255));          // outside: nothing
  for (int x = 3; x <= 10; ++x) {
    SCOPED_TRACE(x);
    EXPECT_COLOUR(pixel(x, 5), 255, 0, 0);
    EXPECT_COLOUR(pixel(x, 4), 0, 0, 0);
    EXPECT_COLOUR(pixel(x, 6), 0, 0, 0);
  }
  EXPECT_COLOUR(pixel(1, 5), 0, 0, 0);
  EXPECT_COLOUR(pixel(14, 5), 0, 0, 0);
  for (int y = 3; y <= 10; ++y) {
    SCOPED_TRACE(y);
    EXPECT_COLOUR(pixel(20, y), 0, 0, 255);
    EXPECT_COLOUR(pixel(19, y), 0, 0, 0);
    EXPECT_COLOUR(pixel(21, y), 0, 0, 0);
  }
  EXPECT_COLOUR(pixel(30, 20), 0, 255, 0);
  for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) EXPECT_COLOUR(pixel(30 + dx, 20 + dy), 0, 0, 0);
  EXPECT_COLOUR(pixel(40, 30), 255, 255, 0);
  EXPECT_COLOUR(pixel(41, 30), 0, 0, 0);
}

TEST_F(GLDraw, GradientRectangleTakesItsCornerColours) {
  open();
  driver->beginScene(true, true, SColor(255, 0, 0, 0));
  driver->draw2DRectangle(irr::core::rect<irr::s32>(0, 0, kW, kH), SColor(255, 255, 0, 0), SColor(255, 0, 255, 0),
                          SColor(255, 0, 0, 255), SColor(255, 255, 255, 255));
  // Corners within a pixel of their colour; the middle a mix.
  const SColor ul = pixel(0, 0), ur = pixel(kW - 1, 0), ll = pixel(0, kH - 1), lr = pixel(kW - 1, kH - 1);
  EXPECT_GT(ul.getRed(), 240u);
  EXPECT_LT(ul.getGreen(), 15u);
  EXPECT_GT(ur.getGreen(), 240u);
  EXPECT_LT(ur.getRed(), 15u);
  EXPECT_GT(ll.getBlue(), 240u);
  EXPECT_LT(ll.getRed(), 15u);
  EXPECT_GT(lr.getRed(), 240u);
  EXPECT_GT(lr.getGreen(), 240u);
  EXPECT_GT(lr.getBlue(), 240u);
  // The middle lies on the diagonal from the upper left to the lower right.
  const SColor mid = pixel(kW / 2, kH / 2);
  EXPECT_GT(mid.getRed(), 240u);
  EXPECT_NEAR((int)mid.getGreen(), 128, 20);
  EXPECT_NEAR((int)mid.getBlue(), 128, 20);
  // Clipped to its clip rectangle.
  driver->beginScene(true, true, SColor(255, 0, 0, 0));
  const irr::core::rect<irr::s32> clip(0, 0, 10, 10);
  driver->draw2DRectangle(irr::core::rect<irr::s32>(0, 0, kW, kH), SColor(255, 255, 0, 0), SColor(255, 255, 0, 0),
                          SColor(255, 255, 0, 0), SColor(255, 255, 0, 0), &clip);
  EXPECT_COLOUR(pixel(5, 5), 255, 0, 0);
  EXPECT_COLOUR(pixel(15, 5), 0, 0, 0);
}

TEST_F(GLDraw, ImageToARectangleScalesWithCornerColoursAndClip) {
  open();
  irr::video::ITexture* four = texture("four", {2, 2}, {SColor(255, 255, 0, 0), SColor(255, 0, 255, 0),
                                                       SColor(255, 0, 0, 255), SColor(255, 255, 255, 0)});
  irr::video::ITexture* white = texture("white", {2, 2}, std::vector<SColor>(4, SColor(255, 255, 255, 255)));
  driver->beginScene(true, true, SColor(255, 0, 0, 0));
  driver->draw2DImage(four, irr::core::rect<irr::s32>(0, 0, 32, 24), irr::core::rect<irr::s32>(0, 0, 2, 2));
  // Each texel covers a 16 x 12 block; near its centre the texel's own
  // colour (filtered: a little of the neighbours).
  auto near = [](SColor got, int r, int g, int b) {
    EXPECT_NEAR((int)got.getRed(), r, 30);
    EXPECT_NEAR((int)got.getGreen(), g, 30);
    EXPECT_NEAR((int)got.getBlue(), b, 30);
  };
  near(pixel(8, 6), 255, 0, 0);
  near(pixel(24, 6), 0, 255, 0);
  near(pixel(8, 18), 0, 0, 255);
  near(pixel(24, 18), 255, 255, 0);
  EXPECT_COLOUR(pixel(40, 6), 0, 0, 0);
  EXPECT_COLOUR(pixel(8, 30), 0, 0, 0);

  // Corner colours: 0 upper left, 1 lower left, 2 lower right, 3 upper right.
  const SColor corners[4] = {SColor(255, 255, 0, 0), SColor(255, 0, 255, 0), SColor(255, 0, 0, 255),
                             SColor(255, 255, 255, 255)};
  driver->draw2DImage(white, irr::core::rect<irr::s32>(32, 0, 64, 48), irr::core::rect<irr::s32>(0, 0, 2, 2), nullptr,
                      corners);
  EXPECT_GT(pixel(32, 0).getRed(), 230u);
  EXPECT_LT(pixel(32, 0).getBlue(), 25u);
  EXPECT_GT(pixel(32, 47).getGreen(), 230u);
  EXPECT_LT(pixel(32, 47).getRed(), 25u);
  EXPECT_GT(pixel(63, 47).getBlue(), 230u);
  EXPECT_LT(pixel(63, 47).getGreen(), 25u);
  EXPECT_GT(pixel(63, 0).getGreen(), 230u);
  EXPECT_GT(pixel(63, 0).getBlue(), 230u);

  // A clip rectangle cuts the picture.
  driver->beginScene(true, true, SColor(255, 0, 0, 0));
  const irr::core::rect<irr::s32> clip(0, 0, 16, 48);
  driver->draw2DImage(four, irr::core::rect<irr::s32>(0, 0, 32, 24), irr::core::rect<irr::s32>(0, 0, 2, 2), &clip);
  near(pixel(8, 6), 255, 0, 0);
  EXPECT_COLOUR(pixel(24, 6), 0, 0, 0);
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

// OpenGL's own matrices follow setTransform in its column order.
TEST_F(GLDraw, SetTransformLoadsOpenGLsMatrices) {
  open();
  auto get = [](GLenum which) {
    std::vector<float> m(16);
    glGetFloatv(which, m.data());
    return m;
  };
  irr::core::matrix4 view;
  view.setTranslation(irr::core::vector3df(1, 0, 0));
  irr::core::matrix4 world;
  world.setScale(irr::core::vector3df(2, 2, 2));
  driver->setTransform(irr::video::ETS_VIEW, view);
  driver->setTransform(irr::video::ETS_WORLD, world);
  // The world first, then the view: x' = 2x + 1.
  std::vector<float> mv = get(GL_MODELVIEW_MATRIX);
  EXPECT_FLOAT_EQ(mv[0], 2);
  EXPECT_FLOAT_EQ(mv[12], 1);
  EXPECT_FLOAT_EQ(mv[15], 1);

  irr::core::matrix4 projection;
  projection.buildProjectionMatrixPerspectiveFovLH(1.0f, 4.0f / 3.0f, 1.0f, 100.0f);
  driver->setTransform(irr::video::ETS_PROJECTION, projection);
  std::vector<float> p = get(GL_PROJECTION_MATRIX);
  const irr::core::matrix4 t = projection.getTransposed();
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(p[i], i == 12 ? -t[i] : t[i]) << i;

  irr::core::matrix4 shift;
  shift.setTextureTranslate(0.25f, 0.5f);
  driver->setTransform(irr::video::ETS_TEXTURE_0, shift);
  std::vector<float> tm = get(GL_TEXTURE_MATRIX);
  EXPECT_FLOAT_EQ(tm[12], 0.25f);
  EXPECT_FLOAT_EQ(tm[13], 0.5f);
  EXPECT_FLOAT_EQ(tm[0], 1);
  driver->setTransform(irr::video::ETS_TEXTURE_0, irr::core::IdentityMatrix);
  tm = get(GL_TEXTURE_MATRIX);
  EXPECT_FLOAT_EQ(tm[12], 0);

  // A render target's texture matrix is flipped vertically.
  irr::video::ITexture* target = driver->addRenderTargetTexture({8, 8}, "flip");
  ASSERT_NE(target, nullptr);
  SMaterial m = plain();
  m.setTexture(0, target);
  driver->setMaterial(m);
  driver->setTransform(irr::video::ETS_TEXTURE_0, irr::core::IdentityMatrix);
  tm = get(GL_TEXTURE_MATRIX);
  EXPECT_FLOAT_EQ(tm[5], -1);
  EXPECT_FLOAT_EQ(tm[13], 1);
  EXPECT_EQ(get(GL_MODELVIEW_MATRIX)[12], 1) << "the modelview stays selected";
}

TEST_F(GLDraw, ClipPlanesFollowTheView) {
  open();
  driver->setTransform(irr::video::ETS_VIEW, irr::core::IdentityMatrix);
  const irr::core::plane3df plane(irr::core::vector3df(1, 0, 0), -1);  // x = 1
  ASSERT_TRUE(driver->setClipPlane(0, plane, true));
  EXPECT_TRUE(glIsEnabled(GL_CLIP_PLANE0));
  GLdouble e[4];
  glGetClipPlane(GL_CLIP_PLANE0, e);
  EXPECT_DOUBLE_EQ(e[0], 1);
  EXPECT_DOUBLE_EQ(e[3], -1);
  // A view moved by 2 along x puts the plane at x = 3 in eye space.
  irr::core::matrix4 view;
  view.setTranslation(irr::core::vector3df(2, 0, 0));
  driver->setTransform(irr::video::ETS_VIEW, view);
  glGetClipPlane(GL_CLIP_PLANE0, e);
  EXPECT_DOUBLE_EQ(e[0], 1);
  EXPECT_DOUBLE_EQ(e[3], -3);
  driver->enableClipPlane(0, false);
  EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
  EXPECT_FALSE(driver->setClipPlane(6, plane, true));
}

// A volume's front faces count in the stencil buffer (z-pass); the fill
// darkens where the count is not 0, then clears the count; the next draw
// takes its program again.
TEST_F(GLDraw, StencilShadowsDarkenWhereTheVolumesCounted) {
  stencil = true;
  open();
  GLint bits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &bits);
  ASSERT_GT(bits, 0) << "no stencil buffer";
  begin3D(SColor(255, 200, 200, 200));
  glClearStencil(0);
  glClear(GL_STENCIL_BUFFER_BIT);
  irr::core::array<irr::core::vector3df> volume;
  // Clockwise as seen: OpenGL's front faces here.
  volume.push_back(irr::core::vector3df(-0.5f, -0.5f, 0));
  volume.push_back(irr::core::vector3df(0, 0.5f, 0));
  volume.push_back(irr::core::vector3df(0.5f, -0.5f, 0));
  driver->drawStencilShadowVolume(volume, false);
  EXPECT_COLOUR(pixel(32, 26), 200, 200, 200);  // volumes draw no colour
  const SColor shade(128, 0, 0, 0);
  driver->drawStencilShadow(true, shade, shade, shade, shade);
  EXPECT_COLOUR(pixel(32, 26), 100, 100, 100);
  EXPECT_COLOUR(pixel(4, 4), 200, 200, 200);
  driver->drawStencilShadow(false, shade, shade, shade, shade);
  EXPECT_COLOUR(pixel(32, 26), 100, 100, 100);  // the first fill cleared the count

  irr::scene::SMeshBuffer* mb = quad(-1, -1, 1, 1);
  for (irr::u32 i = 0; i < mb->Vertices.size(); ++i) mb->Vertices[i].Color = SColor(255, 255, 0, 0);
  driver->setMaterial(plain());
  g_WorldMatrixPointer = kIdentity;
  driver->drawMeshBuffer(mb);
  EXPECT_COLOUR(pixel(32, 26), 255, 0, 0);
}

// Lights and fog live in OpenGL's own state as the library keeps them.
TEST_F(GLDraw, LightsAndFogReachOpenGLsState) {
  open();
  auto fogf = [](GLenum name) {
    GLfloat v[4] = {};
    glGetFloatv(name, v);
    return v[0];
  };
  // The stored defaults at start-up: linear fog from 50 to 100.
  EXPECT_EQ(fogf(GL_FOG_MODE), (GLfloat)GL_LINEAR);
  EXPECT_FLOAT_EQ(fogf(GL_FOG_START), 50.f);
  EXPECT_FLOAT_EQ(fogf(GL_FOG_END), 100.f);
  driver->setFog(SColor(255, 255, 0, 0), irr::video::EFT_FOG_EXP2, 0, 0, 0.25f, false, false);
  EXPECT_EQ(fogf(GL_FOG_MODE), (GLfloat)GL_EXP2);
  EXPECT_FLOAT_EQ(fogf(GL_FOG_DENSITY), 0.25f);
  GLfloat colour[4] = {};
  glGetFloatv(GL_FOG_COLOR, colour);
  EXPECT_FLOAT_EQ(colour[0], 1.f);
  EXPECT_FLOAT_EQ(colour[1], 0.f);

  driver->setTransform(irr::video::ETS_VIEW, irr::core::IdentityMatrix);
  GLint hardware = 0;
  glGetIntegerv(GL_MAX_LIGHTS, &hardware);
  ASSERT_GT(hardware, 1);
  EXPECT_EQ(driver->getMaximalDynamicLightAmount(), (irr::u32)hardware);
  irr::video::SLight sun;
  sun.Type = irr::video::ELT_DIRECTIONAL;
  sun.Direction.set(0, -1, 0);
  sun.DiffuseColor = irr::video::SColorf(0.5f, 0.25f, 1.f, 1.f);
  irr::video::SLight lamp;
  lamp.Type = irr::video::ELT_POINT;
  lamp.Position.set(1, 2, 3);
  lamp.Attenuation.set(1.f, 0.5f, 0.f);
  EXPECT_EQ(driver->addDynamicLight(sun), 0);
  EXPECT_EQ(driver->addDynamicLight(lamp), 1);
  GLfloat v[4] = {};
  glGetLightfv(GL_LIGHT0, GL_POSITION, v);
  EXPECT_FLOAT_EQ(v[1], 1.f);  // towards the light
  EXPECT_FLOAT_EQ(v[3], 0.f);
  glGetLightfv(GL_LIGHT0, GL_DIFFUSE, v);
  EXPECT_FLOAT_EQ(v[1], 0.25f);
  glGetLightfv(GL_LIGHT1, GL_POSITION, v);
  EXPECT_FLOAT_EQ(v[2], 3.f);
  EXPECT_FLOAT_EQ(v[3], 1.f);
  glGetLightfv(GL_LIGHT1, GL_LINEAR_ATTENUATION, v);
  EXPECT_FLOAT_EQ(v[0], 0.5f);
  EXPECT_TRUE(glIsEnabled(GL_LIGHT1));

  // With every hardware light taken, a further light waits for one.
  for (GLint i = 2; i < hardware; ++i) driver->addDynamicLight(lamp);
  irr::video::SLight late = lamp;
  late.Position.set(7, 0, 0);
  const irr::s32 waiting = driver->addDynamicLight(late);
  driver->turnLightOn(0, false);
  EXPECT_TRUE(glIsEnabled(GL_LIGHT0)) << "the waiting light took it";
  glGetLightfv(GL_LIGHT0, GL_POSITION, v);
  EXPECT_FLOAT_EQ(v[0], 7.f);
  driver->turnLightOn(waiting, false);
  EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
  driver->deleteAllDynamicLights();
  EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
  EXPECT_EQ(driver->getDynamicLightCount(), 0u);
}

TEST_F(GLDraw, NamedShaderConstantsAreRefusedWithTheServicesHint) {
  open();
  const float f[4] = {1, 2, 3, 4};
  const irr::s32 i[1] = {1};
  const bool b[1] = {true};
  EXPECT_FALSE(driver->setPixelShaderConstant("uColor", f, 4));
  EXPECT_FALSE(driver->setPixelShaderConstant("uColor", i, 1));
  EXPECT_FALSE(driver->setPixelShaderConstant("uColor", b, 1));
  // The vertex forms forward to the pixel forms.
  EXPECT_FALSE(driver->setVertexShaderConstant("uColor", f, 4));
  EXPECT_FALSE(driver->setVertexShaderConstant("uColor", i, 1));
  EXPECT_FALSE(driver->setVertexShaderConstant("uColor", b, 1));
  EXPECT_EQ(log.count("Error: Please call services->setPixelShaderConstant(), not VideoDriver->setPixelShaderConstant()."),
            6)
      << log.all();
}

// A constant callback that counts its calls and writes one colour, by
// register (assembly programs) or by name (GLSL programs).
struct ColourCallback : irr::video::IShaderConstantSetCallBack {
  void OnSetMaterial(const SMaterial&) override { ++materials; }
  void OnSetConstants(irr::video::IMaterialRendererServices* services, irr::s32 userData) override {
    ++constants;
    lastUserData = userData;
    if (byName)
      services->setPixelShaderConstant("uColour", colour, 4);
    else
      services->setPixelShaderConstant(colour, 0, 1);
  }
  bool byName = false;
  float colour[4] = {1, 0, 1, 1};
  int materials = 0, constants = 0;
  irr::s32 lastUserData = -1;
};

// Assembly programs make a material type of their own; the fixed-colour
// program and the callback's register constant reach the pixels, and the
// family's materials draw as before afterwards.
TEST_F(GLDraw, AssemblyShaderMaterialsDrawTheirProgramsAndTheCallbacksConstants) {
  open();
  const char* vp = "!!ARBvp1.0\nMOV result.position, vertex.attrib[0];\nEND\n";
  const char* green = "!!ARBfp1.0\nMOV result.color, {0.0, 1.0, 0.0, 1.0};\nEND\n";
  const char* local = "!!ARBfp1.0\nMOV result.color, program.local[0];\nEND\n";
  const irr::u32 before = driver->getMaterialRendererCount();
  const irr::s32 fixedColour = driver->addShaderMaterial(vp, green);
  EXPECT_EQ(fixedColour, (irr::s32)before) << log.all();
  ColourCallback& callback = *new ColourCallback;  // the renderer keeps it
  const irr::s32 byRegister = driver->addShaderMaterial(vp, local, &callback, irr::video::EMT_SOLID, 7);
  callback.drop();
  EXPECT_EQ(byRegister, (irr::s32)before + 1) << log.all();

  // Broken programs: the library's error line, no type.
  struct Broken {
    const char* vertex;
    const char* pixel;
    const char* message;
  } broken[] = {{"!!ARBvp1.0\nNOPE;\nEND\n", green, "Vertex shader compilation failed at position"},
                {vp, "!!ARBfp1.0\nMOV result.color, nothing;\nEND\n", "Pixel shader compilation failed at position"}};
  for (const Broken& b : broken) {
    EXPECT_EQ(driver->addShaderMaterial(b.vertex, b.pixel), -1) << b.message;
    EXPECT_TRUE(log.has(b.message)) << log.all();
  }
  EXPECT_EQ(driver->getMaterialRendererCount(), before + 2);

  begin3D();
  driver->setMaterial(plain(fixedColour));
  driver->drawMeshBuffer(quad(-1, -1, 0, 1));
  driver->setMaterial(plain(byRegister));
  driver->drawMeshBuffer(quad(0, -1, 1, 1));
  EXPECT_COLOUR(pixel(16, 24), 0, 255, 0);
  EXPECT_COLOUR(pixel(48, 24), 255, 0, 255);
  EXPECT_GT(callback.materials, 0);
  EXPECT_GT(callback.constants, 0);
  EXPECT_EQ(callback.lastUserData, 7);
  // The family's solid material draws through the fixed pipeline again.
  driver->setMaterial(plain());
  g_WorldMatrixPointer = kIdentity;
  driver->drawMeshBuffer(quad(-0.5f, -0.5f, 0.5f, 0.5f));
  EXPECT_COLOUR(pixel(32, 24), 255, 255, 255);
  EXPECT_COLOUR(pixel(8, 24), 0, 255, 0);
}

// High-level programs compile and link with their errors logged, and answer
// -1 either way: the renderer does not register itself.  Registered by
// hand, it draws its program with the callback's named constant, and its
// register-addressed operations refuse with the warning.
TEST_F(GLDraw, HighLevelShaderMaterialsCompileLogAndDrawThroughTheirCallback) {
  open();
  const char* vs = "attribute vec3 inVertexPosition;\nvoid main() { gl_Position = vec4(inVertexPosition, 1.0); }\n";
  const char* fs = "uniform vec4 uColour;\nvoid main() { gl_FragColor = uColour; }\n";
  const irr::u32 before = driver->getMaterialRendererCount();
  struct Case {
    const char* vertex;
    const char* fragment;
    const char* message;  // null: no error line
  } cases[] = {
      {vs, fs, nullptr},
      {vs, "void main() { gl_FragColor = nothing; }\n", "GLSL shader failed to compile"},
      {vs, "varying vec4 vNeverWritten;\nvoid main() { gl_FragColor = vNeverWritten; }\n",
       "GLSL shader program failed to link"},
  };
  for (const Case& c : cases) {
    log.lines.clear();
    EXPECT_EQ(driver->addHighLevelShaderMaterial(c.vertex, "main", irr::video::EVST_VS_1_1, c.fragment, "main",
                                                 irr::video::EPST_PS_1_1),
              -1);
    if (c.message) {
      EXPECT_TRUE(log.hasLine(c.message)) << log.all();
      EXPECT_GE(log.lines.size(), 2u) << "the info log follows: " << log.all();
    } else {
      EXPECT_EQ(log.count("GLSL"), 0) << log.all();
    }
  }
  // A geometry stage is compiled only where the driver has geometry shaders.
  log.lines.clear();
  EXPECT_EQ(driver->addHighLevelShaderMaterial(vs, "main", irr::video::EVST_VS_1_1, fs, "main",
                                               irr::video::EPST_PS_1_1, "not a geometry shader"),
            -1);
  EXPECT_EQ(log.hasLine("GLSL shader failed to compile"), driver->queryFeature(irr::video::EVDF_GEOMETRY_SHADER))
      << log.all();
  EXPECT_EQ(driver->getMaterialRendererCount(), before);

  ColourCallback& callback = *new ColourCallback;  // the renderer keeps it
  callback.byName = true;
  callback.colour[0] = 0;
  irr::s32 type = 0;
  auto* renderer = new irr::video::COpenGLSLMaterialRenderer(driver, type, vs, fs, &callback, nullptr, 3);
  callback.drop();
  ASSERT_NE(renderer->getProgram(), 0u) << log.all();
  EXPECT_EQ(type, -1);
  type = driver->addMaterialRenderer(renderer);
  renderer->drop();
  begin3D();
  driver->setMaterial(plain(type));
  driver->drawMeshBuffer(quad(-0.5f, -0.5f, 0.5f, 0.5f));
  EXPECT_COLOUR(pixel(32, 24), 0, 0, 255);
  EXPECT_COLOUR(pixel(4, 4), 0, 0, 0);
  EXPECT_GT(callback.materials, 0);
  EXPECT_EQ(callback.lastUserData, 3);

  // The register-addressed operations, on this material.
  log.lines.clear();
  const char* warning = "Cannot set constant, use high level shader call.";
  const float four[4] = {1, 2, 3, 4};
  EXPECT_FALSE(renderer->setRegisterConstant(false, "uColour", 0, four, 1));
  renderer->setVertexConstantBlock(four);
  renderer->setPixelConstantBlock(four);
  EXPECT_EQ(log.count(warning), 3) << log.all();
  EXPECT_EQ(uniformFv(renderer->getProgram(), "uColour", 4), (std::vector<float>{0, 0, 1, 1})) << "nothing written";

  irr::video::ITexture* t = texture("sampled", dimension2du(1, 1), {SColor(255, 1, 2, 3)});
  irr::s32 index = -1;
  for (irr::u32 i = 0; i < driver->getTextureCount(); ++i)
    if (driver->getTextureByIndex(i) == t) index = (irr::s32)i;
  ASSERT_GE(index, 0);
  driver->setActiveTexture(0, nullptr);
  EXPECT_FALSE(renderer->setSamplerConstant((irr::u32)index));
  EXPECT_EQ(log.count(warning), 4) << log.all();
  EXPECT_EQ(driver->getCurrentTexture(0), t);
  GLint bound = 0;
  glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ((GLuint)bound, static_cast<irr::video::COpenGLTexture*>(t)->getOpenGLTextureName());
  EXPECT_FALSE(renderer->releaseSamplerConstant((irr::u32)index));
  EXPECT_EQ(driver->getCurrentTexture(0), nullptr);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);
  // A number past the driver's textures binds nothing and says nothing.
  EXPECT_FALSE(renderer->setSamplerConstant(driver->getTextureCount()));
  EXPECT_FALSE(renderer->releaseSamplerConstant(driver->getTextureCount()));
  EXPECT_EQ(driver->getCurrentTexture(0), nullptr);
  EXPECT_EQ(log.count(warning), 4) << log.all();
}

TEST_F(GLDraw, SpriteAs3DDrawsThroughTheFixedPipelineWithoutDepthTest) {
  open();
  irr::video::ITexture* t = texture("as3d", dimension2du(1, 1), {SColor(255, 0, 0, 255)});
  begin3D();
  qd2video::VideoEx().g_SpriteAs3D = 1;
  // Clip-space positions: identity world, view and projection; the offset,
  // colour and transform are not used.
  irr::core::matrix4 far;
  far.pointer()[3] = 5;
  // Clockwise as seen, so the default material's back-face culling keeps it.
  driver->draw2DMeshBuffer(t, quad(-1, 1, 0, -1), {30, 30}, 0, SColorf(1, 0, 0, 0.5f), true, far);
  EXPECT_COLOUR(pixel(16, 24), 0, 0, 255);
  EXPECT_COLOUR(pixel(48, 24), 0, 0, 0);
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, (GLint)fixed->getProgram());
}

TEST_F(GLDraw, TransformAndOffsetMoveA2DMesh) {
  open();
  driver->beginScene(true, true, SColor(255, 0, 0, 0));
  driver->beginPass2D(0);
  irr::core::matrix4 m;  // translation in elements 3 and 7
  float* e = m.pointer();
  e[3] = 10;
  e[7] = 4;
  driver->draw2DMeshBuffer(nullptr, quad(0, 0, 8, 8), {20, 10}, 0, SColorf(0, 1, 0, 1), false, m);
  EXPECT_COLOUR(pixel(34, 18), 0, 255, 0);
  EXPECT_COLOUR(pixel(26, 18), 0, 0, 0);
  EXPECT_COLOUR(pixel(34, 10), 0, 0, 0);
}

TEST_F(GLDraw, TexturedMeshLandsUnderItsWorldTransform) {
  open();
  // 4 by 4 texels: red and green quarters on top, blue below.
  const SColor r(255, 255, 0, 0), g(255, 0, 255, 0), b(255, 0, 0, 255);
  irr::video::ITexture* t =
      texture("quadrants", dimension2du(4, 4), {r, r, g, g, r, r, g, g, b, b, b, b, b, b, b, b});
  begin3D(SColor(255, 40, 40, 40));
  SMaterial m = plain();
  m.TextureLayer[0].Texture = t;
  driver->setMaterial(m);
  // Scale by 0.5, move right by 0.5: the quad covers x 0..1, y -0.5..0.5.
  const float world[16] = {0.5f, 0, 0, 0.5f, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1};
  g_WorldMatrixPointer = world;
  // The draw itself sets the one command-recording flag the command caches
  // use (their begin and end set and clear it around a node's draw).
  irr::scene::SCommandCache::Recording = false;
  driver->drawMeshBuffer(quad(-1, 1, 1, -1));
  EXPECT_TRUE(irr::scene::SCommandCache::Recording);
  irr::scene::SCommandCache::Recording = false;
  EXPECT_COLOUR(pixel(40, 18), 255, 0, 0);
  EXPECT_COLOUR(pixel(56, 18), 0, 255, 0);
  EXPECT_COLOUR(pixel(48, 30), 0, 0, 255);
  EXPECT_COLOUR(pixel(16, 24), 40, 40, 40);
  EXPECT_COLOUR(pixel(48, 4), 40, 40, 40);
}

TEST_F(GLDraw, SkinnedQuadMovesWithItsTwoJointPalette) {
  open();
  begin3D();
  driver->setMaterial(plain());
  // Joint 0 moves right by 0.8, joint 1 stays: weight 0.5 moves by 0.4.
  qdtest::SkinnedQuad skinned(0.8f, 0.5f);
  g_WorldMatrixPointer = kIdentity;
  skinned.draw(driver);
  // Clip x 0.2..0.6 is pixels 38..51.
  EXPECT_COLOUR(pixel(45, 24), 255, 255, 255);
  EXPECT_COLOUR(pixel(32, 24), 0, 0, 0);
  EXPECT_COLOUR(pixel(55, 24), 0, 0, 0);
}

// A ribbon of more than 20 joints, partitioned into several sub-buffers with
// their own palettes, drawn GPU-skinned by its animated-mesh node, gives the
// pixels of the same ribbon skinned on the processor from the same joint
// transformations and drawn static under the joints' parent transformation.
TEST_F(GLDraw, GpuSkinnedRibbonMatchesProcessorSkinningInPixels) {
  const irr::u32 joints = 30, rows = 4;
  const int w = 160, h = 120;
  open(QD2_DEMO_DIR, dimension2du(w, h));
  irr::scene::ISceneManager* smgr = device->getSceneManager();
  irr::scene::CSkinnedMesh* cpu = new irr::scene::CSkinnedMesh();
  irr::scene::CSkinnedMesh* gpu = new irr::scene::CSkinnedMesh();
  for (irr::scene::CSkinnedMesh* m : {cpu, gpu}) {
    qdmesh::BuildRibbon(m, joints, rows);
    qdmesh::ColourRibbon(m, 40, 70);
    m->finalize();
  }
  gpu->setHardwareSkinning(true);
  ASSERT_NE(gpu->HardwareBuffers[0]->Next, nullptr) << "more than one palette";

  irr::scene::IAnimatedMeshSceneNode* node = smgr->addAnimatedMeshSceneNode(gpu);
  node->setMaterialFlag(irr::video::EMF_LIGHTING, false);
  node->setMaterialFlag(irr::video::EMF_BACK_FACE_CULLING, false);
  irr::scene::SHMSpecial* s = node->getHardwareSkinningData();
  ASSERT_NE(s, nullptr);
  // The joints hang below a node that brings the ribbon into clip space.
  irr::scene::ISceneNode* holder = smgr->addEmptySceneNode();
  holder->setScale(irr::core::vector3df(1.f / 20));
  holder->setPosition(irr::core::vector3df(-0.5f, 0, 0));
  std::vector<irr::scene::ISceneNode*> chain;
  for (irr::u32 i = 0; i < joints; ++i) {
    chain.push_back(smgr->addEmptySceneNode(i ? chain.back() : holder));
    s->JointNodes.push_back(chain.back());
  }

  int frame = 1;
  for (float bend : {0.f, 6.f, -8.f}) {
    qdmesh::PoseRibbon(bend, chain, cpu);
    smgr->getRootSceneNode()->OnAnimate(0);
    gpu->skinMesh(node);
    cpu->getMesh(++frame);  // a new frame: the joints' local matrices
    cpu->skinMesh();

    begin3D();
    node->render();
    EXPECT_EQ(g_SkinPalette, nullptr);
    const qdtest::Picture gpuPicture = qdtest::ReadGLPixels(0, 0, w, h);

    begin3D();
    driver->setMaterial(plain());
    g_WorldMatrixPointer = holder->getAbsoluteTransformation().pointer();
    driver->drawMeshBuffer(cpu->LocalBuffers[0]);
    const qdtest::Picture cpuPicture = qdtest::ReadGLPixels(0, 0, w, h);

    int covered = 0;
    for (irr::u32 c : cpuPicture.argb) covered += (c & 0xFFFFFF) != 0;
    EXPECT_GT(covered, w * h / 50) << "bend " << bend << ": the ribbon is in the picture";
    const std::string name = "skinned_ribbon_" + std::to_string(int(bend));
    EXPECT_EQ(qdtest::ComparePicture(gpuPicture, name, [&](int x, int y) { return cpuPicture.at(x, y); }, 3), "")
        << "bend " << bend << "; processor picture in " << qdtest::DumpPng(cpuPicture, name + "_cpu");
  }
  cpu->drop();
  gpu->drop();
}

TEST_F(GLDraw, TwoUVBufferIsDrawn) {
  open();
  begin3D();
  SMaterial m = plain();
  m.DiffuseColor = SColor(255, 0, 255, 0);
  driver->setMaterial(m);
  irr::video::S3DVertex2TCoords v[4];
  const float xy[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  for (int i = 0; i < 4; ++i) {
    v[i].Pos.set(xy[i][0], xy[i][1], 0);
    v[i].Color = SColor(255, 255, 255, 255);
  }
  const irr::u16 indices[6] = {0, 1, 2, 0, 2, 3};
  g_WorldMatrixPointer = kIdentity;
  driver->drawVertexPrimitiveList(v, 4, indices, 2, irr::video::EVT_2TCOORDS, irr::scene::EPT_TRIANGLES,
                                  irr::video::EIT_16BIT);
  EXPECT_COLOUR(pixel(32, 24), 0, 255, 0);
  EXPECT_COLOUR(pixel(4, 4), 0, 0, 0);
}

TEST_F(GLDraw, BufferObjectsKeepColoursAndFollowChanges) {
  open();
  driver->setMinHardwareBufferVertexCount(0);
  irr::scene::SMeshBuffer* mb = quad(-1, -1, 1, 1);
  for (irr::u32 i = 0; i < 4; ++i) mb->Vertices[i].Color = SColor(255, 255, 0, 0);
  mb->setHardwareMappingHint(irr::scene::EHM_STATIC);
  begin3D();
  driver->setMaterial(plain());
  g_WorldMatrixPointer = kIdentity;
  driver->drawMeshBuffer(mb);
  GLint bound = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0) << "the buffer is unbound after the draw";
  EXPECT_COLOUR(pixel(32, 24), 255, 0, 0);
  // Changed vertices reach the buffer object.
  for (irr::u32 i = 0; i < 4; ++i) mb->Vertices[i].Color = SColor(255, 0, 0, 255);
  mb->setDirty();
  driver->drawMeshBuffer(mb);
  EXPECT_COLOUR(pixel(32, 24), 0, 0, 255);
  EXPECT_EQ(driver->stateCounts().BufferObjectDraws, 2u);
  driver->removeHardwareBuffer(mb);
}

TEST_F(GLDraw, SolidBlendsBelowFullDiffuseAlpha) {
  open();
  driver->setTextureCreationFlag(irr::video::ETCF_NO_ALPHA_CHANNEL, true);
  irr::video::ITexture* opaque = texture("opaque", dimension2du(1, 1), {SColor(255, 255, 255, 255)});
  driver->setTextureCreationFlag(irr::video::ETCF_NO_ALPHA_CHANNEL, false);
  ASSERT_FALSE(opaque->hasAlpha());
  struct Case {
    irr::u32 alpha;
    bool blend;
  };
  for (Case c : {Case{254, true}, Case{255, false}}) {
    begin3D();
    SMaterial m = plain();
    m.DiffuseColor = SColor(c.alpha, 255, 255, 255);
    m.TextureLayer[0].Texture = opaque;
    driver->setMaterial(m);
    g_WorldMatrixPointer = kIdentity;
    driver->drawMeshBuffer(quad(-1, -1, 1, 1));
    EXPECT_EQ(glIsEnabled(GL_BLEND), c.blend ? GL_TRUE : GL_FALSE) << c.alpha;
  }
  // Alpha 128 shows in the pixels: half of white over black.
  begin3D();
  SMaterial m = plain();
  m.DiffuseColor = SColor(128, 255, 255, 255);
  driver->setMaterial(m);
  driver->drawMeshBuffer(quad(-1, -1, 1, 1));
  EXPECT_COLOUR(pixel(32, 24), 128, 128, 128);
}

TEST_F(GLDraw, AlphaChannelTypeWritesDepthOnlyWithAParameter) {
  open();
  for (float param : {0.5f, 0.f}) {
    begin3D();
    SMaterial m = plain(irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL);
    m.MaterialTypeParam = param;
    driver->setMaterial(m);
    g_WorldMatrixPointer = kIdentity;
    driver->drawMeshBuffer(quad(-1, -1, 1, 1, 0.f));
    EXPECT_COLOUR(pixel(32, 24), 255, 255, 255);
    EXPECT_NEAR(depthAt(32, 24), param != 0 ? 0.5f : 1.f, 1e-3) << param;
  }
}

TEST_F(GLDraw, UnknownMaterialTypesUseARegisteredRendererAndWarnOnce) {
  open();
  begin3D();
  for (irr::s32 type : {19, 24, 24, 200}) {
    SMaterial m = plain(type);
    driver->setMaterial(m);
    g_WorldMatrixPointer = kIdentity;
    driver->drawMeshBuffer(quad(-1, -1, 1, 1));
  }
  EXPECT_EQ(log.count("No OpenGL renderer for material type"), 2) << log.all();
  EXPECT_COLOUR(pixel(32, 24), 255, 255, 255);
}

TEST_F(GLDraw, ModeStatesAreAppliedOncePerChange) {
  open();
  irr::video::SGLStateCounts& n = driver->stateCounts();
  driver->beginScene(true, true, SColor(255, 0, 0, 0));
  driver->beginPass2D(0);
  const irr::u32 start = n.ShaderModeApplications;
  auto draw2D = [&] {
    driver->draw2DMeshBuffer(nullptr, quad(0, 0, 4, 4), {0, 0}, 0, SColorf(1, 1, 1, 1), false,
                             irr::core::IdentityMatrix);
  };
  draw2D();
  draw2D();
  EXPECT_EQ(n.ShaderModeApplications, start) << "beginPass2D applied mode 2 already";
  driver->setMaterial(plain());
  g_WorldMatrixPointer = kIdentity;
  driver->drawMeshBuffer(quad(-1, -1, 1, 1));
  EXPECT_EQ(n.ShaderModeApplications, start + 1);
  draw2D();
  draw2D();
  EXPECT_EQ(n.ShaderModeApplications, start + 2);
  driver->setRenderTarget((irr::video::ITexture*)nullptr, false, false);
  draw2D();
  EXPECT_EQ(n.ShaderModeApplications, start + 3);
}

TEST_F(GLDraw, SelectingAContextAppliesTheThreeDStatesOnIt) {
  open();
  driver->beginScene(true, true, SColor(255, 0, 0, 0));
  driver->beginPass2D(0);
  const irr::u32 before = driver->stateCounts().ShaderModeApplications;
  driver->selectRenderContext(1);
  EXPECT_EQ(driver->stateCounts().ShaderModeApplications, before + 1);
  EXPECT_EQ(g_AppliedShaderMode, 3u);
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, (GLint)fixed->getProgram());
}

// A context made for a further window starts from the main context's state,
// then takes the start-up defaults: the same scene drawn there, with the
// same calls, gives the same picture (the texture the driver records as
// bound is bound there too, blending and matrices match).
TEST_F(GLDraw, AddedContextDrawsTheSceneAsTheMainOneDoes) {
  open();
  irr::video::ITexture* checker =
      texture("checker", dimension2du(2, 2), {SColor(255, 255, 0, 0), SColor(255, 0, 255, 0),
                                               SColor(255, 0, 0, 255), SColor(255, 255, 255, 0)});
  irr::core::matrix4 projection;
  projection.buildProjectionMatrixOrthoLH(3.f, 2.f, 0.f, 10.f);
  SMaterial textured = plain();
  textured.setTexture(0, checker);
  SMaterial translucent = plain(irr::video::EMT_TRANSPARENT_VERTEX_ALPHA);
  irr::scene::SMeshBuffer* left = quad(-1.5f, -1, 0.5f, 1, 1);
  irr::scene::SMeshBuffer* right = quad(0, -0.5f, 1.5f, 0.5f, 0.5f);
  irr::scene::SMeshBuffer* corner = quad(1, 0.6f, 1.5f, 1, 0.2f);
  for (irr::u32 i = 0; i < right->getVertexCount(); ++i) right->Vertices[i].Color = SColor(128, 0, 255, 255);
  auto scene = [&]() {
    driver->beginScene(true, true, SColor(255, 20, 30, 40));
    driver->setTransform(irr::video::ETS_VIEW, irr::core::IdentityMatrix);
    driver->setTransform(irr::video::ETS_PROJECTION, projection);
    driver->beginPass3D();
    g_WorldMatrixPointer = kIdentity;
    driver->setMaterial(textured);
    driver->drawMeshBuffer(left);
    driver->setMaterial(translucent);
    driver->drawMeshBuffer(right);
    // The scene ends as it begins, so the context is added while unit 0
    // holds the texture the next scene starts with.
    driver->setMaterial(textured);
    driver->drawMeshBuffer(corner);
    return qdtest::ReadGLPixels(0, 0, kW, kH);
  };
  const qdtest::Picture main = scene();
  ASSERT_GT(SColor(main.at(8, 36)).getRed(), 200u) << "the checker's red texel";

  SDL_Window* second = SDL_CreateWindow("second", 0, 0, kW, kH, SDL_WINDOW_HIDDEN);
  ASSERT_NE(second, nullptr);
  HWND handle = RegisterSDLWindow(second, "SecondWindow");
  driver->setAmbientLight(SColorf(0.5f, 0.5f, 0.5f, 1));
  ASSERT_EQ(driver->addRenderContext(handle), 2u) << log.all();
  // Of the driver's own state, the ambient light starts again at none.
  const SColorf ambient = driver->getAmbientLight();
  EXPECT_EQ(ambient.r + ambient.g + ambient.b + ambient.a, 0.f);
  const qdtest::Picture added = scene();
  EXPECT_EQ(driver->getCurrentRenderContext().HWnd, handle);
  int differing = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (main.at(x, y) != added.at(x, y)) ++differing;
  EXPECT_EQ(differing, 0) << qdtest::DumpPng(main, "context_main") << " " << qdtest::DumpPng(added, "context_added");

  driver->selectRenderContext(1);
  driver->removeRenderContext(2);
  SDL_Window* made = SDLWindowFromHandle(handle);
  UnregisterSDLWindow(handle);
  SDL_DestroyWindow(made);
}

TEST_F(GLDraw, BeginPass2DShiftsTheProjection) {
  open();
  driver->beginScene(true, true, SColor(255, 0, 0, 0));
  driver->beginPass2D(0);
  const std::vector<float> plainOrtho = uniformFv(r2d->getProgram(), "uOrthoMatrix", 16);
  driver->beginPass2D(0.1f);
  std::vector<float> shifted = uniformFv(r2d->getProgram(), "uOrthoMatrix", 16);
  EXPECT_FLOAT_EQ(shifted[3], -0.9f);
  shifted[3] = -1.f;
  EXPECT_EQ(shifted, plainOrtho);
  EXPECT_FLOAT_EQ(plainOrtho[0], 2.f / kW);
}

// Points as the library draws them: the size falls off with the eye
// distance (attenuation 1, 1, 0), a point below the fade threshold of one
// pixel keeps one pixel and fades by the square of its size, and a point
// sprite spreads texture coordinates over the point (left red, right green
// from a texture of a red and a green column).
TEST_F(GLDraw, PointsAttenuateFadeAndSpreadTheirTexture) {
  open();
  const SColor red(255, 255, 0, 0), green(255, 0, 255, 0), white(255, 255, 255, 255);
  irr::video::ITexture* halves = texture("halves", {2, 2}, {red, green, red, green});
  irr::video::ITexture* plainWhite = texture("white", {1, 1}, {white});
  ASSERT_TRUE(halves && plainWhite);
  struct Case {
    const char* what;
    float z;  // eye distance
    float thickness;
    irr::scene::E_PRIMITIVE_TYPE type;
    irr::video::ITexture* texture;
    irr::s32 material;
    int width;                 // lit pixels of the centre row
    irr::u32 left, right;      // colours of the row's first and last lit pixel
  } cases[] = {
      {"near sprite", 0, 16, irr::scene::EPT_POINT_SPRITES, halves, 0, 16, 0xFFFF0000u, 0xFF00FF00u},
      {"far sprite", 15, 16, irr::scene::EPT_POINT_SPRITES, halves, 0, 4, 0xFFFF0000u, 0xFF00FF00u},
      {"near point", 0, 8, irr::scene::EPT_POINTS, plainWhite, 0, 8, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {"far point", 3, 8, irr::scene::EPT_POINTS, plainWhite, 0, 4, 0xFFFFFFFFu, 0xFFFFFFFFu},
      // derived size 2 / 4: one pixel at a quarter of its alpha, blended over black
      {"faded point", 15, 2, irr::scene::EPT_POINTS, plainWhite, 13, 1, 0xFF404040u, 0xFF404040u},
  };
  irr::core::matrix4 ortho;
  ortho.buildProjectionMatrixOrthoLH(2, 2, 0, 100);
  for (const Case& c : cases) {
    driver->beginScene(true, true, SColor(255, 0, 0, 0));
    driver->setTransform(irr::video::ETS_VIEW, irr::core::IdentityMatrix);
    driver->setTransform(irr::video::ETS_PROJECTION, ortho);
    driver->beginPass3D();
    g_WorldMatrixPointer = kIdentity;
    SMaterial m = plain(c.material);
    m.Thickness = c.thickness;
    m.TextureLayer[0].Texture = c.texture;
    m.TextureLayer[0].TextureWrapU = irr::video::ETC_CLAMP_TO_EDGE;
    m.TextureLayer[0].TextureWrapV = irr::video::ETC_CLAMP_TO_EDGE;
    driver->setMaterial(m);
    // Half a pixel right of and above the centre: the point's centre is pixel (32, 23)'s.
    const S3DVertex v(1.0f / kW, 1.0f / kH, c.z, 0, 0, 1, white, 0, 0);
    const irr::u16 index = 0;
    driver->drawVertexPrimitiveList(&v, 1, &index, 1, irr::video::EVT_STANDARD, c.type, irr::video::EIT_16BIT);
    const qdtest::Picture picture = qdtest::ReadGLPixels(0, 0, kW, kH);
    int first = -1, last = -1;
    for (int x = 0; x < kW; ++x)
      if (picture.at(x, 23) & 0xFFFFFFu) {
        if (first < 0) first = x;
        last = x;
      }
    // The rasterizer may put a point's centre half a pixel either way.
    EXPECT_NEAR(last - first + 1, c.width, 1) << c.what;
    EXPECT_NEAR((first + last + 1) / 2, 32, 1) << c.what << ": centred";
    if (first >= 0) {
      const SColor l(picture.at(first, 23)), r(picture.at(last, 23));
      SCOPED_TRACE(c.what);
      EXPECT_COLOUR(l, SColor(c.left).getRed(), SColor(c.left).getGreen(), SColor(c.left).getBlue());
      EXPECT_COLOUR(r, SColor(c.right).getRed(), SColor(c.right).getGreen(), SColor(c.right).getBlue());
    }
    driver->endScene();
  }
  // A triangle drawn after the points neither fades nor changes size.
  begin3D();
  SMaterial m = plain(13);
  m.TextureLayer[0].Texture = plainWhite;
  driver->setMaterial(m);
  g_WorldMatrixPointer = kIdentity;
  driver->drawMeshBuffer(quad(-1, -1, 1, 1));
  EXPECT_EQ(pixel(5, 5).color, 0xFFFFFFFFu);
  driver->endScene();
}

TEST_F(GLDraw, ZeroSizedViewportChangesNothing) {
  open();
  const irr::u32 before = driver->stateCounts().ViewportChanges;
  driver->setViewPort(irr::core::rect<irr::s32>(0, 0, 32, 24));
  EXPECT_EQ(driver->stateCounts().ViewportChanges, before + 1);
  driver->setViewPort(irr::core::rect<irr::s32>(5, 5, 5, 20));
  driver->setViewPort(irr::core::rect<irr::s32>(0, 0, 32, 24));
  EXPECT_EQ(driver->stateCounts().ViewportChanges, before + 1);
  EXPECT_EQ(driver->getViewPort(), irr::core::rect<irr::s32>(0, 0, 32, 24));
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[2], 32);
  EXPECT_EQ(vp[1], kH - 24) << "the top rows of the window, counted from the bottom";
  // A render target's viewport switch keeps the recorded one true: the
  // same rectangle afterwards is applied again.
  irr::video::ITexture* target = driver->addRenderTargetTexture(dimension2du(16, 16), "target");
  ASSERT_NE(target, nullptr);
  driver->setRenderTarget(target, false, false);
  driver->setRenderTarget(nullptr, false, false);
  driver->setViewPort(irr::core::rect<irr::s32>(0, 0, 32, 24));
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[2], 32);
  EXPECT_EQ(vp[3], 24);
}

TEST_F(GLDraw, StereoPlaneWritesDepthButNoColour) {
  open();
  driver->beginScene(true, true, SColor(255, 10, 20, 30));
  driver->beginPass2D(0);
  driver->drawStereoPlane(0);
  EXPECT_COLOUR(pixel(32, 24), 10, 20, 30);
  EXPECT_NEAR(depthAt(32, 24), 0.25f, 1e-3);  // z -1, halved: NDC -0.5
  // Later 2D draws still write colour.
  driver->draw2DMeshBuffer(nullptr, quad(0, 0, kW, kH), {0, 0}, 0, SColorf(1, 0, 0, 1), false,
                           irr::core::IdentityMatrix);
  EXPECT_COLOUR(pixel(32, 24), 255, 0, 0);
}

}  // namespace

namespace {

// Screen copies count points from the top, as on the other back end: a copy
// of the screen's top rows into the top of a taller target shows them on top
// when the target is drawn, whatever rows the screen has below.
TEST_F(GLDraw, ScreenCopySmallerThanScreenAndTargetKeepsTheTopRows) {
  open();
  irr::video::ITexture* t = driver->addRenderTargetTexture(dimension2du(16, 16), "capture");
  ASSERT_NE(t, nullptr);
  driver->setRenderTarget(t, true, true, SColor(255, 0, 255, 0));
  driver->setRenderTarget((irr::video::ITexture*)nullptr, false, false);
  // Red over blue: the top 8 rows of the screen are red.
  driver->beginScene(true, true, SColor(255, 0, 0, 255));
  driver->beginPass2D(0);
  driver->draw2DMeshBuffer(nullptr, quad(0, 0, kW, 8), {0, 0}, 0, SColorf(1, 0, 0, 1), false,
                           irr::core::IdentityMatrix);
  driver->copyBackBufferToTexture(t, 0, 0, 0, 0, 16, 8);
  // The target drawn at the top left: copied red on top, its own green below.
  driver->beginScene(true, true, SColor(255, 0, 0, 0));
  driver->beginPass2D(0);
  driver->draw2DMeshBuffer(t, quad(0, 0, 16, 16), {0, 0}, 0, SColorf(1, 1, 1, 1), false, irr::core::IdentityMatrix);
  EXPECT_COLOUR(pixel(8, 3), 255, 0, 0);
  EXPECT_COLOUR(pixel(8, 12), 0, 255, 0);
}

}  // namespace
