/*
 * Reads the little-endian fields of an item model and verifies that everything the model refers to
 * lies inside its block. CheckModel follows the pointers from the header through the texture and
 * node tables down to pixels and vertices. At each level the count is checked first, then the
 * storage, and only then is the content read, so the checks themselves stay inside the block. The
 * first failure rejects the whole model.
 */
#include "game/render/model_file.h"

#include <cstring>

namespace model {

std::int16_t I16(const std::uint8_t* p, std::size_t at) {
  return static_cast<std::int16_t>(p[at] | (p[at + 1] << 8));
}

std::uint32_t U32(const std::uint8_t* p, std::size_t at) {
  return std::uint32_t(p[at]) | (std::uint32_t(p[at + 1]) << 8) | (std::uint32_t(p[at + 2]) << 16) |
         (std::uint32_t(p[at + 3]) << 24);
}

const std::uint8_t* Ptr(const std::uint8_t* p, std::size_t at) {
  return reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(U32(p, at)));
}

}  // namespace model

namespace {

using namespace model;

// Holds the block's bounds, against which the check functions test each pointer before following
// it.
class Checker {
 public:
  Checker(const std::uint8_t* block, std::size_t bytes) : begin_(block), end_(block + bytes) {}

  // The record `bytes` long at the pointer stored at p + at, or null.
  const std::uint8_t* Target(const std::uint8_t* p, std::size_t at, std::size_t bytes) const {
    const std::uint8_t* t = Ptr(p, at);
    return Inside(t, bytes) ? t : nullptr;
  }
  bool Inside(const std::uint8_t* p, std::size_t bytes) const {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    const auto b = reinterpret_cast<std::uintptr_t>(begin_), e = reinterpret_cast<std::uintptr_t>(end_);
    // Compares the bytes left after `p` instead of computing p + bytes, which could wrap. Integers
    // are used because ordering pointers that may not belong to the same block is not defined.
    return p && a >= b && a <= e && e - a >= bytes;
  }

 private:
  const std::uint8_t* begin_;
  const std::uint8_t* end_;
};

// Size codes 0 to 7 stand for 8 to 1024 pixels: codes 3 and 2 give 64 * 32 = 2048 index bytes. The
// palette's length is not looked up but derived from the highest index used: 15 requires 16
// colours, 32 bytes.
bool CheckTexture(const Checker& c, const std::uint8_t* record) {
  const int wcode = I16(record, 28), hcode = I16(record, 30);
  if (wcode < 0 || wcode > 7 || hcode < 0 || hcode > 7) return false;
  const std::size_t pixels = static_cast<std::size_t>(8 << wcode) * static_cast<std::size_t>(8 << hcode);
  const std::uint8_t* indexes = c.Target(record, 20, pixels);
  if (!indexes) return false;
  int highest = 0;
  for (std::size_t i = 0; i < pixels; ++i) {
    if (indexes[i] > highest) highest = indexes[i];
  }
  return c.Target(record, 12, 2 * static_cast<std::size_t>(highest + 1)) != nullptr;
}

bool CheckMesh(const Checker& c, const std::uint8_t* mesh) {
  if (!c.Target(mesh, 0, kMaterialBytes)) return false;
  const int groups = I16(mesh, 8);
  if (groups < 0) return false;
  const std::uint8_t* stream = Ptr(mesh, 12);
  // Groups vary in length and follow each other directly: 2 + 3 * 16 = 50 bytes for a triangle, 66
  // for a quad. A wrong vertex count would misplace every later group, so it ends the check.
  for (int g = 0; g < groups; ++g) {
    if (!c.Inside(stream, 2)) return false;
    const int n = I16(stream, 0);
    if (n != 3 && n != 4) return false;
    stream += 2;
    if (!c.Inside(stream, kVertexBytes * static_cast<std::size_t>(n))) return false;
    stream += kVertexBytes * static_cast<std::size_t>(n);
  }
  return true;
}

bool CheckNode(const Checker& c, const std::uint8_t* node) {
  const int meshes = I16(node, 26);
  if (meshes < 0) return false;
  // Without meshes the table pointer is not examined, so it must not be followed either.
  if (meshes == 0) return true;
  const std::uint8_t* table = c.Target(node, 28, 8 * static_cast<std::size_t>(meshes));
  if (!table) return false;
  for (int i = 0; i < meshes; ++i) {
    const std::uint8_t* mesh = c.Target(table, 8 * static_cast<std::size_t>(i), kMeshBytes);
    if (!mesh || !CheckMesh(c, mesh)) return false;
  }
  return true;
}

}  // namespace

bool CheckModel(const void* rootAddress, const void* block, std::size_t blockBytes) {
  const auto* root = static_cast<const std::uint8_t*>(rootAddress);
  const Checker c(static_cast<const std::uint8_t*>(block), blockBytes);
  // The header must be known to fit before its magic and counts are read.
  if (!c.Inside(root, kHeaderBytes) || std::memcmp(root, "v102", 4) != 0) return false;
  const int textures = TextureCount(root), nodes = NodeCount(root);
  // Negative counts must go before the size_t casts below, which would turn them into huge sizes.
  if (textures < 0 || nodes < 0) return false;
  if (textures > 0) {
    const std::uint8_t* table = c.Target(root, 20, 8 * static_cast<std::size_t>(textures));
    if (!table) return false;
    for (int i = 0; i < textures; ++i) {
      const std::uint8_t* record = c.Target(table, 8 * static_cast<std::size_t>(i), kTextureRecordBytes);
      if (!record || !CheckTexture(c, record)) return false;
    }
  }
  if (nodes > 0) {
    const std::uint8_t* table = c.Target(root, 36, 8 * static_cast<std::size_t>(nodes));
    if (!table) return false;
    for (int i = 0; i < nodes; ++i) {
      const std::uint8_t* node = c.Target(table, 8 * static_cast<std::size_t>(i), kNodeBytes);
      if (!node || !CheckNode(c, node)) return false;
    }
  }
  return true;
}
