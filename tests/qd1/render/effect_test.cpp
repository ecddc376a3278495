// Shader effects on both back ends: compile from the project's shader files,
// the Direct3D effect nesting around a sprite draw, the rebuild after a
// device reset, and every fatal failure (exit code 1 after its lines).
#include "game/render/effect.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "d3dx9/standin.h"
#include "framework/system/save_folder.h"
#include "game/render/draw2d.h"
#include "game/render/render.h"
#include "game/render/sprite.h"
#include "game/render/sprite3d.h"
#include "game/text/file_buffer.h"
#include "picture/model_writer.h"
#include "render_fixture.h"

namespace {

using qdtest::Backend;

// Builds the archive from the project's own shader files, with some contents swapped or left out.
// Each entry is copied, so the edits stay local. A name listed in both arguments is left out, and
// a name that matches no entry is ignored without notice, so a misspelt one leaves the shaders
// intact.
std::vector<ArchiveWriterEntry> WithShaders(const std::vector<std::pair<std::string, std::string>>& replaced,
                                            const std::vector<std::string>& removed = {}) {
  std::vector<ArchiveWriterEntry> out;
  for (ArchiveWriterEntry e : qdtest::ShaderEntries()) {
    bool skip = false;
    for (const std::string& r : removed) skip |= e.name == r;
    for (const auto& r : replaced) {
      if (e.name == r.first) e.data = r.second;
    }
    if (!skip) out.push_back(e);
  }
  out.push_back({"pic/white.png", picturetool::EncodePng(qdtest::SolidPicture(8, 8, {255, 255, 255, 255}))});
  return out;
}

class EffectTest : public ::testing::Test {
 protected:
  // Each test calls this itself instead of a SetUp, since back end and archive contents differ.
  // The archive is open before the display and before CreateEffects, which reads the shaders from
  // it.
  void Open(Backend backend, const std::vector<ArchiveWriterEntry>& entries) {
    TaggedHeapStartUp();
    d3dx9standin::Reset();
    qdtest::OpenArchive("effects", entries);
    qdtest::OpenDisplay(backend, 960, 544);
  }
  void TearDown() override {
    // The effects own objects of the device, so they go before the display closes.
    DestroyEffects();
    ArchiveClose();
    qdtest::CloseDisplay();
  }
};

TEST_F(EffectTest, OpenGLProgramsLinkAndAreUsedPerSprite) {
  Open(Backend::kOpenGL, WithShaders({}));
  CreateEffects();
  for (CEffect* e : g_pEffect) {
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->program(), 0u);
  }
  // Use(true) binds the effect's program and Use(false) goes back to program 0, so later draws are
  // not left running the shader.
  g_pEffect[1]->Use(true);
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(GLuint(current), g_pEffect[1]->program());
  g_pEffect[1]->Use(false);
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, 0);
}

TEST_F(EffectTest, Direct3DSpriteDrawNestsTheEffectAroundItsQuad) {
  Open(Backend::kDirect3D, WithShaders({}));
  CreateEffects();
  ASSERT_NE(g_pEffect[0]->effect(), nullptr);
  CSprite1 sprite;
  sprite.Load("pic/white.png", false, true);
  // The value 1 selects g_pEffect[0], as the recorded calls below show.
  sprite.monochromeEffect = 1;
  sprite.x = 10;
  sprite.y = 20;
  sprite.modulate[0] = 255;
  sprite.modulate[1] = 128;
  sprite.modulate[2] = 0;
  sprite.alpha = 0.5f;
  Direct3DBeginFrame();
  SetUp2D();
  // Drops the calls recorded so far, so that the list holds only what this one draw does.
  d3dx9standin::Reset();
  sprite.DrawSelf();
  Direct3DDevice()->EndScene();

  std::vector<std::string> calls;
  for (const auto& c : d3dx9standin::Calls()) {
    if (c.effect == g_pEffect[0]->effect()) calls.push_back(c.what);
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"Begin", "BeginPass 0", "SetMatrix mWorldViewProjection", "EndPass",
                                             "End"}));
  // This index counts in the unfiltered list. It hits SetMatrix because Begin and BeginPass are
  // the only calls before it.
  const auto matrix = d3dx9standin::Calls()[2].matrix;
  EXPECT_EQ(0, std::memcmp(&matrix, &FrameProjection(), sizeof matrix));
  // The projection maps 960 pixels to the clip range -1 to 1, which is 2 wide. The y scale is
  // negative because screen rows count downwards.
  EXPECT_FLOAT_EQ(matrix.m[0][0], 2.0f / 960.0f);
  EXPECT_FLOAT_EQ(matrix.m[1][1], -2.0f / 544.0f);
  EXPECT_FALSE(g_pEffect[0]->active());

  const d3d9standin::Stats st = d3d9standin::GetStats();
  ASSERT_EQ(st.draws.size(), 1u);
  const d3d9standin::DrawCall& draw = st.draws[0];
  EXPECT_EQ(draw.type, D3DPT_TRIANGLEFAN);
  EXPECT_EQ(draw.primitives, 2u);
  EXPECT_EQ(draw.fvf, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  ASSERT_EQ(draw.vertices.size(), 4u * 24u);
  // Has to match the vertex format checked above: position, colour, one texture coordinate pair,
  // 12 + 4 + 8 = 24 bytes.
  struct Vertex {
    float x, y, z;
    uint32_t diffuse;
    float u, v;
  } v[4];
  std::memcpy(v, draw.vertices.data(), sizeof v);
  // Direct3D 9 puts pixel centres on whole coordinates, so the quad is moved by half a pixel to
  // line texels up with pixels: 10 becomes 9.5, and the far corner is 10 + 8 - 0.5 = 17.5.
  EXPECT_EQ(v[0].x, 9.5f);
  EXPECT_EQ(v[0].y, 19.5f);
  EXPECT_EQ(v[2].x, 17.5f);
  EXPECT_EQ(v[2].y, 27.5f);
  EXPECT_EQ(v[2].u, 1.0f);
  // The colour is packed as alpha, red, green, blue: alpha 0.5 gives 80, then FF, 80 and 00 from
  // the modulate values 255, 128 and 0.
  EXPECT_EQ(v[0].diffuse, 0x80FF8000u);
  EXPECT_EQ(st.renderStates.at(D3DRS_ALPHABLENDENABLE), DWORD(TRUE));
  EXPECT_EQ(st.renderStates.at(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
  EXPECT_EQ(st.renderStates.at(D3DRS_DESTBLEND), DWORD(D3DBLEND_INVSRCALPHA));
  EXPECT_EQ(st.renderStates.at(D3DRS_ZENABLE), DWORD(FALSE));
  EXPECT_EQ(st.renderStates.at(D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
  EXPECT_EQ(st.renderStates.at(D3DRS_AMBIENT), 0xFFFFFFu);
  EXPECT_EQ(st.samplerStates.at({0, D3DSAMP_MINFILTER}), DWORD(D3DTEXF_LINEAR));
  EXPECT_EQ(st.samplerStates.at({0, D3DSAMP_ADDRESSU}), DWORD(D3DTADDRESS_CLAMP));
  EXPECT_EQ(st.stageStates.at({0, D3DTSS_COLOROP}), DWORD(D3DTOP_MODULATE));
  EXPECT_EQ(st.stageStates.at({0, D3DTSS_ALPHAARG2}), D3DTA_DIFFUSE);
  EXPECT_EQ(0, std::memcmp(&st.transforms.at(D3DTS_PROJECTION), &FrameProjection(), sizeof(D3DMATRIX)));
}

TEST_F(EffectTest, BothEffectsAreRebuiltAfterADeviceReset) {
  for (Backend backend : {Backend::kOpenGL, Backend::kDirect3D}) {
    Open(backend, WithShaders({}));
    // Create also builds the effects. ReleaseDevice then has to clear both pointers and
    // RestoreDevice has to build new objects, as the old ones belong to the lost device state.
    IRender* render = IRender::Create();
    ASSERT_NE(render, nullptr);
    ASSERT_NE(g_pEffect[0], nullptr);
    render->ReleaseDevice();
    EXPECT_EQ(g_pEffect[0], nullptr);
    EXPECT_EQ(g_pEffect[1], nullptr);
    render->RestoreDevice();
    ASSERT_NE(g_pEffect[0], nullptr);
    ASSERT_NE(g_pEffect[1], nullptr);
    if (backend == Backend::kDirect3D) {
      // The device reset inside ChangeStyle finds the hooks through this global. It is cleared
      // again before Destroy so that it never points to a deleted object.
      g_pRender = render;
      ChangeStyle(false, 960, 544);  // the display device's reset goes through the hooks
      EXPECT_NE(g_pEffect[1], nullptr);
      EXPECT_NE(g_pEffect[1]->effect(), nullptr);
      g_pRender = nullptr;
    }
    IRender::Destroy(render);
    EXPECT_EQ(g_pEffect[0], nullptr);
    // Called by hand so that the next back end starts from a closed display. The framework calls
    // it once more after the test body, so each step in it has to cope with nothing being open.
    TearDown();
  }
}

// Fatal failures: each ends the process with code 1 after its lines, which
// the death test reads from standard error (LogPrint) and the log file
// (LogFile).
struct FatalCase {
  // Becomes part of the test's name, so it has to be unique and made of letters, digits or
  // underscores.
  const char* name;
  Backend backend;
  // Pairs of archive name and new content, handed to WithShaders.
  std::vector<std::pair<std::string, std::string>> replaced;
  std::vector<std::string> removed;
  int injected;  // 0 none, 1 create-effect failure, 2 no technique
  // A regular expression searched for in standard error, whereas logged is compared as plain text.
  std::string printed;
  std::string logged;
};

// GoogleTest finds this overload by argument type and prints the case name in failure messages
// instead of the raw bytes.
void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.name; }

class ShaderFatalTest : public EffectTest, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(ShaderFatalTest, EndsWithCode1AfterItsLines) {
  // The threadsafe style starts the test program afresh for the child, which runs this test from
  // its beginning. So the child opens its own archive and display before it reaches the statement
  // below.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const FatalCase& c = GetParam();
  Open(c.backend, WithShaders(c.replaced, c.removed));
  // Set before the death test so that the child has it too, and removed afterwards so that later
  // tests don't inherit it.
  setenv("QD_DEBUG_OUTPUT", "1", 1);
  // The block runs in the child only. It empties the log file first and prints it under a heading
  // when the fatal exit comes, so logged has to match from the file's first line on. If
  // CreateEffects returned normally, the death test would fail.
  EXPECT_EXIT(
      {
        // The child's log file, shown on standard error by the exit hook.
        ASSERT_TRUE(SaveFolderInit());
        StartLogFile(true);
        qdtest::WriteFile(LogFilePath(), "");
        SetShaderFatalExitHook([](int) {
          std::fprintf(stderr, "log file:\n%s", qdtest::ReadFile(LogFilePath()).c_str());
        });
        if (c.injected == 1) d3dx9standin::FailNextCreateEffect(E_OUTOFMEMORY);
        if (c.injected == 2) d3dx9standin::NextEffectWithoutTechnique();
        CreateEffects();
      },
      ::testing::ExitedWithCode(1),
      ::testing::AllOf(::testing::ContainsRegex(c.printed), ::testing::HasSubstr("log file:\n" + c.logged)));
  unsetenv("QD_DEBUG_OUTPUT");
}

const FatalCase kFatalCases[] = {
    {"VertexCompile", Backend::kOpenGL, {{"shader/simple.vert", "#version 120\nvoid main() { nonsense; }\n"}}, {}, 0,
     "Compile error in vertex shader.", "Compile error in vertex shader.\n"},
    {"FragmentCompile", Backend::kOpenGL, {{"shader/noise.frag", "#version 120\nvoid main() { gl_FragColor = 1; }\n"}},
     {}, 0, "Compile error in fragment shader.", "Compile error in fragment shader.\n"},
    {"Link", Backend::kOpenGL, {{"shader/simple.frag", "#version 120\nvoid helper() {}\n"}}, {}, 0, "Link error.",
     "Link error.\n"},
    {"UnreadableVertexFile", Backend::kOpenGL, {}, {"shader/simple.vert"}, 0, "Compile error in vertex shader.",
     "Can't Read Vertex Shader.\nCompile error in vertex shader.\n"},
    {"EffectWithoutTechnique", Backend::kDirect3D, {{"shader/simple.fx", "float4x4 mWorldViewProjection;\n"}}, {}, 0,
     "D3DXCreateEffect : D3DXERR_INVALIDDATA.\n.*no technique.*Compile error in fragment shader.",
     "D3DXCreateEffect : D3DXERR_INVALIDDATA.\nCompile error in shader.\n"},
    {"EffectOutOfMemory", Backend::kDirect3D, {}, {}, 1, "D3DXCreateEffect : E_OUTOFMEMORY.",
     "D3DXCreateEffect : E_OUTOFMEMORY.\nCompile error in shader.\n"},
    {"TechniqueMissing", Backend::kDirect3D, {}, {}, 2, "Can't find technique.", "Can't find technique.\n"},
};

// Names each test after its case instead of its index, so a failure can be told from the test
// list.
INSTANTIATE_TEST_SUITE_P(Failures, ShaderFatalTest, ::testing::ValuesIn(kFatalCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The item model on the Direct3D stand-in: its own projection and states
// while it draws, 2D drawing set up again afterwards.
TEST_F(EffectTest, Direct3DModelDrawsWithItsProjectionAndRestores2D) {
  picturetool::ModelSource m;
  picturetool::ModelTexture t;
  // Red sits in the low five bits of a palette entry: 0x1F is 31, which becomes 31 * 8 = 248 in
  // the texture. All 64 pixels use entry 0.
  t.palette = {0x001F};
  t.pixels.assign(64, 0);
  m.textures.push_back(t);
  picturetool::ModelNode node;
  node.translation[0] = 2048;  // 0.5
  // Positions are fixed point with 4096 as 1.0, and a texture coordinate of 128 reaches the
  // texture's far edge. The group of four vertices is drawn as a fan, the group of three as a
  // triangle list.
  picturetool::ModelMesh mesh;
  mesh.groups.push_back({{0, 0, 0, 0, 0}, {4096, 0, 0, 128, 0}, {4096, -4096, 0, 128, 128}, {0, -4096, 0, 0, 128}});
  mesh.groups.push_back({{0, 0, 0, 0, 0}, {4096, 0, 0, 128, 0}, {0, -4096, 0, 0, 128}});
  node.meshes.push_back(mesh);
  m.nodes.push_back(node);
  std::vector<ArchiveWriterEntry> entries = WithShaders({});
  entries.push_back({"item/model.dat", picturetool::WriteModel(m)});
  Open(Backend::kDirect3D, entries);
  g_DisplaySettings.anisotropy = 8;
  FileBuffer file("item/model.dat");
  const auto* root = static_cast<const uint8_t*>(file.Data());
  CSprite3D sprite;
  // Data() may lie some way into the block, so the size passed is the capacity less that distance.
  // The archive has no item/none.png; the texture checked below gets its colour from the model's
  // own palette.
  sprite.LoadModel(root, file.Capacity() - size_t(root - static_cast<const uint8_t*>(file.Block())), "item/none.png");
  ASSERT_NE(sprite.model, nullptr);
  d3d9standin::TextureDesc desc;
  ASSERT_TRUE(d3d9standin::DescribeTexture(sprite.texture->d3dTexture(), &desc));
  EXPECT_EQ((std::vector<int>{desc.bytes[0], desc.bytes[1], desc.bytes[2], desc.bytes[3]}),
            (std::vector<int>{0, 0, 248, 255})) << "palette red as B, G, R, A";
  sprite.alpha = 0.5f;
  Direct3DBeginFrame();
  SetUp2D();
  sprite.DrawSelf();
  Direct3DDevice()->EndScene();
  const d3d9standin::Stats st = d3d9standin::GetStats();
  ASSERT_EQ(st.draws.size(), 2u);
  EXPECT_EQ(st.draws[0].type, D3DPT_TRIANGLEFAN);
  EXPECT_EQ(st.draws[1].type, D3DPT_TRIANGLELIST);
  struct Vertex {
    float x, y, z;
    uint32_t diffuse;
    float u, v;
  } v[4];
  std::memcpy(v, st.draws[0].vertices.data(), sizeof v);
  // Vertex 1 has x 4096, which is 1.0, and the node adds 2048, which is 0.5.
  EXPECT_EQ(v[1].x, 1.5f) << "scaled, then moved by the node translation";
  EXPECT_EQ(v[1].u, 1.0f);
  // Alpha 0.5 is cut down to 7F here, whereas the sprite draw above turns the same alpha into 80.
  EXPECT_EQ(v[0].diffuse, 0x7FFFFFFFu);
  EXPECT_EQ(st.samplerStates.at({0, D3DSAMP_MINFILTER}), DWORD(D3DTEXF_ANISOTROPIC));
  EXPECT_EQ(st.samplerStates.at({0, D3DSAMP_MAXANISOTROPY}), 8u);
  EXPECT_EQ(st.renderStates.at(D3DRS_ZENABLE), DWORD(FALSE));
  EXPECT_EQ(st.renderStates.at(D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
  EXPECT_EQ(st.renderStates.at(D3DRS_ZFUNC), DWORD(D3DCMP_ALWAYS));
  // Read after the draw has ended, so this is the projection that the next 2D sprite would find.
  EXPECT_EQ(0, std::memcmp(&st.transforms.at(D3DTS_PROJECTION), &FrameProjection(), sizeof(D3DMATRIX)))
      << "2D projection back";
}

}  // namespace
