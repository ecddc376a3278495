/*
 * Turns a picture into a flat textured square and writes model descriptions as a relocatable
 * block. SquareModel reduces the picture to a palette with index pixels and returns a ModelSource,
 * which WriteModel lays out front to back. Pointers go through labels that can be used before they
 * are bound, so a table may refer to records written after it. A label has to be bound right where
 * its data begins.
 */
#include "picture/model_writer.h"

#include <map>
#include <stdexcept>
#include <string>

#include "picture/picture.h"

namespace picturetool {

namespace {

using sirtool::SirWriter;
using Label = SirWriter::Label;

void I16(SirWriter& w, std::int16_t v) { w.U16(static_cast<std::uint16_t>(v)); }

}  // namespace

std::string WriteModel(const ModelSource& m) {
  SirWriter w;
  const Label root = w.NewLabel(), textureTable = w.NewLabel(), nodeTable = w.NewLabel();
  std::vector<Label> records, palettes, pixels, nodes, meshTables;
  // Labels are made for all records up front because the tables and headers point ahead to them.
  for (size_t i = 0; i < m.textures.size(); ++i) {
    records.push_back(w.NewLabel());
    palettes.push_back(w.NewLabel());
    pixels.push_back(w.NewLabel());
  }
  for (size_t i = 0; i < m.nodes.size(); ++i) {
    nodes.push_back(w.NewLabel());
    meshTables.push_back(w.NewLabel());
  }

  w.Bind(root);
  w.Bytes("v102");
  w.Zero(6);
  // Counts go into 16-bit fields, so the lists must be short enough to fit.
  I16(w, static_cast<std::int16_t>(m.textures.size()));
  w.Zero(2);
  I16(w, static_cast<std::int16_t>(m.nodes.size()));
  w.Zero(4);
  w.Ptr(textureTable);
  w.Zero(12);
  w.Ptr(nodeTable);

  w.Bind(textureTable);
  for (Label r : records) {
    w.Ptr(r);
    w.Zero(4);
  }
  for (size_t i = 0; i < m.textures.size(); ++i) {
    const ModelTexture& t = m.textures[i];
    w.Bind(records[i]);
    w.Zero(12);
    w.Ptr(palettes[i]);
    w.Zero(4);
    w.Ptr(pixels[i]);
    w.Zero(4);
    I16(w, t.widthCode);
    I16(w, t.heightCode);
    w.Bind(palettes[i]);
    for (std::uint16_t c : t.palette) w.U16(c);
    w.Bind(pixels[i]);
    for (std::uint8_t p : t.pixels) w.U8(p);
    // Palette entries take two bytes and pixels one, so padding is needed before the next record's
    // pointers.
    w.Align(4);
  }

  w.Bind(nodeTable);
  for (Label n : nodes) {
    w.Ptr(n);
    w.Zero(4);
  }
  for (size_t i = 0; i < m.nodes.size(); ++i) {
    const ModelNode& n = m.nodes[i];
    w.Bind(nodes[i]);
    w.Zero(8);
    for (std::int16_t s : n.scale) I16(w, s);
    w.Zero(6);
    for (std::int16_t t : n.translation) I16(w, t);
    I16(w, static_cast<std::int16_t>(n.meshes.size()));
    w.Ptr(meshTables[i]);
    std::vector<Label> meshes, materials, streams;
    for (size_t k = 0; k < n.meshes.size(); ++k) {
      meshes.push_back(w.NewLabel());
      materials.push_back(w.NewLabel());
      streams.push_back(w.NewLabel());
    }
    w.Bind(meshTables[i]);
    for (Label mesh : meshes) {
      w.Ptr(mesh);
      w.Zero(4);
    }
    for (size_t k = 0; k < n.meshes.size(); ++k) {
      const ModelMesh& mesh = n.meshes[k];
      w.Bind(meshes[k]);
      w.Ptr(materials[k]);
      w.Zero(4);
      I16(w, static_cast<std::int16_t>(mesh.groups.size()));
      w.Zero(2);
      w.Ptr(streams[k]);
      w.Bind(materials[k]);
      w.Zero(8);
      w.U32(mesh.textured ? 1 : 0);
      w.Bind(streams[k]);
      // The stream has no end mark: the group count in the mesh record and the vertex count before
      // each group tell a reader where to stop.
      for (const auto& group : mesh.groups) {
        I16(w, static_cast<std::int16_t>(group.size()));
        for (const ModelVertex& v : group) {
          // Eight 16-bit values make 16 bytes a vertex, with three zeros between position and
          // texture coordinates.
          for (std::int16_t f : {v.x, v.y, v.z, std::int16_t(0), std::int16_t(0), std::int16_t(0), v.u, v.v}) I16(w, f);
        }
      }
      // A single four-vertex group takes 2 + 4 * 16 = 66 bytes, two short of a multiple of 4.
      w.Align(4);
    }
  }
  w.Root(root);
  return w.Finish(sirtool::SirFormat::kSir1);
}

}  // namespace picturetool

namespace picturetool {

namespace {

// Finds the code whose 8 << code equals the side, so 64 gives 3; other sizes throw, zero included.
std::int16_t SizeCode(int pixels) {
  for (std::int16_t code = 0; code <= 5; ++code)
    if ((8 << code) == pixels) return code;
  throw std::runtime_error("a model texture side must be 8, 16, 32, 64, 128 or 256 pixels, not " +
                           std::to_string(pixels));
}

}  // namespace

ModelSource SquareModel(const Picture& picture) {
  ModelTexture t;
  t.widthCode = SizeCode(picture.width());
  t.heightCode = SizeCode(picture.height());
  // Maps a reduced colour to its palette slot, numbered in order of first appearance.
  std::map<std::uint16_t, std::uint8_t> index;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const Rgba c = picture.At(x, y);
      // Red sits in the lowest bits: (255, 128, 0) gives 31 | 16 << 5 = 0x21F. Colours differing
      // only in their low three bits share a slot.
      const auto rgb555 = static_cast<std::uint16_t>((c.r >> 3) | (c.g >> 3) << 5 | (c.b >> 3) << 10);
      auto found = index.find(rgb555);
      if (found == index.end()) {
        // Checked before adding, so the slot number stays within 0..255 and fits a byte.
        if (t.palette.size() == 256) throw std::runtime_error("a model texture holds at most 256 colours");
        found = index.emplace(rgb555, static_cast<std::uint8_t>(t.palette.size())).first;
        t.palette.push_back(rgb555);
      }
      t.pixels.push_back(found->second);
    }
  }
  ModelMesh mesh;
  // Corners in 4.12 fixed point, texture coordinates in 1/128.
  mesh.groups.push_back({{-4096, 4096, 0, 0, 0}, {4096, 4096, 0, 128, 0}, {4096, -4096, 0, 128, 128},
                         {-4096, -4096, 0, 0, 128}});
  ModelNode node;
  node.meshes.push_back(mesh);
  ModelSource m;
  m.textures.push_back(t);
  m.nodes.push_back(node);
  return m;
}

}  // namespace picturetool
