// Poses written to scene nodes (setSRT, getSRT) and the scene-node animators
// on a scene of the null device.
#include <gtest/gtest.h>

#include <irrlicht.h>
#include <luabind/luabind.hpp>

#include <cmath>

#include "CSceneNodeAnimator.h"
#include "MotionAnimators.h"
#include "SceneSRT.h"
#include "qd2/animation/IColladaSceneAnimation.h"
#include "script_fixture.h"

namespace {

using irr::core::matrix4;
using irr::core::quaternion;
using irr::core::vector3df;
using irr::scene::ISceneNode;

// Compares each axis on its own with an absolute tolerance, so a failure shows which axis is off.
// Angles in degrees are larger numbers than unit vectors, and a check of one can pass a wider eps,
// as the 45 degree case does with 1e-3.
void ExpectNear(const vector3df& a, const vector3df& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.X, b.X, eps);
  EXPECT_NEAR(a.Y, b.Y, eps);
  EXPECT_NEAR(a.Z, b.Z, eps);
}

// Builds an SRT from Euler angles in degrees. The SRT holds the rotation as a quaternion, which is
// why tests that need the angles back call toEuler and get radians.
SRT Pose(vector3df t, vector3df degrees, vector3df s = vector3df(1, 1, 1)) { return SRT(t, degrees, s); }

// Gives each test a device and an empty scene of its own. smgr is borrowed from the device and is
// never dropped here. Nodes made through smgr belong to the scene, so tests may keep plain
// pointers to them until TearDown drops the device.
class SceneTest : public testing::Test {
 protected:
  void SetUp() override {
    device = irr::createDevice(irr::video::EDT_NULL);
    ASSERT_NE(device, nullptr);
    smgr = device->getSceneManager();
  }
  void TearDown() override { device->drop(); }
  irr::IrrlichtDevice* device = nullptr;
  irr::scene::ISceneManager* smgr = nullptr;
};

// ------------------------------------------------------------------ setSRT

using SetSRT = SceneTest;

// A camera takes a pose as a position and a target one unit ahead of it. With no rotation, ahead
// is +Z, so a camera at (1,2,3) looks at (1,2,4).
TEST_F(SetSRT, CameraIsAimedAndKeepsItsScale) {
  irr::scene::ICameraSceneNode* cam = smgr->addCameraSceneNode();
  // Brings the flags to a known false state. Otherwise the later checks that setSRT marks the
  // camera could pass on marks left over from its creation.
  cam->updateAbsolutePosition();
  ASSERT_FALSE(cam->isTransformationChanged());
  ASSERT_FALSE(cam->isRelativeTransformationChanged());
  const irr::u32 before = cam->TransformChangeCount;

  setSRT(cam, Pose({1, 2, 3}, {0, 0, 0}, {5, 5, 5}));
  ExpectNear(cam->getPosition(), {1, 2, 3});
  ExpectNear(cam->getTarget(), {1, 2, 4});
  ExpectNear(cam->getRotation(), {0, 0, 0});
  EXPECT_EQ(cam->getScale(), vector3df(1, 1, 1)) << "the scale is ignored";
  EXPECT_TRUE(cam->isTransformationChanged());
  EXPECT_TRUE(cam->isRelativeTransformationChanged());
  EXPECT_GT(cam->TransformChangeCount, before);

  // A pitch of 90 degrees turns the forward vector (0,0,1) into (0,-1,0). From the origin the
  // target is therefore (0,-1,0), and the camera looks straight down.
  setSRT(cam, Pose({0, 0, 0}, {90, 0, 0}));
  ExpectNear(cam->getTarget(), {0, -1, 0});
  EXPECT_NEAR(cam->getRotation().X, 90.f, 1e-3) << "pitch";
  EXPECT_NEAR(cam->getRotation().Z, 0.f, 1e-6);

  // The view area follows at once: a point to the left and a little up is
  // outside the view down, inside the view to the left.
  const vector3df leftUp(-100, 10, -50);
  // The point has y = 10, above a camera at the origin that looks down, so it lies behind the
  // view. After the yaw of -90 the view runs along -X, where x = -100 is ahead. No frame is
  // animated or drawn between the two checks, so neither can depend on one.
  EXPECT_FALSE(cam->getViewFrustum()->getBoundingBox().isPointInside(leftUp));
  setSRT(cam, Pose({0, 0, 0}, {0, -90, 0}));
  // -90 + 360 = 270: the angle read back is the equivalent one in the positive range, so a
  // comparison with the -90 that was written would fail.
  EXPECT_NEAR(cam->getRotation().Y, 270.f, 1e-3) << "yaw brought into [0, 360)";
  EXPECT_TRUE(cam->getViewFrustum()->getBoundingBox().isPointInside(leftUp));
}

// Works out the expected matrix with plain loops instead of the engine's matrix product, so a
// change in factor order or element layout shows up as a mismatch in a numbered element.
TEST_F(SetSRT, DummyNodeGetsRotationTimesScaleTimesTranslation) {
  irr::scene::IDummyTransformationSceneNode* dummy = smgr->addDummyTransformationSceneNode();
  ISceneNode* child = smgr->addEmptySceneNode(dummy);
  // The update settles the dummy and then its child, parent first, so both start unmarked. The
  // check that the child stays unmarked means something only from this state.
  smgr->getRootSceneNode()->OnAnimate(0);
  dummy->updateAbsolutePosition();
  child->updateAbsolutePosition();
  const irr::u32 before = dummy->TransformChangeCount;

  // The three scales differ and the rotation turns about all three axes, so R x S and S x R give
  // different matrices. A uniform scale would hide a swapped order.
  const SRT srt = Pose({1, 2, 3}, {10, 20, 30}, {2, 3, 4});
  setSRT(dummy, srt);

  // (R x S) x T by hand, element 4r+c = sum over k of A[4r+k] B[4k+c].
  vector3df euler;
  srt.rotation.toEuler(euler);
  matrix4 R(matrix4::EM4CONST_IDENTITY);
  SetRotationBlock(R, euler);
  // S and T start at zero because only their nonzero elements are set below. RS and M must start
  // at zero because the loops add into them.
  float S[16] = {0}, T[16] = {0}, RS[16] = {0}, M[16] = {0};
  S[0] = 2, S[5] = 3, S[10] = 4, S[15] = 1;
  // T carries the translation in elements 3, 7 and 11. In the last product, element 3 of the
  // result is therefore RS[0] x 1 + RS[1] x 2 + RS[2] x 3, the translation already turned and
  // scaled by the first row of RS.
  T[0] = T[5] = T[10] = T[15] = 1;
  T[3] = 1, T[7] = 2, T[11] = 3;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 4; ++k) RS[4 * r + c] += R[4 * r + k] * S[4 * k + c];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 4; ++k) M[4 * r + c] += RS[4 * r + k] * T[4 * k + c];
  const matrix4& m = dummy->getRelativeTransformationMatrix();
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], M[i], 1e-5) << i;

  // One setSRT is one step of the counter, however many parts of the pose change. The child's flag
  // stays false here, unlike with setRelativeTransformationMatrix, which marks the descendants
  // too.
  EXPECT_EQ(dummy->TransformChangeCount, before + 1);
  EXPECT_TRUE(dummy->isTransformationChanged());
  EXPECT_FALSE(child->isTransformationChanged()) << "children are not marked";

  // Read back: translation, rotation and scale of what was written.
  const SRT back = getSRT(dummy);
  ExpectNear(back.scale, {2, 3, 4});
}

// A node that is neither a camera nor a dummy stores position, Euler angles in degrees and scale
// separately, so each can be checked through its own getter.
TEST_F(SetSRT, PlainNodeGetsPositionRotationScale) {
  ISceneNode* node = smgr->addEmptySceneNode();
  node->updateAbsolutePosition();
  ASSERT_FALSE(node->isRelativeTransformationChanged());
  setSRT(node, Pose({1, 2, 3}, {0, 45, 0}, {2, 2, 2}));
  ExpectNear(node->getPosition(), {1, 2, 3});
  ExpectNear(node->getRotation(), {0, 45, 0}, 1e-3f);
  ExpectNear(node->getScale(), {2, 2, 2});
  EXPECT_TRUE(node->isRelativeTransformationChanged());
  const SRT back = getSRT(node);
  // The dot product of two unit quaternions is 1 when they are equal, so one number compares the
  // whole rotation without going back to angles.
  EXPECT_NEAR(back.rotation.dotProduct(Pose({0, 0, 0}, {0, 45, 0}).rotation), 1.f, 1e-5);
}

// Pins how the scale is read from a matrix. With negligible off-diagonals the diagonal is taken
// with its sign, so m[0] = -2 gives -2. Otherwise the scale is a length, sqrt(4 + a tiny square) =
// 2, and the sign is lost. The first two cases sit on either side of the limit: 0.000001 still
// counts as negligible, 0.0000011 does not.
TEST_F(SetSRT, DummyScaleFromTheDiagonalOnlyWhileOffDiagonalsAreNegligible) {
  struct Case {
    float offDiagonal;
    float expectedX;
  };
  for (const Case c : {Case{0.000001f, -2.f}, Case{0.0000011f, 2.f}, Case{0.f, -2.f}}) {
    irr::scene::IDummyTransformationSceneNode* dummy = smgr->addDummyTransformationSceneNode();
    // getRelativeTransformationMatrix returns a reference for a dummy, so these writes change the
    // node itself. A new dummy per case keeps one case's off-diagonal out of the next.
    matrix4& m = dummy->getRelativeTransformationMatrix();
    m[0] = -2, m[5] = 3, m[10] = 4, m[1] = c.offDiagonal;
    EXPECT_NEAR(getSRT(dummy).scale.X, c.expectedX, 1e-5) << c.offDiagonal;
    EXPECT_NEAR(getSRT(dummy).scale.Z, 4.f, 1e-5);
  }
}

// --------------------------------------------------------------- animators

using Animators = SceneTest;

// Calls the animator directly with chosen times instead of adding it to the node, so the test
// alone decides when a frame happens. Scene times are in milliseconds, journey lengths in seconds.
TEST_F(Animators, CameraMotionTravelsAndStops) {
  ISceneNode* node = smgr->addEmptySceneNode();
  CSceneNodeAnimatorCameraMotion* a = new CSceneNodeAnimatorCameraMotion();
  a->animateNode(node, 100);  // no keys: the node stays
  EXPECT_EQ(node->getPosition(), vector3df(0, 0, 0));
  a->moveTo_(Pose({0, 0, 0}, {0, 0, 0}), Pose({10, 20, 0}, {0, 0, 0}), 2.f);
  EXPECT_TRUE(a->isMoving());
  // The first frame after moveTo_ fixes the start of the journey and moves nothing: the time since
  // the earlier frame at 100 is not counted. At 6000 one of the two seconds has passed, so the
  // node is halfway, at (5,10,0).
  a->animateNode(node, 5000);
  ExpectNear(node->getPosition(), {0, 0, 0});
  a->animateNode(node, 6000);
  ExpectNear(node->getPosition(), {5, 10, 0});
  EXPECT_TRUE(a->isMoving());
  a->animateNode(node, 8000);
  ExpectNear(node->getPosition(), {10, 20, 0});
  EXPECT_FALSE(a->isMoving());
  // The clock stands at the length of the journey once it has arrived.
  EXPECT_NEAR(a->time, 2.f, 1e-6);
  // A journey of no duration arrives at once.
  a->moveTo_(Pose({0, 0, 0}, {0, 0, 0}), Pose({1, 1, 1}, {0, 0, 0}), 0.f);
  // Again the first frame sets the start, and the position is checked after the second one, 16 ms
  // later.
  a->animateNode(node, 9000);
  a->animateNode(node, 9016);
  ExpectNear(node->getPosition(), {1, 1, 1});
  a->drop();
}

TEST_F(Animators, NodeMotionAppliesItsMotionOrLeavesTheNode) {
  ISceneNode* node = smgr->addEmptySceneNode();
  CSceneNodeAnimatorMotion* a = new CSceneNodeAnimatorMotion();
  CMotionData* d = new CMotionData();
  d->addData(Pose({0, 0, 0}, {0, 0, 0}), 1.f);
  d->addData(Pose({4, 0, 0}, {0, 90, 0}), 2.f);
  a->getMotion()->setData(d);
  // The motion keeps a reference of its own to the data, so the test can give up the one it got
  // from new before the animation runs.
  d->drop();
  a->animateNode(node, 0);
  a->animateNode(node, 500);
  ExpectNear(node->getPosition(), {2, 0, 0});
  EXPECT_NEAR(node->getRotation().Y, 45.f, 1e-3);
  // Without a motion nothing moves.
  a->setMotion(nullptr);
  // (7,7,7) is a position the motion could not produce, so finding it unchanged after the frame
  // shows that nothing was written.
  node->setPosition(vector3df(7, 7, 7));
  a->animateNode(node, 900);
  EXPECT_EQ(node->getPosition(), vector3df(7, 7, 7));
  a->drop();
}

TEST_F(Animators, TextureScrollFollowsTheSceneTime) {
  ISceneNode* cube = smgr->addCubeSceneNode();
  // getMaterial(0) is the cube's own material only if it has one, and the checks below read it.
  ASSERT_GT(cube->getMaterialCount(), 0u);
  CSceneNodeAnimatorTexture* a = new CSceneNodeAnimatorTexture();
  a->dir.set(0.5f, -0.25f);
  a->animateNode(cube, 3000);
  // The offset is direction times seconds, with whole turns removed: 0.5 x 3 = 1.5 leaves 0.5. The
  // other axis gives -0.25 x 3 = -0.75, which is kept negative and not turned into 0.25.
  EXPECT_NEAR(cube->getMaterial(0).TextureOffset.X, 0.5f, 1e-6);
  EXPECT_NEAR(cube->getMaterial(0).TextureOffset.Y, -0.75f, 1e-6) << "the sign follows the product";
  // A node without materials of its own: the engine's shared default stays.
  ISceneNode* empty = smgr->addEmptySceneNode();
  // The material returned here is shared by nodes that have none, so a scroll written to it would
  // show up in other nodes as well.
  a->animateNode(empty, 3000);
  EXPECT_EQ(empty->getMaterial(0).TextureOffset, irr::core::vector2df(0, 0));
  a->drop();
}

// An animation whose time position the test sets.
class FakeAnimation : public IColladaSceneAnimation {
 public:
  // The one piece of state that matters: the pulse takes its time from the animation, not from the
  // scene time, so the test moves it by setting this field. The other overrides exist to make the
  // class concrete and return fixed values.
  irr::f32 pos = 0.f;
  irr::f32 controlGetTimeLength() override { return 10.f; }
  void controlPlayStart() override {}
  void controlPause() override {}
  bool controlIsEnd() override { return false; }
  void controlSetLoopFlag(bool) override {}
  bool controlGetLoopFlag() override { return false; }
  void controlSetTimePos(irr::f32 t) override { pos = t; }
  irr::f32 controlGetTimePos() override { return pos; }
  irr::f32 controlGetOverTime() override { return 0.f; }
  void controlSetSpeedRatio(irr::f32) override {}
  irr::f32 controlGetSpeedRatio() override { return 1.f; }
  void controlUpdate(irr::u32) override {}
  void attachSceneNode(ISceneNode*) override {}
  void detachSceneNode() override {}
  void animateSceneNodes() override {}
  IColladaSceneAnimation* clone() override { return nullptr; }
  irr::u32 getSceneNodeNameCount() override { return 0; }
  irr::core::stringc getSceneNodeName(irr::u32) override { return ""; }
  CColladaSceneNodeAnimator* getSceneNodeAnimatorFromNodeName(const irr::core::stringc&) override {
    return nullptr;
  }
  void addSceneNodeAnimator(IColladaSceneAnimation*, const irr::c8*) override {}
  void setTimeRange(irr::f32, irr::f32) override {}
  void setLoopStartTime(irr::f32) override {}
};

TEST_F(Animators, UtilityPulseAndShimmerDriveTheAlpha) {
  ISceneNode* cube = smgr->addCubeSceneNode();
  // The animator keeps the pointer given to particle() and reads it in later frames, so the
  // animation must live as long as the pulse runs.
  FakeAnimation anim;
  CSceneNodeAnimatorUtility* a = new CSceneNodeAnimatorUtility();
  cube->getMaterial(0).DiffuseColor = irr::video::SColor(0x12345678);
  a->animateNode(cube, 0);  // mode 0: nothing
  EXPECT_EQ(cube->getMaterial(0).DiffuseColor.color, 0x12345678u);

  a->particle(&anim, 2.f);
  struct Case {
    float time;
    irr::u32 alpha;
  };
  // Times count from the start of 2 given to particle(). The alpha climbs from 0 to 255 in 0.4375
  // seconds; halfway there, at 2.21875, 255 x 0.5 = 127.5 is cut to 127. At 3.75 it is back at 0.
  for (const Case c : {Case{2.f, 0}, Case{2.4375f, 255}, Case{2.21875f, 127}, Case{3.75f, 0}}) {
    anim.pos = c.time;
    a->animateNode(cube, 0);
    // The shift binds tighter than the |, so this is the alpha in the top byte over white. The
    // colour set before the pulse is overwritten, not blended.
    EXPECT_EQ(cube->getMaterial(0).DiffuseColor.color, c.alpha << 24 | 0xFFFFFFu) << c.time;
  }

  a->laser();
  // The bounds start crossed, so the first sample replaces both of them.
  irr::u32 lo = 255, hi = 0;
  // The shimmer follows the scene time, unlike the pulse. Steps of 7 ms over five seconds sample
  // it at many different phases, which lets the lowest value seen come close to the real minimum.
  for (irr::u32 ms = 0; ms < 5000; ms += 7) {
    a->animateNode(cube, ms);
    const irr::u32 alpha = cube->getMaterial(0).DiffuseColor.getAlpha();
    lo = std::min(lo, alpha);
    hi = std::max(hi, alpha);
    EXPECT_EQ(cube->getMaterial(0).DiffuseColor.color & 0xFFFFFFu, 0xFFFFFFu);
  }
  EXPECT_GE(lo, 204u);  // 0.8 x 255
  EXPECT_LE(hi, 255u);
  EXPECT_LT(lo, 215u) << "the shimmer reaches down near 0.8";
  a->drop();
}

// createClone carries over the kind of animator but not its settings. Each source is changed
// first, so a clone that copied a key, speed, direction, mode or time would differ from the
// constructed value checked here.
TEST_F(Animators, ClonesStartInTheirConstructedState) {
  ISceneNode* node = smgr->addEmptySceneNode();
  CSceneNodeAnimatorCameraMotion* cam = new CSceneNodeAnimatorCameraMotion();
  cam->moveTo_(SRT(), Pose({1, 0, 0}, {0, 0, 0}), 1.f);
  cam->speed = 3.f;
  auto* camClone = static_cast<CSceneNodeAnimatorCameraMotion*>(cam->createClone(node, smgr));
  EXPECT_TRUE(camClone->keys.empty());
  EXPECT_FALSE(camClone->isMoving());
  EXPECT_EQ(camClone->speed, 1.f);
  EXPECT_EQ(camClone->getReferenceCount(), 1);

  CSceneNodeAnimatorTexture* tex = new CSceneNodeAnimatorTexture();
  tex->dir.set(1, 2);
  auto* texClone = static_cast<CSceneNodeAnimatorTexture*>(tex->createClone(node, smgr));
  EXPECT_EQ(texClone->dir, irr::core::vector2df(0, 0));

  CSceneNodeAnimatorUtility* util = new CSceneNodeAnimatorUtility();
  util->laser();
  auto* utilClone = static_cast<CSceneNodeAnimatorUtility*>(util->createClone(node, smgr));
  EXPECT_EQ(utilClone->mode, 0);

  CSceneNodeAnimatorMotion* mot = new CSceneNodeAnimatorMotion();
  // A new motion animator already owns a motion, with no setMotion call needed. Its clone must get
  // a separate one: with a shared motion the clone would read 5 here instead of 0.
  mot->getMotion()->time = 5.f;
  auto* motClone = static_cast<CSceneNodeAnimatorMotion*>(mot->createClone(node, smgr));
  ASSERT_NE(motClone->getMotion(), nullptr);
  EXPECT_NE(motClone->getMotion(), mot->getMotion());
  EXPECT_EQ(motClone->getMotion()->time, 0.f);

  // Goes through the common interface, so the same checks cover sources and clones. None of them
  // was added to a node, so the drop gives back the reference that creation returned, and no
  // pointer may be used afterwards.
  for (irr::scene::ISceneNodeAnimator* a : std::initializer_list<irr::scene::ISceneNodeAnimator*>{
           cam, camClone, tex, texClone, util, utilClone, mot, motClone}) {
    EXPECT_EQ(a->getType(), 12);
    EXPECT_FALSE(a->hasFinished());
    EXPECT_FALSE(a->isEventReceiverEnabled());
    a->drop();
  }
}

// ------------------------------------------------------ animators in Lua

class LuaAnimators : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    device = irr::createDevice(irr::video::EDT_NULL);
    node = device->getSceneManager()->addEmptySceneNode();
  }
  // The script side is torn down while the device and the node still exist, so whatever scripts
  // release can still reach the scene.
  void TearDown() override {
    ScriptFixture::TearDown();
    device->drop();
  }
  // Returns a borrowed pointer: the script's holder keeps the reference, so the pointer is good
  // only while the script still holds the object. object_cast throws if the global is not an
  // animator.
  CSceneNodeAnimator* Global(const char* name) {
    return luabind::object_cast<CSceneNodeAnimator*>(luabind::globals(L)[name]);
  }
  irr::IrrlichtDevice* device = nullptr;
  ISceneNode* node = nullptr;
};

// Covers a nil self, a self whose "animate" is not a function, and a working one. The unused
// parameter extra is there to catch a second argument, and a stack top of 0 after the calls shows
// that each frame pops what it pushes.
TEST_F(LuaAnimators, NodeAnimatorCallsAnimateOnItsSelf) {
  Run("plain = NodeAnimator() "
      "noFunc = NodeAnimator() noFunc.self = { animate = 3 } "
      "counting = NodeAnimator() obj = { n = 0 } function obj.animate(s, extra) s.n = s.n + 1 s.extra = extra end "
      "counting.self = obj");
  Global("plain")->animateNode(node, 10);
  Global("noFunc")->animateNode(node, 10);
  Global("counting")->animateNode(node, 10);
  Global("counting")->animateNode(node, 20);
  EXPECT_EQ(Eval("obj.n"), "2");
  EXPECT_EQ(Eval("obj.extra"), "nil") << "self is the only argument";
  EXPECT_EQ(Eval("counting.self == obj"), "true");
  EXPECT_EQ(Eval("plain.self"), "nil");
  EXPECT_EQ(ends, 0);
  EXPECT_EQ(lua_gettop(L), 0);
  // The clone has no self.
  irr::scene::ISceneNodeAnimator* clone = Global("counting")->createClone(node, nullptr);
  clone->animateNode(node, 30);
  EXPECT_EQ(Eval("obj.n"), "2");
  clone->drop();
}

TEST_F(LuaAnimators, SelvesWithoutAnAnimateFunctionDoNothing) {
  // Values that cannot have fields are skipped; values read through a
  // metatable find "animate" there.
  Run("proto = { n = 0 } proto.__index = proto function proto.animate(s) proto.n = proto.n + 1 end "
      "a = NodeAnimator()");
  // Indexing a number, a boolean, a function or a coroutine raises a Lua error by default, so they
  // must be ruled out before the lookup. A string does have a metatable, but its library has no
  // "animate", so the lookup gives nil.
  for (const char* self : {"3", "true", "false", "'text'", "function() end", "coroutine.create(function() end)",
                           "setmetatable({}, proto)"}) {
    SCOPED_TRACE(self);
    Run((std::string("a.self = ") + self).c_str());
    Global("a")->animateNode(node, 10);
    EXPECT_EQ(ends, 0);
    EXPECT_FALSE(g_ScriptErrorMode);
    EXPECT_EQ(lua_gettop(L), 0);
  }
  // Of the seven values, only the table with the metatable finds a function, so the count is 1.
  // The function writes to proto and not to its argument, which is why the count can be read
  // there.
  EXPECT_EQ(Eval("proto.n"), "1");
  // An __index that fails is a script error like one in "animate".
  Run("a.self = setmetatable({}, { __index = function() error('no fields here') end })");
  // The error comes from looking up "animate", before there is a function to call, so the lookup
  // has to be protected as well as the call.
  Global("a")->animateNode(node, 20);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(lua_gettop(L), 0);
}

// One failing frame ends the run and sets the error mode. The second frame must leave the count of
// ends at 1, otherwise an animator on a node would report the same error again in every frame.
TEST_F(LuaAnimators, AnErrorInAnimateEndsTheRun) {
  Run("bad = NodeAnimator() bad.self = { animate = function(s) error('animate failed') end }");
  Global("bad")->animateNode(node, 10);
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(g_ScriptErrorMode);
  EXPECT_EQ(lua_gettop(L), 0);
  // In script-error mode the animator calls nothing and leaves the stack.
  Global("bad")->animateNode(node, 20);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaAnimators, AnAnimatorOutlivingItsStateIsDroppedCleanly) {
  Run("held = NodeAnimator() held.self = { animate = function(s) end } "
      "motion = NodeMotion() motion.motion = Motion()");
  CSceneNodeAnimator* held = Global("held");
  EXPECT_EQ(held->getReferenceCount(), 1) << "the script's holder adopted the first reference";
  // The node takes a second reference to each animator. When the state closes, the holder's
  // reference goes and the node's keeps the objects alive, which is why the raw pointer may still
  // be used below.
  node->addAnimator(held);
  node->addAnimator(luabind::object_cast<irr::scene::ISceneNodeAnimator*>(luabind::globals(L)["motion"]));
  script.reset();  // the state closes; the node still holds both
  // The self belonged to a state that is now closed, so neither a direct frame nor one through the
  // node may touch Lua.
  held->animateNode(node, 10);
  node->OnAnimate(20);
  // This gives up the last references, so the destructors run with no Lua state behind them. held
  // must not be used after it.
  node->removeAnimators();
}

TEST_F(LuaAnimators, ScriptObjectsAreHeldThroughTheirCount) {
  Run("m = Motion() d = MotionData() d:add(SRT(vector3(0,0,0), vector3(0,0,0), vector3(1,1,1)), 1) "
      "d:add(SRT(vector3(8,0,0), vector3(0,0,0), vector3(1,1,1)), 2) m:addData(d) "
      "nm = NodeMotion() nm.motion = m");
  CMotionData* d = luabind::object_cast<CMotionData*>(luabind::globals(L)["d"]);
  CMotion* m = luabind::object_cast<CMotion*>(luabind::globals(L)["m"]);
  // Two holders each, so either side can let go first without destroying the object under the
  // other.
  EXPECT_EQ(d->getReferenceCount(), 2);  // the script and the motion
  EXPECT_EQ(m->getReferenceCount(), 2);  // the script and the animator
  EXPECT_EQ(Eval("nm.motion.time"), "0");
  Run("m.loop = true m:setForward(0.5)");
  EXPECT_EQ(m->loop, 1);
  EXPECT_EQ(Eval("m.time"), "0.5");
  auto* nm = luabind::object_cast<irr::scene::ISceneNodeAnimator*>(luabind::globals(L)["nm"]);
  nm->animateNode(node, 0);
  nm->animateNode(node, 500);
  // Halfway between x = 0 and x = 8, 500 ms after the first frame. That is the same fraction as in
  // the C++ test of this animator, although the script had set the motion's time to 0.5
  // beforehand.
  EXPECT_NEAR(node->getPosition().X, 4.f, 1e-4);
  EXPECT_EQ(Eval("string.format('%g', nm:getSRT().translation.x)"), "4");
  Run("nm.motion = nil");
  node->setPosition(vector3df(1, 1, 1));
  nm->animateNode(node, 900);
  EXPECT_EQ(node->getPosition(), vector3df(1, 1, 1));
  // The camera motion and the texture and utility animators from scripts.
  Run("cm = CameraMotion() cm:moveTo_(SRT(), SRT(vector3(2,0,0), vector3(0,0,0), vector3(1,1,1)), 1) "
      "tm = TextureMotion() tm.dir = vector2(0.5, 0) um = UtilityMotion() um:laser()");
  // The journey counts as moving from the call on, before any frame has given it a start time.
  EXPECT_EQ(Eval("cm:isMoving()"), "true");
  EXPECT_EQ(Eval("tm.dir.x"), "0.5");
}

}  // namespace
