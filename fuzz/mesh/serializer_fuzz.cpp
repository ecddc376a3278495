// The binary serializer's reads over arbitrary bytes: every array, string,
// material and transform read stays inside the data, and a reader that runs
// out of data reports it.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qd2/mesh/CBinarySerializer.h"

namespace {

struct Transform {
  irr::u32 Type = ESTT_NONE;
  irr::f32 Values[16] = {};
  irr::core::stringc Sid;
  bool SwapYZ = false;
  bool Recompute = false;
};

// One call sequence covering every kind of read; the same calls write the
// seeds.
void Sequence(CBinarySerializer& s) {
  irr::core::stringc name;
  s.SerializeString(name);
  irr::u32 flags = 0;
  s.SerializeU32(flags);
  irr::core::podarray<irr::video::S3DVertex> v0;
  s.SerializeVertexArray(v0);
  irr::core::podarray<irr::video::S3DVertexSkinning> v3;
  s.SerializeVertexArray(v3);
  irr::core::podarray<irr::u16> idx;
  s.SerializeIndexArray(idx);
  irr::video::SMaterial m;
  s.SerializeMaterial(m, nullptr);
  irr::core::array<irr::core::stringc> names;
  s.SerializeStringArray(names);
  irr::core::array<irr::f32> f;
  s.SerializeF32ArrayByElement(f);
  irr::core::array<irr::core::vector3df> vecs;
  s.SerializeVector3Array(vecs);
  irr::core::array<Transform> t;
  s.SerializeTransformArray(t);
  irr::core::matrix4 mat;
  s.SerializeMatrix(mat);
  irr::scene::ISkinnedMesh::SWeight w;
  s.SerializeWeight(w);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CBinarySerializer s;
  s.Mode = ESM_READ;
  if (size) {
    s.Buffer = new irr::u8[size];
    std::memcpy(s.Buffer, data, size);
  }
  s.Capacity = s.Length = static_cast<irr::u32>(size);
  Sequence(s);
  if (s.Position > s.Length) __builtin_trap();
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  std::vector<std::string> seeds;
  CBinarySerializer w;
  w.Mode = ESM_WRITE;
  irr::core::stringc name("mesh");
  w.SerializeString(name);
  irr::u32 flags = 3;
  w.SerializeU32(flags);
  irr::core::podarray<irr::video::S3DVertex> v0;
  v0.push_back(irr::video::S3DVertex(1, 2, 3, 0, 1, 0, 0xFFFFFFFF, 0.5f, 0.5f));
  w.SerializeVertexArray(v0);
  irr::core::podarray<irr::video::S3DVertexSkinning> v3;
  irr::video::S3DVertexSkinning skin(v0[0]);
  std::memset(skin.JointIndex, 0, sizeof skin.JointIndex);
  std::memset(skin.JointWeight, 0, sizeof skin.JointWeight);
  v3.push_back(skin);
  w.SerializeVertexArray(v3);
  irr::core::podarray<irr::u16> idx;
  idx.push_back(0);
  idx.push_back(0);
  idx.push_back(0);
  w.SerializeIndexArray(idx);
  irr::video::SMaterial m;
  w.SerializeMaterial(m, nullptr);
  irr::core::array<irr::core::stringc> names;
  names.push_back("joint");
  w.SerializeStringArray(names);
  irr::core::array<irr::f32> f;
  f.push_back(1.f);
  w.SerializeF32ArrayByElement(f);
  irr::core::array<irr::core::vector3df> vecs;
  vecs.push_back(irr::core::vector3df(1, 2, 3));
  w.SerializeVector3Array(vecs);
  irr::core::array<Transform> t;
  t.push_back(Transform());
  t[0].Type = ESTT_ROTATE;
  t.push_back(Transform());
  t[1].Type = ESTT_MATRIX;
  w.SerializeTransformArray(t);
  irr::core::matrix4 mat;
  w.SerializeMatrix(mat);
  irr::scene::ISkinnedMesh::SWeight wt;
  wt.buffer_id = 0;
  wt.vertex_id = 0;
  wt.strength = 1.f;
  w.SerializeWeight(wt);
  seeds.push_back(std::string(reinterpret_cast<char*>(w.Buffer), w.Length));
  seeds.push_back(std::string());
  return seeds;
}
