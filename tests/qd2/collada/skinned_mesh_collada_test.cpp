// The COLLADA skinned mesh: morph targets filled in nesting order, joints
// bound to scene nodes found by name, and no joint data taken from bones.
#include <gtest/gtest.h>

#include <irrlicht.h>
#include <SHMSpecial.h>

#include "qd2/collada/CSkinnedMeshCollada.h"

namespace {

using irr::core::vector3df;
using irr::scene::CSkinnedMeshCollada;

TEST(SkinnedMeshCollada, MorphTargetsFillInNestingOrder) {
  CSkinnedMeshCollada* mesh = new CSkinnedMeshCollada();
  mesh->addMorphVertex(vector3df(9, 9, 9), vector3df());  // before any target: ignored
  mesh->addMorphBuffer();
  mesh->addMorphTarget("mcShape");
  mesh->addMorphBuffer();
  for (int i = 0; i < 3; ++i) mesh->addMorphVertex(vector3df(float(i), 0, 0), vector3df(0, 0, 1));
  mesh->addMorphBuffer();
  for (int i = 0; i < 2; ++i) mesh->addMorphVertex(vector3df(0, float(i), 0), vector3df(0, 1, 0));
  ASSERT_EQ(mesh->MorphTargets.size(), 1u);
  ASSERT_EQ(mesh->MorphTargets[0].size(), 2u);
  EXPECT_EQ(mesh->MorphTargets[0][0].size(), 3u);
  EXPECT_EQ(mesh->MorphTargets[0][1].size(), 2u);
  EXPECT_EQ(mesh->MorphTargets[0][0][2].Pos, vector3df(2, 0, 0));
  EXPECT_EQ(mesh->MorphTargets[0][1][1].Normal, vector3df(0, 1, 0));
  ASSERT_EQ(mesh->MorphTargetNames.size(), 1u);
  EXPECT_EQ(mesh->MorphTargetNames[0], "mcShape");
  mesh->drop();
}

TEST(SkinnedMeshCollada, JointsFollowSceneNodesFoundByName) {
  irr::IrrlichtDevice* dev = irr::createDevice(irr::video::EDT_NULL);
  irr::scene::ISceneManager* smgr = dev->getSceneManager();
  CSkinnedMeshCollada* mesh = new CSkinnedMeshCollada();
  const char* names[3] = {"hip", "missing", "head"};
  for (const char* n : names) mesh->addJoint(0)->NodeName = n;
  // A damaged file's name that starts with a zero byte reads as empty: it
  // binds nothing (not the first unnamed node, the skinned node itself).
  mesh->addJoint(0)->NodeName = irr::core::stringc("\0x", 2);
  mesh->AllJoints[0]->LocalAnimatedMatrix.setTranslation(vector3df(1, 2, 3));
  mesh->finalize();

  irr::scene::ISceneNode* group = smgr->addEmptySceneNode();
  irr::scene::ISceneNode* hip = smgr->addEmptySceneNode(group);
  hip->setName("hip");
  irr::scene::ISceneNode* head = smgr->addEmptySceneNode(hip);
  head->setName("head");
  irr::scene::IAnimatedMeshSceneNode* node = smgr->addAnimatedMeshSceneNode(mesh);
  irr::core::array<irr::scene::IBoneSceneNode*> unused;
  mesh->addJoints(unused, node, smgr);
  irr::scene::SHMSpecial* s = node->getHardwareSkinningData();
  ASSERT_EQ(s->JointNodes.size(), 4u);
  EXPECT_EQ(s->JointNodes[0], hip);
  EXPECT_EQ(s->JointNodes[1], nullptr);
  EXPECT_EQ(s->JointNodes[2], head);
  EXPECT_EQ(s->JointNodes[3], nullptr);
  EXPECT_TRUE(unused.empty());

  mesh->AllJoints[0]->LocalAnimatedMatrix.setTranslation(vector3df(1, 2, 3));
  mesh->transferJointsToMesh(unused);
  EXPECT_EQ(mesh->AllJoints[0]->LocalAnimatedMatrix.getTranslation(), vector3df(1, 2, 3));
  EXPECT_EQ(mesh->AnimationFrames, -1.f);
  EXPECT_EQ(mesh->LastAnimatedFrame, -1.f);
  mesh->drop();
  dev->drop();
}

}  // namespace
