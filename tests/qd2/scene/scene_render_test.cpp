// How the scene object draws, on a recording driver: the 3D settings it
// publishes for its draws (diffuse, vertex colours, wscale, stereo), the
// viewport it sets and gives back, the render target with its
// letterbox-scaled viewport for a texture named "rt", and the vertex colour
// setting back on afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CGraphics.h"
#include "Letterbox.h"
#include "qd2/video/CVideoEx.h"
#include "scene/CScene.h"
#include "support/irrlicht/recording_driver.h"
#include "support/qd2game/recording_2d_driver.h"

namespace {

// Turns each driver call a scene render makes into one line of text, so a test can compare a whole
// frame, order included, with a list of strings. The fixture below puts this driver, a scene
// manager on it and a letterbox into the program's globals, builds a scene with one cube and one
// camera, and empties the log. Each test then renders and compares the log; some lines hold shared
// 3D settings that are read at the moment of the draw.
class StepDriver : public qdtest::RecordingDriver {
 public:
  using RecordingDriver::RecordingDriver;
  void drawMeshBuffer(const irr::scene::IMeshBuffer* mb) override {
    const qd2video::CVideoEx& v = qd2video::VideoEx();
    // Read here because Render changes the settings again: the vertex colour flag is 0 during the
    // draw and 1 once Render has returned.
    log.push_back("draw vc" + std::to_string(v.g_VertexColorFlag) + " d" + Num(v.g_SceneDiffuse[0]) + "," +
                  Num(v.g_SceneDiffuse[3]) + " w" + Num(v.g_SceneWScale) + " s" + Num(v.g_SceneStereoFactor) + "," +
                  Num(v.g_SceneStereoDepth));
    RecordingDriver::drawMeshBuffer(mb);
  }
  void setViewPort(const irr::core::rect<irr::s32>& area) override {
    log.push_back("viewport " + std::to_string(area.UpperLeftCorner.X) + "," + std::to_string(area.UpperLeftCorner.Y) +
                  "," + std::to_string(area.LowerRightCorner.X) + "," + std::to_string(area.LowerRightCorner.Y));
    // Kept so that getViewPort hands back the last area set; the render target test expects that
    // area to be set again after the draw.
    viewport = area;
  }
  const irr::core::rect<irr::s32>& getViewPort() const override { return viewport; }
  bool setRenderTarget(irr::video::ITexture* texture, bool clearBackBuffer, bool clearZBuffer,
                       irr::video::SColor color) override {
    // A null texture is logged as "screen", and the colour is added only when the back buffer is
    // cleared, as in "target rt clear z 0".
    log.push_back(std::string("target ") + (texture ? texture->getName().getPath().c_str() : "screen") +
                  (clearBackBuffer ? " clear" : "") + (clearZBuffer ? " z" : "") +
                  (clearBackBuffer ? " " + std::to_string(color.color) : ""));
    return true;
  }
  void clearZBuffer() override { log.push_back("clear z"); }
  void set2DScreenSize(irr::s32 w, irr::s32 h) override {
    log.push_back("2d " + std::to_string(w) + "x" + std::to_string(h));
  }
  static std::string Num(float f) {
    char b[32];
    // %g drops trailing zeros, so 1.0f becomes "1" and 0.25f stays "0.25".
    std::snprintf(b, sizeof b, "%g", f);
    return b;
  }
  std::vector<std::string> log;
  // Differs from every area the tests expect, so a return to this start value would show up in the
  // log.
  irr::core::rect<irr::s32> viewport{0, 0, 64, 64};
};

class SceneRender : public testing::Test {
 protected:
  void SetUp() override {
    device = irr::createDevice(irr::video::EDT_NULL);
    driver = new StepDriver(device->getFileSystem());
    smgr = new irr::scene::CSceneManager(driver, device->getFileSystem(), nullptr);
    // Filled by position, so the order must match the members of the struct below.
    saved = {g_SceneManager, g_VideoDriver, g_Letterbox};
    g_SceneManager = smgr;
    g_VideoDriver = driver;
    g_Letterbox = ComputeLetterbox(960, 544);
    scene = new CScene;
    scene->CreateCube(scene->GetRootNode());
    scene->CreateCamera()->setFarValue(100.0f);
    // The draws log 0.25 for the first component but 1 for the fourth, so the 0.1 given here is
    // not the alpha they use.
    scene->diffuse = irr::video::SColorf(0.25f, 0.5f, 0.75f, 0.1f);
    scene->vertex_color = false;
    scene->wscale = 0.5f;
    scene->stereo_factor = 0.5f;
    scene->stereo_depth = 2.0f;
    // Drops whatever the setup itself logged, so the expected lists start with the render.
    driver->log.clear();
  }
  void TearDown() override {
    // The scene goes first, while the globals it was made under are still in place; the globals
    // are put back before the manager and driver are dropped, so they never point at released
    // objects.
    scene->drop();
    // The published settings are shared by the whole process and would otherwise carry over into
    // the next test.
    qd2video::VideoEx().reset();
    g_SceneManager = saved.smgr;
    g_VideoDriver = saved.driver;
    g_Letterbox = saved.box;
    smgr->drop();
    driver->drop();
    device->drop();
  }
  void Render(std::int32_t alpha = 255) {
    SDrawContext c;
    c.alpha = alpha;
    c.width = 960;
    c.height = 544;
    scene->Render(c);
  }

  struct {
    irr::scene::ISceneManager* smgr;
    irr::video::IVideoDriver* driver;
    Letterbox box;
  } saved{};
  irr::IrrlichtDevice* device = nullptr;
  StepDriver* driver = nullptr;
  irr::scene::ISceneManager* smgr = nullptr;
  CScene* scene = nullptr;
};

TEST_F(SceneRender, ScreenDrawsUseTheViewportAndGiveTheLetterboxBack) {
  // The scale is 1280 / 960 = 4/3, so 544 rows become about 725 and leave bars of 37: the area
  // 0,37,1280,762 that closes the log.
  g_Letterbox = ComputeLetterbox(1280, 800);
  scene->SetViewPort(10, 20, 310, 220);
  Render();
  // After the draw the letterbox area is set, not the 0,0,64,64 the driver held before.
  const std::vector<std::string> expected = {"viewport 10,20,310,220", "clear z", "draw vc0 d0.25,1 w0.5 s0.5,2",
                                             "viewport 0,37,1280,762"};
  EXPECT_EQ(driver->log, expected);
  EXPECT_EQ(qd2video::VideoEx().g_VertexColorFlag, 1);
  // Without a viewport of its own the scene keeps the current one.
  driver->log.clear();
  scene->ResetViewPort();
  Render();
  EXPECT_EQ(driver->log, (std::vector<std::string>{"clear z", "draw vc0 d0.25,1 w0.5 s0.5,2"}));
}

TEST_F(SceneRender, RenderTargetsTakeTheScaledViewportWhenNamedRt) {
  g_Letterbox = ComputeLetterbox(1280, 800);  // scale 4/3
  const irr::core::recti before(3, 4, 50, 60);
  // Set ahead of the loop only: the second round finds it again because the first render gave it
  // back.
  driver->setViewPort(before);
  // The second name shows that starting with "rt" is not enough to get the scaled viewport.
  for (const char* name : {"rt", "rt_other"}) {
    SCOPED_TRACE(name);
    qdtest::FakeTexture2D* t =
        new qdtest::FakeTexture2D(name, irr::core::dimension2du(1280, 800), irr::video::ECF_A8R8G8B8);
    scene->renderTexture = irr_ptr<irr::video::ITexture>::share(t);
    scene->SetViewPort(0, 0, 300, 150);
    driver->log.clear();
    Render();
    // For "rt" 300 x 150 times 4/3 gives 400 x 200; the other name keeps its numbers.
    const std::string vp = std::string(name) == "rt" ? "viewport 0,0,400,200" : "viewport 0,0,300,150";
    const std::vector<std::string> expected = {std::string("target ") + name + " clear z 0",
                                               vp,
                                               "clear z",
                                               "draw vc0 d0.25,1 w0.5 s0.5,2",
                                               "target screen",
                                               "2d 960x544",
                                               "viewport 3,4,50,60"};
    EXPECT_EQ(driver->log, expected);
    EXPECT_EQ(qd2video::VideoEx().g_VertexColorFlag, 1);
    scene->ResetRenderTexture();
    // Ends the test's own reference, after the scene has let go of the texture.
    t->drop();
  }
  EXPECT_EQ(scene->renderTexture.get(), nullptr);
}

TEST_F(SceneRender, HiddenOrTransparentScenesDrawOnlyWhenUpdatedOnHide) {
  scene->visible = 0;
  Render();
  scene->visible = 1;
  Render(0);
  // One check covers both renders, hidden and alpha 0, since the log is not cleared between them.
  EXPECT_TRUE(driver->log.empty());
  scene->visible = 0;
  scene->update_on_hide = 1;
  Render();
  EXPECT_EQ(driver->log, (std::vector<std::string>{"clear z", "draw vc0 d0.25,1 w0.5 s0.5,2"}));
}

}  // namespace
