// The binary serializer: the bytes each operation writes (checked against
// hand-made bytes), round trips through the same call sequence, the stored
// texture-coordinate exchange, the material record, and bounded reads of
// truncated and corrupt data.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qd2/collada/SColladaTransform.h"
#include "qd2/mesh/CBinarySerializer.h"
#include "support/test_env.h"

namespace {

using irr::f32;
using irr::u16;
using irr::u32;
using irr::u8;
using irr::core::stringc;
using irr::core::vector3df;
using Bytes = std::vector<u8>;

// Runs the calls on a fresh serializer in write mode and copies out the bytes up to Length.
// Capacity may be larger, and what lies beyond Length is not part of the result.
Bytes Written(const std::function<void(CBinarySerializer&)>& calls) {
  CBinarySerializer s;
  s.Mode = ESM_WRITE;
  calls(s);
  return Bytes(s.Buffer, s.Buffer + s.Length);
}

// A serializer in read mode over a copy of the bytes.
struct Reader {
  CBinarySerializer s;
  explicit Reader(const Bytes& bytes) {
    s.Mode = ESM_READ;
    if (!bytes.empty()) {
      // The buffer is exactly as large as the data, and Length and Capacity are set to match, so
      // there is no slack in which an overrun could hide. For empty input the buffer stays as the
      // serializer's constructor left it.
      s.Buffer = new u8[bytes.size()];
      std::memcpy(s.Buffer, bytes.data(), bytes.size());
    }
    s.Capacity = s.Length = static_cast<u32>(bytes.size());
  }
};

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Splits the value by shifts, so the expected bytes don't depend on the byte order of the machine
// running the test: 0x12345678 becomes 78 56 34 12.
Bytes U32(u32 v) { return {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)}; }
// Copies the bit pattern instead of converting the number: 1.0f has the bits 0x3F800000 and gives
// 00 00 80 3F.
Bytes F32(f32 f) {
  u32 bits;
  std::memcpy(&bits, &f, 4);
  return U32(bits);
}

// Pins the layout of each basic operation against literal bytes, which a round trip can't do,
// since a matching mistake in reading and writing would cancel out. Bools and enums take four
// bytes each, and strings carry a u32 length with no terminator.
TEST(BinarySerializer, SingleValuesAreLittleEndian) {
  struct Case {
    const char* what;
    std::function<void(CBinarySerializer&)> write;
    Bytes expected;
  };
  const Case cases[] = {
      {"u8", [](CBinarySerializer& s) { u8 v = 0xAB; s.SerializeU8(v); }, {0xAB}},
      {"u16", [](CBinarySerializer& s) { u16 v = 0x1234; s.SerializeU16(v); }, {0x34, 0x12}},
      {"u32", [](CBinarySerializer& s) { u32 v = 0x12345678; s.SerializeU32(v); }, {0x78, 0x56, 0x34, 0x12}},
      {"s32", [](CBinarySerializer& s) { irr::s32 v = -2; s.SerializeS32(v); }, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"f32", [](CBinarySerializer& s) { f32 v = 1.0f; s.SerializeF32(v); }, {0x00, 0x00, 0x80, 0x3F}},
      {"bool", [](CBinarySerializer& s) { bool v = true; s.SerializeBool(v); }, {1, 0, 0, 0}},
      {"enum", [](CBinarySerializer& s) { auto v = irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL_ADD; s.SerializeEnum(v); }, {14, 0, 0, 0}},
      {"empty string", [](CBinarySerializer& s) { stringc v; s.SerializeString(v); }, {0, 0, 0, 0}},
      {"string", [](CBinarySerializer& s) { stringc v("abc"); s.SerializeString(v); }, {3, 0, 0, 0, 'a', 'b', 'c'}},
      {"vector", [](CBinarySerializer& s) { vector3df v(1, 2, -1); s.SerializeVector3(v); },
       Concat({F32(1), F32(2), F32(-1)})},
      {"box", [](CBinarySerializer& s) { irr::core::aabbox3df b(1, 2, 3, 4, 5, 6); s.SerializeBox(b); },
       Concat({F32(1), F32(2), F32(3), F32(4), F32(5), F32(6)})},
      {"weight", [](CBinarySerializer& s) {
         // The three fields are stored one by one, 2 + 4 + 4 = 10 bytes, so no padding of the
         // struct in memory gets into the file.
         irr::scene::ISkinnedMesh::SWeight w;
         w.buffer_id = 2; w.vertex_id = 0x01020304; w.strength = 0.5f;
         s.SerializeWeight(w); },
       Concat({{2, 0}, U32(0x01020304), F32(0.5f)})},
      {"u16 array", [](CBinarySerializer& s) {
         irr::core::array<u16> a; a.push_back(1); a.push_back(0x0203); s.SerializeU16Array(a); },
       Concat({U32(2), {1, 0, 3, 2}})},
      {"string array", [](CBinarySerializer& s) {
         // The empty string still takes its four-byte length, which keeps the number of records
         // equal to the stored count.
         irr::core::array<stringc> a; a.push_back("x"); a.push_back(""); s.SerializeStringArray(a); },
       Concat({U32(2), U32(1), {'x'}, U32(0)})},
  };
  for (const Case& c : cases) EXPECT_EQ(Written(c.write), c.expected) << c.what;
}

// Element i sits at byte 4 * i, and the translation is expected in elements 3, 7 and 11, that is
// at bytes 12, 28 and 44. Code that takes the translation from elements 12 to 14 would misread
// these files.
TEST(BinarySerializer, MatrixIsStoredInTheEnginesElementOrder) {
  irr::core::matrix4 m;
  m.setTranslation(vector3df(1, 2, 3));
  const Bytes b = Written([&](CBinarySerializer& s) { s.SerializeMatrix(m); });
  ASSERT_EQ(b.size(), 64u);
  const Bytes one = F32(1), two = F32(2), three = F32(3);
  EXPECT_EQ(Bytes(b.begin() + 12, b.begin() + 16), one);  // element 3
  EXPECT_EQ(Bytes(b.begin() + 28, b.begin() + 32), two);  // element 7
  EXPECT_EQ(Bytes(b.begin() + 44, b.begin() + 48), three);  // element 11
}

TEST(BinarySerializer, ReadingGivesBackWhatTheSameCallsWrote) {
  u8 a8 = 7;
  u16 a16 = 65535;
  u32 a32 = 0xDEADBEEF;
  f32 af = -3.25f;
  bool ab = true;
  stringc as("hello"), ae;
  vector3df av(1, -2, 3.5f);
  irr::core::array<irr::core::vector3df> aVecs;
  aVecs.push_back(vector3df(1, 2, 3));
  irr::core::array<f32> aF;
  aF.push_back(0.5f);
  aF.push_back(2.f);
  irr::core::array<u32> aU;
  aU.push_back(9);
  irr::core::podarray<u16> aIdx;
  for (u16 i = 0; i < 20; ++i) aIdx.push_back(i * 3);
  irr::core::podarray<irr::video::S3DVertex2TCoords> aV2;
  aV2.push_back(irr::video::S3DVertex2TCoords(1, 2, 3, 0xFF00FF00, 0.1f, 0.2f, 0.3f, 0.4f));
  // One lambda serves both directions: it captures the variables by reference, and the
  // serializer's mode decides whether they are stored or filled. Reading therefore can't drift
  // from the order of writing, which matters because the data holds no tags to resynchronise on.
  auto sequence = [&](CBinarySerializer& s) {
    s.SerializeU8(a8);
    s.SerializeU16(a16);
    s.SerializeU32(a32);
    s.SerializeF32(af);
    s.SerializeBool(ab);
    s.SerializeString(as);
    s.SerializeString(ae);
    s.SerializeVector3(av);
    s.SerializeVector3Array(aVecs);
    s.SerializeF32ArrayByElement(aF);
    s.SerializeU32ArrayByElement(aU);
    s.SerializeIndexArray(aIdx);
    s.SerializeVertexArray(aV2);
  };
  const Bytes bytes = Written(sequence);
  // The originals are copied before they are cleared, since the read below fills the same
  // variables. Without the clearing, a read that did nothing would pass.
  const auto saved = std::make_tuple(a8, a16, a32, af, ab, std::string(as.c_str()), av);
  const irr::core::podarray<u16> savedIdx = aIdx;
  a8 = 0; a16 = 0; a32 = 0; af = 0; ab = false; as = ""; av = vector3df();
  aVecs.clear(); aF.clear(); aU.clear(); aIdx.clear(); aV2.clear();

  Reader r(bytes);
  sequence(r.s);
  EXPECT_FALSE(r.s.hasFailed());
  // All the data must be used up: bytes left over would mean that some call reads less than it
  // wrote.
  EXPECT_EQ(r.s.Position, r.s.Length);
  EXPECT_EQ(std::make_tuple(a8, a16, a32, af, ab, std::string(as.c_str()), av), saved);
  EXPECT_STREQ(ae.c_str(), "");
  ASSERT_EQ(aVecs.size(), 1u);
  EXPECT_EQ(aVecs[0], vector3df(1, 2, 3));
  ASSERT_EQ(aF.size(), 2u);
  EXPECT_EQ(aF[1], 2.f);
  ASSERT_EQ(aU.size(), 1u);
  EXPECT_EQ(aU[0], 9u);
  ASSERT_EQ(aIdx.size(), 20u);
  // Reading allocates for the stored count at once. Growing the array element by element could
  // leave spare room and a larger allocated size.
  EXPECT_EQ(aIdx.allocated_size(), 20u);
  // 20 indices of two bytes each make the 40 bytes compared.
  EXPECT_EQ(std::memcmp(aIdx.pointer(), savedIdx.pointer(), 40), 0);
  ASSERT_EQ(aV2.size(), 1u);
  EXPECT_EQ(aV2[0].TCoords2, irr::core::vector2df(0.3f, 0.4f));
}

// Both forms must give the same bytes, so data written by one can be read by the other, and a
// caller may switch between them without changing the file format.
TEST(BinarySerializer, ElementwiseAndBlockArraysShareTheirBytes) {
  irr::core::array<f32> f;
  f.push_back(1.5f);
  f.push_back(-2.f);
  EXPECT_EQ(Written([&](CBinarySerializer& s) { s.SerializeF32Array(f); }),
            Written([&](CBinarySerializer& s) { s.SerializeF32ArrayByElement(f); }));
  irr::core::array<u32> u;
  u.push_back(0x01020304);
  EXPECT_EQ(Written([&](CBinarySerializer& s) { s.SerializeU32Array(u); }),
            Written([&](CBinarySerializer& s) { s.SerializeU32ArrayByElement(u); }));
}

// A stored length of zero is not an error, but it doesn't empty the target either. Whoever reads
// into a string that has been used before must clear it first, or the old text survives.
TEST(BinarySerializer, StoredStringCountZeroLeavesTheTargetAlone) {
  Reader r(U32(0));
  stringc target("kept");
  r.s.SerializeString(target);
  EXPECT_STREQ(target.c_str(), "kept");
  EXPECT_FALSE(r.s.hasFailed());
}

// Writing exchanges the two texture coordinates in the caller's array itself, so saving changes
// its input, and a second save of the same array would start from the exchanged pair.
TEST(BinarySerializer, SkinningVerticesAreStoredWithExchangedTextureCoordinates) {
  irr::core::podarray<irr::video::S3DVertexSkinning> v;
  irr::video::S3DVertexSkinning vert;
  vert.Color = 0xFFFFFFFF;
  vert.TCoords.set(0.25f, 0.5f);
  std::memset(vert.JointIndex, 1, 4);
  for (f32& w : vert.JointWeight) w = 0.25f;
  v.push_back(vert);
  const Bytes b = Written([&](CBinarySerializer& s) { s.SerializeVertexArray(v); });
  // Four bytes of count, then one vertex of 56: 36 as in the standard vertex, 4 joint indices and
  // 4 weights of 4 bytes.
  ASSERT_EQ(b.size(), 4u + 56u);
  // Within the vertex, position and normal take 24 bytes and the colour 4, so the texture
  // coordinates start at 28. They were set to (0.25, 0.5) and are stored as 0.5, 0.25.
  EXPECT_EQ(Bytes(b.begin() + 4 + 28, b.begin() + 4 + 36), Concat({F32(0.5f), F32(0.25f)}));
  EXPECT_EQ(v[0].TCoords, irr::core::vector2df(0.5f, 0.25f));  // the array keeps them

  // Reading applies no inverse exchange.
  Reader r(b);
  irr::core::podarray<irr::video::S3DVertexSkinning> back;
  r.s.SerializeVertexArray(back);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].TCoords, irr::core::vector2df(0.5f, 0.25f));
  EXPECT_EQ(back[0].JointWeight[3], 0.25f);
}

// These sizes are part of the file format. The standard 36 bytes are eight floats and a colour;
// the second texture coordinates add 8, the tangent and binormal 24, and the skinning data 20. A
// type outside the known ones gives 0, which a caller must handle before dividing or allocating by
// it.
TEST(BinarySerializer, VertexSizesByType) {
  EXPECT_EQ(CBinarySerializer::VertexSize(irr::video::EVT_STANDARD), 36u);
  EXPECT_EQ(CBinarySerializer::VertexSize(irr::video::EVT_2TCOORDS), 44u);
  EXPECT_EQ(CBinarySerializer::VertexSize(irr::video::EVT_TANGENTS), 60u);
  EXPECT_EQ(CBinarySerializer::VertexSize(irr::video::EVT_SKINNING), 56u);
  EXPECT_EQ(CBinarySerializer::VertexSize(irr::video::E_VERTEX_TYPE(4)), 0u);
}

TEST(BinarySerializer, WriterGrowsByDoublingForBytesAndExactlyForBlocks) {
  CBinarySerializer s;
  s.Mode = ESM_WRITE;
  u8 b = 1;
  s.SerializeU8(b);
  EXPECT_EQ(s.Capacity, 16u);
  // With the first byte this makes 17, one more than the initial 16, so the capacity doubles to
  // 32.
  for (int i = 0; i < 16; ++i) s.SerializeU8(b);
  EXPECT_EQ(s.Capacity, 32u);
  u8 block[5] = {};
  // A block makes the capacity exactly what is needed, 17 + 5 = 22, even though 32 was already
  // there. The next single byte therefore has to grow the buffer again.
  s.SerializeBytes(block, 5);
  EXPECT_EQ(s.Length, 22u);
  EXPECT_EQ(s.Capacity, 22u);
  s.SerializeBytes(block, 0);
  EXPECT_EQ(s.Length, 22u);
}

// Gives the numeric fields values that differ from one another, so that two swapped fields show up
// in the byte comparison. Texture layers are left empty, which is why the tests can pass a null
// second argument.
irr::video::SMaterial SampleMaterial() {
  irr::video::SMaterial m;
  m.MaterialType = irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL_ADD;
  m.AmbientColor = 0x11223344;
  m.DiffuseColor = 0x80FF0000;
  m.EmissiveColor = 0x01020304;
  m.SpecularColor = 0xA0B0C0D0;
  m.Shininess = 2.f;
  m.MaterialTypeParam = 0.5f;
  m.MaterialTypeParam2 = 0.25f;
  m.Thickness = 3.f;
  m.ZBuffer = 2;
  m.AntiAliasing = 0;
  m.ColorMask = 0x5;
  m.ColorMaterial = 3;
  m.Wireframe = true;
  m.Lighting = false;
  m.FogEnable = true;
  return m;
}

TEST(BinarySerializer, MaterialRecordBytes) {
  irr::video::SMaterial m = SampleMaterial();
  const Bytes b = Written([&](CBinarySerializer& s) { s.SerializeMaterial(m, nullptr); });
  // Nine four-byte values fill bytes 0 to 35, the four small fields 36 to 39 and the nine flags 40
  // to 48. Three zero bytes bring the record to 52, a multiple of four, and the layer flag makes
  // it 53.
  const Bytes expected = Concat({U32(14), U32(0x11223344), U32(0x80FF0000), U32(0x01020304),
                                 U32(0xA0B0C0D0), F32(2.f), F32(0.5f), F32(0.25f), F32(3.f),
                                 // ZBuffer, AntiAliasing, ColorMask, ColorMaterial
                                 {2, 0, 5, 3},
                                 // Wireframe PointCloud Gouraud Lighting ZWrite Back Front Fog Normalize
                                 {1, 0, 1, 0, 1, 1, 0, 1, 0},
                                 {0, 0, 0},
                                 // no texture: the layer block is its flag alone
                                 {0}});
  EXPECT_EQ(b, expected);
}

TEST(BinarySerializer, MaterialReadsBackWithOpaqueWhiteDiffuse) {
  irr::video::SMaterial m = SampleMaterial();
  const Bytes b = Written([&](CBinarySerializer& s) { s.SerializeMaterial(m, nullptr); });
  Reader r(b);
  irr::video::SMaterial back;
  back.TextureOffset.set(0.5f, 0.5f);  // not stored: kept
  r.s.SerializeMaterial(back, nullptr);
  EXPECT_FALSE(r.s.hasFailed());
  // The diffuse colour is written as it is, here 0x80FF0000, but reading replaces it with opaque
  // white. A material thus doesn't survive a round trip unchanged, and the expected copy below has
  // to be adjusted before the comparison.
  EXPECT_EQ(back.DiffuseColor.color, 0xFFFFFFFFu);
  irr::video::SMaterial expected = m;
  expected.DiffuseColor = 0xFFFFFFFF;
  EXPECT_TRUE(back == expected);
  EXPECT_EQ(back.TextureOffset, irr::core::vector2df(0.5f, 0.5f));
  EXPECT_EQ(back.getTexture(0), nullptr);
}

TEST(BinarySerializer, MaterialFlagBytesKeepOnlyTheirLowBits) {
  irr::video::SMaterial m;
  Bytes b = Written([&](CBinarySerializer& s) { s.SerializeMaterial(m, nullptr); });
  // Each offset follows from the record layout: 36 bytes of values, then ZBuffer at 36,
  // AntiAliasing at 37 and the four bytes changed here. The inputs set extra high bits on purpose:
  // 0xFA is 11111010, whose low three bits give 2, and 0xFE would count as true if it were only
  // tested for being nonzero.
  b[38] = 0xF3;  // ColorMask: low four bits
  b[39] = 0xFA;  // ColorMaterial: low three bits
  b[40] = 0xFE;  // Wireframe: low bit 0
  b[41] = 0x03;  // PointCloud: low bit 1
  Reader r(b);
  irr::video::SMaterial back;
  r.s.SerializeMaterial(back, nullptr);
  EXPECT_EQ(back.ColorMask, 0x3);
  EXPECT_EQ(back.ColorMaterial, 0x2);
  EXPECT_FALSE(back.Wireframe);
  EXPECT_TRUE(back.PointCloud);
}

// A transform element of the scene animations.
using TestTransform = SColladaTransform;

TEST(BinarySerializer, TransformsStoreTheValuesTheirTypeUses) {
  struct Case {
    u32 type;
    u32 bytes;
  };
  // A record is a four-byte type, the values that type uses, and eight bytes that follow for every
  // type. Skew uses seven values, so 4 + 28 + 8 = 40. An unknown type such as 42 is still accepted
  // and simply stores no values.
  const Case cases[] = {{ECTT_LOOKAT, 4 + 36 + 8}, {ECTT_MATRIX, 4 + 64 + 8}, {ECTT_ROTATE, 4 + 16 + 8},
                        {ECTT_SCALE, 4 + 12 + 8},  {ECTT_SKEW, 4 + 28 + 8},   {ECTT_TRANSLATE, 4 + 12 + 8},
                        {ECTT_NONE, 4 + 8},        {ECTT_ROTATION_DEGREES, 4 + 12 + 8}, {42, 4 + 8}};
  for (const Case& c : cases) {
    TestTransform t;
    t.Type = c.type;
    for (u32 i = 0; i < 16; ++i) t.Values[i] = f32(i + 1);
    t.SwapYZ = 1;
    const Bytes b = Written([&](CBinarySerializer& s) { s.SerializeTransform(t); });
    EXPECT_EQ(b.size(), c.bytes) << "type " << c.type;
    EXPECT_TRUE(t.Recompute);
    TestTransform back;
    // Leftovers are planted in the target to show that reading a transform resets it: the old Sid
    // is cleared, although reading an empty string alone would keep it, and values the type
    // doesn't use become zero.
    back.Sid = "old";
    back.Values[15] = 99;
    Reader r(b);
    r.s.SerializeTransform(back);
    EXPECT_FALSE(r.s.hasFailed());
    EXPECT_EQ(back.Type, c.type);
    EXPECT_TRUE(back.SwapYZ);
    EXPECT_TRUE(back.Recompute);
    EXPECT_STREQ(back.Sid.c_str(), "");
    // Takes off the 12 bytes that are not values: for skew (40 - 12) / 4 = 7, so values 0 to 6
    // must come back as 1 to 7 and the other nine as zero.
    const u32 stored = (c.bytes - 12) / 4;
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(back.Values[i], i < stored ? f32(i + 1) : 0.f) << i;
  }
  TestTransform scale;
  scale.Type = ECTT_SCALE;
  scale.Values[0] = 1;
  scale.Values[1] = 2;
  scale.Values[2] = 3;
  // Spells out one record in full, because the loop above checks only sizes and a round trip,
  // neither of which would notice fields stored in another order.
  EXPECT_EQ(Written([&](CBinarySerializer& s) { s.SerializeTransform(scale); }),
            Concat({U32(3), F32(1), F32(2), F32(3), U32(1), U32(0)}));
}

// Streams that a reader must survive when cut short anywhere.
struct Stream {
  const char* what;
  // Each function creates its own variables, so the same one can write the full data and then read
  // it back from any cut copy.
  std::function<void(CBinarySerializer&)> calls;
};

std::vector<Stream> Streams() {
  return {
      {"string", [](CBinarySerializer& s) { stringc v("text"); s.SerializeString(v); }},
      {"u32 then string", [](CBinarySerializer& s) {
         u32 n = 7; stringc v("ab"); s.SerializeU32(n); s.SerializeString(v); }},
      {"vertex array", [](CBinarySerializer& s) {
         irr::core::podarray<irr::video::S3DVertex> a;
         const irr::video::S3DVertex v(1, 2, 3, 0, 0, 1, 0xFFFFFFFF, 0, 1);
         a.push_back(v); a.push_back(v);
         s.SerializeVertexArray(a); }},
      {"index array", [](CBinarySerializer& s) {
         irr::core::podarray<u16> a; a.push_back(1); a.push_back(2); s.SerializeIndexArray(a); }},
      {"string array", [](CBinarySerializer& s) {
         irr::core::array<stringc> a; a.push_back("one"); a.push_back("two"); s.SerializeStringArray(a); }},
      {"material", [](CBinarySerializer& s) { irr::video::SMaterial m; s.SerializeMaterial(m, nullptr); }},
      {"transform array", [](CBinarySerializer& s) {
         // The matrix type is chosen because it stores all sixteen values, which gives the most
         // positions at which a cut can fall inside one transform.
         irr::core::array<TestTransform> a; a.push_back(TestTransform()); a[0].Type = ECTT_MATRIX;
         s.SerializeTransformArray(a); }},
      {"matrix and box", [](CBinarySerializer& s) {
         irr::core::matrix4 m; irr::core::aabbox3df b; s.SerializeMatrix(m); s.SerializeBox(b); }},
  };
}

TEST(BinarySerializer, TruncatedDataFailsWithoutReadingPastTheEnd) {
  for (const Stream& st : Streams()) {
    const Bytes full = Written(st.calls);
    // Tries each length from zero to one byte short. Even the last byte must be missed: the
    // default material cut just before its final layer flag still has to fail.
    for (size_t len = 0; len < full.size(); ++len) {
      // An exact-size heap copy: a read past it is caught by the sanitizers.
      Reader r(Bytes(full.begin(), full.begin() + len));
      st.calls(r.s);
      EXPECT_TRUE(r.s.hasFailed()) << st.what << " cut to " << len;
      EXPECT_LE(r.s.Position, r.s.Length) << st.what;
    }
    // The uncut data must read without failure, otherwise a reader that always fails would satisfy
    // the loop above.
    Reader whole(full);
    st.calls(whole.s);
    EXPECT_FALSE(whole.s.hasFailed()) << st.what;
  }
}

TEST(BinarySerializer, CountsLargerThanTheDataAreRefused) {
  struct Case {
    const char* what;
    std::function<u32(CBinarySerializer&)> read;  // returns the element count
  };
  const Case cases[] = {
      {"vertices", [](CBinarySerializer& s) {
         irr::core::podarray<irr::video::S3DVertexTangents> a;
         // One element is present beforehand, so a result of zero shows that a refused read also
         // empties the array and doesn't leave old vertices behind.
         a.push_back(irr::video::S3DVertexTangents(0, 0, 0));
         s.SerializeVertexArray(a); return a.size(); }},
      {"indices", [](CBinarySerializer& s) {
         irr::core::podarray<u16> a; s.SerializeIndexArray(a); return a.size(); }},
      {"u16 array", [](CBinarySerializer& s) {
         irr::core::array<u16> a; s.SerializeU16Array(a); return a.size(); }},
      {"f32 array by element", [](CBinarySerializer& s) {
         irr::core::array<f32> a; s.SerializeF32ArrayByElement(a); return a.size(); }},
      {"strings", [](CBinarySerializer& s) {
         irr::core::array<stringc> a; s.SerializeStringArray(a); return a.size(); }},
      {"transforms", [](CBinarySerializer& s) {
         irr::core::array<TestTransform> a; s.SerializeTransformArray(a); return a.size(); }},
  };
  // A count of 0x40000000 elements followed by 8 bytes: nothing may be
  // allocated for it, and the reader fails.
  for (const Case& c : cases) {
    // The first count tests 32-bit overflow: 0x40000000 elements of 4 bytes, or vertices of 60,
    // give a byte size that wraps to 0 and would pass a plain comparison with the 8 bytes left.
    // The count 9 is the plain case, too large by one even at a single byte per element.
    for (u32 count : {0x40000000u, 0xFFFFFFFFu, 9u}) {
      Reader r(Concat({U32(count), {1, 2, 3, 4, 5, 6, 7, 8}}));
      EXPECT_EQ(c.read(r.s), 0u) << c.what << " count " << count;
      EXPECT_TRUE(r.s.hasFailed()) << c.what << " count " << count;
    }
  }
  // A string longer than what is left.
  Reader r(Concat({U32(100), {'a', 'b'}}));
  stringc s("before");
  r.s.SerializeString(s);
  EXPECT_TRUE(r.s.hasFailed());
  // Unlike the arrays above, a string that can't be read keeps its old text, so callers have to
  // look at hasFailed and not at the value.
  EXPECT_STREQ(s.c_str(), "before");
}

// A failed number read gives zero and not a mix of the bytes that were there, so callers never see
// a half-read value. The failure is sticky, which lets a long sequence of reads be checked once at
// its end.
TEST(BinarySerializer, AFailedReadZeroesTheTargetAndLaterReadsFailToo) {
  Reader r(Bytes{1, 2});
  u32 v = 0xFFFFFFFF;
  r.s.SerializeU32(v);
  EXPECT_EQ(v, 0u);
  EXPECT_TRUE(r.s.hasFailed());
  u8 b = 9;
  r.s.SerializeU8(b);  // a byte would be there, but the reader has failed
  EXPECT_EQ(b, 0);
  // An empty file: the first read already fails.
  Reader empty(Bytes{});
  f32 f = 1.f;
  empty.s.SerializeF32(f);
  EXPECT_TRUE(empty.s.hasFailed());
  EXPECT_EQ(f, 0.f);
}

TEST(BinarySerializer, FilesAreWrittenAndLoadedWhole) {
  irr::IrrlichtDevice* dev = irr::createDevice(irr::video::EDT_NULL);
  ASSERT_NE(dev, nullptr);
  irr::io::IFileSystem* fs = dev->getFileSystem();
  const std::string dir = qdtest::MakeTempDir("serializer");
  const std::string path = dir + "/data.bin", empty = dir + "/empty.bin";

  CBinarySerializer out;
  out.Mode = ESM_WRITE;
  stringc text("payload");
  u32 number = 42;
  out.SerializeString(text);
  out.SerializeU32(number);
  irr::io::IWriteFile* wf = fs->createAndWriteFile(path.c_str());
  ASSERT_NE(wf, nullptr);
  EXPECT_TRUE(out.SaveFile(wf));
  // Dropping the writer closes the file, which must happen before it is opened for reading further
  // down, or buffered bytes could be missing.
  wf->drop();
  CBinarySerializer nothing;
  nothing.Mode = ESM_WRITE;
  wf = fs->createAndWriteFile(empty.c_str());
  // Saving a serializer that holds nothing counts as success and leaves a file of zero bytes,
  // which the last part of the test loads again.
  EXPECT_TRUE(nothing.SaveFile(wf));
  wf->drop();
  EXPECT_EQ(qdtest::ReadFile(empty), "");

  CBinarySerializer in;
  irr::io::IReadFile* rf = fs->createAndOpenFile(path.c_str());
  ASSERT_NE(rf, nullptr);
  EXPECT_TRUE(in.LoadFile(rf));
  rf->drop();
  // The test never sets the mode of this serializer: LoadFile itself switches it to reading, so
  // the calls below fill their arguments.
  EXPECT_TRUE(in.IsReading());
  EXPECT_EQ(in.Length, 4u + 7u + 4u);
  stringc back;
  u32 n = 0;
  in.SerializeString(back);
  in.SerializeU32(n);
  EXPECT_STREQ(back.c_str(), "payload");
  EXPECT_EQ(n, 42u);
  EXPECT_FALSE(in.hasFailed());

  CBinarySerializer none;
  rf = fs->createAndOpenFile(empty.c_str());
  ASSERT_NE(rf, nullptr);
  // The result is not checked here. What counts is the state afterwards: reading mode at position
  // zero, with the first read failing as it does for any data that is too short.
  none.LoadFile(rf);
  rf->drop();
  EXPECT_EQ(none.Mode, u32(ESM_READ));
  EXPECT_EQ(none.Position, 0u);
  none.SerializeU32(n);
  EXPECT_TRUE(none.hasFailed());
  // Comes last because the file system belongs to the device and goes with it.
  dev->drop();
}

}  // namespace
