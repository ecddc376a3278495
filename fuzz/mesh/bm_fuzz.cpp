// The static mesh loader over arbitrary bytes: a mesh or null, and a loaded
// mesh's indices lie within its vertices.
#include <string>
#include <vector>

#include "fuzz/mesh/mesh_fuzz_device.h"
#include "qd2/mesh/CBinaryMeshLoader.h"
#include "tests/support/qd2files/mesh_bytes.h"

// The input is wrapped as a memory file and given to the loader, and each index of a loaded mesh
// is compared with its buffer's vertex count; a trap turns a broken promise into a crash the
// fuzzer records.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CBinaryMeshLoader loader(FuzzDevice()->getSceneManager());
  irr::io::IReadFile* file = FuzzFile(data, size, "fuzz.bm");
  irr::scene::IAnimatedMesh* mesh = loader.createMesh(file);
  // Dropped before the null test, so a rejected input releases its file too.
  file->drop();
  if (!mesh) return 0;
  irr::scene::IMesh* m = mesh->getMesh(0);
  for (irr::u32 b = 0; b < m->getMeshBufferCount(); ++b) {
    const irr::scene::IMeshBuffer* mb = m->getMeshBuffer(b);
    for (irr::u32 i = 0; i < mb->getIndexCount(); ++i)
      if (mb->getIndices()[i] >= mb->getVertexCount()) __builtin_trap();
  }
  mesh->drop();
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  qdtest::MeshBytes f;
  // Two buffers follow, one with plain and one with skinned vertices. Each has indices 0, 1, 2 and
  // 3 vertices, so the highest index, 2, passes the check.
  f.u32(2);
  f.u32(0).u32(3).u16(0).u16(1).u16(2).u32(3);
  for (int i = 0; i < 3; ++i) f.vertex({float(i), 1, 0}, {0, 0, 1}, 0xFFFFFFFF, 0.5f, 0);
  f.material().box({0, 0, 0}, {2, 1, 0});
  qdtest::MaterialBytes textured;
  textured.texture = "wall.png";
  f.u32(3).u32(3).u16(0).u16(1).u16(2).u32(3);
  const uint8_t slots[4] = {0, 1, 0, 0};
  const float weights[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  for (int i = 0; i < 3; ++i) f.skinVertex({0, float(i), 0}, 0, 1, slots, weights);
  f.material(textured).box({0, 0, 0}, {0, 2, 0});
  return {f.bytes, std::string()};
}
