// What the mesh scene nodes hand the driver per draw: the world matrix and,
// for GPU-skinned sub-buffers, the joint palette, through the two render
// globals; which buffers each pass draws and with which material.
#include <gtest/gtest.h>

#include <irrlicht.h>
#include <CSkinnedMesh.h>
#include <SHMSpecial.h>
#include <irrRenderGlobals.h>

#include <vector>

#include "support/irrlicht/recording_driver.h"

namespace {

using irr::u32;
using irr::core::vector3df;
using irr::scene::CSkinnedMesh;
using irr::scene::SSkinMeshBuffer;

// A partitioned-looking mesh made by hand: chains of the given lengths.
CSkinnedMesh* MeshWithChains(const std::vector<u32>& lengths) {
  CSkinnedMesh* mesh = new CSkinnedMesh();
  for (u32 length : lengths) {
    // Starting from null for each length makes the first buffer of a chain go into HardwareBuffers
    // and the later ones hang off Next. Lengths {3, 2} give two list entries and five buffers; a
    // length of 0 adds nothing.
    SSkinMeshBuffer* previous = 0;
    for (u32 i = 0; i < length; ++i) {
      SSkinMeshBuffer* b = new SSkinMeshBuffer(irr::video::EVT_SKINNING);
      b->Indices.push_back(0);
      irr::video::S3DVertexSkinning v(irr::video::S3DVertex(0, 0, 0, 0, 0, 1, 0xFFFFFFFF, 0, 0));
      // Zero weights are enough, because the tests look at which buffers and palettes reach the
      // driver, not at skinned positions.
      for (u32 k = 0; k < 4; ++k) {
        v.JointIndex[k] = 0;
        v.JointWeight[k] = 0.f;
      }
      b->Vertices_Skinning.push_back(v);
      if (previous)
        previous->Next = b;
      else
        mesh->HardwareBuffers.push_back(b);
      previous = b;
    }
  }
  mesh->HardwareSkinning = true;
  // The pointer refers to the mesh's own list, so it stays valid only as long as the mesh does.
  // The caller owns the returned reference and gives it back with drop().
  mesh->SkinningBuffers = &mesh->HardwareBuffers;
  return mesh;
}

class NodeRender : public ::testing::Test {
 protected:
  qdtest::RecordingScene scene;
  // Bound from scene, so it has to be declared after it. GoogleTest builds a new fixture for each
  // test, so recorded draws do not carry over from one test to the next.
  qdtest::RecordingDriver& driver = *scene.driver;
};

TEST_F(NodeRender, ChainsDrawEverySubBufferWithItsPalette) {
  CSkinnedMesh* mesh = MeshWithChains({3, 2});
  irr::scene::IAnimatedMeshSceneNode* node = scene.smgr->addAnimatedMeshSceneNode(mesh);
  ASSERT_EQ(node->getMaterialCount(), 2u);  // one material per chain
  node->getMaterial(0).MaterialType = irr::video::EMT_SOLID;
  node->getMaterial(1).MaterialType = irr::video::EMT_LIGHTMAP;
  irr::scene::SHMSpecial* s = node->getHardwareSkinningData();
  // One palette per sub-buffer, numbered straight through the chains: 0 to 2 belong to the first
  // chain, 3 and 4 to the second. The single float in each is a tag that shows which palette a
  // draw received.
  for (u32 k = 0; k < 5; ++k) {
    s->Palettes.push_back(irr::core::array<irr::f32>());
    s->Palettes.getLast().push_back(float(k));
  }

  node->render();
  ASSERT_EQ(driver.draws.size(), 5u);
  std::vector<const irr::scene::IMeshBuffer*> expected;
  // The expected order is chain by chain, following Next inside a chain, which is the same
  // numbering as the palettes.
  for (u32 c = 0; c < 2; ++c)
    for (SSkinMeshBuffer* b = mesh->HardwareBuffers[c]; b; b = b->Next) expected.push_back(b);
  for (u32 k = 0; k < 5; ++k) {
    EXPECT_EQ(driver.draws[k].buffer, expected[k]) << k;
    // Stops the test before the next line dereferences a null palette.
    ASSERT_NE(driver.draws[k].palette, nullptr) << k;
    EXPECT_EQ((*driver.draws[k].palette)[0], float(k));
    EXPECT_EQ(driver.draws[k].material, k < 3 ? irr::video::EMT_SOLID : irr::video::EMT_LIGHTMAP) << k;
    EXPECT_EQ(driver.draws[k].world[3], 0.f);  // identity: the palette holds the absolute transformations
    EXPECT_EQ(driver.draws[k].world[0], 1.f);
    EXPECT_EQ(expected[k]->getHardwareMappingHint_Vertex(), irr::scene::EHM_STATIC);
  }
  // The palette global has to be null again after the node is done, or a later unskinned draw
  // would pick up this node's last palette.
  EXPECT_EQ(g_SkinPalette, nullptr);
  mesh->drop();
}

TEST_F(NodeRender, WithoutPalettesSkinnedBuffersDrawWithTheIdentity) {
  CSkinnedMesh* mesh = MeshWithChains({2});
  irr::scene::IAnimatedMeshSceneNode* node = scene.smgr->addAnimatedMeshSceneNode(mesh);
  // Moved away from the origin so that the node's own matrix differs from the identity and would
  // show up if it were published by mistake.
  node->setPosition(vector3df(5, 0, 0));
  node->updateAbsolutePosition();
  // No element of the identity is 9, so a draw that left the old pointer in place fails on all
  // sixteen comparisons.
  const irr::f32 stale[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  g_WorldMatrixPointer = stale;  // a previous node's matrix
  node->getHardwareSkinningData()->Palettes.push_back(irr::core::array<irr::f32>());  // only palette 0

  node->render();
  ASSERT_EQ(driver.draws.size(), 2u);
  // An empty palette still counts as present: the first draw gets its address, while the second
  // has no entry at index 1 and gets null.
  EXPECT_NE(driver.draws[0].palette, nullptr);
  EXPECT_EQ(driver.draws[1].palette, nullptr);
  for (const qdtest::RecordedDraw& d : driver.draws) {
    const irr::core::matrix4& id = irr::core::IdentityMatrix;
    for (u32 f = 0; f < 16; ++f) EXPECT_EQ(d.world[f], id[f]);
  }
  mesh->drop();
}

TEST_F(NodeRender, AStandardBufferOfASkinnedMeshIsDrawnOnce) {
  CSkinnedMesh* mesh = new CSkinnedMesh();
  SSkinMeshBuffer* b = mesh->addMeshBuffer();
  b->Vertices_Standard.push_back(irr::video::S3DVertex());
  b->Indices.push_back(0);
  SSkinMeshBuffer stray(irr::video::EVT_SKINNING);
  // The buffer holds standard vertices, so Next must be ignored; following it would record a
  // second draw.
  b->Next = &stray;  // not a chain: never followed
  irr::scene::IAnimatedMeshSceneNode* node = scene.smgr->addAnimatedMeshSceneNode(mesh);
  node->setPosition(vector3df(0, 0, 4));
  node->updateAbsolutePosition();
  node->render();
  ASSERT_EQ(driver.draws.size(), 1u);
  EXPECT_EQ(driver.draws[0].buffer, b);
  EXPECT_EQ(driver.draws[0].palette, nullptr);
  // In this layout the translation sits in elements 3, 7 and 11, so z = 4 appears at 11.
  EXPECT_EQ(driver.draws[0].world[11], 4.f);  // the node's own transformation
  // stray lives on the stack and the scene outlives this function, so the link is cut before it
  // can dangle.
  b->Next = 0;
  mesh->drop();
}

// The static mesh node: solid buffers in the solid pass, none without
// indices, and the world matrix in the driver's element order.
TEST_F(NodeRender, StaticNodeDrawsItsPassesBuffers) {
  irr::scene::SMesh* mesh = new irr::scene::SMesh();
  const irr::video::E_MATERIAL_TYPE types[3] = {irr::video::EMT_SOLID, irr::video::EMT_TRANSPARENT_ADD_COLOR,
                                                irr::video::EMT_SOLID};
  // Only buffer 0 qualifies for the solid pass: buffer 1 has a transparent material and buffer 2
  // has nothing to index.
  for (u32 i = 0; i < 3; ++i) {
    irr::scene::SMeshBuffer* mb = new irr::scene::SMeshBuffer();
    mb->Vertices.push_back(irr::video::S3DVertex());
    if (i != 2) mb->Indices.push_back(0);  // the third has no indices
    mb->Material.MaterialType = types[i];
    mesh->addMeshBuffer(mb);
    // The mesh took its own reference when the buffer was added, so this releases just the local
    // one.
    mb->drop();
  }
  irr::scene::IMeshSceneNode* node = scene.smgr->addMeshSceneNode(mesh);
  node->setPosition(vector3df(1, 2, 3));
  node->updateAbsolutePosition();

  struct Case {
    irr::video::E_DRIVER_TYPE type;
    u32 translationAt;  // where the driver finds x of the translation
  };
  // The same node is drawn under both driver types. The two layouts are transposes of each other,
  // so x = 1 moves from element 3 to element 12.
  for (const Case c : {Case{irr::video::EDT_OPENGL, 3}, Case{irr::video::EDT_DIRECT3D9, 12}}) {
    // The recorder accumulates draws across renders, so without this the second case would count
    // two.
    driver.draws.clear();
    driver.type = c.type;
    node->render();
    ASSERT_EQ(driver.draws.size(), 1u) << c.type;
    EXPECT_EQ(driver.draws[0].buffer, mesh->getMeshBuffer(0));
    EXPECT_EQ(driver.draws[0].world[c.translationAt], 1.f) << c.type;
    EXPECT_EQ(g_WorldMatrixPointer[c.translationAt], 1.f) << "stays published after the draw";
  }
  mesh->drop();
}

}  // namespace
