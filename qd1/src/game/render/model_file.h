// "v102" item models: a relocated block ("SIR1": pointer fields are 4-byte
// addresses below 4 GiB) of textures (palette, one index byte per pixel,
// size 8 << code) and nodes (scale, translation, meshes of triangles and
// quads in 4.12 fixed point).  CheckModel walks every count, reference, size
// code and vertex stream against the block before anything reads it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace model {

// Field readers (little-endian); Ptr answers the 4-byte address stored at
// `at` as a pointer.
std::int16_t I16(const std::uint8_t* p, std::size_t at);
std::uint32_t U32(const std::uint8_t* p, std::size_t at);
const std::uint8_t* Ptr(const std::uint8_t* p, std::size_t at);

constexpr std::size_t kHeaderBytes = 40;
constexpr std::size_t kTextureRecordBytes = 32;
constexpr std::size_t kNodeBytes = 32;
constexpr std::size_t kMeshBytes = 16;
constexpr std::size_t kMaterialBytes = 12;
constexpr std::size_t kVertexBytes = 16;

// Counts and table entries of a checked model.
inline int TextureCount(const std::uint8_t* m) { return I16(m, 10); }
inline int NodeCount(const std::uint8_t* m) { return I16(m, 14); }
inline const std::uint8_t* TextureRecord(const std::uint8_t* m, int i) { return Ptr(Ptr(m, 20), 8 * i); }
inline const std::uint8_t* Node(const std::uint8_t* m, int i) { return Ptr(Ptr(m, 36), 8 * i); }
inline const std::uint8_t* Mesh(const std::uint8_t* node, int i) { return Ptr(Ptr(node, 28), 8 * i); }
inline int TextureWidth(const std::uint8_t* record) { return 8 << I16(record, 28); }
inline int TextureHeight(const std::uint8_t* record) { return 8 << I16(record, 30); }

}  // namespace model

// True when the model at `root` has the magic "v102" and everything it refers
// to lies inside [block, block + blockBytes): tables, records, palettes (as
// far as the pixels index them), pixels, materials and vertex streams of
// groups of 3 or 4 vertices.
bool CheckModel(const void* root, const void* block, std::size_t blockBytes);
