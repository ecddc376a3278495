// The scene interface drawing for real (SDL offscreen on Mesa, the sample's
// shader files): a Lua script places the camera with setSRT, puts a quad
// from createPlaneMesh textured with an addTexture2 copy and a corner band from
// createCornerMesh into the scene, and the read-back shows the quad where
// the camera sees it; after updateFlow the corner's free end has moved on
// screen.
#include <gtest/gtest.h>

#include <luabind/luabind.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "CScript.h"
#include "support/lua/do_string.h"
#include "support/qd2game/null_engine.h"
#include "support/video/gl_readback.h"

void ScriptRegisterGame(lua_State* L);

namespace {

using irr::core::vector3df;
using irr::video::SColor;

constexpr int kWidth = 240, kHeight = 160;
constexpr std::uint32_t kBackground = 0xFF000040;
constexpr std::uint32_t kQuad = 0xFFFF0000;    // the quad's texture
constexpr std::uint32_t kBand = 0xFF00FF00;  // the corner's vertex colour

class SceneInterfaceGL : public testing::Test {
 protected:
  void SetUp() override {
    irr::SIrrlichtCreationParameters p;
    p.DriverType = irr::video::EDT_OPENGL;
    p.WindowSize.set(kWidth, kHeight);
    p.ZBufferBits = 24;
    p.LoggingLevel = irr::ELL_NONE;
    engine = std::make_unique<qdtest::NullEngine>(p, QD2_DEMO_DIR);
    ASSERT_NE(engine->device, nullptr);
    driver = engine->device->getVideoDriver();
    smgr = engine->device->getSceneManager();
    CScript::SetRegistration(ScriptRegisterGame);
    script = std::make_unique<CScript>();
    L = CScript::State();
    // A 4 x 4 opaque red source; the script copies it with addTexture2.
    irr::video::ITexture* red = driver->addTexture(irr::core::dimension2du(4, 4), "source", irr::video::ECF_A8R8G8B8);
    ASSERT_NE(red, nullptr);
    auto* px = static_cast<std::uint32_t*>(red->lock());
    ASSERT_NE(px, nullptr);
    for (irr::u32 i = 0; i < red->getPitch() / 4 * 4; ++i) px[i] = kQuad;
    red->unlock();
    luabind::globals(L)["smgr"] = smgr;
    luabind::globals(L)["source"] = red;
    luabind::globals(L)["VIDEO"] = driver;
    luabind::globals(L)["cam"] = smgr->addCameraSceneNode();
  }
  void TearDown() override {
    script.reset();
    engine.reset();
  }
  std::string Do(const std::string& code) { return qdtest::DoLua(L, code); }
  qdtest::Picture Frame() {
    driver->beginScene(true, true, SColor(kBackground));
    smgr->drawAll();
    return qdtest::ReadGLPixels(0, 0, kWidth, kHeight);
  }
  // Where the active camera shows a point of the scene.
  irr::core::position2di OnScreen(const vector3df& p) {
    return smgr->getSceneCollisionManager()->getScreenCoordinatesFrom3DPosition(p, smgr->getActiveCamera());
  }
  std::uint32_t At(const qdtest::Picture& picture, const vector3df& p) {
    const irr::core::position2di s = OnScreen(p);
    return picture.at(s.X, s.Y);
  }

  std::unique_ptr<qdtest::NullEngine> engine;
  irr::video::IVideoDriver* driver = nullptr;
  irr::scene::ISceneManager* smgr = nullptr;
  std::unique_ptr<CScript> script;
  lua_State* L = nullptr;
};

TEST_F(SceneInterfaceGL, ScriptBuiltSceneShowsTheQuadAndTheCornerEndMoves) {
  // The camera 4 in front of the origin looking down +z; the quad from
  // (-3, -1) to (-1, 1); the corner's node at (2, 0) with its horizontal
  // leg from x = 0.25 to 2 and y from -0.25 to 0.25 in the scene.
  ASSERT_EQ(Do("red = VIDEO:addTexture2(dimension2du(4, 4), 'red', COLOR_FORMAT.A8R8G8B8, source)\n"
               "root = smgr:getRootSceneNode()\n"
               "setSRT(cam, SRT(vector3(0, 0, -4), vector3(0, 0, 0), vector3(1, 1, 1)))\n"
               "smgr:setActiveCamera(cam)\n"
               "local plane = createPlaneMesh(2, 2, color(255, 255, 255, 255), vector2(0, 0), vector2(1, 1))\n"
               "quad = smgr:addMeshSceneNode(plane, root, -1, vector3(-3, -1, 0), vector3(), vector3(1, 1, 1), false)\n"
               "drop(plane)\n"
               "quad:setMaterialTexture(0, red)\n"
               "quad:setMaterialFlag(MATERIAL_FLAG.LIGHTING, false)\n"
               "quad:setMaterialFlag(MATERIAL_FLAG.BACK_FACE_CULLING, false)\n"
               "quad:setName('panel')\n"
               "local band = createCornerMesh(2, 2, 0.5, color(255, 0, 255, 0), vector2(0, 0), vector2(1, 1), false)\n"
               "corner = smgr:addMeshSceneNode(band, root, -1, vector3(2, 0, 0), vector3(), vector3(1, 1, 1), false)\n"
               "drop(band)\n"
               "corner:setName('corner')\n"
               "corner:setMaterialFlag(MATERIAL_FLAG.LIGHTING, false)\n"
               "corner:setMaterialFlag(MATERIAL_FLAG.BACK_FACE_CULLING, false)\n"
               "corner:getMaterial(0).V0 = 2\n"
               "corner:getMaterial(0).V1 = 0.5\n"
               "quad:getMaterial(0).V0 = -2\n"),
            "");
  smgr->getRootSceneNode()->OnAnimate(0);
  const qdtest::Picture before = Frame();
  EXPECT_EQ(At(before, vector3df(-2, 0, 0)), kQuad) << "the quad's middle";
  EXPECT_EQ(At(before, vector3df(-2.9f, 0.9f, 0)), kQuad) << "near its corner";
  EXPECT_EQ(At(before, vector3df(-3.3f, 0, 0)), kBackground) << "left of the quad";
  EXPECT_EQ(At(before, vector3df(-2, 1.3f, 0)), kBackground) << "above the quad";
  EXPECT_EQ(At(before, vector3df(0.8f, 0, 0)), kBand) << "the corner's leg";
  const irr::core::position2di quadMiddle = OnScreen(vector3df(-2, 0, 0));
  EXPECT_LT(quadMiddle.X, kWidth / 2);

  // The flowchart at scale 1: the corner's free end moves from x = 0.25 to
  // 1.5; the quad (another name) moves to x0 - 0.25 = -2.25.
  ASSERT_EQ(Do("flow = {SCALE_X = 1}; updateFlow(smgr)"), "");
  smgr->getRootSceneNode()->OnAnimate(0);
  const qdtest::Picture after = Frame();
  EXPECT_EQ(At(after, vector3df(0.8f, 0, 0)), kBackground) << "where the leg's end was";
  EXPECT_EQ(At(after, vector3df(1.65f, 0, 0)), kBand) << "the band still runs through the bend";
  EXPECT_EQ(At(after, vector3df(-1.25f, 0, 0)), kQuad) << "the quad's new middle";
  EXPECT_EQ(At(after, vector3df(-2.7f, 0, 0)), kBackground) << "the quad left its old left part";
}

}  // namespace
