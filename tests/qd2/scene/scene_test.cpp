// The scene object on the null device: a hand-written scene file loaded and
// prepared (lights gone, culling off, cameras turned), "registerNode" with
// its camera rules, selectors and renames, picking, the window point of a
// pick, and the motion list with its references.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <luabind/luabind.hpp>

#include "CScript.h"
#include "support/lua/do_string.h"
#include "qd2/animation/CColladaSceneAnimation.h"
#include "qd2/mesh/BinarySceneAnimation.h"
#include "message/CLipSyncData.h"
#include "scene/LipSyncAnimation.h"
#include "scene_fixture.h"
#include "support/qd2files/mesh_bytes.h"
#include "support/qd2game/scripted_voice.h"
#include "support/qd2game/zip_writer.h"

void ScriptRegisterGame(lua_State* L);

namespace {

using irr::core::vector3df;

std::string Attr(const char* type, const char* name, const char* value) {
  return std::string("<") + type + " name=\"" + name + "\" value=\"" + value + "\" />";
}

// A node record; what the engine's reader needs of every node (scale,
// visibility) comes first, the node's own attributes after it.
std::string Node(const char* type, const std::string& attributes, const std::string& children = "") {
  return std::string("<node type=\"") + type + "\"><attributes>" + Attr("vector3d", "Scale", "1, 1, 1") +
         Attr("bool", "Visible", "true") + attributes + "</attributes>" + children + "</node>\n";
}

// A group with a cube of size 2 at the origin and an empty "table" in it,
// three cameras, a light.
std::string SceneText() {
  return "<?xml version=\"1.0\"?>\n<irr_scene>\n" +
         Node("empty", Attr("string", "Name", "group") + Attr("int", "Id", "-1"),
              Node("cube", Attr("string", "Name", "box") + Attr("float", "Size", "2")) +
                  Node("empty", Attr("string", "Name", "table"))) +
         Node("camera", Attr("string", "Name", "camera") + Attr("vector3d", "Position", "0, 0, -10") +
                            Attr("vector3d", "Rotation", "10, 20, 30")) +
         Node("camera", Attr("string", "Name", "x_ev") + Attr("vector3d", "Position", "1, 2, 3") +
                            Attr("float", "ZFar", "77")) +
         Node("camera", Attr("string", "Name", "cam_a") + Attr("vector3d", "Position", "4, 5, 6")) +
         Node("light", Attr("string", "Name", "Light") + Attr("enum", "LightType", "Point")) + "</irr_scene>\n";
}

// The same tree as a binary scene-node file, written field by field (the
// cube node a file makes is of size 10, so the box is scaled to size 2).
std::string SceneBsn() {
  qdtest::MeshBytes b;
  auto node = [&b](const char* code, const char* name, qdtest::Vec3 position = {0, 0, 0},
                   qdtest::Vec3 rotation = {0, 0, 0}, qdtest::Vec3 scale = {1, 1, 1}) -> qdtest::MeshBytes& {
    qdtest::NodeHeadBytes h;
    h.code = code;
    h.name = name;
    h.position = position;
    h.rotation = rotation;
    h.scale = scale;
    return qdtest::WriteNodeHeadBytes(b, h);
  };
  const qdtest::Vec3 origin{0, 0, 0};
  b.u32(5);
  node("emty", "group").u32(0).u32(2);                                           // no materials, 2 children
  node("cube", "box", origin, origin, {0.2f, 0.2f, 0.2f}).u32(1).material().u32(0);  // one material
  node("emty", "table").u32(0).u32(0);
  qdtest::WriteCameraPayloadBytes(node("cam_", "camera", {0, 0, -10}, {10, 20, 30}), origin, 0.6f, 1, 1, 3000)
      .u32(0)
      .u32(0);
  qdtest::WriteCameraPayloadBytes(node("cam_", "x_ev", {1, 2, 3}), origin, 0.6f, 1, 1, 77).u32(0).u32(0);
  qdtest::WriteCameraPayloadBytes(node("cam_", "cam_a", {4, 5, 6}), origin, 0.6f, 1, 1, 3000).u32(0).u32(0);
  qdtest::WriteLightPayloadBytes(node("lght", "Light"), 0, 1, 1, 1, 100).u32(0).u32(0);
  return b.bytes;
}

std::vector<std::pair<std::string, irr::scene::ISceneNode*>> g_Calls;
void Record(const std::string& name, irr::scene::ISceneNode* node) { g_Calls.emplace_back(name, node); }

class Scene : public qdtest::SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    g_Calls.clear();
    previous = CScene::SetNodeCallback(&Record);
  }
  void TearDown() override {
    CScene::SetNodeCallback(previous);
    SceneFixture::TearDown();
  }
  void LoadFixture() {
    ASSERT_EQ(scene->LoadScene(Write("room.irr", SceneText())), scene->GetRootNode());
    ASSERT_NE(Find("box"), nullptr);
  }
  static bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }

  CScene::NodeCallback previous = nullptr;
};

TEST_F(Scene, LoadedSceneIsPreparedForTheGame) {
  LoadFixture();
  EXPECT_EQ(Find("Light"), nullptr) << "lights are removed";
  EXPECT_EQ(Find("box")->getAutomaticCulling(), irr::scene::EAC_OFF);
  auto* camera = static_cast<irr::scene::ICameraSceneNode*>(Find("camera"));
  ASSERT_NE(camera, nullptr);
  EXPECT_TRUE(camera->getTargetAndRotationBinding());
  EXPECT_TRUE(camera->getRotation().equals(vector3df(-10, 200, 30))) << camera->getRotation().Y;
  // The diagnostic copies in the working folder.
  for (const char* f : {"out.bsn", "0.txt", "1.txt"}) EXPECT_TRUE(Exists(folder + "/" + f)) << f;
}

// The same tree as a binary scene-node file from the byte builder and a
// COLLADA document loaded by mesh name ("xml"): both are prepared alike.
TEST_F(Scene, BinaryNodeFilesAndColladaDocumentsLoadAndArePrepared) {
  EXPECT_EQ(scene->LoadScene(Write("room.bsn", SceneBsn())), scene->GetRootNode());
  irr::scene::ISceneNode* box = Find("box");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->getType(), irr::scene::ESNT_CUBE);
  EXPECT_STREQ(box->getParent()->getName(), "group");
  EXPECT_EQ(box->getParent()->getParent()->getParent(), scene->GetRootNode()) << "under a new empty node";
  EXPECT_EQ(box->getAutomaticCulling(), irr::scene::EAC_OFF);
  scene->GetRootNode()->OnAnimate(0);
  EXPECT_TRUE(box->getTransformedBoundingBox().MaxEdge.equals(vector3df(1, 1, 1), 1e-4f));
  EXPECT_EQ(Find("Light"), nullptr);
  ASSERT_NE(Find("camera"), nullptr);
  EXPECT_TRUE(Find("camera")->getRotation().equals(vector3df(-10, 200, 30)));
  scene->RegisterNode(false);
  std::vector<std::string> names;
  for (const auto& c : g_Calls) names.push_back(c.first);
  EXPECT_EQ(names, (std::vector<std::string>{"group", "box", "table__"}));
  EXPECT_NE(Find("x_ev"), nullptr);
  EXPECT_EQ(Find("cam_a"), nullptr);
  ASSERT_NE(scene->GetCamera("x_ev"), nullptr);
  EXPECT_FLOAT_EQ(scene->GetCamera("x_ev")->far_value, 77.0f);
  scene->Clear();

  ASSERT_EQ(mkdir((folder + "/out").c_str(), 0700), 0);
  qdtest::WriteFile(folder + "/scene.xml", qdtest::ReadFile(std::string(QD_COLLADA_FIXTURES) + "/scene.dae"));
  irr::scene::ISceneNode* instance = scene->LoadScene(folder + "/scene.xml");
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->getParent()->getType(), irr::scene::ESNT_DUMMY_TRANSFORMATION);
  EXPECT_EQ(instance->getParent()->getParent(), scene->GetRootNode());
  EXPECT_FALSE(scene->sceneManager->getMeshCache()->isMeshLoaded((folder + "/scene.xml").c_str()));
  EXPECT_TRUE(Exists(folder + "/out/scene.irr"));
  int lights = 0, cameras = 0;
  std::vector<irr::scene::ISceneNode*> stack{scene->GetRootNode()};
  while (!stack.empty()) {
    irr::scene::ISceneNode* n = stack.back();
    stack.pop_back();
    lights += n->getType() == irr::scene::ESNT_LIGHT;
    cameras += n->getType() == irr::scene::ESNT_CAMERA;
    for (irr::scene::ISceneNode* c : n->getChildren()) stack.push_back(c);
  }
  EXPECT_EQ(lights, 0);
  EXPECT_GE(cameras, 1);
}

TEST_F(Scene, DaeLoadsNothingButPreparesWhatIsThere) {
  scene->AddLight(vector3df(0, 0, 0), irr::video::SColorf(1, 1, 1, 1))->setName("lamp");
  irr::scene::ISceneNode* cube = scene->CreateCube(scene->GetRootNode());
  cube->setName("c");
  cube->setAutomaticCulling(irr::scene::EAC_BOX);
  EXPECT_EQ(scene->LoadScene("anything.dae"), nullptr);
  EXPECT_EQ(Find("lamp"), nullptr);
  EXPECT_EQ(cube->getAutomaticCulling(), irr::scene::EAC_OFF);
  // A mesh that cannot be loaded: null, and the scene unchanged.
  EXPECT_EQ(scene->LoadScene("missing.xml"), nullptr);
  EXPECT_EQ(Find("c"), cube);
}

TEST_F(Scene, RegisterNodeAppliesCameraRulesSelectorsAndRenames) {
  LoadFixture();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    g_Calls.clear();
    scene->RegisterNode(false);
    std::vector<std::string> names;
    for (const auto& c : g_Calls) names.push_back(c.first);
    EXPECT_EQ(names, (std::vector<std::string>{"group", "box", "table__"}));
    EXPECT_EQ(g_Calls[1].second, Find("box"));
    EXPECT_EQ(Find("box")->getID(), 1);
    EXPECT_NE(Find("box")->getTriangleSelector(), nullptr);
    EXPECT_EQ(Find("group")->getID(), -1);
    // "camera" kept and not listed; "x_ev" listed and kept; "cam_a"
    // listed and removed.
    EXPECT_NE(Find("camera"), nullptr);
    EXPECT_NE(Find("x_ev"), nullptr);
    EXPECT_EQ(Find("cam_a"), nullptr);
    EXPECT_EQ(scene->GetCamera("camera"), nullptr);
    ASSERT_NE(scene->GetCamera("x_ev"), nullptr);
    EXPECT_EQ(scene->GetCamera("x_ev")->position, vector3df(1, 2, 3));
    EXPECT_FLOAT_EQ(scene->GetCamera("x_ev")->far_value, 77.0f);
    EXPECT_FLOAT_EQ(scene->GetCamera("x_ev")->near_value, 0.01f);
    EXPECT_NE(scene->GetCamera("cam_a"), nullptr);
    EXPECT_EQ(scene->collision_manager, scene->sceneManager->getSceneCollisionManager());
  }
  std::vector<std::string> listed = scene->GetCameras();
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"cam_a", "x_ev"}));
}

// A callback that removes nodes while the walk goes on: the walk holds every
// node it collected and skips the ones no longer in the scene.
void RemoveTheTable(const std::string& name, irr::scene::ISceneNode* node) {
  g_Calls.emplace_back(name, node);
  if (name == "group") node->remove();
}

TEST_F(Scene, NodesRemovedDuringTheWalkAreSkipped) {
  LoadFixture();
  CScene::SetNodeCallback(&RemoveTheTable);
  scene->RegisterNode(false);
  ASSERT_EQ(g_Calls.size(), 1u);
  EXPECT_EQ(g_Calls[0].first, "group");
  EXPECT_EQ(Find("box"), nullptr);
}

TEST_F(Scene, CameraRecordsOutliveClearAndReRegistration) {
  LoadFixture();
  scene->RegisterNode(false);
  irr_ptr<CameraData> held = irr_ptr<CameraData>::share(scene->GetCamera("x_ev"));
  scene->Clear();
  EXPECT_TRUE(scene->GetCameras().empty());
  EXPECT_EQ(held->getReferenceCount(), 1);
  held->setFarValue(5.0f);
  EXPECT_FLOAT_EQ(held->far_value, 5.0f);
  EXPECT_EQ(scene->GetRootNode()->getChildren().getSize(), 0u);
}

TEST_F(Scene, CheckNamesTheHitFromTheTopAncestorDown) {
  LoadFixture();
  scene->RegisterNode(false);
  irr::scene::ICameraSceneNode* camera = scene->CreateCamera();
  camera->setPosition(vector3df(0, 0, -10));
  camera->setTarget(vector3df(0, 0, 0));
  camera->setFarValue(100.0f);
  // Placed nodes and the camera's view as a drawn frame leaves them.
  scene->GetRootNode()->OnAnimate(0);
  camera->render();
  EXPECT_EQ(scene->Check(480, 272), (std::vector<std::string>{"group", "box"}));
  EXPECT_TRUE(scene->GetCollisionPoint().equals(vector3df(0, 0, -1), 1e-3f)) << scene->GetCollisionPoint().Z;
  EXPECT_TRUE(scene->Check(20, 20).empty());
  // No active camera: nothing to pick with.
  scene->sceneManager->setActiveCamera(nullptr);
  EXPECT_TRUE(scene->Check(480, 272).empty());
}

TEST_F(Scene, CheckBeforeRegisterNodeOrWithoutCameraIsEmpty) {
  LoadFixture();
  EXPECT_TRUE(scene->Check(480, 272).empty());
  scene->RegisterNode(false);
  EXPECT_TRUE(scene->Check(480, 272).empty()) << "the fixture's cameras are not active";
}

TEST(PickWindowPoint, ScalesByTheWindowOverTheLetterbox) {
  const struct {
    irr::u32 w, h;
    float x, y;
    irr::s32 ex, ey;
  } cases[] = {{960, 544, 480, 272, 480, 272},
               // 1280 x 800: scale 4/3, bars of 37 pixels above and below.
               {1280, 800, 480, 272, 640, 399},
               {1280, 800, 960, 544, 1280, 799},
               // 1920 x 1080: scale 1.985..., bars left and right.
               {1920, 1080, 480, 272, 960, 540},
               {1920, 1080, 0, 544, 0, 1080}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const Letterbox box = ComputeLetterbox(c.w, c.h);
    irr::s32 x = -1, y = -1;
    ASSERT_TRUE(PickWindowPoint(box, c.x, c.y, x, y));
    EXPECT_NEAR(x, c.ex, 1);
    EXPECT_NEAR(y, c.ey, 1);
  }
  Letterbox empty = ComputeLetterbox(960, 544);
  empty.x = 480;
  irr::s32 x = 0, y = 0;
  EXPECT_FALSE(PickWindowPoint(empty, 10, 10, x, y));
  EXPECT_FALSE(PickWindowPoint(ComputeLetterbox(960, 544), 1e30f, 0, x, y));
}

// ---- motions ----------------------------------------------------------------

TEST_F(Scene, EveryMotionEntryOwnsOneReference) {
  IColladaSceneAnimation* a = LipAnimation(1, 1.0f);  // the test's reference
  scene->AddMotion(a, false);  // each added entry grabs its own
  scene->AddMotion(a, true);
  EXPECT_EQ(a->getReferenceCount(), 3);
  ASSERT_EQ(scene->motions.size(), 2u);
  EXPECT_FALSE(scene->motions[0].voice_sync);
  scene->RemoveMotion(a);  // the first entry only
  ASSERT_EQ(scene->motions.size(), 1u);
  EXPECT_TRUE(scene->motions[0].voice_sync);
  EXPECT_EQ(a->getReferenceCount(), 2);
  // A second scene's entry grabs too; both scenes going leave the test's.
  CScene* other = new CScene;
  other->AddMotion(a, false);
  EXPECT_EQ(CScene::MotionEntries(a), 2);
  other->drop();
  scene->DetachMotion();
  EXPECT_TRUE(scene->motions.empty());
  EXPECT_EQ(CScene::MotionEntries(a), 0);
  EXPECT_EQ(a->getReferenceCount(), 1);
  // Not listed: ignored.
  scene->RemoveMotion(a);
  scene->ApplyMotion(a);
  scene->ResetMotion(a);
  a->drop();
  scene->AddMotion(nullptr, false);
  EXPECT_TRUE(scene->motions.empty());
}

TEST_F(Scene, CreatedAndLoadedMotionsAreListedAndDroppedWithTheScene) {
  IColladaSceneAnimation* made = scene->CreateAnimation();
  ASSERT_NE(made, nullptr);
  IColladaSceneAnimation* face = LipAnimation(2, 0.5f);
  ASSERT_TRUE(SaveBinarySceneAnimation(static_cast<CColladaSceneAnimation*>(face), (folder + "/mouth.ban").c_str(),
                                       false, false));
  face->drop();
  IColladaSceneAnimation* loaded = scene->LoadMotion(folder + "/mouth.ban", false);
  ASSERT_NE(loaded, nullptr);
  EXPECT_NEAR(loaded->controlGetTimeLength(), 0.4f, 1e-6);
  EXPECT_EQ(scene->LoadMotion(folder + "/missing.ban", false), nullptr);
  EXPECT_EQ(scene->LoadMotion(folder + "/missing.dae", false), nullptr);
  ASSERT_EQ(scene->motions.size(), 2u);
  EXPECT_EQ(scene->motions[0].animation, made);
  EXPECT_EQ(scene->motions[1].animation, loaded);
  // ApplyMotion and ResetMotion reach listed animations.
  scene->AddMotion(loaded, true);
  scene->ResetMotion(loaded);
  EXPECT_FALSE(scene->motions[1].voice_sync);
  EXPECT_TRUE(scene->motions[2].voice_sync);
  scene->ApplyMotion(loaded);
}

// A motion file inside a mounted archive (as the game's data archive and
// script.zip hold them) loads by its name there, not only from the disk.
TEST_F(Scene, MotionsLoadFromMountedArchives) {
  IColladaSceneAnimation* face = LipAnimation(2, 0.5f);
  ASSERT_TRUE(SaveBinarySceneAnimation(static_cast<CColladaSceneAnimation*>(face), (folder + "/mouth.ban").c_str(),
                                       false, false));
  face->drop();
  qdtest::WriteFile(folder + "/motions.zip",
                    qdtest::MakeStoredZip({{"motions/mouth.ban", qdtest::ReadFile(folder + "/mouth.ban")}}));
  std::remove((folder + "/mouth.ban").c_str());
  ASSERT_TRUE(scene->sceneManager->getFileSystem()->addFileArchive((folder + "/motions.zip").c_str()));
  IColladaSceneAnimation* loaded = scene->LoadMotion("motions/mouth.ban", false);
  ASSERT_NE(loaded, nullptr);
  EXPECT_NEAR(loaded->controlGetTimeLength(), 0.4f, 1e-6);
}

// A COLLADA document's animation as a motion on the document's own scene:
// applied at a time it moves the joint node there; detached, it is gone
// and moves nothing.
TEST_F(Scene, ColladaMotionAppliesToItsSceneUntilDetached) {
  ASSERT_EQ(mkdir((folder + "/out").c_str(), 0700), 0);
  const std::string text = qdtest::ReadFile(std::string(QD_COLLADA_FIXTURES) + "/skinned_quad.dae");
  irr::scene::ISceneNode* instance = scene->LoadScene(Write("arm.xml", text));
  ASSERT_NE(instance, nullptr);
  IColladaSceneAnimation* lift = scene->LoadMotion(Write("arm.dae", text), false);
  ASSERT_NE(lift, nullptr);
  ASSERT_EQ(scene->motions.size(), 1u);
  EXPECT_FLOAT_EQ(lift->controlGetTimeLength(), 1.0f);
  irr::scene::ISceneNode* bone = Find("bone0");
  ASSERT_NE(bone, nullptr);
  // Where the joint stands once the tree's transformations are brought up to date.
  auto height = [&] {
    scene->GetRootNode()->OnAnimate(0);
    return bone->getAbsolutePosition().Y;
  };
  lift->attachSceneNode(instance);
  EXPECT_NEAR(height(), 0.0f, 1e-4f);
  lift->controlSetTimePos(0.5f);
  scene->ApplyMotion(lift);
  EXPECT_NEAR(height(), 1.0f, 1e-4f);
  lift->grab();  // kept to see that a detached motion moves nothing
  scene->DetachMotion();
  EXPECT_TRUE(scene->motions.empty());
  lift->controlSetTimePos(1.0f);
  scene->ApplyMotion(lift);
  EXPECT_NEAR(height(), 1.0f, 1e-4f);
  lift->animateSceneNodes();
  EXPECT_NEAR(height(), 1.0f, 1e-4f) << "its node bindings are released";
  lift->drop();
}

TEST_F(Scene, UpdatesFollowTheTimerOrTheMessageVoice) {
  irr::scene::ISceneNode* root = scene->GetRootNode();
  IColladaSceneAnimation* timed = LipAnimation(1, 1.0f);
  IColladaSceneAnimation* voiced = LipAnimation(1, 1.0f);
  timed->attachSceneNode(root);
  voiced->attachSceneNode(root);
  scene->AddMotion(timed, false);
  scene->AddMotion(voiced, true);
  timed->drop();  // the scene's entries hold them
  voiced->drop();
  qdtest::ScriptedVoice voice;
  sound::IVoice* savedVoice = g_MessageVoice;
  g_MessageVoice = &voice;
  device->getTimer()->setTime(1000);
  scene->Update();
  device->getTimer()->setTime(1150);
  voice.seconds = 0.25f;
  scene->Update();
  EXPECT_NEAR(timed->controlGetTimePos(), 0.15f, 1e-4);
  EXPECT_NEAR(voiced->controlGetTimePos(), 0.25f, 1e-6);
  // Hidden: nothing moves.
  scene->visible = 0;
  device->getTimer()->setTime(1300);
  voice.seconds = 0.3f;
  scene->Update();
  EXPECT_NEAR(timed->controlGetTimePos(), 0.15f, 1e-4);
  EXPECT_NEAR(voiced->controlGetTimePos(), 0.25f, 1e-6);
  g_MessageVoice = savedVoice;
}

TEST_F(Scene, RemoveDropsCachedMeshesAndTexturesByPrefix) {
  irr::video::IVideoDriver* driver = device->getVideoDriver();
  irr::video::IImage* image = driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2du(2, 2));
  driver->addTexture("chara/a.png", image);
  driver->addTexture("chara/b.png", image);
  driver->addTexture("bg/c.png", image);
  image->drop();
  irr::scene::IMeshCache* cache = scene->sceneManager->getMeshCache();
  for (const char* name : {"chara/m.bsm", "bg/m.bsm"}) {
    irr::scene::SAnimatedMesh* mesh = new irr::scene::SAnimatedMesh;
    cache->addMesh(name, mesh);
    mesh->drop();
  }
  scene->Remove("chara/");
  EXPECT_EQ(driver->findTexture("chara/a.png"), nullptr);
  EXPECT_EQ(driver->findTexture("chara/b.png"), nullptr);
  EXPECT_NE(driver->findTexture("bg/c.png"), nullptr);
  EXPECT_FALSE(cache->isMeshLoaded("chara/m.bsm"));
  EXPECT_TRUE(cache->isMeshLoaded("bg/m.bsm"));
}

// A node with joints of an engine skinned mesh: its clone makes joints of
// its own, so the clone moves, draws and outlives the source by itself.
TEST_F(Scene, ClonedJointedNodeHasJointsOfItsOwn) {
  irr::scene::ISkinnedMesh* mesh = scene->sceneManager->createSkinnedMesh();
  irr::scene::ISkinnedMesh::SJoint* joint = mesh->addJoint(nullptr);
  joint->Name = "j0";
  mesh->finalize();
  auto* source = scene->sceneManager->addAnimatedMeshSceneNode(mesh, scene->GetRootNode());
  mesh->drop();
  ASSERT_NE(source, nullptr);
  source->setJointMode(irr::scene::EJUOR_CONTROL);
  ASSERT_EQ(source->getJointCount(), 1u);
  auto* clone = static_cast<irr::scene::IAnimatedMeshSceneNode*>(scene->CloneNode(source, scene->GetRootNode()));
  ASSERT_NE(clone, nullptr);
  ASSERT_EQ(clone->getJointCount(), 1u);
  EXPECT_EQ(clone->getJointNode(0u)->getParent(), clone);
  EXPECT_EQ(source->getJointNode(0u)->getParent(), source);
  EXPECT_EQ(clone->getReferenceCount(), 1) << "held by its parent alone";
  source->remove();  // the source and its joints are gone
  clone->getJointNode(0u)->setPosition(vector3df(0, 2, 0));
  scene->GetRootNode()->OnAnimate(0);
  clone->render();  // moves the mesh by the clone's joints
}

// ---- from scripts ------------------------------------------------------------

using SceneScript = qdtest::SceneScriptFixture;

TEST_F(SceneScript, ScriptsLoadRegisterPickAndKeepCameraRecords) {
  Write("room.irr", SceneText());
  ASSERT_EQ(Do("NAMES = {}\n"
               "function registerNode(name, node) NAMES[#NAMES + 1] = name .. ':' .. node:getID() end\n"
               "S = Scene()\n"
               "ROOT = S:loadScene('room.irr')\n"
               "S:registerNode(true)\n"
               "C = S:getCamera('x_ev')\n"
               "CAMS = {} for n in S:getCameras().array do CAMS[#CAMS + 1] = n end table.sort(CAMS)\n"
               "S:clear()\n"
               "C:setFarValue(9)\n"),
            "");
  EXPECT_EQ(Eval("table.concat(NAMES, ' ')"), "group:-1 box:1 table__:0");
  EXPECT_EQ(Eval("table.concat(CAMS, ' ')"), "cam_a x_ev");
  EXPECT_EQ(Eval("C.far"), "9");
  EXPECT_EQ(Eval("S:getCamera('x_ev')"), "nil");
  EXPECT_EQ(Names("S:check(480, 272)"), "");
  // The camera a script makes picks the cube.
  ASSERT_EQ(Do("S:loadScene('room.irr'); S:registerNode(false)\n"
               "CAM = S:createCamera(); CAM:setPosition(vector3(0, 0, -10)); CAM:setFarValue(100)\n"),
            "");
  scene->drop();
  scene = nullptr;
  CScene* s = luabind::object_cast<CScene*>(luabind::globals(CScript::State())["S"]);
  s->GetRootNode()->OnAnimate(0);
  s->sceneManager->getActiveCamera()->render();
  EXPECT_EQ(Names("S:check(480, 272)"), "group/box");
  EXPECT_EQ(Eval("S:getCollisionPoint().z"), "-1");
}

// "cloneNode" hands the clone to its parent (the script's handle holds one
// reference more) and copies the tree as it stood, also under the node
// itself or one of its descendants.
TEST_F(SceneScript, ClonesBelongToTheirParentsAndCopyTheTreeAsItStood) {
  ASSERT_EQ(Do("S = Scene(); ROOT = S:getRootNode()\n"
               "BOX = S:createCube(ROOT); BOX:setName('box')\n"
               "INNER = S:createCube(BOX); INNER:setName('inner')\n"
               "K = S:cloneNode(BOX, ROOT); collectgarbage()\n"
               "K:setName('copy')\n"),
            "");
  auto node = [](const char* name) {
    return luabind::object_cast<irr::scene::ISceneNode*>(luabind::globals(CScript::State())[name]);
  };
  EXPECT_EQ(Eval("K:getParent() == ROOT"), "true");
  EXPECT_EQ(node("K")->getReferenceCount(), 2) << "its parent and the script's handle";
  EXPECT_EQ(node("K")->getChildren().getSize(), 1u);
  EXPECT_EQ(Eval("BOX:getName()"), "box");
  // Under itself and under its own child: one copy of the tree each.
  ASSERT_EQ(Do("SELF = S:cloneNode(BOX, BOX); DEEP = S:cloneNode(BOX, INNER); collectgarbage()"), "");
  EXPECT_EQ(Eval("SELF:getParent() == BOX"), "true");
  EXPECT_EQ(Eval("DEEP:getParent() == INNER"), "true");
  EXPECT_EQ(node("BOX")->getChildren().getSize(), 2u) << "inner and the copy";
  EXPECT_EQ(node("SELF")->getChildren().getSize(), 1u);
  EXPECT_EQ(node("INNER")->getChildren().getSize(), 1u);
  EXPECT_EQ(node("DEEP")->getChildren().getSize(), 2u) << "inner and the copy under the box then";
  // Dropping every handle leaves the tree holding its nodes.
  ASSERT_EQ(Do("K = nil; SELF = nil; DEEP = nil; collectgarbage(); collectgarbage()"), "");
  EXPECT_EQ(node("BOX")->getChildren().getSize(), 2u);
  ASSERT_EQ(Do("BOX:remove(); BOX = nil; INNER = nil; collectgarbage()"), "");
}

TEST_F(SceneScript, AnimationsAddedToScenesHoldReferencesOfTheirOwn) {
  ASSERT_EQ(Do("S = Scene(); T = Scene()\n"
               "A = getLipAnimation(1, 1.0)\n"
               "S:addMotion(A, false); T:addMotion(A, true); S:addMotion(A, false)\n"
               "S:removeMotion(A)\n"
               "M = S:createAnimation()\n"),
            "");
  CScene* s = luabind::object_cast<CScene*>(luabind::globals(CScript::State())["S"]);
  IColladaSceneAnimation* a = luabind::object_cast<IColladaSceneAnimation*>(luabind::globals(CScript::State())["A"]);
  EXPECT_EQ(s->motions.size(), 2u);
  EXPECT_EQ(CScene::MotionEntries(a), 2);
  EXPECT_EQ(a->getReferenceCount(), 3) << "two entries and the script's handle";
  // Both scenes collected: every entry dropped its reference once (the
  // sanitizers see a double drop or a leak).
  ASSERT_EQ(Do("S = nil; T = nil; A = nil; M = nil; collectgarbage(); collectgarbage()"), "");
  EXPECT_EQ(CScene::MotionEntries(a), 0);
}

// ---- a face ------------------------------------------------------------------

// The COLLADA face fixture with its morph targets named per emotion and its
// skin named as the face animations expect.
std::string FaceDocument() {
  std::string text = qdtest::ReadFile(std::string(QD_COLLADA_FIXTURES) + "/morph_face.dae");
  const std::pair<const char*, const char*> renames[] = {{"faceShape_base", "mof_emo01_mcShape"},
                                                         {"faceShape_smile", "mof_emo01_aShape"},
                                                         {"faceShape_wide", "mof_emo01_iShape"},
                                                         {"faceSkin", "md_faceShape-morph-skin"}};
  for (const auto& r : renames)
    for (std::size_t at = text.find(r.first); at != std::string::npos; at = text.find(r.first, at + 1))
      text.replace(at, std::strlen(r.first), r.second);
  return text;
}

TEST_F(Scene, LipAnimationUnderVoiceSyncMovesTheFaceWeights) {
  irr::scene::ISceneNode* instance = scene->LoadScene(Write("face.xml", FaceDocument()));
  ASSERT_NE(instance, nullptr);
  auto* face = static_cast<irr::scene::IAnimatedMeshSceneNode*>(Find("md_faceShape-morph-skin"));
  ASSERT_NE(face, nullptr);
  ASSERT_EQ(face->getType(), irr::scene::ESNT_ANIMATED_MESH);
  ASSERT_NE(face->getHardwareSkinningData(), nullptr);
  // One weight per target, as the document's own animation leaves them.
  irr::core::array<irr::f32> rest;
  for (int i = 0; i < 3; ++i) rest.push_back(0.5f);
  face->getHardwareSkinningData()->setMorphWeights(rest);

  CLipSyncData data;
  SLipSyncRecord open;
  open.start = 100;
  open.end = 400;
  open.phoneme = "ka";
  data.records.push_back(open);
  IColladaSceneAnimation* mouth = LipSyncAnimation(data, 1, false);
  mouth->attachSceneNode(scene->GetRootNode());
  scene->AddMotion(mouth, true);
  mouth->drop();  // the scene's entry holds it
  qdtest::ScriptedVoice voice;
  sound::IVoice* savedVoice = g_MessageVoice;
  g_MessageVoice = &voice;
  const struct {
    float seconds, closed, a;
  } times[] = {{0.0f, 1.0f, 0.0f}, {0.25f, 1.0f, 0.8f}, {0.435f, 1.0f, 0.4f}, {0.6f, 1.0f, 0.0f}};
  for (const auto& t : times) {
    SCOPED_TRACE(t.seconds);
    voice.seconds = t.seconds;
    scene->Update();
    scene->GetRootNode()->OnAnimate(device->getTimer()->getTime());
    const irr::core::array<irr::f32>& w = face->getHardwareSkinningData()->MorphWeights;
    ASSERT_GE(w.size(), 3u);
    EXPECT_NEAR(w[0], t.closed, 1e-4);
    EXPECT_NEAR(w[1], t.a, 1e-4);
    EXPECT_NEAR(w[2], 0.0f, 1e-4);
  }
  g_MessageVoice = savedVoice;
}

}  // namespace
