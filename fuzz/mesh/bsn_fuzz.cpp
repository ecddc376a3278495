// The scene-node file load over arbitrary bytes: it creates a tree or
// nothing at all, never a part of one.
#include <string>
#include <vector>

#include "fuzz/mesh/mesh_fuzz_device.h"
#include "qd2/mesh/BinarySceneNodes.h"
#include "tests/support/qd2files/mesh_bytes.h"

// Each input loads under an empty parent node of its own in the shared scene manager, so the
// parent's children show just what this load created. The seed is a small node tree, written
// record by record with Header for the fields the records share.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  irr::scene::ISceneManager* smgr = FuzzDevice()->getSceneManager();
  irr::scene::ISceneNode* parent = smgr->addEmptySceneNode();
  irr::io::IReadFile* file = FuzzFile(data, size, "fuzz.bsn");
  const bool ok = LoadBinarySceneNodes(file, parent);
  file->drop();
  if (!ok && !parent->getChildren().empty()) __builtin_trap();
  // The scene manager outlives the input; removing the parent takes the loaded tree with it.
  parent->remove();
  return 0;
}

namespace {

void Header(qdtest::MeshBytes& f, const char code[4], const std::string& name) {
  f.raw(std::string(code, 4)).str(name).s32(1);
  f.vec3({1, 2, 3}).vec3({0, 45, 0}).vec3({1, 1, 1});
  f.boolean(true).u32(1).s32(0).boolean(false);
}

}  // namespace

std::vector<std::string> QdFuzzSeeds() {
  qdtest::MeshBytes f;
  // Five counts the top-level records, though six are written: pivot is the child that group
  // announces with its final 1.
  f.u32(5);
  Header(f, "emty", "group");
  f.u32(0).u32(1);
  Header(f, "dmmy", "pivot");
  f.u32(0).u32(0);
  Header(f, "cam_", "eye");
  f.vec3({0, 0, 1}).vec3({0, 1, 0}).f32(1).f32(1.5f).f32(1).f32(100).boolean(false);
  f.u32(0).u32(0);
  Header(f, "lght", "sun");
  f.colorf(0, 0, 0, 1).colorf(1, 1, 1, 1).colorf(1, 1, 1, 1).vec3({1, 0, 0});
  f.f32(45).f32(0).f32(2).vec3({0, 0, 0}).vec3({0, 0, 1}).f32(100).u32(3).boolean(false);
  f.u32(1).material().u32(0);
  Header(f, "mesh", "box");
  f.str("").boolean(false);
  f.u32(1).material().u32(0);
  Header(f, "zzzz", "unknown");
  f.u32(0).u32(0);
  return {f.bytes, std::string()};
}
