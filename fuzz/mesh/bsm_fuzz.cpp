// The skinned mesh loader over arbitrary bytes: a mesh or null; a loaded
// mesh keeps the partition's promises (indices within the vertices, palette
// slots within the palette, palettes within the joints), so skinning it for a
// node stays in bounds.
#include <string>
#include <vector>

#include <CSkinnedMesh.h>
#include <SHMSpecial.h>

#include "fuzz/mesh/mesh_fuzz_device.h"
#include "qd2/mesh/CBinaryMeshLoader.h"
#include "tests/support/qd2files/mesh_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  irr::scene::ISceneManager* smgr = FuzzDevice()->getSceneManager();
  CBinarySkinMeshLoader loader(smgr);
  irr::io::IReadFile* file = FuzzFile(data, size, "fuzz.bsm");
  irr::scene::IAnimatedMesh* mesh = loader.createMesh(file);
  file->drop();
  if (!mesh) return 0;
  irr::scene::CSkinnedMesh* skinned = static_cast<irr::scene::CSkinnedMesh*>(mesh);
  for (irr::u32 c = 0; c < skinned->HardwareBuffers.size(); ++c)
    for (irr::scene::SSkinMeshBuffer* b = skinned->HardwareBuffers[c]; b; b = b->Next) {
      for (irr::u32 i = 0; i < b->Indices.size(); ++i)
        if (b->Indices[i] >= b->getVertexCount()) __builtin_trap();
      for (irr::u32 p = 0; p < b->JointPalette.size(); ++p)
        if (b->JointPalette[p] >= skinned->getJointCount()) __builtin_trap();
    }
  // skin it for a node driven by one scene node, with every morph weight set
  irr::scene::IAnimatedMeshSceneNode* node = smgr->addAnimatedMeshSceneNode(mesh);
  if (node) {
    irr::scene::SHMSpecial* s = node->getHardwareSkinningData();
    irr::scene::ISceneNode* joint = smgr->addEmptySceneNode();
    joint->setPosition(irr::core::vector3df(0, 1, 0));
    joint->updateAbsolutePosition();
    for (irr::u32 j = 0; j < skinned->getJointCount(); ++j) s->JointNodes.push_back(joint);
    irr::core::array<irr::f32> weights;
    for (irr::u32 t = 0; t < skinned->MorphRecords.size(); ++t) weights.push_back(0.5f);
    s->setMorphWeights(weights);
    skinned->skinMesh(node);
    node->render();
    node->remove();
    joint->remove();
  }
  mesh->drop();
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  qdtest::MeshBytes f;
  f.u32(1);
  for (int sub = 0; sub < 2; ++sub) {
    qdtest::SkinBufferBytes b;
    const uint8_t slots[4] = {1, 0, 1, 1};
    const float weights[4] = {0.75f, 0.25f, 0.75f, 0.75f};
    for (int v = 0; v < 3; ++v)
      b.skinningVertices.push_back(qdtest::MeshBytes().skinVertex({float(v), float(sub), 0}, 0, 0, slots, weights).bytes);
    b.indices = {0, 1, 2};
    b.palette = {0, 1};
    b.next = sub == 0;
    b.write(f);
  }
  f.u32(2);
  qdtest::WriteJointBytes(f, "root", "root_node");
  qdtest::WriteJointBytes(f, "arm", "arm_node");
  f.u32(1).u32(1).u32(0);  // root has the child arm
  f.box({0, 0, 0}, {2, 1, 0}).u32(1);
  for (int i = 0; i < 5; ++i) f.boolean(i != 1);
  f.u32(2);  // two targets, two records each
  for (int t = 0; t < 2; ++t) {
    f.u32(2);
    for (int r = 0; r < 2; ++r) f.u32(1).u16(uint16_t(r)).u32(1).vec3({0, 0.5f, 0});
  }
  f.u32(2).str("faceShapeA").str("faceShapeB");
  return {f.bytes, std::string()};
}
