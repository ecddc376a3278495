// Input: a "v102" model file (a relocatable block).  It is relocated in a
// tagged-pool block as the file buffer does; a model that passes CheckModel
// is then walked as the drawing and texture conversion walk it, so a check
// that lets a bad reference through shows up as a read outside the block.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/render/model_file.h"
#include "picture/model_writer.h"
#include "relocated_block.h"

namespace {

uint32_t Walk(const uint8_t* m) {
  using namespace model;
  uint32_t sum = 0;
  for (int t = 0; t < TextureCount(m); ++t) {
    const uint8_t* record = TextureRecord(m, t);
    const uint8_t* palette = Ptr(record, 12);
    const uint8_t* pixels = Ptr(record, 20);
    const int n = TextureWidth(record) * TextureHeight(record);
    for (int i = 0; i < n; ++i) sum += static_cast<uint16_t>(I16(palette, 2u * pixels[i]));
  }
  for (int n = 0; n < NodeCount(m); ++n) {
    const uint8_t* node = Node(m, n);
    sum += static_cast<uint16_t>(I16(node, 8) + I16(node, 20));
    for (int k = 0; k < I16(node, 26); ++k) {
      const uint8_t* mesh = Mesh(node, k);
      sum += U32(Ptr(mesh, 0), 8);
      const uint8_t* stream = Ptr(mesh, 12);
      for (int g = 0; g < I16(mesh, 8); ++g) {
        const int count = I16(stream, 0);
        for (int v = 0; v < count * 8; ++v) sum += static_cast<uint16_t>(I16(stream, 2 + 2 * v));
        stream += 2 + 16 * count;
      }
    }
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WithRelocatedBlock(data, size, [](const uint8_t* root, size_t bytes) {
    if (CheckModel(root, root, bytes)) {
      volatile uint32_t sum = Walk(root);
      (void)sum;
    }
  });
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  picturetool::ModelSource m;
  picturetool::ModelTexture t;
  t.widthCode = 1;
  t.palette = {0x001F, 0x03E0, 0x7C00};
  t.pixels.assign(16 * 8, 2);
  m.textures.push_back(t);
  picturetool::ModelNode node;
  picturetool::ModelMesh mesh;
  mesh.groups.push_back({{0, 0, 0, 0, 0}, {4096, 0, 0, 128, 0}, {0, 4096, 0, 0, 128}});
  mesh.groups.push_back({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}, {0, 1, 0, 0, 1}});
  node.meshes.push_back(mesh);
  node.meshes.push_back(mesh);
  m.nodes.push_back(node);
  m.nodes.push_back(node);
  return {picturetool::WriteModel(m)};
}
