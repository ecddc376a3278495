// The scene interface from Lua on a null device's scene, with the video
// interface's scene manager: generated meshes on mesh nodes and their
// references, a camera placed by setSRT whose view matrix is built at once,
// and the flowchart layout bending a generated corner.
#include <gtest/gtest.h>

#include <irrlicht.h>
#include <luabind/luabind.hpp>

#include <cstdlib>
#include <string>
#include <vector>

#include "hooks/SysHooks.h"
#include "script_fixture.h"

namespace {

using irr::core::vector3df;

// Gives each test its own null device, scene manager and script state. The fixture owns the
// device; smgr is borrowed from it and is good only while the device lives.
class SceneInterfaceLua : public ScriptFixture {
 protected:
  void SetUp() override {
    // The base SetUp comes first because it creates L, and the globals written below go into that
    // state. The snippets in the tests rely on smgr, root and white from here.
    ScriptFixture::SetUp();
    device = irr::createDevice(irr::video::EDT_NULL);
    ASSERT_NE(device, nullptr);
    smgr = device->getSceneManager();
    luabind::globals(L)["smgr"] = smgr;
    Run("root = smgr:getRootSceneNode(); white = color(255, 255, 255, 255)");
    SysSetDebugOutputSink([this](const char* text) { lines.emplace_back(text); });
  }
  void TearDown() override {
    // The sink holds this fixture's address, so it is removed first. The script state closes
    // before the device is dropped, so no Lua global outlives the nodes it points to.
    SysSetDebugOutputSink({});
    ScriptFixture::TearDown();
    device->drop();
  }
  // Reads the pointer out of the script's handle without a grab, so it stays good only while some
  // other owner holds the object.
  template <class T>
  T* Global(const char* name) {
    return luabind::object_cast<T*>(luabind::globals(L)[name]);
  }

  irr::IrrlichtDevice* device = nullptr;
  irr::scene::ISceneManager* smgr = nullptr;
  std::vector<std::string> lines;
};

TEST_F(SceneInterfaceLua, GeneratedMeshesGoOnNodesAndDropReleasesTheirReference) {
  const char* makes[] = {
      "createPlaneMesh(2, 1, white, vector2(0, 0), vector2(1, 1))",
      "createVerticalMesh(2, 1, white, vector2(0, 0), vector2(1, 1))",
      "createPlaneMesh2(2, 1, 4, 2, white, 1, 1)",
      "createCornerMesh(10, 6, 2, white, vector2(0, 0), vector2(1, 1), true)",
      "createCylinderMesh(1, 3, 8, 8, white, 1, 1)",
  };
  for (const char* make : makes) {
    Run(std::string("mesh = ") + make +
        "\nnode = smgr:addMeshSceneNode(mesh, root, 5, vector3(), vector3(), vector3(1, 1, 1), false)");
    irr::scene::IMesh* mesh = Global<irr::scene::IMesh>("mesh");
    ASSERT_NE(mesh, nullptr) << make;
    EXPECT_EQ(mesh->getReferenceCount(), 2) << "the script's and the node's: " << make;
    irr::scene::IMeshBuffer* buffer = mesh->getMeshBuffer(0);
    // A freed mesh cannot be asked for its count, so its buffer stands witness. With this extra
    // reference the buffer outlives the mesh, and a count of 1 at the end means the mesh gave up
    // its own. The mesh itself goes from 2 to 1 at drop(mesh) and to 0 with the node.
    buffer->grab();
    Run("drop(mesh); mesh = nil");
    EXPECT_EQ(mesh->getReferenceCount(), 1) << make;
    Run("node:remove(); node = nil; collectgarbage(); collectgarbage()");
    EXPECT_EQ(buffer->getReferenceCount(), 1) << "removing the node deleted the mesh: " << make;
    buffer->drop();
  }
  // Refusals come back as nil with one line each.
  EXPECT_EQ(Eval("createCylinderMesh(1, 3, 0, 8, white, 1, 1)"), "nil");
  EXPECT_EQ(Eval("createPlaneMesh2(1, 1, 300, 300, white, 1, 1)"), "nil");
  // Nothing clears the sink during the test, so 2 also says that the successful creations above
  // printed no line.
  EXPECT_EQ(lines.size(), 2u);
}

TEST_F(SceneInterfaceLua, CameraPlacedBySRTHasItsViewMatrixAtOnce) {
  irr::scene::ICameraSceneNode* cam = smgr->addCameraSceneNode();
  luabind::globals(L)["cam"] = cam;
  // Half a turn about y: the camera at (0, 2, 5) looks down -z.
  Run("setSRT(cam, SRT(vector3(0, 2, 5), vector3(0, 180, 0), vector3(1, 1, 1)))\n"
      "cam:recalculateMatrix()");
  Run("view = cam:getViewMatrix()");
  irr::core::matrix4 expected;
  // Facing +z and turning 180 degrees about y gives -z, so a target one unit ahead of (0, 2, 5) is
  // (0, 2, 4). No frame is drawn here, so the matrix cannot come from rendering.
  expected.buildCameraLookAtMatrixLH(vector3df(0, 2, 5), vector3df(0, 2, 4), vector3df(0, 1, 0));
  const irr::core::matrix4 view = *Global<irr::core::matrix4>("view");
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(view[i], expected[i], 1e-5) << i;
  EXPECT_EQ(Eval("getSRT(cam).translation.z"), "5");
}

TEST_F(SceneInterfaceLua, FlowchartLayoutMovesLinesAndBendsCorners) {
  Run("corner = createCornerMesh(10, 6, 2, white, vector2(0, 0), vector2(1, 1), false)\n"
      "c = smgr:addMeshSceneNode(corner, root, -1, vector3(0, 4, 0), vector3(), vector3(1, 1, 1), false)\n"
      "drop(corner)\n"
      "c:setName('corner'); c:getMaterial(0).V0 = 10; c:getMaterial(0).V1 = 8\n"
      "line = smgr:addEmptySceneNode(root, -1); line:setName('line_v')\n"
      "flow = {SCALE_X = 2}\n"
      "updateFlow(smgr)");
  irr::scene::IMeshSceneNode* c = Global<irr::scene::IMeshSceneNode>("c");
  // V0 times SCALE_X gives the new x, 10 * 2 = 20; y and z keep the 4 and 0 the node was made
  // with.
  EXPECT_EQ(c->getPosition(), vector3df(20, 4, 0));
  const auto* v = static_cast<const irr::video::S3DVertex*>(c->getMesh()->getMeshBuffer(0)->getVertices());
  // V1 is scaled the same way, 8 * 2 = 16, and lands on the negative side of the node's own space.
  EXPECT_EQ(v[0].Pos.X, -16.f);
  EXPECT_EQ(v[4].Pos.X, -16.f);
  EXPECT_EQ(Global<irr::scene::ISceneNode>("line")->getPosition().X, 0.f) << "an empty node's default V0 is 0";
  EXPECT_TRUE(lines.empty());
  Run("flow = {SCALE_X = 'x'}");
  // pcall returns false plus a message, and tostring prints just the first. The bad SCALE_X is
  // thus an error the script can catch.
  EXPECT_EQ(Eval("pcall(updateFlow, smgr)"), "false");
}

TEST_F(SceneInterfaceLua, ArchivesMountAndUnmountByName) {
  const std::string folder = testing::TempDir() + "scene_interface_archive";
  ASSERT_EQ(system(("mkdir -p " + folder + " && echo hi > " + folder + "/note.txt").c_str()), 0);
  irr::io::IFileSystem* fs = device->getFileSystem();
  luabind::globals(L)["FS"] = fs;
  luabind::globals(L)["DIR"] = folder;
  const irr::u32 before = fs->getFileArchiveCount();
  Run("addFileArchive_(DIR, true)");
  ASSERT_EQ(fs->getFileArchiveCount(), before + 1);
  EXPECT_TRUE(fs->existFile("note.txt")) << "found through the mounted folder";
  // A mounted folder is named with its closing "/".
  Run("removeFileArchive(DIR)");
  EXPECT_EQ(fs->getFileArchiveCount(), before + 1);
  Run("removeFileArchive(DIR .. '/')");
  EXPECT_EQ(fs->getFileArchiveCount(), before);
  // A failed mount is silent: the script learns of it from later lookups.
  Run("addFileArchive_(DIR .. '/missing.pak', true)");
  EXPECT_EQ(fs->getFileArchiveCount(), before);
  EXPECT_TRUE(lines.empty());
  // Without the file system global, one line and nothing else.
  Run("FS = nil; addFileArchive_(DIR, true); removeFileArchive(DIR)");
  // The two calls without FS account for one line each, since the sink was still empty at the
  // check before them.
  EXPECT_EQ(lines.size(), 2u);
}

}  // namespace
