// Vertex and index storage of the engine: podarray on the counted device
// allocator, the skinning vertex and the vertex and index lists over them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include <irrlicht.h>

#include "qd2/platform/memory/SysMemory.h"

namespace {

using irr::u16;
using irr::u32;
using irr::core::podarray;
using irr::video::S3DVertex;
using irr::video::S3DVertexSkinning;

// Pushes one element at a time, so the array goes through the normal growth steps. A base other
// than 0 makes values easy to tell from zeroed memory or from another array's content.
podarray<u32> Filled(u32 n, u32 base = 0) {
  podarray<u32> a;
  for (u32 i = 0; i < n; ++i) a.push_back(base + i);
  return a;
}

void ExpectSequence(const podarray<u32>& a, u32 n, u32 base = 0) {
  // A wrong size leaves this helper at once, so the loop does not read past the end of a short
  // array.
  ASSERT_EQ(a.size(), n);
  for (u32 i = 0; i < n; ++i) EXPECT_EQ(a[i], base + i) << "at " << i;
}

TEST(PodArray, GrowsToSixteenThenDoubles) {
  struct Case {
    u32 pushes;
    u32 capacity;
  };
  // The cases sit on both sides of each step: 16 elements still fit the first block, the 17th
  // doubles it to 32 and the 33rd to 64. 65 pushes go through 16, 32 and 64 to reach 128.
  const Case cases[] = {{0, 0}, {1, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 64}, {65, 128}};
  for (const Case& c : cases) {
    podarray<u32> a = Filled(c.pushes);
    EXPECT_EQ(a.allocated_size(), c.capacity) << c.pushes << " pushes";
    ExpectSequence(a, c.pushes);
    EXPECT_EQ(a.pointer() == nullptr, c.pushes == 0);
  }
}

TEST(PodArray, StorageComesFromTheDeviceAllocatorAndGoesBack) {
  // Counts are compared with this starting value, since other live allocations may already be
  // included in it.
  const long before = SysDevBufferCount();
  {
    podarray<S3DVertex> a;
    EXPECT_EQ(SysDevBufferCount(), before);  // nothing allocated up front
    a.push_back(S3DVertex());
    EXPECT_EQ(SysDevBufferCount(), before + 1);
    // 41 elements take the capacity from 16 to 32 to 64. The count stays one above the start only
    // if each outgrown block is given back.
    for (int i = 0; i < 40; ++i) a.push_back(S3DVertex());  // grows twice
    EXPECT_EQ(SysDevBufferCount(), before + 1);
    podarray<S3DVertex> b(a);
    EXPECT_EQ(SysDevBufferCount(), before + 2);
  }
  // Both arrays have left their scope, so their destructors must have returned the two blocks.
  EXPECT_EQ(SysDevBufferCount(), before);
}

TEST(PodArray, SetUsedReallocatesToExactlyTheCountKeepingThePrefix) {
  struct Case {
    u32 filled, setTo;
  };
  // Covers shrinking, growing, an unchanged size, emptying and starting from nothing. For {20, 5}
  // the capacity drops from the grown 32 to exactly 5, without rounding to a growth step.
  const Case cases[] = {{20, 5}, {5, 20}, {16, 16}, {20, 0}, {0, 3}};
  for (const Case& c : cases) {
    podarray<u32> a = Filled(c.filled, 100);
    a.set_used(c.setTo);
    EXPECT_EQ(a.size(), c.setTo);
    EXPECT_EQ(a.allocated_size(), c.setTo);
    EXPECT_EQ(a.pointer() == nullptr, c.setTo == 0);
    // Only elements present both before and after are checked; for {5, 20} that is the first five,
    // and the content of the other fifteen is left open.
    for (u32 i = 0; i < c.setTo && i < c.filled; ++i) EXPECT_EQ(a[i], 100 + i);
  }
}

TEST(PodArray, ReallocateKeepsOrDropsContentOnRequest) {
  podarray<u32> kept = Filled(10);
  // Ten pushes leave a capacity of 16, so asking for 40 forces a move to a new block. The result
  // is 40 itself, not the next doubling.
  kept.reallocate(40, true);
  EXPECT_EQ(kept.allocated_size(), 40u);
  ExpectSequence(kept, 10);

  podarray<u32> dropped = Filled(10);
  dropped.reallocate(40, false);
  EXPECT_EQ(dropped.allocated_size(), 40u);
  EXPECT_EQ(dropped.size(), 10u);  // used count unchanged; content undefined
}

TEST(PodArray, AssignmentCopiesIntoExactStorage) {
  podarray<u32> src = Filled(20, 7);
  podarray<u32> dst = Filled(3, 900);
  // The source holds 20 elements in room for 32, but the destination gets room for 20: capacity is
  // not copied, and the three old values from 900 up are replaced.
  dst = src;
  ExpectSequence(dst, 20, 7);
  EXPECT_EQ(dst.allocated_size(), 20u);
  EXPECT_NE(dst.pointer(), src.pointer());
  src[0] = 12345;
  EXPECT_EQ(dst[0], 7u);  // independent storage
  dst = dst;              // self-assignment keeps it
  ExpectSequence(dst, 20, 7);
}

TEST(PodArray, AssigningAnEmptyArrayEmptiesTheDestination) {
  const long before = SysDevBufferCount();
  podarray<u32> dst = Filled(5);
  podarray<u32> empty;
  dst = empty;
  EXPECT_EQ(dst.size(), 0u);
  EXPECT_EQ(dst.allocated_size(), 0u);
  EXPECT_EQ(dst.pointer(), nullptr);
  // The starting count was taken before dst was filled, so equality means its block was released
  // and the empty array holds none.
  EXPECT_EQ(SysDevBufferCount(), before);
}

TEST(PodArray, AppendingItsOwnElementWhileGrowingIsSafe) {
  podarray<S3DVertex> a;
  for (u32 i = 0; i < 16; ++i) a.push_back(S3DVertex(float(i), 0, 0, 0, 0, 1, 0xFF00FF00, 0.5f, 0.25f));
  // The next push only tests the hard case if the block is full; with spare room nothing would
  // move.
  ASSERT_EQ(a.size(), a.allocated_size());
  // The argument refers to the block being replaced, so its value must be taken before that block
  // is freed.
  a.push_back(a[3]);  // the storage moves during this call
  ASSERT_EQ(a.size(), 17u);
  EXPECT_EQ(a.getLast(), a[3]);
  EXPECT_EQ(a.getLast().Pos.X, 3.0f);
}

TEST(SkinningVertex, LayoutAndS3DVertexView) {
  // 36 bytes of S3DVertex, 4 one-byte joint indices and 4 floats make 36 + 4 + 16 = 56, with no
  // padding.
  EXPECT_EQ(sizeof(S3DVertexSkinning), 56u);
  EXPECT_EQ(irr::video::getVertexPitchFromType(irr::video::EVT_SKINNING), 56u);
  EXPECT_EQ(irr::video::EVT_SKINNING, 3);

  S3DVertexSkinning v;
  EXPECT_EQ(v.Pos, irr::core::vector3df(0, 0, 0));
  EXPECT_EQ(v.Normal, irr::core::vector3df(0, 0, 0));
  EXPECT_EQ(v.TCoords, irr::core::vector2df(0, 0));
  v.Pos.set(1, 2, 3);
  v.Normal.set(0, 1, 0);
  v.Color = 0x80402010;
  v.TCoords.set(0.25f, 0.75f);
  // The values all differ, so swapped or shifted indices would be noticed.
  const irr::u8 idx[4] = {1, 2, 3, 19};
  const float w[4] = {0.5f, 0.25f, 0.125f, 0.125f};
  std::memcpy(v.JointIndex, idx, 4);
  std::memcpy(v.JointWeight, w, sizeof w);
  EXPECT_EQ(v.getType(), irr::video::EVT_SKINNING);

  const S3DVertex& view = v;
  EXPECT_EQ(view.Pos, v.Pos);
  EXPECT_EQ(view.Normal, v.Normal);
  EXPECT_EQ(view.Color, v.Color);
  EXPECT_EQ(view.TCoords, v.TCoords);

  // Bytes 36..55 hold the indices and weights the graphics card reads.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&v);
  EXPECT_EQ(std::memcmp(bytes + 36, idx, 4), 0);
  EXPECT_EQ(std::memcmp(bytes + 40, w, sizeof w), 0);

  // Copying must carry the joint data too, not just the S3DVertex part. Comparing raw bytes works
  // because the struct has no padding.
  S3DVertexSkinning copy = v;
  EXPECT_EQ(std::memcmp(&copy, &v, sizeof v), 0);
}

TEST(VertexLists, EachTypeHasItsStrideAndKeepsWholeVertices) {
  struct Case {
    irr::video::E_VERTEX_TYPE type;
    u32 stride;
  };
  // The first 36 bytes are common to all four types. Second texture coordinates add 8, tangent and
  // binormal add 24, and joint indices with weights add 20.
  const Case cases[] = {{irr::video::EVT_STANDARD, 36},
                        {irr::video::EVT_2TCOORDS, 44},
                        {irr::video::EVT_TANGENTS, 60},
                        {irr::video::EVT_SKINNING, 56}};
  for (const Case& c : cases) {
    const long before = SysDevBufferCount();
    {
      irr::scene::CVertexBuffer vb(c.type);
      EXPECT_EQ(vb.getType(), c.type);
      EXPECT_EQ(vb.stride(), c.stride);
      // A vertex of the list's own type handed through its S3DVertex view.
      unsigned char raw[64];
      // Multiplying by 7 gives 64 different byte values, so a truncated or misplaced copy cannot
      // match by chance. 64 bytes also cover the largest stride, 60.
      for (u32 i = 0; i < sizeof raw; ++i) raw[i] = static_cast<unsigned char>(i * 7 + 1);
      vb.push_back(*reinterpret_cast<S3DVertex*>(raw));
      vb.push_back(*reinterpret_cast<S3DVertex*>(raw));
      ASSERT_EQ(vb.size(), 2u);
      // Checks the second vertex, which is right only if the list both steps and copies by its
      // full stride instead of the 36 bytes of the parameter type.
      EXPECT_EQ(std::memcmp(static_cast<unsigned char*>(vb.getData()) + c.stride, raw, c.stride), 0);
      EXPECT_EQ(SysDevBufferCount(), before + 1);
      vb.set_used(1);
      EXPECT_EQ(vb.allocated_size(), 1u);
    }
    EXPECT_EQ(SysDevBufferCount(), before);
  }
}

TEST(VertexLists, ChangingTheTypeKeepsTheSharedPartAndZeroesTheRest) {
  irr::scene::CVertexBuffer vb(irr::video::EVT_STANDARD);
  for (u32 i = 0; i < 3; ++i)
    vb.push_back(S3DVertex(float(i), 2, 3, 0, 1, 0, 0xFF102030, 0.25f, 0.75f));
  struct Step {
    irr::video::E_VERTEX_TYPE to;
    u32 stride;
  };
  // Up to bigger types and back down: a smaller source vertex is never
  // read past its end.
  const Step steps[] = {{irr::video::EVT_SKINNING, 56}, {irr::video::EVT_TANGENTS, 60},
                        {irr::video::EVT_2TCOORDS, 44}, {irr::video::EVT_STANDARD, 36}};
  for (const Step& st : steps) {
    vb.setType(st.to);
    ASSERT_EQ(vb.getType(), st.to);
    ASSERT_EQ(vb.size(), 3u);
    for (u32 i = 0; i < 3; ++i) {
      const S3DVertex& v = vb[i];
      EXPECT_EQ(v.Pos, irr::core::vector3df(float(i), 2, 3));
      EXPECT_EQ(v.Color.color, 0xFF102030u);
      EXPECT_EQ(v.TCoords, irr::core::vector2df(0.25f, 0.75f));
      const auto* extra = reinterpret_cast<const unsigned char*>(&v) + 36;
      // Bytes past the shared 36 must be zero after every conversion: 20 of them for the skinning
      // type, 24 for tangents, 8 for the second coordinates. For the standard type the loop does
      // not run.
      for (u32 b = 0; b < st.stride - 36; ++b) EXPECT_EQ(extra[b], 0) << "byte " << 36 + b;
    }
  }
  // 9 is outside the known vertex types, so the list must keep its type and its three vertices.
  vb.setType(irr::video::E_VERTEX_TYPE(9));  // unknown: nothing changes
  EXPECT_EQ(vb.getType(), irr::video::EVT_STANDARD);
  EXPECT_EQ(vb.size(), 3u);
}

TEST(IndexLists, SixteenBitIndicesLiveOnTheDeviceAllocator) {
  const long before = SysDevBufferCount();
  {
    irr::scene::CIndexBuffer ib(irr::video::EIT_16BIT);
    for (u32 i = 0; i < 20; ++i) ib.push_back(i * 3);
    EXPECT_EQ(SysDevBufferCount(), before + 1);
    EXPECT_EQ(ib.stride(), 2u);
    EXPECT_EQ(ib[19], 57u);
    // Reading the raw data as u16 shows that the values, pushed as u32, are stored packed in two
    // bytes each: 5 * 3 = 15.
    EXPECT_EQ(static_cast<u16*>(ib.getData())[5], 15);
  }
  EXPECT_EQ(SysDevBufferCount(), before);
}

TEST(MeshBuffer, AppendCopiesVerticesAndOffsetsIndices) {
  const S3DVertex verts[2] = {S3DVertex(1, 2, 3, 0, 0, 1, 0xFFFFFFFF, 0, 0),
                              S3DVertex(4, 5, 6, 0, 0, 1, 0xFFFFFFFF, 1, 1)};
  const u16 idx[3] = {0, 1, 0};
  irr::scene::SMeshBuffer b;
  b.append(verts, 2, idx, 3);
  // The buffer already holds two vertices, so the second batch's indices {0, 1, 0} are stored as
  // {2, 3, 2} at positions 3 to 5.
  b.append(verts, 2, idx, 3);
  ASSERT_EQ(b.getVertexCount(), 4u);
  ASSERT_EQ(b.getIndexCount(), 6u);
  EXPECT_EQ(b.Vertices[3].Pos.X, 4.0f);
  EXPECT_EQ(b.Indices[4], 3);  // second batch moved past the first
  EXPECT_EQ(b.Indices[5], 2);
}

}  // namespace
