// Binary scene-node files: the bytes of small trees, a mixed tree saved and
// loaded under another node, the camera and dummy nodes rebuilt from their
// stored transformation, and damaged files that leave nothing behind.
#include <gtest/gtest.h>

#include <irrlicht.h>

#include <string>
#include <vector>

#include "qd2/mesh/BinarySceneNodes.h"
#include "support/qd2files/memory_files.h"
#include "support/qd2files/mesh_bytes.h"

namespace {

using irr::u32;
using irr::core::vector3df;
using irr::scene::ISceneNode;
using qdtest::MeshBytes;

// Each test gets its own null-driver device, so no window is opened and no node, cached mesh or
// name carries over from one test to the next. The manager and file system are borrowed from the
// device, and one drop in TearDown releases all three.
class SceneNodeFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dev = irr::createDevice(irr::video::EDT_NULL);
    smgr = dev->getSceneManager();
    fs = dev->getFileSystem();
  }
  void TearDown() override { dev->drop(); }

  std::string Save(ISceneNode* root) {
    bool ok = false;
    // Captures what the saver writes to a file object. The check below lets a failed capture pass
    // only if it gave no bytes, so partial output can't go unnoticed.
    const std::string bytes =
        qdtest::CaptureWrite(fs, [&](irr::io::IWriteFile* f) { return SaveBinarySceneNodes(f, root); }, &ok);
    EXPECT_TRUE(ok || bytes.empty());
    return bytes;
  }

  bool Load(const std::string& bytes, ISceneNode* parent) {
    return qdtest::ReadBytes<bool>(fs, bytes, "in.bsn",
                                   [&](irr::io::IReadFile* f) { return LoadBinarySceneNodes(f, parent); });
  }

  // Header of a node record as the file holds it.
  static void Header(MeshBytes& f, const char code[4], const std::string& name) {
    // Fills in just the type code and name and leaves the rest of the head at the helper's
    // defaults. The method is static because the lambdas in the damaged-file test call it without
    // capturing the fixture. After the head, a caller must add any payload of the type, then the
    // material count and the child count.
    qdtest::NodeHeadBytes h;
    h.code.assign(code, 4);
    h.name = name;
    qdtest::WriteNodeHeadBytes(f, h);
  }

  irr::IrrlichtDevice* dev;
  irr::scene::ISceneManager* smgr;
  irr::io::IFileSystem* fs;
};

TEST_F(SceneNodeFile, ChildlessRootIsFourZeroBytes) {
  ISceneNode* root = smgr->addEmptySceneNode();
  // The root has no record of its own: the file starts with the u32 count of its children, so a
  // childless root gives a zero count and nothing else.
  EXPECT_EQ(Save(root), std::string(4, '\0'));
  ISceneNode* target = smgr->addEmptySceneNode();
  EXPECT_TRUE(Load(std::string(4, '\0'), target));
  EXPECT_TRUE(target->getChildren().empty());
}

TEST_F(SceneNodeFile, LightRecordBytes) {
  ISceneNode* root = smgr->addEmptySceneNode();
  irr::scene::ILightSceneNode* light = smgr->addLightSceneNode(root, vector3df(0, 0, 0), irr::video::SColorf(1, 0.5f, 0.25f, 1), 50.f);
  light->setName("lamp");
  irr::video::SLight data = light->getLightData();
  data.Type = irr::video::ELT_DOLL;
  light->setLightData(data);

  const std::string bytes = Save(root);
  // substr throws when its start lies past the end, so eight bytes is the least that lets both
  // checks below fail normally instead of by exception.
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(bytes.substr(4, 4), "\x6C\x67\x68\x74");  // "lght"
  // Bytes 0 to 3 hold the child count and 4 to 7 the type code, so the name starts at 8 with its
  // length, 4, low byte first. The explicit size of 8 is needed because the literal contains zero
  // bytes.
  EXPECT_EQ(bytes.substr(8, 8), std::string("\x04\0\0\0lamp", 8));

  ISceneNode* target = smgr->addEmptySceneNode();
  ASSERT_TRUE(Load(bytes, target));
  ASSERT_EQ(target->getChildren().size(), 1u);
  ISceneNode* back = *target->getChildren().begin();
  // Must hold before the static_cast below, which checks nothing itself.
  ASSERT_EQ(back->getType(), irr::scene::ESNT_LIGHT);
  const irr::video::SLight& got = static_cast<irr::scene::ILightSceneNode*>(back)->getLightData();
  EXPECT_EQ(got.Type, irr::video::ELT_DOLL);
  EXPECT_FLOAT_EQ(got.DiffuseColor.g, 0.5f);
  EXPECT_FLOAT_EQ(got.Radius, 50.f);
}

TEST_F(SceneNodeFile, MixedTreeRoundTrip) {
  irr::scene::IMesh* cube = smgr->getGeometryCreator()->createCubeMesh(vector3df(1, 1, 1));
  irr::scene::SAnimatedMesh* animated = new irr::scene::SAnimatedMesh(cube);
  // The loaded nodes are later expected to point at this very mesh, so it has to be in the cache
  // before Load runs. The two drops give up only the local references: the cache holds the
  // animated mesh, which in turn holds the cube.
  smgr->getMeshCache()->addMesh("cube.bm", animated);
  animated->drop();
  cube->drop();

  ISceneNode* root = smgr->addEmptySceneNode();
  ISceneNode* group = smgr->addEmptySceneNode(root, 7);
  group->setName("group");
  group->setPosition(vector3df(1, 2, 3));
  group->setRotation(vector3df(0, 90, 0));
  group->setScale(vector3df(2, 2, 2));
  group->setVisible(false);
  irr::scene::IMeshSceneNode* mesh = smgr->addMeshSceneNode(animated->getMesh(0), group, 8);
  mesh->setName("box");
  // Changed on the node and not in the cached mesh, so the value can come back only if the file
  // stores the node's own materials.
  mesh->getMaterial(0).MaterialType = irr::video::EMT_TRANSPARENT_ADD_COLOR;
  irr::scene::IAnimatedMeshSceneNode* am = smgr->addAnimatedMeshSceneNode(animated, group, 9);
  am->setName("anim");
  am->setReadOnlyMaterials(true);
  smgr->addLightSceneNode(root)->setName("light");
  irr::scene::IDummyTransformationSceneNode* dummy = smgr->addDummyTransformationSceneNode(root, 11);
  dummy->setName("dummy");
  dummy->setPosition(vector3df(4, 0, 0));
  dummy->setRotation(vector3df(0, 0, 90));
  dummy->setScale(vector3df(3, 1, 1));

  const std::string bytes = Save(root);
  ISceneNode* target = smgr->addEmptySceneNode();
  ASSERT_TRUE(Load(bytes, target));
  // Comparing a second save covers every stored field, the order of children and the nesting at
  // once. Fields lost on both sides would still match, so the checks below look at single values
  // too.
  EXPECT_EQ(Save(target), bytes);  // what was loaded saves to the same bytes

  ISceneNode* g = smgr->getSceneNodeFromName("group", target);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->getID(), 7);
  EXPECT_EQ(g->getPosition(), vector3df(1, 2, 3));
  EXPECT_FALSE(g->isVisible());
  EXPECT_EQ(g->getChildren().size(), 2u);
  auto* box = static_cast<irr::scene::IMeshSceneNode*>(smgr->getSceneNodeFromName("box", target));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->getMesh(), animated->getMesh(0));
  EXPECT_EQ(box->getMaterial(0).MaterialType, irr::video::EMT_TRANSPARENT_ADD_COLOR);
  auto* anim = static_cast<irr::scene::IAnimatedMeshSceneNode*>(smgr->getSceneNodeFromName("anim", target));
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(anim->getMesh(), animated);
  EXPECT_TRUE(anim->isReadOnlyMaterials());

  // the dummy's matrix is rebuilt from its position, rotation and scale
  auto* d = static_cast<irr::scene::IDummyTransformationSceneNode*>(smgr->getSceneNodeFromName("dummy", target));
  ASSERT_NE(d, nullptr);
  const vector3df x(1, 0, 0);
  vector3df moved;
  // The point (1,0,0) is scaled by 3 to (3,0,0), turned 90 degrees about Z to (0,3,0), then moved
  // by 4 along X to (4,3,0). Another order of the three steps would give another point.
  d->getRelativeTransformationMatrix().transformVect(moved, x);
  EXPECT_TRUE(moved.equals(vector3df(4, 3, 0), 1e-4f)) << moved.X << " " << moved.Y << " " << moved.Z;
}

// The record is built by hand so that its stored target disagrees with its rotation, which shows
// which of the two the loader follows.
TEST_F(SceneNodeFile, CameraLooksAlongItsStoredRotation) {
  MeshBytes f;
  f.u32(1);
  f.raw("cam_").str("eye").s32(3);
  f.vec3({10, 0, 0}).vec3({0, 90, 0}).vec3({1, 1, 1});
  f.boolean(true).u32(1).s32(0).boolean(false);
  qdtest::WriteCameraPayloadBytes(f, {0, 0, 100}, 1.f, 1.5f, 2.f, 500.f);  // stored target, lens
  f.u32(0).u32(0);  // no materials, no children
  ISceneNode* target = smgr->addEmptySceneNode();
  ASSERT_TRUE(Load(f.bytes, target));
  ASSERT_EQ(target->getChildren().size(), 1u);
  auto* camera = static_cast<irr::scene::ICameraSceneNode*>(*target->getChildren().begin());
  ASSERT_EQ(camera->getType(), irr::scene::ESNT_CAMERA);
  // Turning the forward axis (0,0,1) by 90 degrees about Y gives (1,0,0), so the expected target
  // lies one unit along X from the camera and not at the stored (0,0,100).
  const vector3df want = camera->getAbsolutePosition() + vector3df(0, 90, 0).rotationToDirection(vector3df(0, 0, 1));
  EXPECT_TRUE(camera->getTarget().equals(want, 1e-4f));
  EXPECT_FALSE(camera->getTarget().equals(vector3df(0, 0, 100)));
  EXPECT_FLOAT_EQ(camera->getFOV(), 1.f);
  EXPECT_FLOAT_EQ(camera->getAspectRatio(), 1.5f);
  EXPECT_FLOAT_EQ(camera->getNearValue(), 2.f);
  EXPECT_FLOAT_EQ(camera->getFarValue(), 500.f);
}

TEST_F(SceneNodeFile, UnknownTypeIsReadIntoAThrowAwayNode) {
  MeshBytes f;
  // Counts only direct children of the root: the unknown node and "kept". The lost child is
  // counted inside its parent's record.
  f.u32(2);
  Header(f, "zzzz", "unknown");
  f.u32(1).material();  // a material
  f.u32(1);             // a child that goes with it
  Header(f, "emty", "lost child");
  f.u32(0).u32(0);
  Header(f, "emty", "kept");
  f.u32(0).u32(0);
  ISceneNode* target = smgr->addEmptySceneNode();
  // The loader has to consume the unknown node's material and whole subtree, or it would look for
  // the head of "kept" at the wrong offset.
  ASSERT_TRUE(Load(f.bytes, target));
  ASSERT_EQ(target->getChildren().size(), 1u);
  EXPECT_STREQ((*target->getChildren().begin())->getName(), "kept");
  EXPECT_EQ(smgr->getSceneNodeFromName("lost child"), nullptr);
}

TEST_F(SceneNodeFile, DamagedFilesLeaveNothingBehind) {
  // Puts a valid node ahead of the light, so a failure in the second record also shows whether the
  // first, already read, is removed from the parent.
  auto lightFile = [](uint32_t type) {
    MeshBytes f;
    f.u32(2);
    Header(f, "emty", "first");
    f.u32(0).u32(0);
    Header(f, "lght", "bad");
    qdtest::WriteLightPayloadBytes(f, type, 1, 1, 1, 100);
    f.u32(0).u32(0);
    return f.bytes;
  };
  // Builds a single chain in which each level holds one child and the last holds none. For depth
  // 64 the level with i = 63 writes the closing zero, so the file is well formed and only its
  // depth can make it fail.
  auto deepFile = [](u32 depth) {
    MeshBytes f;
    f.u32(1);
    for (u32 i = 0; i < depth; ++i) {
      Header(f, "emty", "level");
      f.u32(0).u32(i + 1 < depth ? 1 : 0);
    }
    return f.bytes;
  };
  struct Case {
    const char* what;
    std::string bytes;
    bool loads;
  };
  const std::string good = lightFile(4);
  // The type and depth cases come in pairs around their limit: 4 loads and 5 fails, 64 levels load
  // and 65 fail. Cutting 20 bytes removes the light's two closing counts, 8 bytes, and 12 bytes
  // before them.
  const Case cases[] = {
      {"light type 4", good, true},
      {"light type 5", lightFile(5), false},
      {"cut in the second record", good.substr(0, good.size() - 20), false},
      {"cut in the count", good.substr(0, 2), false},
      {"64 levels", deepFile(64), true},
      {"65 levels", deepFile(65), false},
  };
  for (const Case& c : cases) {
    // A fresh parent for each case keeps the nodes of a good file from being counted against the
    // next bad one.
    ISceneNode* target = smgr->addEmptySceneNode();
    EXPECT_EQ(Load(c.bytes, target), c.loads) << c.what;
    EXPECT_EQ(target->getChildren().empty(), !c.loads) << c.what;
  }
}

}  // namespace
