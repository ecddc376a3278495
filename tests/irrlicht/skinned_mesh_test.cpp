// The engine's skinned mesh animates and skins on the processor with the
// transposed matrices: a vertex follows its joint's keyed scale and
// translation, and a rotation key turns it about the joint; the box stays
// the one it was finalized with.
#include <gtest/gtest.h>

#include <cmath>

#include <irrlicht.h>

namespace {

using irr::core::vector3df;

TEST(SkinnedMesh, VertexFollowsItsJointsKeys) {
  irr::IrrlichtDevice* dev = irr::createDevice(irr::video::EDT_NULL);
  ASSERT_NE(dev, nullptr);
  irr::scene::ISkinnedMesh* mesh = dev->getSceneManager()->createSkinnedMesh();
  irr::scene::SSkinMeshBuffer* buf = mesh->addMeshBuffer();
  buf->Vertices_Standard.push_back(irr::video::S3DVertex(1, 0, 0, 0, 0, 1, 0xFFFFFFFF, 0, 0));
  buf->Vertices_Standard.push_back(irr::video::S3DVertex(0, 1, 0, 0, 0, 1, 0xFFFFFFFF, 0, 0));
  buf->Vertices_Standard.push_back(irr::video::S3DVertex(0, 0, 1, 0, 0, 1, 0xFFFFFFFF, 0, 0));
  for (irr::u16 i = 0; i < 3; ++i) buf->Indices.push_back(i);

  irr::scene::ISkinnedMesh::SJoint* joint = mesh->addJoint(0);
  joint->Name = "root";
  for (irr::u32 v = 0; v < 3; ++v) {
    irr::scene::ISkinnedMesh::SWeight* w = mesh->addWeight(joint);
    w->buffer_id = 0;
    w->vertex_id = v;
    w->strength = 1.f;
  }
  // Frame 0: rest; frame 10: scaled by 2 and moved by (5, 0, 0).
  irr::scene::ISkinnedMesh::SPositionKey* p0 = mesh->addPositionKey(joint);
  p0->frame = 0;
  p0->position = vector3df(0, 0, 0);
  irr::scene::ISkinnedMesh::SPositionKey* p1 = mesh->addPositionKey(joint);
  p1->frame = 10;
  p1->position = vector3df(5, 0, 0);
  irr::scene::ISkinnedMesh::SScaleKey* s0 = mesh->addScaleKey(joint);
  s0->frame = 0;
  s0->scale = vector3df(1, 1, 1);
  irr::scene::ISkinnedMesh::SScaleKey* s1 = mesh->addScaleKey(joint);
  s1->frame = 10;
  s1->scale = vector3df(2, 2, 2);
  irr::scene::ISkinnedMesh::SRotationKey* r0 = mesh->addRotationKey(joint);
  r0->frame = 0;
  r0->rotation = irr::core::quaternion();
  irr::scene::ISkinnedMesh::SRotationKey* r1 = mesh->addRotationKey(joint);
  r1->frame = 10;
  r1->rotation = irr::core::quaternion();
  mesh->finalize();
  const irr::core::aabbox3df finalized = mesh->getBoundingBox();
  EXPECT_EQ(finalized, irr::core::aabbox3df(0, 0, 0, 1, 1, 1));

  mesh->setInterpolationMode(irr::scene::EIM_LINEAR);
  irr::scene::IMesh* frame = mesh->getMesh(10, 255, -1, -1, nullptr);
  ASSERT_NE(frame, nullptr);
  const irr::video::S3DVertex* v =
      static_cast<const irr::video::S3DVertex*>(frame->getMeshBuffer(0)->getVertices());
  // without a node getMesh animates the joints but skins nothing
  EXPECT_TRUE(v[0].Pos.equals(vector3df(1, 0, 0)));
  mesh->skinMesh();
  EXPECT_TRUE(v[0].Pos.equals(vector3df(7, 0, 0))) << v[0].Pos.X << " " << v[0].Pos.Y << " " << v[0].Pos.Z;
  EXPECT_TRUE(v[1].Pos.equals(vector3df(5, 2, 0))) << v[1].Pos.X << " " << v[1].Pos.Y << " " << v[1].Pos.Z;
  EXPECT_TRUE(v[2].Pos.equals(vector3df(5, 0, 2))) << v[2].Pos.X << " " << v[2].Pos.Y << " " << v[2].Pos.Z;
  // Animating and skinning leave the finalized box (the mesh's and the
  // buffer's) as it was, though the vertices moved out of it.
  EXPECT_EQ(mesh->getBoundingBox(), finalized);
  EXPECT_EQ(frame->getMeshBuffer(0)->getBoundingBox(), finalized);

  // Half way: scale 1.5, translation 2.5.
  frame = mesh->getMesh(5, 255, -1, -1, nullptr);
  mesh->skinMesh();
  v = static_cast<const irr::video::S3DVertex*>(frame->getMeshBuffer(0)->getVertices());
  EXPECT_TRUE(v[0].Pos.equals(vector3df(4, 0, 0))) << v[0].Pos.X;

  // A quarter turn about z keeps lengths and moves x into the y axis.
  r1->rotation.fromAngleAxis(irr::core::HALF_PI, vector3df(0, 0, 1));
  frame = mesh->getMesh(9, 255, -1, -1, nullptr);
  frame = mesh->getMesh(10, 255, -1, -1, nullptr);
  mesh->skinMesh();
  v = static_cast<const irr::video::S3DVertex*>(frame->getMeshBuffer(0)->getVertices());
  const vector3df moved = v[0].Pos - vector3df(5, 0, 0);
  EXPECT_NEAR(moved.getLength(), 2.f, 1e-4f);
  EXPECT_NEAR(moved.X, 0.f, 1e-4f);
  EXPECT_NEAR(std::fabs(moved.Y), 2.f, 1e-4f);
  EXPECT_TRUE(v[2].Pos.equals(vector3df(5, 0, 2)));  // the axis stays put

  mesh->drop();
  dev->drop();
}

}  // namespace
