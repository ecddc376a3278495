// A small scene on the null device: a textured mesh node with an animator,
// a camera, culling against the view frustum, and picking through the
// collision manager, all on the engine's transposed matrices; the tree's
// own rules (no node below itself, animators that change the tree).
#include <gtest/gtest.h>

#include <irrlicht.h>

#include <functional>

#include "watched_node.h"

namespace {

using irr::u32;
using irr::core::dimension2d;
using irr::core::vector3df;

bool Close(const vector3df& a, const vector3df& b, float tol = 1e-3f) {
  return a.equals(b, tol);
}

class NullScene : public ::testing::Test {
 protected:
  void SetUp() override {
    dev = irr::createDevice(irr::video::EDT_NULL, dimension2d<u32>(640, 480));
    ASSERT_NE(dev, nullptr);
    driver = dev->getVideoDriver();
    smgr = dev->getSceneManager();
    timer = dev->getTimer();
    timer->setTime(0);
    timer->stop();  // time moves only when the test says so

    irr::video::IImage* img = driver->createImage(irr::video::ECF_A8R8G8B8, dimension2d<u32>(8, 8));
    img->fill(irr::video::SColor(255, 200, 100, 50));
    texture = driver->addTexture("checker.png", img);
    img->drop();

    irr::scene::IMesh* cube = smgr->getGeometryCreator()->createCubeMesh(vector3df(10, 10, 10));
    node = smgr->addMeshSceneNode(cube);
    cube->drop();
    ASSERT_NE(node, nullptr);
    node->setMaterialTexture(0, texture);
    node->getMaterial(0).TextureOffset.set(0.25f, 0.5f);
    node->getMaterial(0).MaterialType = irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL_ADD;

    camera = smgr->addCameraSceneNode(0, vector3df(0, 0, -50), vector3df(0, 0, 0));
    ASSERT_NE(camera, nullptr);
  }
  void TearDown() override {
    if (dev) dev->drop();
  }

  // One frame at the given time; returns the primitives drawn.
  u32 Frame(u32 timeMs) {
    timer->setTime(timeMs);
    dev->run();
    driver->beginScene(true, true, irr::video::SColor(255, 0, 0, 0));
    smgr->drawAll();
    driver->endScene();
    return driver->getPrimitiveCountDrawn();
  }

  irr::IrrlichtDevice* dev = nullptr;
  irr::video::IVideoDriver* driver = nullptr;
  irr::scene::ISceneManager* smgr = nullptr;
  irr::ITimer* timer = nullptr;
  irr::video::ITexture* texture = nullptr;
  irr::scene::IMeshSceneNode* node = nullptr;
  irr::scene::ICameraSceneNode* camera = nullptr;
};

TEST_F(NullScene, AnimatedMeshNodeIsDrawnAndTurns) {
  irr::scene::ISceneNodeAnimator* spin = smgr->createRotationAnimator(vector3df(0, 0.9f, 0));
  node->addAnimator(spin);
  spin->drop();

  EXPECT_EQ(Frame(0), 12u);  // a cube: 12 triangles
  const u32 changes = node->TransformChangeCount;
  EXPECT_EQ(Frame(1000), 12u);
  // 0.9 degrees per 10 ms for one second.
  EXPECT_TRUE(Close(node->getRotation(), vector3df(0, 90, 0))) << node->getRotation().Y;
  EXPECT_GT(node->TransformChangeCount, changes);
  // Its world matrix turned +x into -z, and the material survived drawing.
  vector3df x(1, 0, 0);
  node->getAbsoluteTransformation().rotateVect(x);
  EXPECT_TRUE(Close(x, vector3df(0, 0, -1))) << x.X << " " << x.Z;
  EXPECT_EQ(node->getMaterial(0).getTexture(0), texture);
  EXPECT_EQ(node->getMaterial(0).TextureOffset, irr::core::vector2df(0.25f, 0.5f));
  EXPECT_FALSE(irr::scene::SCommandCache::Recording);
}

TEST_F(NullScene, NodesOutsideTheViewFrustumAreCulled) {
  // The camera sits at z = -50 looking along +z; near plane 1, far 3000.
  node->setAutomaticCulling(irr::scene::EAC_FRUSTUM_BOX);
  struct Case {
    const char* where;
    vector3df position;
    float scale;
    u32 drawn;
  };
  const Case cases[] = {
      {"in front", {0, 0, 0}, 1, 12},
      {"far right", {200, 0, 0}, 1, 0},
      {"near the right edge", {40, 0, 0}, 1, 12},
      {"above the view", {0, 120, 0}, 1, 0},
      {"behind the camera", {0, 0, -80}, 1, 0},
      {"beyond the far plane", {0, 0, 3100}, 1, 0},
      // A 0.1-unit cube between the camera and the near plane, then just
      // beyond the near plane.
      {"before the near plane", {0, 0, -49.5f}, 0.01f, 0},
      {"past the near plane", {0, 0, -48.5f}, 0.01f, 12},
  };
  for (const Case& c : cases) {
    node->setPosition(c.position);
    node->setScale(vector3df(c.scale, c.scale, c.scale));
    EXPECT_EQ(Frame(0), c.drawn) << c.where;
  }
}

TEST_F(NullScene, PickingThroughTheCollisionManager) {
  Frame(0);
  irr::scene::ISceneCollisionManager* coll = smgr->getSceneCollisionManager();
  // The cube's centre lies in the middle of the screen.
  const irr::core::position2di centre = coll->getScreenCoordinatesFrom3DPosition(vector3df(0, 0, 0), camera);
  EXPECT_EQ(centre, irr::core::position2di(320, 240));
  // A point to the right appears right of the centre, one above appears higher.
  EXPECT_GT(coll->getScreenCoordinatesFrom3DPosition(vector3df(5, 0, 0), camera).X, 320);
  EXPECT_LT(coll->getScreenCoordinatesFrom3DPosition(vector3df(0, 5, 0), camera).Y, 240);

  const irr::core::line3df ray = coll->getRayFromScreenCoordinates(centre, camera);
  EXPECT_TRUE(Close(ray.start, vector3df(0, 0, -50), 0.1f));
  EXPECT_EQ(coll->getSceneNodeFromScreenCoordinatesBB(centre), node);

  irr::scene::ITriangleSelector* selector = smgr->createTriangleSelector(node->getMesh(), node);
  node->setTriangleSelector(selector);
  selector->drop();
  vector3df hit;
  irr::core::triangle3df tri;
  irr::scene::ISceneNode* hitNode = nullptr;
  ASSERT_TRUE(coll->getCollisionPoint(ray, node->getTriangleSelector(), hit, tri, hitNode));
  EXPECT_TRUE(Close(hit, vector3df(0, 0, -5), 0.01f)) << hit.X << " " << hit.Y << " " << hit.Z;
}

// ---------------------------------------------------------------- tree rules

TEST_F(NullScene, NoNodeGoesBelowItselfOrItsDescendants) {
  irr::scene::ISceneNode* child = smgr->addEmptySceneNode(node);
  irr::scene::ISceneNode* grandchild = smgr->addEmptySceneNode(child);
  const irr::s32 refs = node->getReferenceCount();
  node->setParent(node);
  node->setParent(grandchild);
  grandchild->addChild(node);
  node->addChild(node);
  EXPECT_EQ(node->getParent(), smgr->getRootSceneNode());
  EXPECT_EQ(child->getParent(), node);
  EXPECT_EQ(grandchild->getParent(), child);
  EXPECT_EQ(node->getReferenceCount(), refs);
  EXPECT_TRUE(grandchild->getChildren().empty());
  // Sideways and upwards moves still work.
  grandchild->setParent(node);
  EXPECT_EQ(grandchild->getParent(), node);
}

// An animator that runs a test's action.
struct ActionAnimator : irr::scene::ISceneNodeAnimator {
  void animateNode(irr::scene::ISceneNode* n, u32) override {
    ++calls;
    if (action) action(n);
  }
  irr::scene::ISceneNodeAnimator* createClone(irr::scene::ISceneNode*, irr::scene::ISceneManager*) override {
    return nullptr;
  }
  std::function<void(irr::scene::ISceneNode*)> action;
  int calls = 0;
};

TEST_F(NullScene, AnimatorsMayRemoveTheirNodeOrOtherAnimators) {
  bool gone = false;
  WatchedNode* doomed = new WatchedNode(smgr->getRootSceneNode(), smgr, &gone);
  doomed->drop();  // the root holds it alone
  ActionAnimator* first = new ActionAnimator;
  ActionAnimator* second = new ActionAnimator;
  ActionAnimator* sibling = new ActionAnimator;
  // The first removes the second, then the node it animates.
  first->action = [&](irr::scene::ISceneNode* n) {
    n->removeAnimator(second);
    n->remove();
  };
  doomed->addAnimator(first);
  doomed->addAnimator(second);
  irr::scene::ISceneNode* after = smgr->addEmptySceneNode();
  after->addAnimator(sibling);
  Frame(16);
  EXPECT_EQ(first->calls, 1);
  EXPECT_EQ(second->calls, 0) << "an animator removed during the pass does not run";
  EXPECT_TRUE(gone) << "the removed node goes once the pass is over";
  EXPECT_EQ(sibling->calls, 1) << "the walk goes on with the next node";
  for (ActionAnimator* a : {first, second, sibling}) a->drop();
}

}  // namespace
