// "v102" item models as relocatable "SIR1" blocks (4-byte pointer fields),
// laid out as the program reads them: header, texture table and records
// (palette, index pixels, size codes), node table, nodes, mesh tables,
// meshes, materials and vertex streams (4.12 fixed point, u and v in 1/128).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sir/sir_writer.h"

namespace picturetool {

struct ModelVertex {
  std::int16_t x, y, z, u, v;
};

struct ModelMesh {
  bool textured = true;
  std::vector<std::vector<ModelVertex>> groups;  // 3 or 4 vertices each
};

struct ModelNode {
  std::int16_t scale[3] = {4096, 4096, 4096};
  std::int16_t translation[3] = {0, 0, 0};
  std::vector<ModelMesh> meshes;
};

struct ModelTexture {
  std::int16_t widthCode = 0, heightCode = 0;  // size 8 << code
  std::vector<std::uint16_t> palette;          // RGB555
  std::vector<std::uint8_t> pixels;            // rows top to bottom
};

struct ModelSource {
  std::vector<ModelTexture> textures;
  std::vector<ModelNode> nodes;
};

std::string WriteModel(const ModelSource& m);

}  // namespace picturetool

namespace picturetool {

class Picture;

// A flat item model: one node with one textured square facing the viewer,
// its texture `picture` turned into palette form.  The picture's sides must
// be 8 << n pixels (n 0..5) and it may hold at most 256 colours (alpha is
// dropped).  Throws std::runtime_error otherwise.
ModelSource SquareModel(const Picture& picture);

}  // namespace picturetool
