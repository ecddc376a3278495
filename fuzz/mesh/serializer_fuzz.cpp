// The binary serializer over arbitrary bytes: every array, string, material
// and transform read stays inside the data, and a reader that runs out of
// data reports it.  What a whole sequence reads is written again and read
// back, so the writing side runs under the sanitizers too and the two sides
// agree on every value's size.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qd2/collada/SColladaTransform.h"
#include "qd2/mesh/CBinarySerializer.h"

namespace {

using Transform = SColladaTransform;

// One value of every kind the serializer handles.
struct Values {
  irr::core::stringc name;
  irr::u32 flags = 0;
  irr::core::podarray<irr::video::S3DVertex> v0;
  irr::core::podarray<irr::video::S3DVertexSkinning> v3;
  irr::core::podarray<irr::u16> idx;
  irr::video::SMaterial material;
  irr::core::array<irr::core::stringc> names;
  irr::core::array<irr::f32> floats;
  irr::core::array<irr::core::vector3df> vecs;
  irr::core::array<Transform> transforms;
  irr::core::matrix4 matrix;
  irr::scene::ISkinnedMesh::SWeight weight{};
};

// One call sequence covering every kind of value, in the serializer's mode.
void Sequence(CBinarySerializer& s, Values& v) {
  s.SerializeString(v.name);
  s.SerializeU32(v.flags);
  s.SerializeVertexArray(v.v0);
  s.SerializeVertexArray(v.v3);
  s.SerializeIndexArray(v.idx);
  s.SerializeMaterial(v.material, nullptr);
  s.SerializeStringArray(v.names);
  s.SerializeF32ArrayByElement(v.floats);
  s.SerializeVector3Array(v.vecs);
  s.SerializeTransformArray(v.transforms);
  s.SerializeMatrix(v.matrix);
  s.SerializeWeight(v.weight);
}

// Reads `size` bytes into `v`; false when the data ran out.
bool Read(const void* data, size_t size, Values& v) {
  CBinarySerializer s;
  s.Mode = ESM_READ;
  if (size) {
    s.Buffer = new irr::u8[size];
    std::memcpy(s.Buffer, data, size);
  }
  s.Capacity = s.Length = static_cast<irr::u32>(size);
  Sequence(s, v);
  if (s.Position > s.Length) __builtin_trap();
  return !s.hasFailed();
}

std::string Write(Values& v) {
  CBinarySerializer w;
  w.Mode = ESM_WRITE;
  Sequence(w, v);
  return std::string(reinterpret_cast<char*>(w.Buffer), w.Length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Values read;
  if (!Read(data, size, read)) return 0;
  // Whatever was read is written again and that reads back whole.
  const std::string again = Write(read);
  Values reread;
  if (!Read(again.data(), again.size(), reread)) __builtin_trap();
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  Values v;
  v.name = "mesh";
  v.flags = 3;
  v.v0.push_back(irr::video::S3DVertex(1, 2, 3, 0, 1, 0, 0xFFFFFFFF, 0.5f, 0.5f));
  irr::video::S3DVertexSkinning skin(v.v0[0]);
  std::memset(skin.JointIndex, 0, sizeof skin.JointIndex);
  std::memset(skin.JointWeight, 0, sizeof skin.JointWeight);
  v.v3.push_back(skin);
  for (int i = 0; i < 3; ++i) v.idx.push_back(0);
  v.names.push_back("joint");
  v.floats.push_back(1.f);
  v.vecs.push_back(irr::core::vector3df(1, 2, 3));
  v.transforms.push_back(Transform());
  v.transforms[0].Type = ECTT_ROTATE;
  v.transforms.push_back(Transform());
  v.transforms[1].Type = ECTT_MATRIX;
  v.weight.buffer_id = 0;
  v.weight.vertex_id = 0;
  v.weight.strength = 1.f;
  return {Write(v), std::string()};
}
