// The scene interface as scripts reach it through the program's whole
// registration chain, on a scene object of the null device: poses as SRT
// tables, walks over node lists while the collector runs, nil arguments,
// lerp, and "Animation" on a COLLADA document.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <luabind/luabind.hpp>

#include <memory>
#include <string>
#include <vector>

#include "CScript.h"
#include "CameraData.h"
#include "irr_ptr.h"
#include "hooks/SysHooks.h"
#include "scene/CScene.h"
#include "scene_fixture.h"

namespace {

using irr::core::vector3df;

class SceneInterface : public qdtest::SceneScriptFixture {
 protected:
  void SetUp() override {
    SceneScriptFixture::SetUp();
    L = CScript::State();
    luabind::globals(L)["S"] = scene;  // without ownership: the fixture keeps the scene
    SysSetDebugOutputSink([this](const char* text) { lines.emplace_back(text); });
  }
  void TearDown() override {
    SysSetDebugOutputSink({});
    SceneScriptFixture::TearDown();
  }
  template <class T>
  void Publish(const char* name, T* node) {
    luabind::globals(L)[name] = static_cast<irr::scene::ISceneNode*>(node);
  }

  lua_State* L = nullptr;
  std::vector<std::string> lines;
};

// Lua helpers: a vector or quaternion as text, rounded.
const char* kFormat =
    "function R(x) if math.abs(x) < 0.0005 then return 0 end return x end\n"
    "function V(v) return string.format('%.3f %.3f %.3f', R(v.x), R(v.y), R(v.z)) end\n"
    "function Q(q) local s = (q.w < 0) and -1 or 1\n"
    "  return string.format('%.3f %.3f %.3f %.3f', R(s * q.x), R(s * q.y), R(s * q.z), R(s * q.w)) end\n"
    "function P(p) return V(p.translation) .. ' | ' .. Q(p.rotation) .. ' | ' .. V(p.scale) end\n";

struct PoseCase {
  const char* node;  // a global the fixture publishes
  const char* expected;
};

TEST_F(SceneInterface, PosesGoInAndOutAsTables) {
  ASSERT_EQ(Do(kFormat), "");
  ASSERT_EQ(Do("CAM = S:createCamera()"), "");
  Publish("DUMMY", scene->sceneManager->addDummyTransformationSceneNode(scene->GetRootNode()));
  Publish("PLAIN", scene->sceneManager->addEmptySceneNode(scene->GetRootNode()));
  // Turned a quarter about y (0, 0.707, 0, 0.707), scaled by 2.
  ASSERT_EQ(Do("POSE = SRT(vector3(1, 2, 3), vector3(0, 90, 0), vector3(2, 2, 2))"), "");
  const PoseCase cases[] = {
      {"CAM", "1.000 2.000 3.000 | 0.000 0.707 0.000 0.707 | 1.000 1.000 1.000"},  // the scale is ignored
      // The matrix is (R x S) x T: its translation column holds R S t.
      {"DUMMY", "6.000 4.000 -2.000 | 0.000 0.707 0.000 0.707 | 2.000 2.000 2.000"},
      {"PLAIN", "1.000 2.000 3.000 | 0.000 0.707 0.000 0.707 | 2.000 2.000 2.000"},
  };
  for (const PoseCase& c : cases) {
    const std::string node = c.node;
    ASSERT_EQ(Do("setSRT(" + node + ", POSE)"), "") << node;
    EXPECT_EQ(Eval("P(getSRT(" + node + "))"), c.expected) << node;
  }
  // The camera looks along +x: its target is one unit that way.
  EXPECT_EQ(Eval("V(CAM:getTarget())"), "2.000 2.000 3.000");

  // copySRT: camera to plain node by pose, dummy to dummy by matrix.
  Publish("PLAIN2", scene->sceneManager->addEmptySceneNode(scene->GetRootNode()));
  Publish("DUMMY2", scene->sceneManager->addDummyTransformationSceneNode(scene->GetRootNode()));
  ASSERT_EQ(Do("copySRT(PLAIN2, CAM); copySRT(DUMMY2, DUMMY)"), "");
  EXPECT_EQ(Eval("P(getSRT(PLAIN2))"), "1.000 2.000 3.000 | 0.000 0.707 0.000 0.707 | 1.000 1.000 1.000");
  EXPECT_EQ(Eval("P(getSRT(DUMMY2))"), cases[1].expected);

  // A camera record's pose: its position, rotation (degrees) and scale.
  CameraData* record = new CameraData();
  record->position.set(5, 6, 7);
  record->rotation.set(0, 90, 0);
  record->scale.set(3, 3, 3);
  luabind::globals(L)["REC"] = irr_ptr<CameraData>(record);
  EXPECT_EQ(Eval("P(getSRT(REC))"), "5.000 6.000 7.000 | 0.000 0.707 0.000 0.707 | 3.000 3.000 3.000");
  EXPECT_TRUE(lines.empty());
}

TEST_F(SceneInterface, NodeListsAreWalkedWhileTheCollectorRuns) {
  irr::scene::ISceneNode* top = scene->sceneManager->addEmptySceneNode(scene->GetRootNode());
  for (const char* name : {"a", "b", "c"}) scene->sceneManager->addEmptySceneNode(top)->setName(name);
  Publish("TOP", top);
  // Each step collects everything garbage, the list included: the walk owns
  // its copy.
  const char* walk =
      "(function(list) local t = {}\n"
      "  for n in list.array do collectgarbage('collect'); t[#t + 1] = n:getName() end\n"
      "  return table.concat(t, '/') end)";
  EXPECT_EQ(Eval(std::string(walk) + "(getChildren(TOP))"), "a/b/c");
  // Children added or removed during the walk do not change it.
  EXPECT_EQ(Eval("(function() local t = {} local it = getChildren(TOP).array\n"
                 "  collectgarbage('collect')\n"
                 "  for n in it do if #t == 0 then TOP:setName('gone') end t[#t + 1] = n:getName() end\n"
                 "  return table.concat(t, '/') end)()"),
            "a/b/c");
  EXPECT_EQ(Eval("(function() local k = 0 for n in getSceneNodes(S.sceneManager).array do\n"
                 "  collectgarbage('collect'); k = k + 1 end return k end)()"),
            "5");
  EXPECT_EQ(Eval("(function() local k = 0 for n in getChildren(nil).array do k = k + 1 end return k end)()"), "0");
}

TEST_F(SceneInterface, NilArgumentsDoNothingWithOneLine) {
  Publish("TOP", scene->sceneManager->addEmptySceneNode(scene->GetRootNode()));
  const char* calls[] = {
      "getChildren(nil)",
      "getBoundingBox(nil)",
      "setMaterialFlagAll(nil, MATERIAL_FLAG.LIGHTING, true)",
      "invalidateCommandCache(nil)",
      "setVisible(nil, false)",
      "copySRT(nil, TOP)",
      "copySRT(TOP, nil)",
      "setSRT(nil, SRT())",
      "setIDs(nil, 4)",
      "toCameraSceneNode(TOP)",
      "copyParameter2(nil, nil)",
  };
  for (const char* call : calls) {
    lines.clear();
    EXPECT_EQ(Do(std::string("local r = ") + call), "") << call;
    EXPECT_EQ(lines.size(), 1u) << call;
  }
  EXPECT_EQ(Eval("getBoundingBox(nil):getCenter().x"), "0");
  EXPECT_EQ(Eval("toCameraSceneNode(TOP)"), "nil");
  // getSRT(nil) fits both overloads: the script gets luabind's error.
  const std::string e = Do("getSRT(nil)");
  EXPECT_NE(e.find("Ambiguous"), std::string::npos) << e;
}

TEST_F(SceneInterface, LerpOverloads) {
  ASSERT_EQ(Do(kFormat), "");
  EXPECT_EQ(Eval("V(lerp(vector3(1, 2, 3), vector3(3, 6, 9), 0))"), "1.000 2.000 3.000");
  EXPECT_EQ(Eval("V(lerp(vector3(1, 2, 3), vector3(3, 6, 9), 1))"), "3.000 6.000 9.000");
  EXPECT_EQ(Eval("V(lerp(vector3(1, 2, 3), vector3(3, 6, 9), 0.5))"), "2.000 4.000 6.000");
  EXPECT_EQ(Eval("(function() local v = lerp(vector2(0, 4), vector2(2, 0), 0.25) return v.x .. ' ' .. v.y end)()"),
            "0.5 3");
  ASSERT_EQ(Do("A = SRT(vector3(0, 0, 0), vector3(0, 90, 0), vector3(1, 1, 1))\n"
               "B = SRT(vector3(4, 0, 0), vector3(0, 90, 0), vector3(3, 3, 3))"),
            "");
  EXPECT_EQ(Eval("P(lerp(A, B, 0))"), Eval("P(A)"));
  EXPECT_EQ(Eval("P(lerp(A, B, 1))"), Eval("P(B)"));
  EXPECT_EQ(Eval("P(lerp(A, B, 0.5))"), "2.000 0.000 0.000 | 0.000 0.707 0.000 0.707 | 2.000 2.000 2.000");
}

TEST_F(SceneInterface, AnimationOnAColladaDocument) {
  ASSERT_EQ(mkdir((folder + "/out").c_str(), 0700), 0);
  const std::string text = qdtest::ReadFile(std::string(QD_COLLADA_FIXTURES) + "/skinned_quad.dae");
  Write("arm.xml", text);
  Write("arm.dae", text);
  ASSERT_EQ(Do("ROOT = S:loadScene('arm.xml'); A = S:loadMotion('arm.dae', false)\n"
               "NAMES = {} for i = 0, A:getSceneNodeNameCount() - 1 do\n"
               "  NAMES[#NAMES + 1] = getString(A:getSceneNodeName(i)) end\n"
               "table.sort(NAMES)"),
            "");
  EXPECT_EQ(Eval("table.concat(NAMES, '/')"), "bone0/bone1");
  EXPECT_EQ(Eval("getString(A:getSceneNodeName(7))"), "");
  EXPECT_EQ(Eval("getString('plain')"), "plain");
  EXPECT_EQ(Eval("A:getSceneNodeAnimatorFromNodeName('bone0') ~= nil"), "true");
  EXPECT_EQ(Eval("A:getSceneNodeAnimatorFromNodeName(A:getSceneNodeName(1)) ~= nil"), "true");
  EXPECT_EQ(Eval("A:getSceneNodeAnimatorFromNodeName('none')"), "nil");

  // The time range shortens the line: 0.25 to 0.75 ends at 0.5.
  ASSERT_EQ(Do("A:setTimeRange(0.25, 0.75); A:controlSetLoopFlag(false); A:controlSetTimePos(0.4)"), "");
  EXPECT_EQ(Eval("controlGetTimePos(A)"), "0.40000000596046");
  EXPECT_EQ(Eval("A:controlIsEnd()"), "false");
  ASSERT_EQ(Do("A:controlSetTimePos(0.5)"), "");
  EXPECT_EQ(Eval("A:controlIsEnd()"), "true");
  ASSERT_EQ(Do("A:setLoopStartTime(0.3); A:controlSetSpeedRatio(2); A:controlPause(); A:controlPlayStart()"), "");

  // A second animation takes over one node's animator with A's time range;
  // its position, counted from the range's start, drives the joint.
  ASSERT_EQ(Do("B = S:createAnimation(); B:addSceneNodeAnimator(A, 'bone0')"), "");
  EXPECT_EQ(Eval("B:getSceneNodeAnimatorFromNodeName('bone0') ~= nil"), "true");
  EXPECT_EQ(Eval("B:getSceneNodeAnimatorFromNodeName('bone1')"), "nil");
  ASSERT_EQ(Do("A:detachSceneNode(); B:attachSceneNode(ROOT); B:controlSetTimePos(0.5)"), "");
  IColladaSceneAnimation* b = luabind::object_cast<IColladaSceneAnimation*>(luabind::globals(L)["B"]);
  b->animateSceneNodes();
  irr::scene::ISceneNode* bone = Find("bone0");
  ASSERT_NE(bone, nullptr);
  scene->GetRootNode()->OnAnimate(0);
  EXPECT_NEAR(bone->getAbsolutePosition().Y, 1.5f, 1e-4f) << "the lift at 0.25 + 0.5 of its 0 to 2 second";
  EXPECT_TRUE(lines.empty());
}

}  // namespace
