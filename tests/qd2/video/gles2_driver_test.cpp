// The OpenGL ES 2 back end for real (SDL offscreen on Mesa, an ES context):
// driver type 7 made by the window device draws the 2D and 3D scenes of the
// OpenGL driver's tests and matches that driver's picture; its GLSL ES
// programs resolve every name; the shader-binary path tries the formats in
// order; it lives without entry points; the viewport covers the window;
// targets share their depth buffer; material type 13 writes no depth; a
// back-buffer copy is clipped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CIrrDeviceWin32.h"
#include "COGLES2Driver.h"
#include "COGLES2Shaders.h"
#include "COGLES2Texture.h"
#include "COpenGLDriver.h"
#include "CVideoEx.h"
#include "FixedPipelineContract.h"
#include "GLES2EntryPoints.h"
#include "SMeshBuffer.h"
#include "SdlGLContextPlatform.h"
#include "ShaderMode.h"
#include "irrlicht.h"
#include "support/test_env.h"
#include "support/video/gl_readback.h"
#include "support/video/log_capture.h"
#include "support/video/scene_builders.h"
#include "dds_writer.h"

using irr::core::dimension2du;
using irr::video::S3DVertex;
using irr::video::SColor;
using irr::video::SColorf;
using irr::video::SMaterial;

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr int kW = 64, kH = 48;

// The SDL ES platform with the entry-point lookup narrowed: `lookup`
// decides per name (null: none found).
class LookupPlatform : public qd2video::SdlGLContextPlatform {
 public:
  std::function<void*(const char*)> lookup;
  LookupPlatform() : SdlGLContextPlatform(true) {}
  void* getProcAddress(const char* name) override { return lookup ? lookup(name) : nullptr; }
};

class ES2 : public ::testing::Test {
 public:  // the scene table draws through these
  // A device of `type` (OpenGL or OpenGL ES 2) on the sample shaders; with
  // `platform` the ES driver is made on it through the device's factory.
  // `dir` holds the shader folder.
  void open(irr::video::E_DRIVER_TYPE type, dimension2du size = dimension2du(kW, kH),
            qd2video::IGLContextPlatform* platform = nullptr, const std::string& dir = QD2_DEMO_DIR) {
    close();
    log.lines.clear();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    irr::SIrrlichtCreationParameters p;
    p.DriverType = type;
    p.WindowSize = size;
    p.ZBufferBits = 24;
    p.AntiAlias = antiAlias;
    p.EventReceiver = &log;
    p.LoggingLevel = irr::ELL_DEBUG;
    irr::CIrrDeviceWin32::DriverFactory factory;
    if (platform)
      factory = [platform](irr::CIrrDeviceWin32* d) {
        return irr::video::createOGLES2Driver(d->getCreationParameters(), d->getFileSystem(), d, platform);
      };
    device = new irr::CIrrDeviceWin32(p, nullptr, factory);
    ASSERT_EQ(chdir(cwd), 0);
    driver = static_cast<irr::video::COpenGLDriver*>(device->getVideoDriver());
    ASSERT_NE(driver, nullptr) << log.all();
  }
  void close() {
    qd2video::VideoEx().reset();
    g_SkinPalette = nullptr;
    g_WorldMatrixPointer = nullptr;
    buffers.clear();
    if (device) device->drop();
    device = nullptr;
    driver = nullptr;
  }
  void TearDown() override {
    close();
    qd2video::SetGLES2BinaryFormatQuery(nullptr);
  }

  irr::video::ITexture* texture(const char* name, dimension2du size, std::vector<SColor> pixels) {
    return qdtest::AddPixelTexture(driver, name, size, pixels);
  }
  irr::scene::SMeshBuffer* quad(float x0, float y0, float x1, float y1, float z = 0) {
    irr::scene::SMeshBuffer* mb = qdtest::NewQuad(x0, y0, x1, y1, z);
    buffers.emplace_back(mb);
    return mb;
  }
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
  void draw2D(irr::video::ITexture* t, irr::scene::SMeshBuffer* mb, SColorf colour, bool alpha) {
    driver->draw2DMeshBuffer(t, mb, {0, 0}, 0, colour, alpha, irr::core::IdentityMatrix);
  }
  qdtest::Picture picture() { return qdtest::ReadGLPixels(0, 0, kW, kH); }

  irr::u8 antiAlias = 0;  // samples asked for by the next open
  qdtest::LogCapture log;
  irr::IrrlichtDevice* device = nullptr;
  irr::video::COpenGLDriver* driver = nullptr;
  struct Drop {
    void operator()(irr::scene::SMeshBuffer* b) const { b->drop(); }
  };
  std::vector<std::unique_ptr<irr::scene::SMeshBuffer, Drop>> buffers;
};

// ---------------------------------------------------------------------------
// One scene drawn on both drivers; the pictures agree within `tolerance`
// per channel (render targets are 16-bit on ES: a wider one).

struct Scene {
  const char* name;
  int tolerance;
  std::function<void(ES2&)> draw;
};

void PrintTo(const Scene& s, std::ostream* os) { *os << s.name; }

class ES2Scene : public ES2, public ::testing::WithParamInterface<Scene> {};

TEST_P(ES2Scene, MatchesTheOpenGLDriversPicture) {
  const Scene& s = GetParam();
  open(irr::video::EDT_OPENGL);
  s.draw(*this);
  const qdtest::Picture reference = picture();
  close();
  open(irr::video::EDT_OGLES2);
  ASSERT_EQ(driver->getDriverType(), irr::video::EDT_OGLES2);
  while (glGetError() != GL_NO_ERROR) {
  }
  s.draw(*this);
  // No call of the shared drawing code is refused by the ES context.
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  const qdtest::Picture es = picture();
  EXPECT_EQ(qdtest::ComparePicture(
                es, std::string("es2_") + s.name, [&](int x, int y) { return reference.at(x, y); }, s.tolerance),
            "")
      << "reference: " << qdtest::DumpPng(reference, std::string("gl_") + s.name);
}

const SColor kRed(255, 255, 0, 0), kGreen(255, 0, 255, 0), kBlue(255, 0, 0, 255);

void Sprite2D(ES2& t, SColor clear, SColor texel, SColorf colour, bool alpha, std::function<void()> modes) {
  irr::video::ITexture* tex = t.texture("sprite", dimension2du(2, 2), {texel, texel, kRed, texel});
  t.driver->beginScene(true, true, clear);
  t.driver->beginPass2D(0);
  modes();
  t.draw2D(tex, t.quad(4, 4, kW - 4, kH - 4), colour, alpha);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, ES2Scene,
    ::testing::Values(
        Scene{"AlphaBlend", 2,
              [](ES2& t) {
                Sprite2D(t, SColor(255, 0, 0, 100), SColor(255, 200, 100, 50), SColorf(1, 1, 1, 0.5f), false, [] {});
              }},
        Scene{"Additive", 2,
              [](ES2& t) {
                Sprite2D(t, SColor(255, 0, 0, 100), SColor(255, 200, 100, 50), SColorf(1, 1, 1, 1), false,
                         [] { qd2video::VideoEx().g_SpriteBlendMode = 1; });
              }},
        Scene{"ReverseSubtract", 2,
              [](ES2& t) {
                Sprite2D(t, SColor(255, 200, 200, 200), SColor(255, 200, 100, 50), SColorf(1, 1, 1, 0.5f), false,
                         [] { qd2video::VideoEx().g_SpriteReverseSubtract = 1; });
              }},
        Scene{"AlphaTestAndChannel", 2,
              [](ES2& t) {
                // Alpha 1 is dropped by the 2D alpha test, 128 blends.
                Sprite2D(t, SColor(255, 0, 90, 0), SColor(1, 255, 255, 255), SColorf(1, 1, 1, 1), true, [] {});
                t.draw2D(t.texture("half", dimension2du(1, 1), {SColor(128, 250, 250, 0)}),
                         t.quad(0, 0, kW / 2, kH / 2), SColorf(1, 1, 1, 1), true);
              }},
        Scene{"Mono", 2,
              [](ES2& t) {
                Sprite2D(t, SColor(255, 0, 0, 0), SColor(255, 30, 200, 90), SColorf(1, 1, 1, 1), false,
                         [] { qd2video::VideoEx().g_SpriteMono = 1; });
              }},
        Scene{"DoubleAndSubtract", 2,
              [](ES2& t) {
                Sprite2D(t, SColor(255, 0, 0, 0), SColor(255, 100, 60, 20), SColorf(1, 1, 1, 1), false, [] {
                  qd2video::VideoEx().g_SpriteBlendMode = 2;
                  qd2video::VideoEx().g_SpriteSubtract = 0.1f;
                });
              }},
        Scene{"TexturedMeshUnderWorldTransform", 2,
              [](ES2& t) {
                irr::video::ITexture* tex = t.texture(
                    "quadrants", dimension2du(4, 4),
                    {kRed, kRed, kGreen, kGreen, kRed, kRed, kGreen, kGreen, kBlue, kBlue, kBlue, kBlue, kBlue,
                     kBlue, kBlue, kBlue});
                t.begin3D(SColor(255, 40, 40, 40));
                SMaterial m = t.plain();
                m.TextureLayer[0].Texture = tex;
                t.driver->setMaterial(m);
                static const float world[16] = {0.5f, 0, 0, 0.5f, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1};
                g_WorldMatrixPointer = world;
                t.driver->drawMeshBuffer(t.quad(-1, 1, 1, -1));
              }},
        Scene{"PaletteSkinnedQuad", 2,
              [](ES2& t) {
                t.begin3D();
                t.driver->setMaterial(t.plain());
                irr::core::array<irr::f32> palette;
                for (float f : {1.f, 0.f, 0.f, 0.8f, 0.f, 1.f, 0.f, 0.2f, 0.f, 0.f, 1.f, 0.f,  //
                                1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f})
                  palette.push_back(f);
                irr::video::S3DVertexSkinning v[4];
                const float xy[4][2] = {{-0.2f, -0.2f}, {0.2f, -0.2f}, {0.2f, 0.2f}, {-0.2f, 0.2f}};
                for (int i = 0; i < 4; ++i) {
                  v[i].Pos.set(xy[i][0], xy[i][1], 0);
                  v[i].Color = SColor(255, 255, 128 + i * 40, 60);
                  v[i].JointIndex[0] = 0;
                  v[i].JointIndex[1] = 1;
                  v[i].JointWeight[0] = 0.5f;
                  v[i].JointWeight[1] = 0.5f;
                }
                const irr::u16 indices[6] = {0, 1, 2, 0, 2, 3};
                g_WorldMatrixPointer = kIdentity;
                g_SkinPalette = &palette;
                t.driver->drawVertexPrimitiveList(v, 4, indices, 2, irr::video::EVT_SKINNING,
                                                  irr::scene::EPT_TRIANGLES, irr::video::EIT_16BIT);
              }},
        Scene{"AlphaTextureAndSpriteAs3D", 2,
              [](ES2& t) {
                // An 8-bit alpha texture: colour from the draw, coverage from the texel.
                irr::video::IImage* image = t.driver->createImage((irr::video::ECOLOR_FORMAT)10, dimension2du(2, 2));
                const irr::u8 alphas[4] = {255, 100, 0, 180};
                std::memcpy(image->lock(), alphas, 4);
                image->unlock();
                irr::video::ITexture* a8 = static_cast<irr::video::IVideoDriver*>(t.driver)->addTexture("a8", image);
                image->drop();
                t.driver->beginScene(true, true, SColor(255, 0, 40, 0));
                t.driver->beginPass2D(0);
                t.draw2D(a8, t.quad(0, 0, kW / 2, kH), SColorf(1, 0.5f, 0.25f, 1), true);
                qd2video::VideoEx().g_SpriteAs3D = 1;
                irr::video::ITexture* tex = t.texture("as3d", dimension2du(1, 1), {SColor(255, 90, 180, 250)});
                t.draw2D(tex, t.quad(0, 1, 1, -1), SColorf(1, 1, 1, 1), false);
              }},
        Scene{"Dxt1Texture", 2,
              [](ES2& t) {
                // 8 x 8 pixels in 2 x 2 one-colour blocks, through the DDS writer and loader.
                const irr::u32 colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
                std::vector<uint32_t> argb(8 * 8);
                for (int y = 0; y < 8; ++y)
                  for (int x = 0; x < 8; ++x) argb[y * 8 + x] = colours[(y / 4) * 2 + x / 4];
                const std::string dds = qdtools::WriteDds(qdtools::DdsFormat::DXT1, 8, 8, argb);
                irr::io::IReadFile* file = t.device->getFileSystem()->createMemoryReadFile(
                    const_cast<char*>(dds.data()), (irr::s32)dds.size(), "blocks.dds", false);
                irr::video::IImage* image = t.driver->createImageFromFile(file);
                file->drop();
                ASSERT_NE(image, nullptr);
                irr::video::ITexture* tex = static_cast<irr::video::IVideoDriver*>(t.driver)->addTexture("dxt", image);
                image->drop();
                ASSERT_NE(tex, nullptr);
                ASSERT_EQ(tex->getColorFormat(), irr::video::ECF_DXT1);
                t.driver->beginScene(true, true, SColor(255, 0, 0, 0));
                t.driver->beginPass2D(0);
                t.draw2D(tex, t.quad(0, 0, kW, kH), SColorf(1, 1, 1, 1), false);
              }},
        Scene{"BufferObjectMesh", 2,
              [](ES2& t) {
                t.driver->setMinHardwareBufferVertexCount(0);
                irr::scene::SMeshBuffer* mb = t.quad(-0.5f, -0.5f, 0.5f, 0.5f);
                for (irr::u32 i = 0; i < 4; ++i) mb->Vertices[i].Color = SColor(255, 60 * i, 255 - 60 * i, 128);
                mb->setHardwareMappingHint(irr::scene::EHM_STATIC);
                t.begin3D();
                t.driver->setMaterial(t.plain());
                g_WorldMatrixPointer = kIdentity;
                t.driver->drawMeshBuffer(mb);
                t.driver->removeHardwareBuffer(mb);
              }},
        Scene{"RenderTargetDrawnBack", 9,
              [](ES2& t) {
                irr::video::ITexture* rt = t.driver->addRenderTargetTexture(dimension2du(kW, kH), "rt");
                t.driver->setRenderTarget(rt, true, true, SColor(255, 0, 0, 0));
                t.driver->beginPass2D(0);
                t.draw2D(nullptr, t.quad(0, 0, kW, kH / 2), SColorf(0.8f, 0.4f, 0.2f, 1), false);
                t.draw2D(nullptr, t.quad(kW / 2, 0, kW, kH), SColorf(0.1f, 0.5f, 0.9f, 1), false);
                t.driver->setRenderTarget((irr::video::ITexture*)nullptr, false, false);
                t.driver->beginScene(true, true, SColor(255, 20, 20, 20));
                t.driver->beginPass2D(0);
                t.draw2D(rt, t.quad(0, 0, kW, kH), SColorf(1, 1, 1, 1), false);
              }}),
    [](const ::testing::TestParamInfo<Scene>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------

TEST_F(ES2, SourcesCompileEveryNameResolvesAndTheFallbackIsLoggedOncePerShader) {
  open(irr::video::EDT_OGLES2);
  // A real ES context, named by the driver after its version text.
  const std::string version = (const char*)glGetString(GL_VERSION);
  EXPECT_EQ(version.rfind("OpenGL ES ", 0), 0u) << version;
  EXPECT_EQ(irr::core::stringc(driver->getName()).c_str(), version);
  EXPECT_EQ(log.count("Unable to find uniform"), 0) << log.all();
  EXPECT_EQ(log.count("failed to"), 0) << log.all();
  EXPECT_EQ(log.count("No shader binary formats"), 2) << log.all();
  EXPECT_TRUE(log.has("COGLES2FixedPipeline")) << log.all();
  EXPECT_TRUE(log.has("COGLES2Renderer2D")) << log.all();
  irr::video::COpenGLFixedPipelineShader* fixed = driver->getFixedPipelineShader();
  irr::video::COpenGLRenderer2D* r2d = driver->getRenderer2D();
  ASSERT_NE(fixed->getProgram(), 0u);
  ASSERT_NE(r2d->getProgram(), 0u);
  for (irr::u32 i = 0; i < qd2video::kFixedPipelineUniformCount; ++i)
    EXPECT_NE(fixed->getUniform(i).Location, -1) << qd2video::kFixedPipelineUniformNames[i];
  for (irr::u32 i = 0; i < 8; ++i) EXPECT_NE(r2d->getUniform(i).Location, -1) << i;
  // The fragment operation and the combiner fields the driver writes.
  for (irr::u32 i : {1u, 29u, 30u, 31u, 32u, 80u, 81u, 82u})
    EXPECT_NE(fixed->getFragmentLocation(i), -1) << qd2video::FragmentLightingNames()[i];
  for (irr::u32 i : {4u, 5u, 6u, 8u, 21u, 22u, 25u, 36u, 38u})
    EXPECT_NE(r2d->getCombinerLocation(i), -1) << qd2video::FragmentCombinerNames()[i];
  float wScale = 0;
  glGetUniformfv(fixed->getProgram(), glGetUniformLocation(fixed->getProgram(), "dmp_FragOperation.wScale"),
                 &wScale);
  EXPECT_FLOAT_EQ(wScale, 0.01f);
  for (irr::u32 i = 0; i < qd2video::kVertexAttributeCount; ++i)
    EXPECT_EQ(glGetAttribLocation(fixed->getProgram(), qd2video::kVertexAttributeNames[i]), (int)i);
  EXPECT_FALSE(driver->queryFeature(irr::video::EVDF_ARB_GLSL));
  EXPECT_TRUE(driver->queryFeature(irr::video::EVDF_RENDER_TO_TARGET));
}

// A fresh "shaders" folder under `dir` with each file holding `text`
// (null: no files).
void WriteShaderFolder(const std::string& dir, std::initializer_list<const char*> files, const char* text) {
  std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/shaders'").c_str());
  if (!text) return;
  for (const char* f : files) {
    FILE* out = std::fopen((dir + "/shaders/" + f).c_str(), "wb");
    std::fputs(text, out);
    std::fclose(out);
  }
}

// The binary path with two formats reported: each is tried in order until
// one leaves no error.  The stand-in refuses the first with a real GL error.
std::vector<GLenum> g_TriedFormats;
void FakeShaderBinary(GLsizei, const GLuint*, GLenum format, const void*, GLsizei) {
  g_TriedFormats.push_back(format);
  if (format == 0x9001) glEnable(0xFFFF);  // GL_INVALID_ENUM
}
int TwoFormats(int* formats, int max) {
  if (max >= 2) {
    formats[0] = 0x9001;
    formats[1] = 0x9002;
  }
  return 2;
}

TEST_F(ES2, ShaderBinaryPathTriesTheFormatsInOrder) {
  struct Case {
    const char* name;
    const char* sbin;  // null: no file
    std::vector<GLenum> tried;
    const char* line;
  };
  // A folder of this process's own (other test programs run beside it).
  const std::string dir = qdtest::MakeTempDir("es2_sbin");
  const Case cases[] = {
      {"SecondFormatTaken", "binary bytes", {0x9001, 0x9002, 0x9001, 0x9002}, "Error linking fixed pipeline"},
      {"Missing", nullptr, {}, "Could not open shader file"},
      {"Empty", "", {}, "shader file is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteShaderFolder(dir, {"COGLES2FixedPipeline.sbin", "COGLES2Renderer2D.sbin"}, c.sbin);
    qd2video::SetGLES2BinaryFormatQuery(TwoFormats);
    g_TriedFormats.clear();
    LookupPlatform platform;
    platform.lookup = [](const char* name) -> void* {
      if (!std::strcmp(name, "glShaderBinary")) return reinterpret_cast<void*>(&FakeShaderBinary);
      return SDL_GL_GetProcAddress(name);
    };
    open(irr::video::EDT_OGLES2, dimension2du(kW, kH), &platform, dir);
    EXPECT_EQ(g_TriedFormats, c.tried);
    EXPECT_EQ(log.count("Loading shader"), 2) << log.all();
    EXPECT_TRUE(log.has(c.line)) << log.all();
    EXPECT_EQ(log.count("No shader binary formats"), 0) << log.all();
    // No program: a frame still draws (nothing) without failing.
    EXPECT_EQ(driver->getFixedPipelineShader()->getProgram(), 0u);
    begin3D();
    driver->setMaterial(plain());
    g_WorldMatrixPointer = kIdentity;
    driver->drawMeshBuffer(quad(-1, -1, 1, 1));
    EXPECT_TRUE(driver->endScene());
    close();
  }
}

// Where no binary formats exist the sources are compiled: missing, empty
// and refused sources leave shaders without programs, and drawing goes on.
TEST_F(ES2, BrokenSourcesLeaveNoProgramAndDrawingGoesOn) {
  struct Case {
    const char* name;
    const char* text;  // null: no files
    const char* line;
  };
  const std::string dir = qdtest::MakeTempDir("es2_sources");
  for (const Case& c : {Case{"Missing", nullptr, "Could not open shader file"},
                        Case{"Empty", "", "shader file is empty"},
                        Case{"Refused", "void main() { this is not GLSL }", "failed to compile"}}) {
    SCOPED_TRACE(c.name);
    WriteShaderFolder(dir,
                      {"COGLES2FixedPipeline.vsh", "COGLES2FixedPipeline.fsh", "COGLES2Renderer2D.vsh",
                       "COGLES2Renderer2D.fsh"},
                      c.text);
    open(irr::video::EDT_OGLES2, dimension2du(kW, kH), nullptr, dir);
    EXPECT_TRUE(log.has(c.line)) << log.all();
    EXPECT_EQ(driver->getFixedPipelineShader()->getProgram(), 0u);
    EXPECT_EQ(driver->getRenderer2D()->getProgram(), 0u);
    begin3D();
    driver->setMaterial(plain());
    g_WorldMatrixPointer = kIdentity;
    driver->drawMeshBuffer(quad(-1, -1, 1, 1));
    driver->beginPass2D(0);
    draw2D(nullptr, quad(0, 0, kW, kH), SColorf(1, 1, 1, 1), false);
    EXPECT_TRUE(driver->endScene());
    close();
  }
}

TEST_F(ES2, WithoutEntryPointsConstructionSucceedsAndAFrameDrawsNothing) {
  LookupPlatform platform;  // finds nothing
  open(irr::video::EDT_OGLES2, dimension2du(kW, kH), &platform);
  EXPECT_EQ(qd2video::es2::glUseProgram, nullptr);
  EXPECT_EQ(qd2video::es2::glGetRenderbufferParameteriv, nullptr);
  EXPECT_EQ(driver->getFixedPipelineShader()->getProgram(), 0u);
  EXPECT_EQ(driver->getRenderer2D()->getProgram(), 0u);
  begin3D(SColor(255, 10, 20, 30));
  driver->setMaterial(plain());
  g_WorldMatrixPointer = kIdentity;
  driver->drawMeshBuffer(quad(-1, -1, 1, 1));
  driver->beginPass2D(0);
  draw2D(nullptr, quad(0, 0, kW, kH), SColorf(1, 1, 1, 1), false);
  const qdtest::Picture p = picture();
  EXPECT_EQ(qdtest::ComparePicture(p, "es2_no_entry_points", [](int, int) { return 0xFF0A141Eu; }), "");
  EXPECT_TRUE(driver->endScene());
  close();  // before the platform goes
}

TEST_F(ES2, FullTargetQuadCoversTheWholeWindow) {
  // 160 by 90: exchanged dimensions would leave a band uncovered.
  open(irr::video::EDT_OGLES2, dimension2du(160, 90));
  driver->beginScene(true, true, SColor(255, 0, 0, 0));
  driver->beginPass2D(0);
  draw2D(nullptr, quad(0, 0, 160, 90), SColorf(0, 1, 0, 1), false);
  const qdtest::Picture p = qdtest::ReadGLPixels(0, 0, 160, 90);
  EXPECT_EQ(qdtest::ComparePicture(p, "es2_viewport", [](int, int) { return 0xFF00FF00u; }), "");
  // And after a resize.
  driver->OnResize(dimension2du(120, 100));
  driver->beginScene(true, true, SColor(255, 0, 0, 0));
  driver->beginPass2D(0);
  draw2D(nullptr, quad(0, 0, 120, 100), SColorf(0, 0, 1, 1), false);
  EXPECT_EQ(qdtest::ReadGLPixels(119, 0, 1, 1).at(0, 0), 0xFF0000FFu);
  EXPECT_EQ(qdtest::ReadGLPixels(0, 89, 1, 1).at(0, 0), 0xFF0000FFu);
}

TEST_F(ES2, TargetsShareTheirDepthBufferAsNamed) {
  open(irr::video::EDT_OGLES2);
  auto depthOf = [](irr::video::ITexture* t) {
    return static_cast<irr::video::COpenGLFBOTexture*>(t)->getDepthTexture();
  };
  irr::video::ITexture* rt = driver->addRenderTargetTexture(dimension2du(32, 32), "rt");
  irr::video::ITexture* rt3 = driver->addRenderTargetTexture(dimension2du(32, 32), "rt3");
  irr::video::ITexture* rt2 = driver->addRenderTargetTexture(dimension2du(32, 32), "rt2");
  ASSERT_TRUE(rt && rt2 && rt3) << log.all();
  EXPECT_EQ(rt->getDriverType(), irr::video::EDT_OGLES2);
  ASSERT_NE(depthOf(rt), nullptr);
  EXPECT_EQ(depthOf(rt), depthOf(rt3));
  EXPECT_EQ(depthOf(rt)->getName().getPath(), "depth1");
  EXPECT_NE(dynamic_cast<irr::video::COGLES2FBODepthTexture*>(depthOf(rt)), nullptr);
  EXPECT_EQ(depthOf(rt2), nullptr);
  EXPECT_NE(dynamic_cast<irr::video::COGLES2FBOTexture*>(rt2), nullptr);
  EXPECT_EQ(log.count("FBO"), 0) << log.all();
}

TEST_F(ES2, AlphaChannelTypeWritesNoDepthWithZWriteOn) {
  struct Case {
    irr::s32 type;
    float param;
    bool writes;
  };
  for (const Case& c : {Case{13, 0.f, false}, Case{13, 0.5f, true}, Case{0, 0.f, true}}) {
    open(irr::video::EDT_OGLES2);
    irr::video::ITexture* rt = driver->addRenderTargetTexture(dimension2du(kW, kH), "rt");
    // Depth lives in the target's depth buffer: a depth test afterwards
    // shows whether the first quad wrote it.
    driver->setRenderTarget(rt, true, true, SColor(255, 0, 0, 0));
    driver->setTransform(irr::video::ETS_VIEW, irr::core::IdentityMatrix);
    driver->setTransform(irr::video::ETS_PROJECTION, irr::core::IdentityMatrix);
    driver->beginPass3D();
    irr::video::ITexture* opaque = texture("white", dimension2du(1, 1), {SColor(255, 255, 255, 255)});
    SMaterial m = plain(c.type);
    m.ZWriteEnable = true;
    m.MaterialTypeParam = c.param;
    m.TextureLayer[0].Texture = opaque;
    driver->setMaterial(m);
    g_WorldMatrixPointer = kIdentity;
    driver->drawMeshBuffer(quad(-1, -1, 1, 1, 0.f));
    // A red quad behind it, drawn with the depth test: hidden only where
    // depth was written.
    SMaterial behind = plain(0);
    behind.DiffuseColor = SColor(255, 255, 0, 0);
    driver->setMaterial(behind);
    driver->drawMeshBuffer(quad(-1, -1, 1, 1, 0.5f));
    const SColor got(qdtest::ReadGLPixels(kW / 2, kH / 2, 1, 1).at(0, 0));
    EXPECT_EQ(got.getGreen() > 200, c.writes) << c.type << " " << c.param << " " << got.color;
    driver->setRenderTarget((irr::video::ITexture*)nullptr, false, false);
  }
}

TEST_F(ES2, BackBufferCopyIsClippedToTheScreenAndTheTexture) {
  open(irr::video::EDT_OGLES2);
  driver->beginScene(true, true, SColor(255, 0, 0, 255));
  irr::video::ITexture* target = driver->addRenderTargetTexture(dimension2du(16, 16), "copy");
  driver->setRenderTarget(target, true, true, SColor(255, 255, 0, 0));
  driver->setRenderTarget((irr::video::ITexture*)nullptr, false, false);
  // From (56, 40): only 8 by 8 screen pixels exist there.
  driver->copyBackBufferToTexture(target, 0, 0, 56, 40, 16, 16);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  // Draw the target: copied texels are blue, the rest stays red.
  driver->beginScene(true, true, SColor(255, 0, 0, 0));
  driver->beginPass2D(0);
  draw2D(target, quad(0, 0, 16, 16), SColorf(1, 1, 1, 1), false);
  const qdtest::Picture p = qdtest::ReadGLPixels(0, kH - 16, 16, 16);
  int blue = 0, red = 0;
  for (uint32_t px : p.argb) {
    const SColor c(px);
    if (c.getBlue() > 200 && c.getRed() < 50) ++blue;
    if (c.getRed() > 200 && c.getBlue() < 50) ++red;
  }
  EXPECT_EQ(blue, 64);
  EXPECT_EQ(red, 256 - 64);
}

}  // namespace

namespace {

float UniformF(irr::u32 program, const char* name, int index = 0) {
  float v[16] = {};
  glGetUniformfv(program, glGetUniformLocation(program, name), v);
  return v[index];
}

// What the pass begin, the material upload and the per-draw upload write
// under the ES contract (floats for the switches, the world matrix as three
// rows, the inverted vertex-colour flag, the scene's w scale, the
// material's alpha reference in the shader's alpha test).
TEST_F(ES2, PassMaterialAndDrawUniformsFollowTheESContract) {
  open(irr::video::EDT_OGLES2);
  irr::video::COpenGLFixedPipelineShader* fixed = driver->getFixedPipelineShader();
  const irr::u32 p = fixed->getProgram();
  ASSERT_NE(p, 0u);
  qd2video::VideoEx().g_SceneWScale = 0.25f;
  qd2video::VideoEx().g_VertexColorFlag = 0;
  begin3D();
  EXPECT_FLOAT_EQ(UniformF(p, "dmp_FragOperation.wScale"), 0.25f);
  EXPECT_FLOAT_EQ(UniformF(p, "dmp_FragOperation.enableAlphaTest"), 1.f);
  EXPECT_FLOAT_EQ(UniformF(p, "uNoTransform"), 0.f);
  SMaterial m = plain(13);
  m.Lighting = true;
  m.MaterialTypeParam = 0.5f;
  driver->setMaterial(m);
  const float world[16] = {1, 0, 0, 0.25f, 0, 1, 0, 0.5f, 0, 0, 1, 0.75f, 9, 9, 9, 9};
  g_WorldMatrixPointer = world;
  driver->drawMeshBuffer(quad(-1, -1, 1, 1));
  EXPECT_FLOAT_EQ(UniformF(p, "uLighting"), 1.f);
  EXPECT_FLOAT_EQ(UniformF(p, "uVertexColor"), 1.f) << "vertex colour off while the flag is 0";
  EXPECT_FLOAT_EQ(UniformF(p, "uSkinMesh"), 0.f);
  EXPECT_FLOAT_EQ(UniformF(p, "uWorldMatrix[0]", 3), 0.25f);
  EXPECT_FLOAT_EQ(UniformF(p, "uWorldMatrix[2]", 3), 0.75f);
  EXPECT_FLOAT_EQ(UniformF(p, "dmp_FragOperation.alphaRefValue"), 0.5f);
  int function = 0;
  glGetUniformiv(p, glGetUniformLocation(p, "dmp_FragOperation.alphaTestFunc"), &function);
  EXPECT_EQ(function, GL_GEQUAL);
  // A 2D draw leaves the fixed pipeline's alpha test alone.
  driver->beginPass2D(0);
  draw2D(nullptr, quad(0, 0, 4, 4), SColorf(1, 1, 1, 1), false);
  EXPECT_FLOAT_EQ(UniformF(p, "dmp_FragOperation.alphaRefValue"), 0.5f);
}

// ES has no GL_CLAMP and no border: the three clamping modes clamp to the
// edge (texture coordinates past 1 take the last column), without a GL
// error; the others repeat (past 1 starts over at the first column).
TEST_F(ES2, WrapModesClampToTheEdgeOrRepeat) {
  const struct {
    irr::u8 mode;
    SColor pastTheEnd;
  } cases[] = {{irr::video::ETC_CLAMP, SColor(255, 0, 255, 0)},
               {irr::video::ETC_CLAMP_TO_EDGE, SColor(255, 0, 255, 0)},
               {irr::video::ETC_CLAMP_TO_BORDER, SColor(255, 0, 255, 0)},
               {irr::video::ETC_REPEAT, SColor(255, 255, 0, 0)},
               {irr::video::ETC_MIRROR, SColor(255, 255, 0, 0)}};
  open(irr::video::EDT_OGLES2);
  const SColor r(255, 255, 0, 0), g(255, 0, 255, 0);
  irr::video::ITexture* t = texture("halves", dimension2du(8, 1), {r, r, r, r, g, g, g, g});
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    while (glGetError() != GL_NO_ERROR) {
    }
    begin3D();
    SMaterial m = plain();
    m.TextureLayer[0].Texture = t;
    m.TextureLayer[0].TextureWrapU = m.TextureLayer[0].TextureWrapV = c.mode;
    m.TextureOffset.X = 0.5f;  // u from 0.5 to 1.5 across the screen
    driver->setMaterial(m);
    g_WorldMatrixPointer = kIdentity;
    driver->drawMeshBuffer(quad(-1, 1, 1, -1));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const qdtest::Picture p = picture();
    EXPECT_EQ(SColor(p.at(16, 24)).color, g.color);
    EXPECT_EQ(SColor(p.at(56, 24)).color, c.pastTheEnd.color);
    driver->endScene();
  }
}

TEST_F(ES2, HighLevelMaterialsRegisterThemselvesAndAssemblyOnesAreRefused) {
  open(irr::video::EDT_OGLES2);
  const irr::u32 before = driver->getMaterialRendererCount();
  const char* vs = "attribute vec3 inVertexPosition; void main() { gl_Position = vec4(inVertexPosition, 1.0); }";
  const char* fs = "void main() { gl_FragColor = vec4(1.0); }";
  const irr::s32 type = driver->addHighLevelShaderMaterial(vs, "main", irr::video::EVST_VS_1_1, fs, "main",
                                                           irr::video::EPST_PS_1_1);
  EXPECT_EQ(type, (irr::s32)before);
  EXPECT_EQ(driver->getMaterialRendererCount(), before + 1);
  EXPECT_EQ(driver->addHighLevelShaderMaterial("not a shader", "main", irr::video::EVST_VS_1_1, fs, "main",
                                               irr::video::EPST_PS_1_1),
            -1);
  EXPECT_EQ(driver->getMaterialRendererCount(), before + 1);
  EXPECT_EQ(driver->addShaderMaterial("!!ARBvp1.0\nEND", "!!ARBfp1.0\nEND"), -1);
  EXPECT_TRUE(log.has("No shader support.")) << log.all();

  // Drawn: the fixed colour, and the colour the constant callback writes
  // by name, reach the pixels.
  struct Callback : irr::video::IShaderConstantSetCallBack {
    void OnSetConstants(irr::video::IMaterialRendererServices* services, irr::s32) override {
      ++calls;
      const float green[4] = {0, 1, 0, 1};
      services->setPixelShaderConstant("uColour", green, 4);
    }
    int calls = 0;
  };
  Callback* callback = new Callback;  // the renderer keeps it
  const char* uniformFs = "precision mediump float; uniform vec4 uColour; void main() { gl_FragColor = uColour; }";
  const irr::s32 byName = driver->addHighLevelShaderMaterial(
      vs, "main", irr::video::EVST_VS_1_1, uniformFs, "main", irr::video::EPST_PS_1_1, nullptr, "main",
      irr::video::EGST_GS_4_0, irr::scene::EPT_TRIANGLES, irr::scene::EPT_TRIANGLE_STRIP, 0, callback);
  callback->drop();
  ASSERT_EQ(byName, (irr::s32)before + 1) << log.all();
  begin3D();
  driver->setMaterial(plain(type));
  driver->drawMeshBuffer(quad(-1, -1, 0, 1));
  driver->setMaterial(plain(byName));
  driver->drawMeshBuffer(quad(0, -1, 1, 1));
  const qdtest::Picture p = picture();
  EXPECT_EQ(SColor(p.at(16, 24)).color, 0xFFFFFFFFu);
  EXPECT_EQ(SColor(p.at(48, 24)).color, 0xFF00FF00u);
  EXPECT_GT(callback->calls, 0);
  driver->endScene();
}

}  // namespace

namespace {

// A locked render target reads as drawn (top row first) and takes what is
// written into it, on both drivers (ES reads through a frame buffer).
TEST_F(ES2, LockedRenderTargetReadsAndTakesPixels) {
  for (irr::video::E_DRIVER_TYPE type : {irr::video::EDT_OPENGL, irr::video::EDT_OGLES2}) {
    SCOPED_TRACE(type);
    open(type);
    irr::video::ITexture* rt = driver->addRenderTargetTexture(dimension2du(8, 8), "lockrt");
    ASSERT_NE(rt, nullptr);
    driver->setRenderTarget(rt, true, true, SColor(255, 0, 0, 255));
    driver->beginPass2D(0);
    draw2D(nullptr, quad(0, 0, 8, 4), SColorf(1, 0, 0, 1), false);
    driver->setRenderTarget((irr::video::ITexture*)nullptr, false, false);

    irr::video::IImage* view = driver->createImageFromData(rt->getColorFormat(), rt->getSize(),
                                                           rt->lock(irr::video::ETLM_READ_ONLY), false, false);
    const SColor top = view->getPixel(3, 1), bottom = view->getPixel(3, 6);
    view->drop();
    rt->unlock();
    EXPECT_GT(top.getRed(), 240u);
    EXPECT_LT(top.getBlue(), 10u);
    EXPECT_GT(bottom.getBlue(), 240u);
    EXPECT_LT(bottom.getRed(), 10u);

    view = driver->createImageFromData(rt->getColorFormat(), rt->getSize(), rt->lock(), true, false);
    view->fill(SColor(255, 0, 255, 0));
    view->drop();
    rt->unlock();
    driver->beginScene(true, true, SColor(255, 0, 0, 0));
    driver->beginPass2D(0);
    draw2D(rt, quad(0, 0, kW, kH), SColorf(1, 1, 1, 1), false);
    const SColor shown(qdtest::ReadGLPixels(kW / 2, kH / 2, 1, 1).at(0, 0));
    EXPECT_GT(shown.getGreen(), 240u) << std::hex << shown.color;
    EXPECT_LT(shown.getRed() + shown.getBlue(), 10u) << std::hex << shown.color;
  }
}

}  // namespace

namespace {

// Every texture name made is deleted again: textures, targets (also those
// rebuilt at a new screen size) and their removal leave the count where it
// started, and the driver's end deletes the rest.
TEST_F(ES2, TextureNamesAreCountedAndAllComeBack) {
  const irr::s32 start = irr::video::COpenGLTexture::liveTextureNames();
  open(irr::video::EDT_OGLES2);
  const irr::s32 opened = irr::video::COpenGLTexture::liveTextureNames();
  irr::video::ITexture* a = texture("a", dimension2du(2, 2), {kRed, kRed, kRed, kRed});
  irr::video::ITexture* rt = driver->addRenderTargetTexture(dimension2du(16, 16), "rt");
  irr::video::ITexture* screen = driver->addRenderTargetTexture(dimension2du(16, 16), "capture1");
  ASSERT_TRUE(a && rt && screen);
  EXPECT_EQ(irr::video::COpenGLTexture::liveTextureNames(), opened + 3);
  driver->OnResize(dimension2du(96, 64));  // "capture1" is rebuilt
  EXPECT_EQ(irr::video::COpenGLTexture::liveTextureNames(), opened + 3);
  driver->removeTexture(a);
  EXPECT_EQ(irr::video::COpenGLTexture::liveTextureNames(), opened + 2);
  close();
  EXPECT_EQ(irr::video::COpenGLTexture::liveTextureNames(), start);
}

}  // namespace

namespace {

// The usage each buffer object of `bytes` bytes got (0 when none has that
// size): the names Mesa hands out are small.
GLint UsageOfBufferSized(GLint bytes) {
  for (GLuint id = 1; id < 256; ++id) {
    if (!glIsBuffer(id)) continue;
    glBindBuffer(GL_ARRAY_BUFFER, id);
    GLint size = 0, usage = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_USAGE, &usage);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (size == bytes) return usage;
  }
  return 0;
}

TEST_F(ES2, PrimitivesPerDrawAreBoundBySixteenBitIndices) {
  open(irr::video::EDT_OGLES2, dimension2du(kW, kH));
  EXPECT_EQ(driver->getMaximalPrimitiveCount(), 65535u);
  begin3D();
  driver->setMaterial(plain());
  const irr::u32 draws = driver->stateCounts().Draws;
  std::vector<S3DVertex> vertices(3);
  std::vector<irr::u16> indices(65536 * 3, 0);
  driver->drawVertexPrimitiveList(vertices.data(), 3, indices.data(), 65536, irr::video::EVT_STANDARD,
                                  irr::scene::EPT_TRIANGLES, irr::video::EIT_16BIT);
  EXPECT_EQ(driver->stateCounts().Draws, draws) << "too many primitives: not drawn";
  EXPECT_TRUE(log.has("too many primitives(65536), maximum is 65535.")) << log.all();
}

// OpenGL ES 2 has no lights of its own: the scene manager hands it as many
// as its program takes, and the lights it draws reach the program.
TEST_F(ES2, SceneLightsReachTheProgram) {
  open(irr::video::EDT_OGLES2);
  EXPECT_EQ(driver->getMaximalDynamicLightAmount(), 8u);
  irr::scene::ISceneManager* smgr = device->getSceneManager();
  for (int i = 0; i < 10; ++i) smgr->addLightSceneNode(nullptr, irr::core::vector3df((float)i, 0, 0));
  smgr->addCameraSceneNode();
  driver->beginScene(true, true, SColor(255, 0, 0, 0));
  smgr->drawAll();
  const irr::u32 p = driver->getFixedPipelineShader()->getProgram();
  int count = 0;
  glGetUniformiv(p, glGetUniformLocation(p, "uDynLightCount"), &count);
  EXPECT_EQ(count, 8);
}

// Buffer objects hold every vertex type, skinning vertices too, with static
// or dynamic use (a streamed hint is dynamic).
TEST_F(ES2, BufferObjectsTakeEveryVertexTypeWithStaticOrDynamicUse) {
  open(irr::video::EDT_OGLES2, dimension2du(kW, kH));
  driver->setMinHardwareBufferVertexCount(0);
  begin3D();
  driver->setMaterial(plain());
  g_WorldMatrixPointer = kIdentity;

  irr::scene::SSkinMeshBuffer* skin = new irr::scene::SSkinMeshBuffer(irr::video::EVT_SKINNING);
  qdtest::SkinnedQuad skinned(0.f, 1.f);
  for (const auto& v : skinned.vertices) skin->Vertices_Skinning.push_back(v);
  for (irr::u16 i : skinned.indices) skin->Indices.push_back(i);
  skin->setHardwareMappingHint(irr::scene::EHM_STATIC);
  const irr::u32 before = driver->stateCounts().BufferObjectDraws;
  g_SkinPalette = &skinned.palette;
  driver->drawMeshBuffer(skin);
  EXPECT_EQ(driver->stateCounts().BufferObjectDraws, before + 1) << "skinning vertices from a buffer object";
  EXPECT_EQ(UsageOfBufferSized(4 * 56), GL_STATIC_DRAW);
  driver->removeHardwareBuffer(skin);
  skin->drop();

  struct Case {
    irr::scene::E_HARDWARE_MAPPING hint;
    GLint usage;
  } cases[] = {{irr::scene::EHM_STATIC, GL_STATIC_DRAW},
               {irr::scene::EHM_DYNAMIC, GL_DYNAMIC_DRAW},
               {irr::scene::EHM_STREAM, GL_DYNAMIC_DRAW}};
  for (const Case& c : cases) {
    irr::scene::SMeshBuffer* mb = quad(-0.5f, -0.5f, 0.5f, 0.5f);
    mb->setHardwareMappingHint(c.hint);
    driver->drawMeshBuffer(mb);
    EXPECT_EQ(UsageOfBufferSized(4 * 36), c.usage) << c.hint;
    driver->removeHardwareBuffer(mb);
  }
  EXPECT_TRUE(driver->endScene());
}

// Targets are plain frame-buffer objects: a screen-scaled name keeps the
// size asked for, through a resize too (OpenGL rebuilds it at the screen's
// scale).
TEST_F(ES2, TargetsAreNeitherScreenScaledNorMultisampled) {
  for (irr::video::E_DRIVER_TYPE type : {irr::video::EDT_OPENGL, irr::video::EDT_OGLES2}) {
    SCOPED_TRACE(type);
    open(type, dimension2du(kW, kH));
    const bool es = type == irr::video::EDT_OGLES2;
    auto* rt = static_cast<irr::video::COpenGLFBOTexture*>(driver->addRenderTargetTexture({32, 16}, "rt2d_a5"));
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->isScreenSizedTarget(), !es);
    driver->OnResize(dimension2du(kW * 2, kH * 2));
    if (es) EXPECT_EQ(rt->getSize(), dimension2du(32, 16));
    else EXPECT_NE(rt->getSize(), dimension2du(32, 16));
    close();
  }
}

// Asked for antialiasing, OpenGL gives its targets multisampled companions
// (when its context took the sample count); ES targets get none even where
// the context could make multisampled render buffers (an ES 3 context can:
// its entry point is handed to the driver as OpenGL finds its own).
TEST_F(ES2, AntialiasingGivesNoMultisampledCompanionsOnES) {
  antiAlias = 4;
  for (irr::video::E_DRIVER_TYPE type : {irr::video::EDT_OPENGL, irr::video::EDT_OGLES2}) {
    SCOPED_TRACE(type);
    open(type, dimension2du(kW, kH));
    const bool es = type == irr::video::EDT_OGLES2;
    if (es) {
      ASSERT_EQ(driver->RenderbufferStorageMultisample, nullptr);
      driver->RenderbufferStorageMultisample = (irr::video::COpenGLDriver::PFNRenderbufferStorageMultisample)
          SDL_GL_GetProcAddress("glRenderbufferStorageMultisample");
      ASSERT_NE(driver->RenderbufferStorageMultisample, nullptr);
    } else {
      ASSERT_GT(driver->getAntiAlias(), 1) << "the context keeps the samples asked for";
    }
    for (const char* name : {"rt", "capture1", "plain"}) {
      auto* rt = static_cast<irr::video::COpenGLFBOTexture*>(driver->addRenderTargetTexture({32, 16}, name));
      ASSERT_NE(rt, nullptr) << name;
      EXPECT_EQ(rt->getMultisampleFrameBuffer() != 0, !es) << name;
      // What a draw into the target lands in: a single-sampled buffer on ES.
      ASSERT_TRUE(driver->setRenderTarget(rt, true, true, SColor(255, 0, 0, 255)));
      GLint samples = -1;
      glGetIntegerv(GL_SAMPLES, &samples);
      EXPECT_EQ(samples > 0, !es) << name;
      driver->setRenderTarget((irr::video::ITexture*)nullptr, false, false);
    }
    close();
  }
}

// Unlocking a texture that holds no image (a target never locked) has
// nothing to upload: the back end's line, once.
TEST_F(ES2, UnlockWithoutAnImageLogsThatNothingIsUploaded) {
  struct Case {
    irr::video::E_DRIVER_TYPE type;
    const char* line;
  } cases[] = {{irr::video::EDT_OGLES2, "No image for OGLES2 texture to upload"},
               {irr::video::EDT_OPENGL, "No image for OpenGL texture to upload"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    open(c.type, dimension2du(kW, kH));
    irr::video::ITexture* rt = driver->addRenderTargetTexture({8, 8}, "plain");
    ASSERT_NE(rt, nullptr);
    irr::video::ITexture* t = texture("kept", dimension2du(2, 2), {kRed, kRed, kRed, kRed});
    ASSERT_NE(t->lock(), nullptr);
    t->unlock();
    EXPECT_EQ(log.count("to upload"), 0) << log.all();
    rt->unlock();
    EXPECT_EQ(log.count(c.line), 1) << log.all();
    EXPECT_TRUE(log.hasLine(c.line)) << log.all();
    // A lock gives the target an image to upload again.
    ASSERT_NE(rt->lock(), nullptr);
    rt->unlock();
    EXPECT_EQ(log.count(c.line), 1) << log.all();
    close();
  }
}

}  // namespace
