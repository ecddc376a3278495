// The scene functions scripts call on engine nodes, on a scene of the null
// device: tree walks, poses between nodes, camera lenses, the flowchart
// layout (updateFlow), the camera's immediate view matrix, and the one
// debug line a nil argument gives.
#include <gtest/gtest.h>

#include <irrlicht.h>
#include <luabind/luabind.hpp>

#include <cstring>
#include <string>
#include <vector>

#include "FlowFunctions.h"
#include "MeshGenerators.h"
#include "SceneNodeFunctions.h"
#include "SceneSRT.h"
#include "hooks/SysHooks.h"
#include "memory/SysMemory.h"
#include "script_fixture.h"

namespace {

using irr::core::aabbox3df;
using irr::core::matrix4;
using irr::core::vector3df;
using irr::scene::ISceneNode;

// A node that notes when its command cache is invalidated.
class CachingNode : public ISceneNode {
 public:
  // Passing the parent to the base constructor links the node into the tree. The log is held by
  // reference and shared by several nodes, so the ids land in it in the order of the calls.
  CachingNode(ISceneNode* parent, irr::scene::ISceneManager* smgr, int id, std::vector<int>& log)
      : ISceneNode(parent, smgr, id), log_(log) {}
  void render() override {}
  const aabbox3df& getBoundingBox() const override { return box_; }
  void invalidateCommandCache() override { log_.push_back(getID()); }

 private:
  std::vector<int>& log_;
  aabbox3df box_;
};

// Adds a device and a captured debug output to the script fixture. Tests compare lines to learn
// whether a call printed something, so an empty list is a result too.
class SceneFunctions : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    device = irr::createDevice(irr::video::EDT_NULL);
    ASSERT_NE(device, nullptr);
    smgr = device->getSceneManager();
    // Each call of the sink becomes one entry, with its newline kept. The lambda holds this, so
    // the sink must not outlive the fixture.
    SysSetDebugOutputSink([this](const char* text) { lines.emplace_back(text); });
  }
  void TearDown() override {
    // Removed first, so output printed while the device and the script go down no longer reaches
    // the list.
    SysSetDebugOutputSink({});
    device->drop();
    ScriptFixture::TearDown();
  }
  // A three-level tree under the root: a, its children b and c, c's child d.
  void Tree() {
    a = smgr->addEmptySceneNode();
    b = smgr->addEmptySceneNode(a);
    c = smgr->addEmptySceneNode(a);
    d = smgr->addEmptySceneNode(c);
  }
  irr::IrrlichtDevice* device = nullptr;
  irr::scene::ISceneManager* smgr = nullptr;
  ISceneNode *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
  std::vector<std::string> lines;
};

// getSceneNodes starts with the root itself, so even a scene without nodes gives one entry.
// getChildren leaves out the node it is given and goes one level deep: for a it returns b and c,
// but not d.
TEST_F(SceneFunctions, TreeWalksReachEveryNodeInPreOrder) {
  ArrayOfNode empty = getSceneNodes(smgr);
  ASSERT_EQ(empty.array.size(), 1u);
  EXPECT_EQ(empty.array[0], smgr->getRootSceneNode());

  Tree();
  EXPECT_EQ(getSceneNodes(smgr).array, (std::vector<ISceneNode*>{smgr->getRootSceneNode(), a, b, c, d}));
  EXPECT_EQ(getChildren(a).array, (std::vector<ISceneNode*>{b, c}));
  EXPECT_TRUE(getChildren(d).array.empty());

  // Besides the visibility, setVisible writes the id of each node in the subtree: 2 when hidden, 1
  // when shown. An id set earlier is lost by it.
  setVisible(a, false);
  for (ISceneNode* n : {a, b, c, d}) {
    EXPECT_FALSE(n->isVisible());
    EXPECT_EQ(n->getID(), 2);
  }
  setVisible(a, true);
  for (ISceneNode* n : {a, b, c, d}) {
    EXPECT_TRUE(n->isVisible());
    EXPECT_EQ(n->getID(), 1);
  }
  // Only c and its child d change; the parent a and the sibling b keep the 1 from setVisible.
  setIDs(c, 7);
  EXPECT_EQ(a->getID(), 1);
  EXPECT_EQ(b->getID(), 1);
  EXPECT_EQ(c->getID(), 7);
  EXPECT_EQ(d->getID(), 7);
}

// The box is built from each node's local box as it stands. With transforms applied, the offset of
// 1000 or the scale of 9 would push the result far past 4. Parent and child give the same box
// because the parent adds just another copy of the quad.
TEST_F(SceneFunctions, BoundingBoxIsTheUnionOfUntransformedLocalBoxes) {
  irr::scene::IMesh* quad = createPlaneMesh(2, 1, irr::video::SColor(255, 255, 255, 255), {0, 0}, {1, 1});
  ISceneNode* parent = smgr->addMeshSceneNode(quad);
  // Far away in the parent's space, yet its box counts as it is.
  ISceneNode* child = smgr->addMeshSceneNode(quad, parent, -1, vector3df(1000, 1000, 1000));
  smgr->addMeshSceneNode(quad, child, -1, vector3df(0, 0, 0), vector3df(0, 0, 0), vector3df(9, 9, 9));
  irr::scene::IMesh* ring = createCylinderMesh(1, 3, 8, 8, irr::video::SColor(255, 255, 255, 255), 1, 1);
  smgr->addMeshSceneNode(ring, child);
  // The nodes hold references to their meshes, so the test can release its own once they are
  // added.
  quad->drop();
  ring->drop();
  EXPECT_EQ(getBoundingBox(parent), aabbox3df(-4, -1, -4, 4, 1, 4));
  EXPECT_EQ(getBoundingBox(child), aabbox3df(-4, -1, -4, 4, 1, 4));
}

TEST_F(SceneFunctions, MaterialFlagsAndCommandCachesReachTheSubtree) {
  irr::scene::IMesh* quad = createPlaneMesh(1, 1, irr::video::SColor(255, 255, 255, 255), {0, 0}, {1, 1});
  ISceneNode* top = smgr->addMeshSceneNode(quad);
  // An empty node sits between the two meshes, so the flag has to pass through a node that has no
  // material of its own.
  ISceneNode* below = smgr->addMeshSceneNode(quad, smgr->addEmptySceneNode(top));
  ISceneNode* beside = smgr->addMeshSceneNode(quad);
  quad->drop();
  setMaterialFlagAll(top, irr::video::EMF_WIREFRAME, true);
  EXPECT_TRUE(top->getMaterial(0).Wireframe);
  EXPECT_TRUE(below->getMaterial(0).Wireframe);
  EXPECT_FALSE(beside->getMaterial(0).Wireframe);
  setMaterialFlagAll(top, irr::video::EMF_WIREFRAME, false);
  EXPECT_FALSE(below->getMaterial(0).Wireframe);

  // Invalidation runs over the subtree in pre-order.
  std::vector<int> order;
  CachingNode* first = new CachingNode(smgr->getRootSceneNode(), smgr, 1, order);
  CachingNode* second = new CachingNode(first, smgr, 2, order);
  CachingNode* third = new CachingNode(first, smgr, 3, order);
  CachingNode* fourth = new CachingNode(second, smgr, 4, order);
  // The parent took a reference when each node was linked, so dropping the one from new leaves the
  // tree as the owner.
  for (CachingNode* n : {first, second, third, fourth}) n->drop();
  invalidateCommandCache(first);
  // The fourth node hangs under the second so that the order tells the walks apart: depth first
  // gives 1, 2, 4, 3, while level by level would give 1, 2, 3, 4.
  EXPECT_EQ(order, (std::vector<int>{1, 2, 4, 3}));
  EXPECT_TRUE(lines.empty());
}

TEST_F(SceneFunctions, RelativeMatrixAndCopySRTBetweenDummies) {
  irr::scene::IDummyTransformationSceneNode* src = smgr->addDummyTransformationSceneNode();
  irr::scene::IDummyTransformationSceneNode* dst = smgr->addDummyTransformationSceneNode();
  ISceneNode* child = smgr->addEmptySceneNode(src);
  // Settles the parent and then the child, so the mark found on the child later can only come from
  // the matrix setter.
  smgr->getRootSceneNode()->OnAnimate(0);
  src->updateAbsolutePosition();
  child->updateAbsolutePosition();
  ASSERT_FALSE(child->isTransformationChanged());

  matrix4 m;
  // Values from 0.03 to 1.53 that no translation, rotation and scale would produce. A copy that
  // went through a pose could not give them back.
  for (int i = 0; i < 16; ++i) m[i] = 0.1f * i + 0.03f;
  const irr::u32 before = child->TransformChangeCount;
  // The matrix is stored as it is, and the mark goes down to the child. setSRT on a dummy marks
  // that node alone.
  setRelativeTransformationMatrix(src, m);
  EXPECT_EQ(src->getRelativeTransformationMatrix(), m);
  EXPECT_TRUE(child->isTransformationChanged()) << "descendants are marked";
  EXPECT_GT(child->TransformChangeCount, before);

  dst->updateAbsolutePosition();
  // Clears the mark by hand and notes the count, so that any trace left by copySRT would show.
  dst->setTransformationChanged(false);
  const irr::u32 dstCount = dst->TransformChangeCount;
  copySRT(dst, src);
  // Compares the bytes, so between two dummies the matrix must be copied element for element, not
  // rebuilt from a pose.
  EXPECT_EQ(std::memcmp(dst->getRelativeTransformationMatrix().pointer(), m.pointer(), sizeof(float) * 16), 0);
  EXPECT_FALSE(dst->isTransformationChanged()) << "a copied matrix leaves no mark";
  EXPECT_EQ(dst->TransformChangeCount, dstCount);

  // Other kinds: the matrix setter leaves them alone; copySRT goes by pose.
  ISceneNode* plain = smgr->addEmptySceneNode();
  plain->setPosition(vector3df(1, 2, 3));
  setRelativeTransformationMatrix(plain, m);
  EXPECT_EQ(plain->getPosition(), vector3df(1, 2, 3));
  irr::scene::ICameraSceneNode* cam = smgr->addCameraSceneNode();
  // With a camera as the target the pose is applied as setSRT does it: the position is taken over
  // and the target lies one unit ahead, (1,2,3) + (0,0,1).
  copySRT(cam, plain);
  EXPECT_EQ(cam->getPosition(), vector3df(1, 2, 3));
  EXPECT_TRUE(cam->getTarget().equals(vector3df(1, 2, 4), 1e-5f));
}

TEST_F(SceneFunctions, CamerasTakeLensesAndPoses) {
  irr::scene::ICameraSceneNode* src = smgr->addCameraSceneNode(nullptr, vector3df(1, 2, 3), vector3df(4, 5, 6));
  src->setFOV(0.7f);
  src->setAspectRatio(2.f);
  src->setNearValue(0.5f);
  src->setFarValue(300.f);
  irr::scene::ICameraSceneNode* dst = smgr->addCameraSceneNode();
  // Takes over the placement, position and target, together with the four lens values, so every
  // one of them is set to something unusual on the source first.
  copyParameter(dst, src);
  EXPECT_EQ(dst->getPosition(), vector3df(1, 2, 3));
  EXPECT_EQ(dst->getTarget(), vector3df(4, 5, 6));
  EXPECT_FLOAT_EQ(dst->getFOV(), 0.7f);
  EXPECT_FLOAT_EQ(dst->getAspectRatio(), 2.f);
  EXPECT_FLOAT_EQ(dst->getNearValue(), 0.5f);
  EXPECT_FLOAT_EQ(dst->getFarValue(), 300.f);

  // Takes a snapshot of the camera. The changes below touch the snapshot and not src, and
  // copyParameter2 then reads from it, so a script can alter single values before applying them.
  CameraData data(src);
  data.position.set(7, 8, 9);
  data.far_value = 50.f;
  copyParameter2(dst, &data);
  EXPECT_EQ(dst->getPosition(), vector3df(7, 8, 9));
  EXPECT_FLOAT_EQ(dst->getFarValue(), 50.f);

  data.rotation.set(0, 90, 0);
  data.scale.set(2, 2, 2);
  // The rotation in the data is in degrees, while toEuler gives radians, so 90 comes back as half
  // of pi.
  const SRT pose = getSRT(data);
  EXPECT_EQ(pose.translation, vector3df(7, 8, 9));
  EXPECT_EQ(pose.scale, vector3df(2, 2, 2));
  irr::core::vector3df euler;
  pose.rotation.toEuler(euler);
  EXPECT_NEAR(euler.Y, irr::core::HALF_PI, 1e-5);

  EXPECT_EQ(toCameraSceneNode(dst), dst);
  setActiveCamera(smgr, dst);
  EXPECT_EQ(smgr->getActiveCamera(), dst);
  // Checked before the failing cast, so the one line found afterwards must come from that cast.
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(toCameraSceneNode(smgr->addEmptySceneNode()), nullptr);
  EXPECT_EQ(lines, (std::vector<std::string>{"error not camera type\n"}));
}

TEST_F(SceneFunctions, RecalculateMatrixGivesTheLookAtMatrixWithoutAFrame) {
  irr::scene::ICameraSceneNode* cam = smgr->addCameraSceneNode();
  matrix4 affector;
  // An affector that moves along z makes its part in the view matrix visible; with the identity,
  // leaving it out would go unnoticed.
  affector.setTranslation(vector3df(0, 0, 2));
  cam->setViewMatrixAffector(affector);
  cam->setPosition(vector3df(3, 4, -5));
  cam->setTarget(vector3df(0, 1, 0));
  cam->setUpVector(vector3df(0, 1, 0));
  // The scene is neither animated nor drawn, so the view matrix has to come from this call. It is
  // the look-at matrix multiplied by the affector, in that order.
  cam->recalculateMatrix();
  matrix4 expected;
  expected.buildCameraLookAtMatrixLH(vector3df(3, 4, -5), vector3df(0, 1, 0), vector3df(0, 1, 0));
  expected *= affector;
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(cam->getViewMatrix()[i], expected[i], 1e-5) << i;

  // setSRT places a camera; the matrix follows at once.
  setSRT(cam, SRT(vector3df(1, 1, 1), vector3df(0, 0, 0), vector3df(1, 1, 1)));
  cam->recalculateMatrix();
  // Building the look-at matrix replaces the whole of expected, so the affector must be multiplied
  // in again. The target is (1,1,2), one unit ahead of the pose given to setSRT.
  expected.buildCameraLookAtMatrixLH(vector3df(1, 1, 1), vector3df(1, 1, 2), vector3df(0, 1, 0));
  expected *= affector;
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(cam->getViewMatrix()[i], expected[i], 1e-5) << i;
}

// Each entry pairs a call with the text its debug line must start with. copySRT appears twice,
// since either of its two nodes may be nil. Where a function returns something, the entry also
// checks the empty result.
TEST_F(SceneFunctions, NilNodesDoNothingAndPrintOneLine) {
  struct Case {
    const char* function;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"getChildren", [] { EXPECT_TRUE(getChildren(nullptr).array.empty()); }},
      {"getBoundingBox", [] { EXPECT_EQ(getBoundingBox(nullptr), aabbox3df(0, 0, 0, 0, 0, 0)); }},
      {"setMaterialFlagAll", [] { setMaterialFlagAll(nullptr, irr::video::EMF_LIGHTING, true); }},
      {"invalidateCommandCache", [] { invalidateCommandCache(nullptr); }},
      {"setVisible", [] { setVisible(nullptr, true); }},
      {"copySRT", [this] { copySRT(nullptr, smgr->getRootSceneNode()); }},
      {"copySRT", [this] { copySRT(smgr->getRootSceneNode(), nullptr); }},
      {"setSRT", [] { ScriptSetSRT(nullptr, SRT()); }},
      {"setIDs", [] { setIDs(nullptr, 3); }},
      {"error copyParameter2", [] { copyParameter2(nullptr, nullptr); }},
  };
  for (const Case& c : cases) {
    lines.clear();
    c.call();
    // Stops the test on a wrong count, because the next check reads lines[0].
    ASSERT_EQ(lines.size(), 1u) << c.function;
    // rfind with position 0 can match only at the start, so this tests for a prefix and leaves the
    // rest of the message free.
    EXPECT_EQ(lines[0].rfind(c.function, 0), 0u) << lines[0];
  }
  lines.clear();
  // Quiet nil cases: the camera and matrix functions and the time position.
  copyParameter(nullptr, nullptr);
  setActiveCamera(smgr, nullptr);
  setRelativeTransformationMatrix(nullptr, matrix4());
  EXPECT_EQ(controlGetTimePos(nullptr), 0.f);
  EXPECT_TRUE(lines.empty());
}

TEST_F(SceneFunctions, PrintmWritesTheColumnsAcross) {
  matrix4 m;
  // Numbering the elements shows the layout: each printed row steps through the indices by four,
  // 0, 4, 8, 12. Every number is followed by a space, the last one in a row too.
  for (int i = 0; i < 16; ++i) m[i] = float(i);
  EXPECT_EQ(FormatMatrix(m),
            "---------------------------\n"
            "0.000000 4.000000 8.000000 12.000000 \n"
            "1.000000 5.000000 9.000000 13.000000 \n"
            "2.000000 6.000000 10.000000 14.000000 \n"
            "3.000000 7.000000 11.000000 15.000000 \n");
}

// ------------------------------------------------------------ updateFlow

class UpdateFlow : public SceneFunctions {
 protected:
  // Makes a named node with the two values the layout reads, kept in its first material. The
  // position starts at (1,2,3), so an untouched node is recognised by x = 1, and a changed y or z
  // would show as well.
  ISceneNode* Node(const char* name, float x0, float w, irr::scene::IMesh* mesh = nullptr) {
    ISceneNode* n = mesh ? static_cast<ISceneNode*>(smgr->addMeshSceneNode(mesh))
                         : static_cast<ISceneNode*>(smgr->addCubeSceneNode());
    n->setName(name);
    n->setPosition(vector3df(1, 2, 3));
    n->getMaterial(0).MaterialTypeParam2 = x0;  // "V0"
    n->getMaterial(0).Thickness = w;            // "V1"
    return n;
  }
  float X(ISceneNode* n) { return n->getPosition().X; }
};

TEST_F(UpdateFlow, MovesNodesByNameAndBendsCorners) {
  const irr::video::SColor white(255, 255, 255, 255);
  irr::scene::IMesh* cornerMesh = createCornerMesh(10, 6, 2, white, {0, 0}, {1, 1}, false);
  irr::scene::IMeshBuffer* buffer = cornerMesh->getMeshBuffer(0);
  // Points into the live vertex buffer, so reading v after the update shows the new positions. The
  // old x values are copied to xs for that reason.
  const irr::video::S3DVertex* v = static_cast<const irr::video::S3DVertex*>(buffer->getVertices());
  std::vector<float> xs;
  for (int i = 0; i < 8; ++i) xs.push_back(v[i].Pos.X);

  ISceneNode* line = Node("line_v", 100, 0);
  ISceneNode* upper = Node("Line_v", 100, 0);
  ISceneNode* corner = Node("corner", 10, 8, cornerMesh);
  ISceneNode* cursor = Node("cursor", 100, 0);
  ISceneNode* wall = Node("wall", 100, 0);
  ISceneNode* unnamed = Node("", 100, 0);
  ISceneNode* other = Node("box", 100, 0);
  // The node still holds the mesh, which keeps buffer and v valid after this drop.
  cornerMesh->drop();
  const irr::u32 changes = buffer->getChangedID_Vertex();
  const long touches = SysDevTouchCount();

  UpdateFlowNodes(smgr, 0.5f);
  // The new x is the node's first value times the scale, 100 x 0.5 = 50. Nodes with a name that
  // has no rule of its own end up a quarter lower, at 49.75, and "Line_v" is one of them.
  EXPECT_FLOAT_EQ(X(line), 50.f);
  EXPECT_EQ(line->getPosition().Y, 2.f);
  EXPECT_EQ(line->getPosition().Z, 3.f);
  EXPECT_FLOAT_EQ(X(upper), 49.75f) << "names match case-sensitively";
  EXPECT_FLOAT_EQ(X(other), 49.75f);
  EXPECT_FLOAT_EQ(X(corner), 5.f);
  // These three are skipped altogether and keep their starting x, including the node with an empty
  // name.
  for (ISceneNode* kept : {cursor, wall, unnamed}) EXPECT_EQ(X(kept), 1.f);
  // The second value, 8, times 0.5 gives 4, placed on the negative side. Only vertices 0 and 4 are
  // moved; the other six stay as built.
  EXPECT_FLOAT_EQ(v[0].Pos.X, -4.f);
  EXPECT_FLOAT_EQ(v[4].Pos.X, -4.f);
  for (int i : {1, 2, 3, 5, 6, 7}) EXPECT_EQ(v[i].Pos.X, xs[i]) << i;
  EXPECT_GT(buffer->getChangedID_Vertex(), changes) << "the rewritten buffer is marked for upload";
  // One touch for the whole update, not one per node.
  EXPECT_EQ(SysDevTouchCount(), touches + 1);
  EXPECT_TRUE(lines.empty());
}

// The name alone does not make a corner. Nodes whose mesh does not fit, or that have none, are
// still moved, 10 x 2 = 20 and 20 x 2 = 40, but their vertices stay as they are and each prints
// one line.
TEST_F(UpdateFlow, CornersWithoutACornerMeshOnlyMove) {
  const irr::video::SColor white(255, 255, 255, 255);
  irr::scene::IMesh* quad = createPlaneMesh(1, 1, white, {0, 0}, {1, 1});  // 4 vertices
  ISceneNode* small = Node("corner", 10, 8, quad);
  ISceneNode* cube = Node("corner", 20, 8);
  quad->drop();
  // The last argument asks for a node even though the mesh is null; without it the scene manager
  // would return no node.
  ISceneNode* meshless = smgr->addMeshSceneNode(nullptr, nullptr, -1, vector3df(), vector3df(),
                                                vector3df(1, 1, 1), true);
  meshless->setName("corner");
  UpdateFlowNodes(smgr, 2.f);
  EXPECT_FLOAT_EQ(X(small), 20.f);
  EXPECT_FLOAT_EQ(X(cube), 40.f);
  EXPECT_EQ(lines.size(), 3u);
  const irr::video::S3DVertex* v =
      static_cast<const irr::video::S3DVertex*>(static_cast<irr::scene::IMeshSceneNode*>(small)
                                                    ->getMesh()
                                                    ->getMeshBuffer(0)
                                                    ->getVertices());
  // The quad's first vertex keeps its original x. Its four vertices end at index 3, so the second
  // one that a corner moves, index 4, does not exist here.
  EXPECT_EQ(v[0].Pos.X, 0.f);
}

TEST_F(UpdateFlow, ReadsTheScaleFromTheScriptAndRaisesWithoutOne) {
  ISceneNode* line = Node("line_v", 100, 0);
  Run("flow = {SCALE_X = 0.25}");
  // The scale comes from the script's table flow: 100 x 0.25 = 25.
  updateFlow(L, smgr);
  EXPECT_FLOAT_EQ(X(line), 25.f);

  // Reached through a Lua call as the system interface binds it: a wrong
  // scale becomes a Lua error in the calling script.
  luabind::module(L)[luabind::def("updateFlowProbe", &updateFlow)];
  luabind::globals(L)["SMGR"] = luabind::object();
  // Three ways to lack a usable scale: no table, a field of the wrong type and a missing field.
  // luabind supplies the Lua state itself, so the script passes just the scene manager, here nil.
  for (const char* setup : {"flow = nil", "flow = {SCALE_X = 'wide'}", "flow = {}"}) {
    Run(setup);
    EXPECT_EQ(Eval("pcall(updateFlowProbe, nil)"), "false") << setup;
  }
  // The failed calls moved nothing: the line is still where the last valid scale put it.
  EXPECT_FLOAT_EQ(X(line), 25.f);
}

}  // namespace
