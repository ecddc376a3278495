// Skinning on the graphics card: the skin mesh buffer with its skinning
// vertices, the partition of a skinned mesh into chains of sub-buffers of at
// most 20 joints with two influences a vertex, the morph records, and the
// per-node step that turns joint nodes into palettes.
#include <gtest/gtest.h>

#include <irrlicht.h>
#include <CSkinnedMesh.h>
#include <SHMSpecial.h>

#include <CAnimatedMeshSceneNode.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "tools/mesh/skinned_ribbon.h"
#include "watched_node.h"

namespace {

using irr::u16;
using irr::u32;
using irr::core::vector3df;
using irr::scene::CSkinnedMesh;
using irr::scene::ISkinnedMesh;
using irr::scene::SHMSpecial;
using irr::scene::SSkinMeshBuffer;
using qdmesh::AddSourceBuffer;
using qdmesh::AddWeight;

// ---------------------------------------------------------------- buffer

TEST(SkinMeshBuffer, SkinningTypeSelectsItsOwnArray) {
  SSkinMeshBuffer b(irr::video::EVT_SKINNING);
  EXPECT_EQ(b.getVertexType(), irr::video::EVT_SKINNING);
  const vector3df pos[3] = {{0, 0, 0}, {2, 1, 0}, {-1, 3, 5}};
  for (const vector3df& p : pos) {
    irr::video::S3DVertexSkinning v;
    v.Pos = p;
    v.JointIndex[0] = 7;
    b.Vertices_Skinning.push_back(v);
  }
  b.Vertices_Standard.push_back(irr::video::S3DVertex());  // not the active array
  EXPECT_EQ(b.getVertexCount(), 3u);
  EXPECT_EQ(b.getVertex(2), static_cast<irr::video::S3DVertex*>(&b.Vertices_Skinning[2]));
  EXPECT_EQ(b.getVertices(), static_cast<void*>(b.Vertices_Skinning.pointer()));
  EXPECT_EQ(b.getPosition(1), vector3df(2, 1, 0));

  b.recalculateBoundingBox();
  EXPECT_EQ(b.getBoundingBox().MinEdge, vector3df(-1, 0, 0));
  EXPECT_EQ(b.getBoundingBox().MaxEdge, vector3df(2, 3, 5));
  // without a change in between a second call keeps the box
  b.Vertices_Skinning[0].Pos = vector3df(100, 100, 100);
  b.recalculateBoundingBox();
  EXPECT_EQ(b.getBoundingBox().MaxEdge, vector3df(2, 3, 5));

  b.convertToTangents();
  EXPECT_EQ(b.getVertexType(), irr::video::EVT_SKINNING);
  EXPECT_EQ(b.Vertices_Skinning.size(), 3u);

  SSkinMeshBuffer empty(irr::video::EVT_SKINNING);
  empty.recalculateBoundingBox();
  EXPECT_EQ(empty.getBoundingBox().MinEdge, vector3df(0, 0, 0));
  EXPECT_EQ(empty.getBoundingBox().MaxEdge, vector3df(0, 0, 0));
}

TEST(SkinMeshBuffer, DirtyCountersAndChainOwnership) {
  SSkinMeshBuffer b(irr::video::EVT_SKINNING);
  const u32 v = b.getChangedID_Vertex(), i = b.getChangedID_Index();
  b.setDirty(irr::scene::EBT_VERTEX_AND_INDEX);
  EXPECT_EQ(b.getChangedID_Vertex(), v + 1);
  EXPECT_EQ(b.getChangedID_Index(), i + 1);
  b.setDirty(irr::scene::EBT_VERTEX);
  EXPECT_EQ(b.getChangedID_Vertex(), v + 2);
  EXPECT_EQ(b.getChangedID_Index(), i + 1);

  // the first of a chain does not release the next
  SSkinMeshBuffer* first = new SSkinMeshBuffer(irr::video::EVT_SKINNING);
  SSkinMeshBuffer* second = new SSkinMeshBuffer(irr::video::EVT_SKINNING);
  first->Next = second;
  second->grab();
  first->drop();
  EXPECT_EQ(second->getReferenceCount(), 2);
  second->drop();
  second->drop();
}

// ---------------------------------------------------------------- partition

class Partition : public ::testing::Test {
 protected:
  void SetUp() override { mesh = new CSkinnedMesh(); }
  void TearDown() override { mesh->drop(); }

  ISkinnedMesh::SJoint* Joint() { return mesh->addJoint(0); }

  // The sub-buffers of every chain in order.
  std::vector<SSkinMeshBuffer*> Subs() const {
    std::vector<SSkinMeshBuffer*> out;
    for (u32 c = 0; c < mesh->HardwareBuffers.size(); ++c)
      for (SSkinMeshBuffer* b = mesh->HardwareBuffers[c]; b; b = b->Next) out.push_back(b);
    return out;
  }

  CSkinnedMesh* mesh;
};

TEST_F(Partition, TwoStrongestInfluencesNormalised) {
  AddSourceBuffer(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  ISkinnedMesh::SJoint* a = Joint();
  ISkinnedMesh::SJoint* b = Joint();
  ISkinnedMesh::SJoint* c = Joint();
  AddWeight(mesh, a, 0, 0, 0.4f);  // one joint, strength 0.4
  AddWeight(mesh, a, 0, 1, 0.2f);  // three joints
  AddWeight(mesh, b, 0, 1, 0.5f);
  AddWeight(mesh, c, 0, 1, 0.3f);
  AddWeight(mesh, c, 0, 2, 0.25f);  // one joint twice: added first
  AddWeight(mesh, c, 0, 2, 0.25f);
  AddWeight(mesh, b, 0, 2, 0.3f);
  mesh->finalize();
  ASSERT_TRUE(mesh->setHardwareSkinning(true));

  const std::vector<SSkinMeshBuffer*> subs = Subs();
  ASSERT_EQ(subs.size(), 1u);
  const SSkinMeshBuffer* s = subs[0];
  ASSERT_EQ(s->Vertices_Skinning.size(), 3u);
  auto jointOf = [&](u32 v, u32 k) { return s->JointPalette[s->Vertices_Skinning[v].JointIndex[k]]; };

  const irr::video::S3DVertexSkinning& v0 = s->Vertices_Skinning[0];
  EXPECT_FLOAT_EQ(v0.JointWeight[0], 1.f);
  EXPECT_FLOAT_EQ(v0.JointWeight[1], 0.f);
  EXPECT_FLOAT_EQ(v0.JointWeight[2], 1.f);
  EXPECT_FLOAT_EQ(v0.JointWeight[3], 1.f);
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(jointOf(0, k), 0u);

  const irr::video::S3DVertexSkinning& v1 = s->Vertices_Skinning[1];
  const float want1[4] = {0.625f, 0.375f, 0.625f, 0.625f};
  const u32 joints1[4] = {1, 2, 1, 1};
  for (u32 k = 0; k < 4; ++k) {
    EXPECT_NEAR(v1.JointWeight[k], want1[k], 1e-6f) << k;
    EXPECT_EQ(jointOf(1, k), joints1[k]) << k;
  }
  // 0.5 for joint 2 (two weights added) beats 0.3 for joint 1
  EXPECT_EQ(jointOf(2, 0), 2u);
  EXPECT_NEAR(s->Vertices_Skinning[2].JointWeight[0], 0.5f / 0.8f, 1e-6f);
  // the vertices keep position and texture coordinates
  EXPECT_EQ(s->Vertices_Skinning[1].Pos, vector3df(1, 0, 0));
  EXPECT_EQ(s->Vertices_Skinning[1].TCoords, irr::core::vector2df(1, 0));
}

TEST_F(Partition, TheTriangleBringingThe20thJointStartsTheNextSubBuffer) {
  // triangle t uses joints 3t, 3t+1, 3t+2: the 20th joint arrives with the
  // second vertex of triangle 6, which then starts the next sub-buffer
  const u32 triangles = 10;
  std::vector<vector3df> pos;
  std::vector<u16> idx;
  for (u32 v = 0; v < 3 * triangles; ++v) {
    pos.push_back(vector3df(float(v), 0, 0));
    idx.push_back(u16(v));
  }
  AddSourceBuffer(mesh, pos, idx);
  for (u32 v = 0; v < 3 * triangles; ++v) AddWeight(mesh, Joint(), 0, v, 1.f);
  mesh->finalize();
  mesh->setHardwareSkinning(true);

  const std::vector<SSkinMeshBuffer*> subs = Subs();
  ASSERT_EQ(mesh->HardwareBuffers.size(), 1u);
  ASSERT_EQ(subs.size(), 2u);
  EXPECT_EQ(subs[0]->Indices.size(), 18u);
  EXPECT_EQ(subs[0]->JointPalette.size(), 20u);  // holds joint 18 and 19 unused
  EXPECT_EQ(subs[1]->Indices.size(), 12u);
  EXPECT_EQ(subs[1]->JointPalette.size(), 12u);
  EXPECT_EQ(subs[1]->JointPalette[0], 18u);  // a fresh palette
  for (const SSkinMeshBuffer* s : subs) {
    EXPECT_LE(s->JointPalette.size(), 20u);
    EXPECT_EQ(s->getVertexType(), irr::video::EVT_SKINNING);
    // each vertex's slot names its own joint (vertex x was weighted by joint x)
    for (u32 i = 0; i < s->Indices.size(); ++i) {
      const irr::video::S3DVertexSkinning& v = s->Vertices_Skinning[s->Indices[i]];
      EXPECT_EQ(s->JointPalette[v.JointIndex[0]], u32(v.Pos.X));
    }
  }
  EXPECT_EQ(subs[0]->getMaterial(), mesh->LocalBuffers[0]->getMaterial());
}

TEST_F(Partition, DegenerateInputsAreMended) {
  // 8 indices: the partial triangle goes; vertex 3 has no weight; buffer 1
  // has no indices and gets no chain
  AddSourceBuffer(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 1, 3, 2, 0, 1});
  AddSourceBuffer(mesh, {{5, 5, 5}}, {});
  ISkinnedMesh::SJoint* a = Joint();
  ISkinnedMesh::SJoint* b = Joint();
  AddWeight(mesh, b, 0, 0, 1.f);
  AddWeight(mesh, b, 0, 1, 1.f);
  AddWeight(mesh, a, 0, 2, 1.f);
  AddWeight(mesh, a, 7, 0, 1.f);   // no buffer 7: dropped, not sent to a vertex
  AddWeight(mesh, a, 0, 99, 1.f);  // no vertex 99: dropped
  mesh->finalize();
  EXPECT_EQ(a->Weights.size(), 1u);
  mesh->setHardwareSkinning(true);

  const std::vector<SSkinMeshBuffer*> subs = Subs();
  ASSERT_EQ(subs.size(), 1u);
  EXPECT_EQ(subs[0]->Indices.size(), 6u);
  const irr::video::S3DVertexSkinning& unweighted = subs[0]->Vertices_Skinning[subs[0]->Indices[4]];
  EXPECT_EQ(unweighted.Pos, vector3df(1, 1, 0));
  EXPECT_EQ(subs[0]->JointPalette[unweighted.JointIndex[0]], 0u);
  EXPECT_FLOAT_EQ(unweighted.JointWeight[0], 1.f);
  EXPECT_FLOAT_EQ(unweighted.JointWeight[1], 0.f);
  // the chains are the mesh's buffers from now on
  EXPECT_EQ(mesh->getMeshBufferCount(), 1u);
  EXPECT_EQ(mesh->getMeshBuffer(0), subs[0]);
  EXPECT_TRUE(mesh->HasAnimation);
}

TEST_F(Partition, SwitchingAgainKeepsTheFirstPartition) {
  AddSourceBuffer(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  AddWeight(mesh, Joint(), 0, 0, 1.f);
  mesh->finalize();
  EXPECT_TRUE(mesh->setHardwareSkinning(true));
  EXPECT_TRUE(mesh->setHardwareSkinning(true));  // already on: nothing
  SSkinMeshBuffer* first = mesh->HardwareBuffers[0];
  EXPECT_FALSE(mesh->setHardwareSkinning(false));
  EXPECT_EQ(mesh->getMeshBuffer(0), mesh->LocalBuffers[0]);  // software skinning's buffers
  EXPECT_TRUE(mesh->setHardwareSkinning(true));
  ASSERT_EQ(mesh->HardwareBuffers.size(), 1u);
  EXPECT_EQ(mesh->HardwareBuffers[0], first);
  EXPECT_EQ(mesh->getMeshBuffer(0), first);
}

// Morph targets of a one-buffer mesh: the name decides the group and the
// reference, values of every vertex for a group's first target, offsets over
// 1e-6 for the others.
TEST_F(Partition, MorphGroups) {
  AddSourceBuffer(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  AddWeight(mesh, Joint(), 0, 0, 1.f);
  struct Target {
    const char* name;
    float dx[3];  // x offset of each vertex from the base positions
  };
  const Target targets[] = {
      {"mouth_open", {0.1f, 0, 0}},     // key mouth_ope: a group of its own
      {"mouth_wide", {0.2f, 0, 0}},     // key mouth_wid: another group
      {"faceShapeA", {1, 1, 1}},        // key faceShape: reference
      {"faceShapeB", {1, 1.5f, 1 + 5e-7f}},  // offsets against A: vertex 1 only
      {"faceShapeC", {3, 1, 1}},        // offsets against A: vertex 0 only
      {"faceShapeD_ecShape", {3, 1, 2}},  // ends with ecShape: against C
      {"faceShapemcShape", {0, 0, 0}},  // against C still, then the reference
      {"faceShapeZ", {0, 0, 1}},        // against the mcShape target
  };
  const vector3df base[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (const Target& t : targets) {
    mesh->MorphTargetNames.push_back(t.name);
    mesh->MorphTargets.push_back(irr::core::array<irr::core::array<CSkinnedMesh::SMorphVertex>>());
    irr::core::array<CSkinnedMesh::SMorphVertex> verts;
    for (u32 v = 0; v < 3; ++v) {
      CSkinnedMesh::SMorphVertex mv;
      mv.Pos = base[v] + vector3df(t.dx[v], 0, 0);
      verts.push_back(mv);
    }
    mesh->MorphTargets.getLast().push_back(verts);
  }
  mesh->finalize();
  mesh->setHardwareSkinning(true);

  struct Want {
    std::vector<u16> numbers;
    std::vector<float> x;
  };
  const Want want[] = {
      {{0, 1, 2}, {0.1f, 1, 0}}, {{0, 1, 2}, {0.2f, 1, 0}}, {{0, 1, 2}, {1, 2, 1}}, {{1}, {0.5f}},
      {{0}, {2}},  {{2}, {1}},  {{0, 1, 2}, {-3, -1, -1}}, {{2}, {1}},
  };
  ASSERT_EQ(mesh->MorphRecords.size(), 8u);
  for (u32 t = 0; t < 8; ++t) {
    ASSERT_EQ(mesh->MorphRecords[t].size(), 1u) << targets[t].name;
    const CSkinnedMesh::SMorphRecord& r = mesh->MorphRecords[t][0];
    ASSERT_EQ(r.VertexNumbers.size(), want[t].numbers.size()) << targets[t].name;
    ASSERT_EQ(r.Values.size(), want[t].x.size()) << targets[t].name;
    for (u32 e = 0; e < r.VertexNumbers.size(); ++e) {
      EXPECT_EQ(r.VertexNumbers[e], want[t].numbers[e]) << targets[t].name;
      EXPECT_NEAR(r.Values[e].X, want[t].x[e], 1e-5f) << targets[t].name << " entry " << e;
    }
  }
}

TEST_F(Partition, MorphTargetShorterThanItsBufferIsSkipped) {
  AddSourceBuffer(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  AddWeight(mesh, Joint(), 0, 0, 1.f);
  mesh->MorphTargetNames.push_back("short");
  mesh->MorphTargets.push_back(irr::core::array<irr::core::array<CSkinnedMesh::SMorphVertex>>());
  irr::core::array<CSkinnedMesh::SMorphVertex> verts;
  verts.push_back(CSkinnedMesh::SMorphVertex());  // one vertex of three
  mesh->MorphTargets.getLast().push_back(verts);
  mesh->finalize();
  mesh->setHardwareSkinning(true);
  ASSERT_EQ(mesh->MorphRecords.size(), 1u);
  EXPECT_EQ(mesh->MorphRecords[0][0].VertexNumbers.size(), 1u);
}

// ---------------------------------------------------------------- per node

// A partitioned mesh shown by animated-mesh nodes of the null device, its
// joints driven by empty scene nodes.
class NodeSkinning : public ::testing::Test {
 protected:
  void SetUp() override {
    dev = irr::createDevice(irr::video::EDT_NULL);
    smgr = dev->getSceneManager();
    mesh = new CSkinnedMesh();
  }
  void TearDown() override {
    mesh->drop();
    dev->drop();
  }

  // A node counting its updateCommandCache calls.
  struct CountingNode : public irr::scene::CAnimatedMeshSceneNode {
    CountingNode(irr::scene::IAnimatedMesh* m, irr::scene::ISceneManager* mgr)
        : CAnimatedMeshSceneNode(m, mgr->getRootSceneNode(), mgr, -1) {}
    void updateCommandCache() override { ++cacheUpdates; }
    int cacheUpdates = 0;
  };

  CountingNode* AddNode() {
    CountingNode* n = new CountingNode(mesh, smgr);
    n->drop();  // the root holds it
    return n;
  }

  // Joint nodes for every joint, at the identity.
  std::vector<irr::scene::ISceneNode*> DriveJoints(SHMSpecial* s) {
    std::vector<irr::scene::ISceneNode*> nodes;
    for (u32 i = 0; i < mesh->getJointCount(); ++i) {
      irr::scene::ISceneNode* n = smgr->addEmptySceneNode();
      n->updateAbsolutePosition();
      s->JointNodes.push_back(n);
      nodes.push_back(n);
    }
    return nodes;
  }

  irr::IrrlichtDevice* dev;
  irr::scene::ISceneManager* smgr;
  CSkinnedMesh* mesh;
};

TEST_F(NodeSkinning, PaletteRowsComeFromTheJointNodeAndTheInverseBind) {
  AddSourceBuffer(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  ISkinnedMesh::SJoint* j = mesh->addJoint(0);
  j->LocalMatrix.setTranslation(vector3df(1, 0, 0));  // inverse bind: (-1, 0, 0)
  AddWeight(mesh, j, 0, 0, 1.f);
  mesh->finalize();
  mesh->setHardwareSkinning(true);
  CountingNode* node = AddNode();
  SHMSpecial* s = node->getHardwareSkinningData();
  EXPECT_EQ(s, node->getHardwareSkinningData());
  DriveJoints(s);

  mesh->skinMesh(node);
  ASSERT_EQ(s->Palettes.size(), 1u);
  const float rows[12] = {1, 0, 0, -1, 0, 1, 0, 0, 0, 0, 1, 0};
  ASSERT_EQ(s->Palettes[0].size(), 12u);
  for (u32 f = 0; f < 12; ++f) EXPECT_FLOAT_EQ(s->Palettes[0][f], rows[f]) << f;
  EXPECT_EQ(node->cacheUpdates, 1);
}

TEST_F(NodeSkinning, OnlyMovedJointsAreRecomputedButEveryPaletteIsRewritten) {
  qdmesh::BuildRibbon(mesh, 30);  // two sub-buffers
  mesh->finalize();
  mesh->setHardwareSkinning(true);
  CountingNode* node = AddNode();
  SHMSpecial* s = node->getHardwareSkinningData();
  std::vector<irr::scene::ISceneNode*> joints = DriveJoints(s);
  mesh->skinMesh(node);
  ASSERT_EQ(s->Palettes.size(), 2u);
  EXPECT_EQ(node->cacheUpdates, 1);

  // still: nothing rewritten, no cache update
  for (u32 k = 0; k < 2; ++k)
    for (u32 f = 0; f < s->Palettes[k].size(); ++f) s->Palettes[k][f] = 42.f;
  mesh->skinMesh(node);
  EXPECT_EQ(s->Palettes[0][0], 42.f);
  EXPECT_EQ(s->Palettes[1][0], 42.f);
  EXPECT_EQ(node->cacheUpdates, 1);

  // joint 0 moves: its matrix only; joint 1's marker reaches the palettes
  s->JointMatrices[1] = irr::core::matrix4();
  s->JointMatrices[1][3] = 77.f;
  joints[0]->setPosition(vector3df(0, 2, 0));
  joints[0]->updateAbsolutePosition();
  mesh->skinMesh(node);
  EXPECT_EQ(node->cacheUpdates, 2);
  EXPECT_FLOAT_EQ(s->JointMatrices[0][7], 2.f);
  EXPECT_FLOAT_EQ(s->JointMatrices[1][3], 77.f);
  for (u32 k = 0; k < 2; ++k) {
    const SSkinMeshBuffer* b = k == 0 ? mesh->HardwareBuffers[0] : mesh->HardwareBuffers[0]->Next;
    ASSERT_NE(b, nullptr);
    for (u32 p = 0; p < b->JointPalette.size(); ++p) {
      const irr::core::matrix4& m = s->JointMatrices[b->JointPalette[p]];
      for (u32 f = 0; f < 12; ++f) ASSERT_EQ(s->Palettes[k][12 * p + f], m[f]) << k << " " << p;
    }
  }
}

TEST_F(NodeSkinning, StillJointsAfterTheSceneManagersAnimationPass) {
  qdmesh::BuildRibbon(mesh, 4);
  mesh->finalize();
  mesh->setHardwareSkinning(true);
  CountingNode* node = AddNode();
  SHMSpecial* s = node->getHardwareSkinningData();
  std::vector<irr::scene::ISceneNode*> joints = DriveJoints(s);
  joints[2]->setPosition(vector3df(2, 0, 0));

  smgr->getRootSceneNode()->OnAnimate(0);  // every node updates its transformation
  mesh->skinMesh(node);
  const int updates = node->cacheUpdates;
  ASSERT_EQ(s->Palettes.size(), 1u);
  s->Palettes[0][0] = 42.f;
  for (u32 frame = 1; frame < 4; ++frame) {
    smgr->getRootSceneNode()->OnAnimate(frame * 16);
    mesh->skinMesh(node);
  }
  EXPECT_EQ(node->cacheUpdates, updates);
  EXPECT_EQ(s->Palettes[0][0], 42.f);
}

TEST_F(NodeSkinning, MissingJointNodesStayAtTheIdentity) {
  qdmesh::BuildRibbon(mesh, 3);
  mesh->finalize();
  mesh->setHardwareSkinning(true);
  CountingNode* node = AddNode();
  SHMSpecial* s = node->getHardwareSkinningData();
  irr::scene::ISceneNode* mover = smgr->addEmptySceneNode();
  mover->setPosition(vector3df(0, 5, 0));
  mover->updateAbsolutePosition();
  s->JointNodes.push_back(0);  // joint 0: no node; joints 1, 2 not listed
  s->JointNodes.push_back(mover);
  mesh->skinMesh(node);
  EXPECT_TRUE(s->JointMatrices[0].isIdentity());
  EXPECT_TRUE(s->JointMatrices[2].isIdentity());
  EXPECT_FLOAT_EQ(s->JointMatrices[1][7], 5.f);
}

TEST_F(NodeSkinning, MorphWeightsApplyOnceAndTheHighestTargetIsAbsolute) {
  AddSourceBuffer(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  AddWeight(mesh, mesh->addJoint(0), 0, 0, 1.f);
  mesh->finalize();
  mesh->setHardwareSkinning(true);
  // records by hand: target 0 absolute (all vertices), 1 and 2 offsets of
  // vertex 1, target 3 absolute for vertex 2
  auto record = [](std::vector<u16> numbers, std::vector<vector3df> values) {
    CSkinnedMesh::SMorphRecord r;
    for (u16 n : numbers) r.VertexNumbers.push_back(n);
    for (const vector3df& v : values) r.Values.push_back(v);
    irr::core::array<CSkinnedMesh::SMorphRecord> list;
    list.push_back(r);
    return list;
  };
  mesh->MorphRecords.push_back(record({0, 1, 2}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  mesh->MorphRecords.push_back(record({1}, {{0, 10, 0}}));
  mesh->MorphRecords.push_back(record({1}, {{0, 0, 4}}));
  mesh->MorphRecords.push_back(record({2}, {{7, 7, 7}}));

  CountingNode* node = AddNode();
  SHMSpecial* s = node->getHardwareSkinningData();
  irr::core::array<irr::f32> weights;
  for (float w : {0.f, 0.f, 0.f, 0.f}) weights.push_back(w);
  s->setMorphWeights(weights);
  EXPECT_EQ(s->AbsoluteMorphIndex, 0u);  // unchanged when all are 0
  mesh->skinMesh(node);
  ASSERT_EQ(s->Buffers.size(), 1u);
  EXPECT_EQ(mesh->getMeshBuffer(0), s->Buffers[0]);  // the node's copy is shown
  SSkinMeshBuffer* copy = s->Buffers[0];

  s->MorphWeights[2] = 0.5f;
  mesh->skinMesh(node);
  EXPECT_EQ(copy->Vertices_Skinning[1].Pos, vector3df(1, 0, 2));
  mesh->skinMesh(node);  // no weight change: nothing further
  EXPECT_EQ(copy->Vertices_Skinning[1].Pos, vector3df(1, 0, 2));
  EXPECT_EQ(mesh->HardwareBuffers[0]->Vertices_Skinning[1].Pos, vector3df(1, 0, 0));  // shared data untouched

  weights[1] = 0.3f;
  weights[3] = 0.7f;
  s->setMorphWeights(weights);
  EXPECT_EQ(s->AbsoluteMorphIndex, 3u);
  mesh->skinMesh(node);
  EXPECT_NEAR(copy->Vertices_Skinning[1].Pos.Y, 3.f, 1e-5f);
  EXPECT_EQ(copy->Vertices_Skinning[2].Pos, vector3df(7, 7, 7));
}

TEST_F(NodeSkinning, NodesOfAMeshWithoutMorphTargetsShareVerticesNotPalettes) {
  qdmesh::BuildRibbon(mesh, 2);
  mesh->finalize();
  mesh->setHardwareSkinning(true);
  CountingNode* a = AddNode();
  CountingNode* b = AddNode();
  std::vector<irr::scene::ISceneNode*> ja = DriveJoints(a->getHardwareSkinningData());
  DriveJoints(b->getHardwareSkinningData());
  ja[0]->setPosition(vector3df(0, 0, 9));
  ja[0]->updateAbsolutePosition();
  mesh->skinMesh(a);
  mesh->skinMesh(b);
  EXPECT_TRUE(a->getHardwareSkinningData()->Buffers.empty());
  EXPECT_EQ(mesh->getMeshBuffer(0), mesh->HardwareBuffers[0]);
  EXPECT_NE(a->getHardwareSkinningData()->Palettes[0][11], b->getHardwareSkinningData()->Palettes[0][11]);
}

TEST_F(NodeSkinning, JointNodesLiveWhileTheSkinnedNodeNeedsThemWithoutACycle) {
  AddSourceBuffer(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  AddWeight(mesh, mesh->addJoint(0), 0, 0, 1.f);
  AddWeight(mesh, mesh->addJoint(0), 0, 1, 1.f);
  mesh->finalize();
  mesh->setHardwareSkinning(true);
  bool besideGone = false, aboveGone = false;
  // Joint 0 follows a node beside the skinned one, joint 1 its parent.
  WatchedNode* beside = new WatchedNode(smgr->getRootSceneNode(), smgr, &besideGone);
  beside->drop();
  WatchedNode* above = new WatchedNode(smgr->getRootSceneNode(), smgr, &aboveGone);
  above->drop();
  CountingNode* node = AddNode();
  node->setParent(above);
  SHMSpecial* s = node->getHardwareSkinningData();
  const irr::s32 nodeRefs = node->getReferenceCount();
  const irr::s32 aboveRefs = above->getReferenceCount();
  s->JointNodes.push_back(beside);
  s->JointNodes.push_back(above);
  // A damaged file can bind a joint to the skinned node itself.
  s->JointNodes.push_back(node);
  EXPECT_EQ(node->getReferenceCount(), nodeRefs) << "a node never holds itself";
  EXPECT_EQ(above->getReferenceCount(), aboveRefs) << "nor its parent, even before it is drawn";
  above->setPosition(vector3df(0, 3, 0));
  above->updateAbsolutePosition();
  mesh->skinMesh(node);
  EXPECT_FLOAT_EQ(s->JointMatrices[1][7], 3.f);

  // A script removes the bone beside: the skinned node keeps it.
  beside->remove();
  EXPECT_FALSE(besideGone);
  mesh->skinMesh(node);
  // Removing the parent takes the skinned node, and with it the bone beside.
  above->remove();
  EXPECT_TRUE(aboveGone) << "a parent bone is not held by its child";
  EXPECT_TRUE(besideGone);
}

// Moved under one of its bones after its first pass (directly, or with a
// parent of its own), a skinned node lets go of that bone at once: the bone
// holding the node and the node's state holding the bone would keep both
// alive after the scene lets go of them.
TEST_F(NodeSkinning, ASkinnedNodeMovedUnderItsBoneLetsGoOfIt) {
  AddSourceBuffer(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  AddWeight(mesh, mesh->addJoint(0), 0, 0, 1.f);
  mesh->finalize();
  mesh->setHardwareSkinning(true);
  for (const bool withParent : {false, true}) {
    SCOPED_TRACE(withParent ? "its parent moved" : "the node moved");
    bool boneGone = false, parentGone = false;
    WatchedNode* bone = new WatchedNode(smgr->getRootSceneNode(), smgr, &boneGone);
    bone->drop();
    WatchedNode* parent = new WatchedNode(smgr->getRootSceneNode(), smgr, &parentGone);
    parent->drop();
    CountingNode* node = AddNode();
    node->setParent(parent);
    node->grab();  // the test's, to look at it afterwards
    SHMSpecial* s = node->getHardwareSkinningData();
    s->JointNodes.push_back(bone);
    mesh->skinMesh(node);
    mesh->skinMesh(node);
    (withParent ? static_cast<irr::scene::ISceneNode*>(parent) : node)->setParent(bone);
    bone->remove();
    EXPECT_TRUE(boneGone) << "no cycle through the joint list";
    EXPECT_EQ(parentGone, withParent);
    EXPECT_EQ(node->getReferenceCount(), 1) << "only the test holds the node";
    node->drop();
    if (!withParent) parent->remove();  // the node moved alone: its old parent is still in the scene
  }
}

TEST_F(NodeSkinning, MorphedCopiesShownByTheMeshGoWithTheirNode) {
  AddSourceBuffer(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  AddWeight(mesh, mesh->addJoint(0), 0, 0, 1.f);
  mesh->finalize();
  mesh->setHardwareSkinning(true);
  CSkinnedMesh::SMorphRecord r;
  r.VertexNumbers.push_back(1);
  r.Values.push_back(vector3df(0, 2, 0));
  mesh->MorphRecords.push_back(irr::core::array<CSkinnedMesh::SMorphRecord>());
  mesh->MorphRecords.getLast().push_back(r);
  SSkinMeshBuffer* shared = mesh->HardwareBuffers[0];

  CountingNode* first = AddNode();
  irr::core::array<irr::f32> weights;
  weights.push_back(1.f);
  first->getHardwareSkinningData()->setMorphWeights(weights);
  mesh->skinMesh(first);
  SSkinMeshBuffer* copy = first->getHardwareSkinningData()->Buffers[0];
  ASSERT_NE(copy, shared);
  ASSERT_EQ(mesh->getMeshBuffer(0), copy);
  EXPECT_FLOAT_EQ(copy->getVertex(1)->Pos.Y, 2.f);
  copy->grab();
  // The node and its state go; the cached mesh shows its own chains again.
  first->remove();
  EXPECT_EQ(copy->getReferenceCount(), 1) << "the mesh does not keep a dead node's copies";
  copy->drop();
  EXPECT_EQ(mesh->getMeshBuffer(0), shared);
  // A second node made from the same mesh reads its buffers on creation.
  CountingNode* second = AddNode();
  EXPECT_EQ(second->getMaterialCount(), 1u);
  mesh->skinMesh(second);
  EXPECT_EQ(mesh->getMeshBuffer(0), second->getHardwareSkinningData()->Buffers[0]);

  // The mesh pointing at another node's copies cuts its link to the
  // second's: the second going leaves the third's copies shown.
  CountingNode* third = AddNode();
  mesh->skinMesh(third);
  SSkinMeshBuffer* thirdCopy = third->getHardwareSkinningData()->Buffers[0];
  second->remove();
  EXPECT_EQ(mesh->getMeshBuffer(0), thirdCopy);
}

// ---------------------------------------------------------------- transform count

TEST(TransformChangeCount, GrowsOnlyWhenTheTransformationChanges) {
  irr::IrrlichtDevice* dev = irr::createDevice(irr::video::EDT_NULL);
  irr::scene::ISceneManager* smgr = dev->getSceneManager();
  irr::scene::ISceneNode* parent = smgr->addEmptySceneNode();
  irr::scene::ISceneNode* child = smgr->addEmptySceneNode(parent);
  parent->setPosition(vector3df(1, 0, 0));
  smgr->getRootSceneNode()->OnAnimate(0);
  const u32 p = parent->TransformChangeCount, c = child->TransformChangeCount;
  for (u32 t = 1; t < 5; ++t) smgr->getRootSceneNode()->OnAnimate(t);
  parent->setPosition(vector3df(1, 0, 0));  // the same value
  EXPECT_EQ(parent->TransformChangeCount, p);
  EXPECT_EQ(child->TransformChangeCount, c);

  parent->setRotation(vector3df(0, 90, 0));
  EXPECT_GT(parent->TransformChangeCount, p);
  smgr->getRootSceneNode()->OnAnimate(6);
  EXPECT_GT(child->TransformChangeCount, c);  // its absolute transformation moved
  dev->drop();
}

}  // namespace

namespace {

// Joints and their bone nodes on the processor path: the mesh takes rotation
// and position from a bone but no scale, and gives back position and rotation
// only.
TEST(JointTransfer, BonesMoveJointsWithoutScale) {
  irr::IrrlichtDevice* dev = irr::createDevice(irr::video::EDT_NULL);
  irr::scene::ISceneManager* smgr = dev->getSceneManager();
  CSkinnedMesh* mesh = new CSkinnedMesh();
  qdmesh::BuildRibbon(mesh, 2);
  mesh->finalize();
  irr::scene::IAnimatedMeshSceneNode* node = smgr->addAnimatedMeshSceneNode(mesh);
  node->setJointMode(irr::scene::EJUOR_CONTROL);
  irr::core::array<irr::scene::IBoneSceneNode*> bones;
  for (u32 i = 0; i < mesh->getJointCount(); ++i) bones.push_back(node->getJointNode(i));
  ASSERT_EQ(bones.size(), 2u);
  bones[1]->setScale(vector3df(2, 2, 2));
  bones[1]->setPosition(vector3df(0, 3, 0));
  mesh->transferJointsToMesh(bones);
  const irr::core::matrix4& local = mesh->AllJoints[1]->LocalAnimatedMatrix;
  EXPECT_TRUE(local.getScale().equals(vector3df(1, 1, 1)));
  EXPECT_EQ(local.getTranslation(), vector3df(0, 3, 0));

  mesh->AllJoints[0]->LocalAnimatedMatrix.setTranslation(vector3df(5, 0, 0));
  bones[0]->setScale(vector3df(4, 4, 4));
  mesh->recoverJointsFromMesh(bones);
  EXPECT_EQ(bones[0]->getPosition(), vector3df(5, 0, 0));
  EXPECT_EQ(bones[0]->getScale(), vector3df(4, 4, 4));  // no scale comes back

  irr::core::array<irr::scene::IBoneSceneNode*> few;  // fewer bones than joints
  mesh->transferJointsToMesh(few);
  mesh->recoverJointsFromMesh(few);
  mesh->drop();
  dev->drop();
}

TEST(JointTransfer, GpuSkinnedMeshIsAnimatedWithoutKeysOrWeights) {
  CSkinnedMesh* mesh = new CSkinnedMesh();
  AddSourceBuffer(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  mesh->addJoint(0);
  mesh->finalize();
  EXPECT_FALSE(mesh->HasAnimation);
  mesh->setHardwareSkinning(true);
  EXPECT_TRUE(mesh->HasAnimation);
  EXPECT_TRUE(mesh->getMesh(-1) == mesh);
  mesh->drop();
}

}  // namespace

namespace {

// The vertex program's blend of two palette slots, on the processor:
// p' = w0 M[slot0] p + w1 M[slot1] p with M the 3x4 palette rows.
vector3df BlendLikeTheShader(const irr::core::array<irr::f32>& palette, const irr::video::S3DVertexSkinning& v) {
  vector3df out(0, 0, 0);
  for (u32 k = 0; k < 2; ++k) {
    const irr::f32* m = &palette[12 * v.JointIndex[k]];
    const vector3df& p = v.Pos;
    const vector3df moved(m[0] * p.X + m[1] * p.Y + m[2] * p.Z + m[3], m[4] * p.X + m[5] * p.Y + m[6] * p.Z + m[7],
                          m[8] * p.X + m[9] * p.Y + m[10] * p.Z + m[11]);
    out += moved * v.JointWeight[k];
  }
  return out;
}

// A ribbon of more than 20 joints posed by a chain of scene nodes skins to the
// same positions through the partition and palettes as through skinning on
// the processor with the same joint transformations.
TEST(GpuAgainstProcessor, PalettesReproduceProcessorSkinning) {
  const u32 joints = 30, rows = 3;
  irr::IrrlichtDevice* dev = irr::createDevice(irr::video::EDT_NULL);
  irr::scene::ISceneManager* smgr = dev->getSceneManager();
  CSkinnedMesh* cpu = new CSkinnedMesh();
  CSkinnedMesh* gpu = new CSkinnedMesh();
  qdmesh::BuildRibbon(cpu, joints, rows);
  qdmesh::BuildRibbon(gpu, joints, rows);
  cpu->finalize();
  gpu->finalize();
  gpu->setHardwareSkinning(true);
  ASSERT_NE(gpu->HardwareBuffers[0]->Next, nullptr);  // more than one palette

  irr::scene::IAnimatedMeshSceneNode* node = smgr->addAnimatedMeshSceneNode(gpu);
  SHMSpecial* s = node->getHardwareSkinningData();
  std::vector<irr::scene::ISceneNode*> chain;
  for (u32 i = 0; i < joints; ++i) {
    chain.push_back(smgr->addEmptySceneNode(i ? chain.back() : 0));
    s->JointNodes.push_back(chain.back());
  }

  for (float bend : {0.f, 7.f, -23.f}) {
    qdmesh::PoseRibbon(bend, chain, cpu);
    smgr->getRootSceneNode()->OnAnimate(0);
    gpu->skinMesh(node);
    cpu->getMesh(bend == 7.f ? 2 : 1);  // a new frame: the joints' local matrices
    cpu->skinMesh();

    const SSkinMeshBuffer* source = cpu->LocalBuffers[0];
    u32 k = 0, checked = 0;
    for (const SSkinMeshBuffer* b = gpu->HardwareBuffers[0]; b; b = b->Next, ++k) {
      ASSERT_LT(k, s->Palettes.size());
      for (u32 v = 0; v < b->Vertices_Skinning.size(); ++v) {
        const irr::video::S3DVertexSkinning& sv = b->Vertices_Skinning[v];
        const u32 at = u32(sv.Pos.X + 0.5f) * rows + u32(sv.Pos.Y + 0.5f);  // the ribbon's vertex order
        const vector3df want = source->Vertices_Standard[at].Pos;
        const vector3df got = BlendLikeTheShader(s->Palettes[k], sv);
        ASSERT_TRUE(got.equals(want, 1e-3f)) << "bend " << bend << " vertex " << at << ": " << got.X << " " << got.Y
                                             << " " << got.Z << " want " << want.X << " " << want.Y << " " << want.Z;
        ++checked;
      }
    }
    EXPECT_GE(checked, (joints + 1) * rows);
  }
  cpu->drop();
  gpu->drop();
  dev->drop();
}

}  // namespace
