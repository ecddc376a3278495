// The binary static and skinned mesh files: the writers' bytes against the
// byte builder, the loaders on hand-made and written files, and the damaged
// files the loaders refuse.
#include <gtest/gtest.h>

#include <irrlicht.h>
#include <CSkinnedMesh.h>

#include <functional>
#include <string>
#include <vector>

#include "qd2/collada/CSkinnedMeshCollada.h"
#include "qd2/mesh/CBinaryMeshLoader.h"
#include "qd2/mesh/CBinaryMeshWriter.h"
#include "qd2/platform/memory/SysMemory.h"
#include "tools/mesh/skinned_ribbon.h"
#include "support/qd2files/memory_files.h"
#include "support/qd2files/mesh_bytes.h"

namespace {

using irr::u16;
using irr::u32;
using irr::core::vector3df;
using irr::scene::CSkinnedMesh;
using irr::scene::SSkinMeshBuffer;
using qdtest::MeshBytes;
using qdtest::SkinBufferBytes;

// Checks the static and skinned mesh formats from both ends. Meshes built in memory go through a
// writer and are compared with independently built bytes, and byte strings go through a loader and
// are compared field by field. The fixture gives each test its own device, and Write and Load turn
// writer and loader calls into plain strings and pointers. Round trips chain the two, so a mistake
// shared by writer and loader can still be caught by the pure byte tests. The refusal tests start
// from a file that loads and change one part, so the refusal can be put down to that part.
class BinaryMesh : public ::testing::Test {
 protected:
  void SetUp() override {
    // The null driver needs no window or graphics hardware. The scene manager and file system
    // below are borrowed from the device and not grabbed, so they are valid only until TearDown
    // drops it.
    dev = irr::createDevice(irr::video::EDT_NULL);
    smgr = dev->getSceneManager();
    fs = dev->getFileSystem();
  }
  void TearDown() override { dev->drop(); }

  // What a writer writes, as bytes; empty when it reports failure.
  std::string Write(irr::scene::IMeshWriter& writer, irr::scene::IMesh* mesh) {
    bool ok = false;
    const std::string bytes =
        qdtest::CaptureWrite(fs, [&](irr::io::IWriteFile* f) { return writer.writeMesh(f, mesh, 0); }, &ok);
    return ok ? bytes : std::string();
  }

  // The mesh comes back with a reference that belongs to the caller, so a test that gets a
  // non-null result drops it. Null means the loader refused the bytes.
  irr::scene::IAnimatedMesh* Load(irr::scene::IMeshLoader& loader, const std::string& bytes) {
    return qdtest::ReadBytes<irr::scene::IAnimatedMesh*>(
        fs, bytes, "in", [&](irr::io::IReadFile* f) { return loader.createMesh(f); });
  }

  irr::IrrlichtDevice* dev;
  irr::scene::ISceneManager* smgr;
  irr::io::IFileSystem* fs;
};

// ---------------------------------------------------------------- static

irr::scene::SMesh* TriangleMesh(const std::vector<irr::video::S3DVertex>& vertices, const std::vector<u16>& indices) {
  // Builds one standard-vertex buffer with 16-bit indices. No bounding box is computed here, so a
  // correct box in a written file has to come from the writer. The indices are not checked against
  // the vertices, and both lists may be empty or of any length.
  irr::scene::SMesh* mesh = new irr::scene::SMesh();
  irr::scene::SMeshBuffer* mb = new irr::scene::SMeshBuffer();
  for (const irr::video::S3DVertex& v : vertices) mb->Vertices.push_back(v);
  for (u16 i : indices) mb->Indices.push_back(i);
  mesh->addMeshBuffer(mb);
  // addMeshBuffer grabbed the buffer, so dropping the local reference leaves the mesh as its
  // owner. The mesh itself is returned with one reference for the caller to drop.
  mb->drop();
  return mesh;
}

// The 207 bytes are 4 each for buffer count, vertex type and index count, 6 for three indices, 4
// for the vertex count, 108 for three 36-byte vertices, 53 for the material and 24 for the box. A
// change to the layout shows up here first.
TEST_F(BinaryMesh, StaticFileOfOneTriangleIs207Bytes) {
  irr::scene::SMesh* mesh = TriangleMesh({irr::video::S3DVertex(0, 0, 0, 0, 0, 1, 0xFF102030, 0.25f, 0.5f),
                                          irr::video::S3DVertex(2, 0, 0, 0, 0, 1, 0xFF102030, 1, 0),
                                          irr::video::S3DVertex(0, 3, -1, 0, 0, 1, 0xFF102030, 0, 1)},
                                         {0, 1, 2});
  CBinaryMeshWriter writer;
  // The counter is read before and after, and only the difference is tested, so touches counted by
  // earlier tests do not matter.
  const long touchesBefore = SysDevTouchCount();
  const std::string bytes = Write(writer, mesh);
  mesh->drop();
  // the index block and the vertex block are each reported once
  EXPECT_EQ(SysDevTouchCount() - touchesBefore, 2);

  MeshBytes want;
  want.u32(1).u32(0).u32(3).u16(0).u16(1).u16(2).u32(3);
  // The writer turns each texture coordinate (u, v) into (1 - v, u). Here (0.25, 0.5) becomes
  // (0.5, 0.25), and the next two vertices go from (1, 0) to (1, 1) and from (0, 1) to (0, 0).
  want.vertex({0, 0, 0}, {0, 0, 1}, 0xFF102030, 0.5f, 0.25f);  // (1 - v, u)
  want.vertex({2, 0, 0}, {0, 0, 1}, 0xFF102030, 1, 1);
  want.vertex({0, 3, -1}, {0, 0, 1}, 0xFF102030, 0, 0);
  want.material();
  // The box spans the three positions: x from 0 to 2, y from 0 to 3 and z from -1 to 0.
  want.box({0, 0, -1}, {2, 3, 0});
  EXPECT_EQ(bytes.size(), 207u);
  EXPECT_EQ(bytes, want.bytes);
}

TEST_F(BinaryMesh, StaticRoundTripWeldsAndExchangesCoordinates) {
  // a quad of four corners given as six vertices: the file holds four
  const irr::video::S3DVertex a(0, 0, 0, 0, 0, 1, 0xFFFFFFFF, 0, 0), b(1, 0, 0, 0, 0, 1, 0xFFFFFFFF, 1, 0),
      c(1, 1, 0, 0, 0, 1, 0xFFFFFFFF, 1, 1), d(0, 1, 0, 0, 0, 1, 0xFFFFFFFF, 0, 1);
  // Corners a and c are given twice with identical attributes, so six vertices weld to four while
  // the index count stays six. Corners that differed in any attribute would be no fair test of
  // this.
  irr::scene::SMesh* mesh = TriangleMesh({a, b, c, a, c, d}, {0, 1, 2, 3, 4, 5});
  mesh->getMeshBuffer(0)->getMaterial().MaterialType = irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL;
  CBinaryMeshWriter writer;
  const std::string bytes = Write(writer, mesh);
  mesh->drop();

  CBinaryMeshLoader loader(smgr);
  irr::scene::IAnimatedMesh* loaded = Load(loader, bytes);
  ASSERT_NE(loaded, nullptr);
  irr::scene::IMeshBuffer* mb = loaded->getMesh(0)->getMeshBuffer(0);
  EXPECT_EQ(mb->getVertexType(), irr::video::EVT_STANDARD);
  EXPECT_EQ(mb->getVertexCount(), 4u);
  EXPECT_EQ(mb->getIndexCount(), 6u);
  EXPECT_EQ(mb->getMaterial().MaterialType, irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL);
  const irr::video::S3DVertex* v = static_cast<const irr::video::S3DVertex*>(mb->getVertices());
  // Welding may renumber vertices, so corners are found through the index list, whose order is
  // kept: position 1 is still b and position 5 is still d. Looking up v[1] or v[5] directly would
  // depend on the weld order, and 5 would be past the four vertices.
  EXPECT_EQ(v[mb->getIndices()[1]].TCoords, irr::core::vector2df(1, 1));  // b: (1, 0) -> (1, 1)
  EXPECT_EQ(v[mb->getIndices()[5]].TCoords, irr::core::vector2df(0, 0));  // d: (0, 1) -> (0, 0)
  EXPECT_EQ(loaded->getMesh(0)->getBoundingBox().MaxEdge, vector3df(1, 1, 0));
  loaded->drop();
}

TEST_F(BinaryMesh, StaticLoaderReadsEveryVertexTypeAsStored) {
  // one buffer of two-coordinate vertices (44 bytes) with a stored box that
  // is taken as it is
  MeshBytes f;
  // The indices 0, 2, 1 are deliberately out of order, so a loader that numbered vertices itself
  // instead of reading them would fail the check on index 1.
  f.u32(1).u32(1).u32(3).u16(0).u16(2).u16(1).u32(3);
  // The shared vertex layout is 36 bytes, and the second coordinate pair adds 8 to make 44. The
  // coordinates come back unchanged: the exchange belongs to the writer, and a loader that
  // repeated it would undo the match.
  for (int i = 0; i < 3; ++i) f.vertex({float(i), 0, 0}, {0, 1, 0}, 0xFFFFFFFF, 0.5f, 0.5f).f32(0.75f).f32(0.25f);
  // The positions only span x from 0 to 2, so a recomputed box could not have the corners -5 and
  // 5.
  f.material().box({-5, -5, -5}, {5, 5, 5});
  CBinaryMeshLoader loader(smgr);
  irr::scene::IAnimatedMesh* loaded = Load(loader, f.bytes);
  ASSERT_NE(loaded, nullptr);
  irr::scene::IMeshBuffer* mb = loaded->getMesh(0)->getMeshBuffer(0);
  EXPECT_EQ(mb->getVertexType(), irr::video::EVT_2TCOORDS);
  const irr::video::S3DVertex2TCoords* v = static_cast<const irr::video::S3DVertex2TCoords*>(mb->getVertices());
  EXPECT_EQ(v[2].Pos, vector3df(2, 0, 0));
  EXPECT_EQ(v[2].TCoords2, irr::core::vector2df(0.75f, 0.25f));
  EXPECT_EQ(mb->getIndices()[1], 2);
  EXPECT_EQ(mb->getBoundingBox().MinEdge, vector3df(-5, -5, -5));
  loaded->drop();
}

TEST_F(BinaryMesh, MaterialTypeBeyondTheEnumerationReadsAsSolid) {
  // The three values cover the first one with the top bit set, the largest one, and a small
  // number. The first two fall back to 0, while 30 is kept as it is, because material renderers
  // added at run time get numbers after the built-in ones.
  for (uint32_t type : {0x80000000u, 0xFFFFFFFFu, 30u}) {
    qdtest::MaterialBytes m;
    m.type = type;
    MeshBytes f;
    // Index and vertex counts of zero keep the file short and also show that an empty buffer is
    // accepted, so only the material decides the result.
    f.u32(1).u32(0).u32(0).u32(0).material(m).box({0, 0, 0}, {0, 0, 0});
    CBinaryMeshLoader loader(smgr);
    irr::scene::IAnimatedMesh* loaded = Load(loader, f.bytes);
    ASSERT_NE(loaded, nullptr);
    const u32 got = loaded->getMesh(0)->getMeshBuffer(0)->getMaterial().MaterialType;
    EXPECT_EQ(got, type < 0x80000000u ? type : 0u) << type;  // added renderers keep their numbers
    loaded->drop();
  }
}

TEST_F(BinaryMesh, LoadersTakeTheirExtensionInAnyCase) {
  CBinaryMeshLoader bm(smgr);
  CBinarySkinMeshLoader bsm(smgr);
  struct Case {
    const char* name;
    bool static_, skinned;
  };
  // Each name goes to both loaders, so a row also shows that one loader does not claim the other's
  // files. "x.bmx" rules out matching a mere prefix of the extension, and "bm" rules out a name
  // without a dot.
  for (const Case& c : {Case{"a.bm", true, false}, Case{"DIR/A.BM", true, false}, Case{"x.Bsm", false, true},
                        Case{"x.bsm", false, true}, Case{"x.bmx", false, false}, Case{"bm", false, false}}) {
    EXPECT_EQ(bm.isALoadableFileExtension(c.name), c.static_) << c.name;
    EXPECT_EQ(bsm.isALoadableFileExtension(c.name), c.skinned) << c.name;
  }
  CBinaryMeshWriter w1;
  CBinarySkinMeshWriter w2;
  EXPECT_EQ(u32(w1.getType()), 0x68736D62u);
  EXPECT_EQ(u32(w2.getType()), 0x6E6B7362u);
}

// A valid one-buffer static file whose parts the damage table replaces.
std::string StaticFile(u32 type, u32 vertexCount, std::vector<u16> indices) {
  MeshBytes f;
  f.u32(1).u32(type).u32(u32(indices.size()));
  for (u16 i : indices) f.u16(i);
  f.u32(vertexCount);
  for (u32 v = 0; v < vertexCount; ++v) f.vertex({0, 0, 0}, {0, 0, 1}, 0xFFFFFFFF, 0, 0);
  f.material().box({0, 0, 0}, {0, 0, 0});
  return f.bytes;
}

TEST_F(BinaryMesh, StaticLoaderRefusesDamagedFiles) {
  CBinaryMeshLoader loader(smgr);
  // In this file the indices occupy bytes 16 to 21 after a 16-byte lead-in only in some layouts,
  // so the offsets of the cuts below follow the 207-byte layout tested above: indices from 12,
  // vertices from 22, material from 130 and box from 183.
  const std::string good = StaticFile(0, 3, {0, 1, 2});
  irr::scene::IAnimatedMesh* ok = Load(loader, good);
  ASSERT_NE(ok, nullptr);
  ok->drop();

  struct Case {
    const char* what;
    std::string bytes;
  };
  // With three vertices the highest valid index is 2, so 3 is one too many. The cuts leave no
  // index at all (12), stop inside the second vertex (60), ten bytes into the material (140), and
  // one byte before the end, so even a single missing byte must be noticed.
  const Case cases[] = {
      {"vertex type 4", StaticFile(4, 3, {0, 1, 2})},
      {"index beyond the vertices", StaticFile(0, 3, {0, 1, 3})},
      {"buffer count over the data", MeshBytes().u32(1000).bytes},
      {"cut in the indices", good.substr(0, 12)},
      {"cut in the vertices", good.substr(0, 60)},
      {"cut in the material", good.substr(0, 140)},
      {"cut in the box", good.substr(0, good.size() - 1)},
  };
  for (const Case& c : cases) EXPECT_EQ(Load(loader, c.bytes), nullptr) << c.what;
}

TEST_F(BinaryMesh, WritersReportWhatTheyDidNotWrite) {
  irr::scene::SMesh* mesh = TriangleMesh({irr::video::S3DVertex(0, 0, 0, 0, 0, 1, 0xFFFFFFFF, 0, 0)}, {});
  CBinarySkinMeshWriter skin;
  EXPECT_EQ(Write(skin, mesh), "");  // not skinned: nothing written, false
  CBinaryMeshWriter plain;
  EXPECT_FALSE(plain.writeMesh(nullptr, mesh, 0));
  mesh->drop();

  // 65538 distinct vertices under 32-bit indices: the file's 16-bit indices
  // cannot name them all, so nothing is written rather than wrapped indices
  irr::scene::CDynamicMeshBuffer* big =
      new irr::scene::CDynamicMeshBuffer(irr::video::EVT_STANDARD, irr::video::EIT_32BIT);
  // An index of 65536 would become 0 in 16 bits, and 65537 would become 1. Every x differs, so
  // welding cannot bring the count down to a range that fits.
  for (u32 i = 0; i < 65538; ++i) {
    big->getVertexBuffer().push_back(irr::video::S3DVertex(float(i), 0, 0, 0, 0, 1, 0xFFFFFFFF, 0, 0));
    big->getIndexBuffer().push_back(i);
  }
  irr::scene::SMesh* large = new irr::scene::SMesh();
  large->addMeshBuffer(big);
  big->drop();
  // Starts as true so that the final check passes only if the writer's failure was really reported
  // back.
  bool ok = true;
  qdtest::CaptureWrite(fs, [&](irr::io::IWriteFile* f) { return plain.writeMesh(f, large, 0); }, &ok, 4 << 20);
  EXPECT_FALSE(ok);
  large->drop();
}

// ---------------------------------------------------------------- skinned

// A skinned mesh by hand: one chain of three sub-buffers (one vertex and a
// palette of joint 0 each), six joints where joint 0 has the children 2 and
// 5, one morph target.
CSkinnedMesh* ThreeSubBufferMesh() {
  // The values here and in ThreeSubBufferFile must be changed together, since one test expects the
  // two to give equal bytes and the other checks the loaded file against the same numbers.
  CSkinnedMesh* mesh = new irr::scene::CSkinnedMeshCollada();
  SSkinMeshBuffer* previous = 0;
  for (u32 i = 0; i < 3; ++i) {
    SSkinMeshBuffer* b = new SSkinMeshBuffer(irr::video::EVT_SKINNING);
    irr::video::S3DVertexSkinning v(irr::video::S3DVertex(float(i), 0, 0, 0, 0, 1, 0xFFFFFFFF, 0.25f, 0));
    for (u32 k = 0; k < 4; ++k) {
      v.JointIndex[k] = 0;
      // The weights become 1, 0, 1, 1. The zero sits in slot 1, not at the end, so a writer that
      // reordered or compacted the slots would give different bytes.
      v.JointWeight[k] = k == 1 ? 0.f : 1.f;
    }
    b->Vertices_Skinning.push_back(v);
    b->Indices.push_back(0);
    b->JointPalette.push_back(0);
    // Only the first sub-buffer enters HardwareBuffers, and the others hang off Next. The mesh
    // therefore counts one buffer, though it has three sub-buffers to write.
    if (previous)
      previous->Next = b;
    else
      mesh->HardwareBuffers.push_back(b);
    previous = b;
  }
  for (u32 j = 0; j < 6; ++j) {
    // Each joint is added without a parent. The links are made afterwards on joint 0, with the gap
    // between 2 and 5 showing that child numbers are stored and not assumed to be consecutive.
    irr::scene::ISkinnedMesh::SJoint* joint = mesh->addJoint(0);
    joint->Name = irr::core::stringc("j") + irr::core::stringc(j);
    joint->NodeName = irr::core::stringc("node") + irr::core::stringc(j);
  }
  mesh->AllJoints[0]->Children.push_back(mesh->AllJoints[2]);
  mesh->AllJoints[0]->Children.push_back(mesh->AllJoints[5]);
  mesh->HardwareSkinning = true;
  mesh->HasAnimation = true;
  mesh->BoundingBox = irr::core::aabbox3df(-1, -1, -1, 1, 1, 1);
  irr::core::array<CSkinnedMesh::SMorphRecord> records;
  // A morph target has one record per sub-buffer, in chain order. Records 0 and 2 stay empty but
  // still have to be present, because a record's position is what ties it to its sub-buffer.
  for (u32 k = 0; k < 3; ++k) {
    CSkinnedMesh::SMorphRecord r;
    if (k == 1) {
      r.VertexNumbers.push_back(0);
      r.Values.push_back(vector3df(0, 2, 0));
    }
    records.push_back(r);
  }
  mesh->MorphRecords.push_back(records);
  mesh->MorphTargetNames.push_back("mcShape");
  return mesh;
}

// The same file by the byte builder.
std::string ThreeSubBufferFile() {
  MeshBytes f;
  f.u32(1);
  for (u32 i = 0; i < 3; ++i) {
    SkinBufferBytes b;
    const uint8_t slots[4] = {0, 0, 0, 0};
    const float weights[4] = {1, 0, 1, 1};
    // The mesh holds the coordinate (0.25, 0), which the exchange stores as (1 - 0, 0.25), so the
    // builder is given 1 and 0.25.
    b.skinningVertices.push_back(MeshBytes().skinVertex({float(i), 0, 0}, 1.f, 0.25f, slots, weights).bytes);
    b.indices = {0};
    b.palette = {0};
    // Flags 1, 1, 0: a set flag says that another sub-buffer of the same chain follows. The
    // leading count of 1 counts chains, not sub-buffers.
    b.next = i < 2;
    b.write(f);
  }
  f.u32(6);
  // All joints come first and the child lists follow in a second pass, so a child number can refer
  // to a joint that comes later in the file.
  for (u32 j = 0; j < 6; ++j) qdtest::WriteJointBytes(f, "j" + std::to_string(j), "node" + std::to_string(j));
  f.u32(2).u32(2).u32(5);  // joint 0: children 2 and 5
  for (u32 j = 1; j < 6; ++j) f.u32(0);
  f.box({-1, -1, -1}, {1, 1, 1}).u32(1);  // linear interpolation
  f.boolean(true).boolean(false).boolean(false).boolean(true).boolean(true);
  f.u32(1).u32(3);                                  // one target, three records
  f.u32(0).u32(0);                                  // record 0: empty
  f.u32(1).u16(0).u32(1).vec3({0, 2, 0});           // record 1: vertex 0
  f.u32(0).u32(0);                                  // record 2: empty
  f.u32(1).str("mcShape");
  return f.bytes;
}

TEST_F(BinaryMesh, SkinnedFileBytes) {
  CSkinnedMesh* mesh = ThreeSubBufferMesh();
  CBinarySkinMeshWriter writer;
  const std::string bytes = Write(writer, mesh);
  const std::string want = ThreeSubBufferFile();
  // Sizes are compared first, and a mismatch ends the test, because the fixed offsets used further
  // down mean nothing in a file of another length.
  ASSERT_EQ(bytes.size(), want.size());
  EXPECT_EQ(bytes, want);
  // the writer leaves the mesh's texture coordinates alone
  EXPECT_EQ(mesh->HardwareBuffers[0]->Vertices_Skinning[0].TCoords, irr::core::vector2df(0.25f, 0));
  mesh->drop();

  // the next flags 1, 1, 0 close the three records of the chain
  const size_t record = 4 * 4 + 56 + 4 + 4 + 2 + 4 + 4 + 64 + 53 + 4 + 24 + 4 + 4 + 4 + 1;
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(bytes[4 + record * (i + 1) - 1], i < 2 ? 1 : 0) << i;
  // joint 0's children: 02 00 00 00, 02 00 00 00, 05 00 00 00
  const size_t joints = 4 + 3 * record + 4 + 6 * (4 + 2 + 4 + 5 + 64 + 4);
  // The length 12 is passed explicitly because the text contains zero bytes, and without it the
  // string would end at the first one.
  EXPECT_EQ(bytes.substr(joints, 12), std::string("\x02\0\0\0\x02\0\0\0\x05\0\0\0", 12));
}

TEST_F(BinaryMesh, SkinnedLoaderRestoresTheMesh) {
  CBinarySkinMeshLoader loader(smgr);
  irr::scene::IAnimatedMesh* loaded = Load(loader, ThreeSubBufferFile());
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->getMeshType(), irr::scene::EAMT_SKINNED);
  CSkinnedMesh* mesh = static_cast<CSkinnedMesh*>(loaded);
  ASSERT_EQ(mesh->HardwareBuffers.size(), 1u);
  EXPECT_EQ(mesh->getMeshBufferCount(), 1u);  // the chains are the buffers at once
  SSkinMeshBuffer* b = mesh->HardwareBuffers[0];
  // The walk has to find three sub-buffers with x equal to 0, 1 and 2. The null check after the
  // loop then proves that the chain ends there.
  for (u32 i = 0; i < 3; ++i, b = b->Next) {
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getVertexType(), irr::video::EVT_SKINNING);
    EXPECT_EQ(b->Vertices_Skinning[0].Pos, vector3df(float(i), 0, 0));
    EXPECT_EQ(b->Material.DiffuseColor, irr::video::SColor(0xFFFFFFFF));
  }
  EXPECT_EQ(b, nullptr);
  ASSERT_EQ(mesh->getJointCount(), 6u);
  EXPECT_STREQ(mesh->getJointName(5), "j5");
  EXPECT_EQ(mesh->AllJoints[5]->NodeName, "node5");
  ASSERT_EQ(mesh->AllJoints[0]->Children.size(), 2u);
  // Children are compared as pointers, so the stored number 5 must have been resolved to the very
  // joint in AllJoints and not to a copy.
  EXPECT_EQ(mesh->AllJoints[0]->Children[1], mesh->AllJoints[5]);
  ASSERT_EQ(mesh->MorphRecords.size(), 1u);
  EXPECT_EQ(mesh->MorphRecords[0][1].Values[0], vector3df(0, 2, 0));
  EXPECT_EQ(mesh->MorphTargetNames[0], "mcShape");
  EXPECT_TRUE(mesh->HardwareSkinning);

  loaded->drop();
}

TEST_F(BinaryMesh, PartitionedRibbonRoundTrip) {
  CSkinnedMesh* mesh = new irr::scene::CSkinnedMeshCollada();
  // 45 joints are more than one palette can hold, since a palette of 21 is refused on loading, so
  // this mesh has to be split. That gives the writer a real chain where the hand-made mesh has one
  // vertex per part.
  qdmesh::BuildRibbon(mesh, 45);
  mesh->finalize();
  mesh->setHardwareSkinning(true);
  CBinarySkinMeshWriter writer;
  const std::string bytes = Write(writer, mesh);
  ASSERT_FALSE(bytes.empty());

  CBinarySkinMeshLoader loader(smgr);
  irr::scene::IAnimatedMesh* loaded = Load(loader, bytes);
  ASSERT_NE(loaded, nullptr);
  CSkinnedMesh* back = static_cast<CSkinnedMesh*>(loaded);
  u32 subs = 0;
  SSkinMeshBuffer* a = mesh->HardwareBuffers[0];
  SSkinMeshBuffer* b = back->HardwareBuffers[0];
  // Both chains advance together and the loop stops at the shorter one. The two null checks
  // afterwards turn a difference in length into a failure.
  for (; a && b; a = a->Next, b = b->Next, ++subs) {
    ASSERT_EQ(a->Vertices_Skinning.size(), b->Vertices_Skinning.size());
    ASSERT_EQ(a->Indices.size(), b->Indices.size());
    EXPECT_EQ(a->JointPalette, b->JointPalette);
    for (u32 v = 0; v < a->Vertices_Skinning.size(); ++v) {
      const irr::video::S3DVertexSkinning& x = a->Vertices_Skinning[v];
      const irr::video::S3DVertexSkinning& y = b->Vertices_Skinning[v];
      EXPECT_EQ(x.Pos, y.Pos);
      // The source mesh keeps its own coordinates, so the loaded ones are expected to be exchanged
      // exactly once.
      EXPECT_EQ(y.TCoords, irr::core::vector2df(1 - x.TCoords.Y, x.TCoords.X));
      EXPECT_EQ(0, memcmp(x.JointIndex, y.JointIndex, 4));
      EXPECT_EQ(0, memcmp(x.JointWeight, y.JointWeight, 16));
    }
  }
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_GE(subs, 3u);
  // the joints rebuild their bind pose from the stored local matrices
  for (u32 j = 0; j < 45; ++j)
    EXPECT_TRUE(back->AllJoints[j]->GlobalInversedMatrix.equals(mesh->AllJoints[j]->GlobalInversedMatrix)) << j;
  loaded->drop();
  mesh->drop();
}

// One-buffer skinned files, each with one part damaged.
struct SkinnedDamage {
  const char* what;
  std::function<void(SkinBufferBytes&, std::vector<std::pair<std::string, std::vector<uint32_t>>>& joints,
                      uint32_t& morphRecords)>
      change;
};

std::string SkinnedFile(const SkinnedDamage* damage) {
  SkinBufferBytes b;
  // Slots are positions in the palette, not joint numbers. With the palette {0, 2}, slot 1 means
  // joint 2, so a palette shortened to one entry leaves slot 1 pointing at nothing.
  const uint8_t slots[4] = {1, 0, 1, 1};
  const float weights[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  for (int v = 0; v < 3; ++v)
    b.skinningVertices.push_back(MeshBytes().skinVertex({float(v), 0, 0}, 0, 0, slots, weights).bytes);
  b.indices = {0, 1, 2};
  b.palette = {0, 2};
  // Three joints in a line: a has child 1 and b has child 2. Each has at most one parent, which is
  // the rule the hierarchy cases break.
  std::vector<std::pair<std::string, std::vector<uint32_t>>> joints = {{"a", {1}}, {"b", {2}}, {"c", {}}};
  uint32_t morphRecords = 1;
  if (damage) damage->change(b, joints, morphRecords);

  MeshBytes f;
  f.u32(1);
  b.write(f);
  f.u32(uint32_t(joints.size()));
  for (const auto& j : joints) qdtest::WriteJointBytes(f, j.first, j.first);
  for (const auto& j : joints) {
    f.u32(uint32_t(j.second.size()));
    for (uint32_t c : j.second) f.u32(c);
  }
  f.box({0, 0, 0}, {1, 1, 1}).u32(1);
  for (int i = 0; i < 5; ++i) f.boolean(true);
  f.u32(1).u32(morphRecords);
  // Each record moves vertex 2, the last of the three, so the undamaged file also covers the
  // highest vertex number allowed.
  for (uint32_t r = 0; r < morphRecords; ++r) f.u32(1).u16(2).u32(1).vec3({0, 1, 0});
  f.u32(1).str("target");
  return f.bytes;
}

TEST_F(BinaryMesh, SkinnedLoaderRefusesDamagedFiles) {
  CBinarySkinMeshLoader loader(smgr);
  irr::scene::IAnimatedMesh* ok = Load(loader, SkinnedFile(nullptr));
  ASSERT_NE(ok, nullptr);
  ok->drop();

  using Joints = std::vector<std::pair<std::string, std::vector<uint32_t>>>;
  const SkinnedDamage cases[] = {
      {"vertex type 5", [](SkinBufferBytes& b, Joints&, uint32_t&) { b.vertexType = 5; }},
      {"index beyond the vertices", [](SkinBufferBytes& b, Joints&, uint32_t&) { b.indices = {0, 1, 3}; }},
      {"palette of 21 joints",
       [](SkinBufferBytes& b, Joints& j, uint32_t&) {
         // Every entry names joint 0, which exists, and the slots in use stay in range, so only
         // the palette's length can cause the refusal.
         b.palette.assign(21, 0);
         j.resize(21);
       }},
      {"palette names a missing joint", [](SkinBufferBytes& b, Joints&, uint32_t&) { b.palette = {0, 3}; }},
      {"vertex slot beyond its palette", [](SkinBufferBytes& b, Joints&, uint32_t&) { b.palette = {0}; }},
      {"child index beyond the joints", [](SkinBufferBytes&, Joints& j, uint32_t&) { j[2].second = {3}; }},
      {"joint with two parents", [](SkinBufferBytes&, Joints& j, uint32_t&) { j[0].second = {1, 2}; }},
      {"joint its own child", [](SkinBufferBytes&, Joints& j, uint32_t&) { j[2].second = {2}; }},
      {"morph records not matching the sub-buffers", [](SkinBufferBytes&, Joints&, uint32_t& m) { m = 2; }},
      {"a next flag without a following record", [](SkinBufferBytes& b, Joints&, uint32_t&) { b.next = true; }},
  };
  for (const SkinnedDamage& c : cases) EXPECT_EQ(Load(loader, SkinnedFile(&c)), nullptr) << c.what;

  // a deep chain of joints: over the limit refused, at the limit loaded
  for (u32 depth : {256u, 257u}) {
    // Each joint is the only child of the one before it, so the depth equals the joint count. The
    // pair 256 and 257 pins the limit exactly: 256 levels load and 257 do not.
    const SkinnedDamage deep = {"deep", [depth](SkinBufferBytes&, Joints& j, uint32_t&) {
                                  j.resize(depth);
                                  for (u32 i = 0; i + 1 < depth; ++i) j[i].second = {i + 1};
                                }};
    irr::scene::IAnimatedMesh* m = Load(loader, SkinnedFile(&deep));
    EXPECT_EQ(m != nullptr, depth == 256u) << depth;
    if (m) m->drop();
  }

  const std::string good = SkinnedFile(nullptr);
  // The cuts give an empty file, part of the first count, a point inside the sub-buffer record,
  // the middle of the file, and a file that lacks only its last byte.
  for (size_t cut : {size_t(0), size_t(3), size_t(200), good.size() / 2, good.size() - 1})
    EXPECT_EQ(Load(loader, good.substr(0, cut)), nullptr) << "cut at " << cut;
}

}  // namespace

namespace {

TEST_F(BinaryMesh, SceneManagerLoadsBothFormatsByName) {
  // Registers the loaders with the scene manager, which then picks one by the file name. The calls
  // below never name a loader themselves.
  AddBinaryMeshLoaders(smgr);
  CSkinnedMesh* ribbon = new irr::scene::CSkinnedMeshCollada();
  qdmesh::BuildRibbon(ribbon, 3);
  ribbon->finalize();
  ribbon->setHardwareSkinning(true);
  CBinarySkinMeshWriter skinWriter;
  std::string skinned = Write(skinWriter, ribbon);
  ribbon->drop();
  irr::scene::SMesh* tri = TriangleMesh({irr::video::S3DVertex(0, 0, 0, 0, 0, 1, 0xFFFFFFFF, 0, 0),
                                         irr::video::S3DVertex(1, 0, 0, 0, 0, 1, 0xFFFFFFFF, 0, 0),
                                         irr::video::S3DVertex(0, 1, 0, 0, 0, 1, 0xFFFFFFFF, 0, 0)},
                                        {0, 1, 2});
  CBinaryMeshWriter plainWriter;
  std::string plain = Write(plainWriter, tri);
  tri->drop();

  // The memory file reads straight from the string and does not own it, so both strings must
  // outlive the files. The upper-case extension shows that the choice ignores case here too.
  irr::io::IReadFile* f1 = fs->createMemoryReadFile(&skinned[0], irr::s32(skinned.size()), "actor.BSM");
  irr::io::IReadFile* f2 = fs->createMemoryReadFile(&plain[0], irr::s32(plain.size()), "room.bm");
  // getMesh hands out a pointer that the scene manager's mesh cache keeps, so unlike the results
  // of Load these meshes are not dropped.
  irr::scene::IAnimatedMesh* a = smgr->getMesh(f1);
  irr::scene::IAnimatedMesh* b = smgr->getMesh(f2);
  f1->drop();
  f2->drop();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->getMeshType(), irr::scene::EAMT_SKINNED);
  EXPECT_EQ(b->getMesh(0)->getMeshBuffer(0)->getIndexCount(), 3u);
}

}  // namespace
