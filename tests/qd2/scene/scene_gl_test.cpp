// The scene object drawing for real (SDL offscreen on Mesa, the sample's
// shader files): a cube under the scene's camera lands in the letterbox
// viewport of a 240 x 160 window (bars of 12 rows above and below), in the
// scene's own viewport counted from the top, and in render targets, where
// "rt" takes the viewport scaled by the letterbox; the scene's vertex
// colour setting holds for its draws only.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <memory>
#include <string>

#include "CGraphics.h"
#include "Letterbox.h"
#include "qd2/video/CVideoEx.h"
#include "scene/CScene.h"
#include "support/qd2game/null_engine.h"
#include "support/video/gl_readback.h"

namespace {

using irr::core::recti;
using irr::video::SColor;

constexpr int kW = 240, kH = 160;
constexpr std::uint32_t kClear = 0xFF000040;  // the frame's clear colour
constexpr std::uint32_t kGreen = 0xFF00FF00;  // the cube's vertex colour
constexpr std::uint32_t kWhite = 0xFFFFFFFF;  // its material's diffuse colour

class SceneGL : public testing::Test {
 protected:
  void SetUp() override {
    irr::SIrrlichtCreationParameters p;
    p.DriverType = irr::video::EDT_OPENGL;
    p.WindowSize.set(kW, kH);
    p.ZBufferBits = 24;
    p.LoggingLevel = irr::ELL_NONE;
    engine = std::make_unique<qdtest::NullEngine>(p, QD2_DEMO_DIR);
    ASSERT_NE(engine->device, nullptr);
    driver = engine->device->getVideoDriver();
    ASSERT_EQ(g_Letterbox.top, 12);
    scene = new CScene;
    // A cube of size 8 at the origin, the camera 10 in front of it: its
    // front face fills the whole view.
    cube = scene->CreateCube(scene->GetRootNode());
    cube->setScale(irr::core::vector3df(8, 8, 8));
    irr::scene::IMeshBuffer* mb = static_cast<irr::scene::IMeshSceneNode*>(cube)->getMesh()->getMeshBuffer(0);
    auto* v = static_cast<irr::video::S3DVertex*>(mb->getVertices());
    for (irr::u32 i = 0; i < mb->getVertexCount(); ++i) v[i].Color = SColor(kGreen);
    irr::scene::ICameraSceneNode* camera = scene->CreateCamera();
    camera->setPosition(irr::core::vector3df(0, 0, -10));
    camera->setTarget(irr::core::vector3df(0, 0, 0));
    camera->setFarValue(100.0f);
    scene->GetRootNode()->OnAnimate(0);
  }
  void TearDown() override {
    if (scene) scene->drop();
    qd2video::VideoEx().reset();
    engine.reset();
  }

  // The game's frame up to the draw walk: cleared, the letterbox viewport.
  void BeginFrame() {
    driver->beginScene(true, true, SColor(kClear));
    driver->setViewPort(BoxRect());
  }
  static recti BoxRect() { return recti(g_Letterbox.left, g_Letterbox.top, g_Letterbox.right, g_Letterbox.bottom); }
  void Draw() { scene->Render(SDrawContext{}); }
  qdtest::Picture Screen() { return qdtest::ReadGLPixels(0, 0, kW, kH); }
  // Empty when every pixel inside `area` is `in` and every other one `out`.
  static std::string Compare(const qdtest::Picture& p, const std::string& name, const recti& area, std::uint32_t in,
                             std::uint32_t out) {
    return qdtest::ComparePicture(p, name, [&](int x, int y) { return area.isPointInside({x, y}) ? in : out; }, 3);
  }

  std::unique_ptr<qdtest::NullEngine> engine;
  irr::video::IVideoDriver* driver = nullptr;
  CScene* scene = nullptr;
  irr::scene::ISceneNode* cube = nullptr;
};

TEST_F(SceneGL, SceneFillsTheLetterboxAndLeavesTheBars) {
  BeginFrame();
  Draw();
  // Rows 12 to 147 show the cube in its vertex colour, the bars the clear.
  EXPECT_EQ(Compare(Screen(), "scene_letterbox", recti(0, 12, kW - 1, 147), kGreen, kClear), "");
  EXPECT_EQ(driver->getViewPort(), BoxRect());
  EXPECT_EQ(qd2video::VideoEx().g_VertexColorFlag, 1);
}

TEST_F(SceneGL, OwnViewportCountsFromTheTopAndIsGivenBack) {
  BeginFrame();
  scene->SetViewPort(0, 0, 120, 60);
  Draw();
  EXPECT_EQ(Compare(Screen(), "scene_viewport", recti(0, 0, 119, 59), kGreen, kClear), "");
  EXPECT_EQ(driver->getViewPort(), BoxRect());
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[1], 12);
  EXPECT_EQ(vp[3], 136);
}

TEST_F(SceneGL, VertexColoursOffForTheSceneOnly) {
  BeginFrame();
  scene->vertex_color = false;
  Draw();
  EXPECT_EQ(Compare(Screen(), "scene_no_vertex_colour", recti(0, 12, kW - 1, 147), kWhite, kClear), "")
      << "the material's diffuse colour alone";
  EXPECT_EQ(qd2video::VideoEx().g_VertexColorFlag, 1);
  // A draw after the scene's uses vertex colours again.
  scene->vertex_color = true;
  BeginFrame();
  scene->sceneManager->drawAll();
  EXPECT_EQ(Screen().at(kW / 2, kH / 2), kGreen);
}

// Into render targets: cleared to 0, the scene's viewport scaled by the
// letterbox (0.25 here) for "rt" only; the screen and its viewport are
// given back.  Pictures are read as they show on the screen, top row first.
TEST_F(SceneGL, RenderTargetsTakeTheViewportScaledForRtOnly) {
  const struct {
    const char* name;
    irr::core::dimension2du size;  // asked for ("rt" takes the window's scale: 240 x 136)
    recti viewport;
    recti covered;
  } cases[] = {
      {"rt", {64, 64}, recti(0, 0, 480, 272), recti(0, 0, 119, 67)},
      {"other", {128, 128}, recti(0, 0, 64, 32), recti(0, 0, 63, 31)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    irr::video::ITexture* target = driver->addRenderTargetTexture(c.size, c.name);
    ASSERT_NE(target, nullptr);
    const irr::core::dimension2du size = target->getSize();
    BeginFrame();
    scene->renderTexture = irr_ptr<irr::video::ITexture>::share(target);
    scene->SetViewPort(c.viewport.UpperLeftCorner.X, c.viewport.UpperLeftCorner.Y, c.viewport.LowerRightCorner.X,
                       c.viewport.LowerRightCorner.Y);
    Draw();
    EXPECT_EQ(driver->getViewPort(), BoxRect());
    EXPECT_EQ(Compare(Screen(), std::string("screen_after_") + c.name, recti(-1, -1, -1, -1), 0, kClear), "")
        << "nothing drawn on the screen";
    driver->setRenderTarget(target, false, false);
    const qdtest::Picture picture = qdtest::ReadGLPixels(0, 0, static_cast<int>(size.Width), static_cast<int>(size.Height));
    driver->setRenderTarget(nullptr, false, false);
    EXPECT_EQ(Compare(picture, std::string("scene_target_") + c.name, c.covered, kGreen, 0), "");
    scene->ResetRenderTexture();
    driver->removeTexture(target);
  }
}

}  // namespace
