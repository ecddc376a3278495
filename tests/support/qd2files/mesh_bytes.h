// A byte builder for the binary mesh, skinned-mesh and scene-node files:
// little-endian values, strings, vertices and the material record written field
// by field, without the engine's serializer, so that a misreading shared by the
// reader and the writer shows.  Every call appends and returns the builder.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qdtest {

// The material record's fields; the defaults are the engine's default
// material.
struct MaterialBytes {
  uint32_t type = 0;
  uint32_t ambient = 0xFFFFFFFF, diffuse = 0xFFFFFFFF, emissive = 0, specular = 0xFFFFFFFF;
  float shininess = 0, param = 0, param2 = 0, thickness = 1;
  uint8_t zbuffer = 1, antiAliasing = 1, colorMask = 0xF, colorMaterial = 1;
  // wireframe, point cloud, gouraud, lighting, z-write, backface, frontface, fog, normalize
  uint8_t flags[9] = {0, 0, 1, 1, 1, 1, 0, 0, 0};
  std::string texture;  // empty: no texture layer
};

struct Vec3 {
  float x, y, z;
};

class MeshBytes {
 public:
  std::string bytes;

  MeshBytes& u8(uint8_t v) {
    bytes.push_back(char(v));
    return *this;
  }
  MeshBytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
  MeshBytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
  MeshBytes& s32(int32_t v) { return u32(uint32_t(v)); }
  MeshBytes& f32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return u32(bits);
  }
  MeshBytes& boolean(bool v) { return u32(v ? 1 : 0); }
  MeshBytes& str(const std::string& s) {
    u32(uint32_t(s.size()));
    bytes += s;
    return *this;
  }
  MeshBytes& raw(const std::string& s) {
    bytes += s;
    return *this;
  }
  MeshBytes& vec3(Vec3 v) { return f32(v.x).f32(v.y).f32(v.z); }
  MeshBytes& box(Vec3 min, Vec3 max) { return vec3(min).vec3(max); }
  // 16 floats in stored order; identity() is the unit matrix.
  MeshBytes& matrix(const float m[16]) {
    for (int i = 0; i < 16; ++i) f32(m[i]);
    return *this;
  }
  MeshBytes& identity() {
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return matrix(m);
  }
  MeshBytes& color(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    return u32(uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b);
  }
  MeshBytes& colorf(float r, float g, float b, float a) { return f32(r).f32(g).f32(b).f32(a); }

  // A standard vertex: position, normal, colour, texture coordinates (36 bytes).
  MeshBytes& vertex(Vec3 pos, Vec3 normal, uint32_t argb, float u, float v) {
    return vec3(pos).vec3(normal).u32(argb).f32(u).f32(v);
  }
  // A skinning vertex: the standard part, four palette slots, four weights
  // (56 bytes).
  MeshBytes& skinVertex(Vec3 pos, float u, float v, const uint8_t slots[4], const float weights[4]) {
    vertex(pos, {0, 0, 1}, 0xFFFFFFFF, u, v);
    for (int k = 0; k < 4; ++k) u8(slots[k]);
    for (int k = 0; k < 4; ++k) f32(weights[k]);
    return *this;
  }

  // The 52-byte record and the texture-layer block.
  MeshBytes& material(const MaterialBytes& m = MaterialBytes()) {
    u32(m.type).u32(m.ambient).u32(m.diffuse).u32(m.emissive).u32(m.specular);
    f32(m.shininess).f32(m.param).f32(m.param2).f32(m.thickness);
    u8(m.zbuffer).u8(m.antiAliasing).u8(m.colorMask).u8(m.colorMaterial);
    for (uint8_t f : m.flags) u8(f);
    u8(0).u8(0).u8(0);
    if (m.texture.empty()) return u8(0);
    u8(1).str(m.texture);
    // wrap u, wrap v, bilinear, trilinear, anisotropy, LOD bias
    return u8(0).u8(0).boolean(true).boolean(false).u8(0).u8(0);
  }
};

// One skin buffer record of a skinned mesh file.
struct SkinBufferBytes {
  std::vector<std::string> skinningVertices;  // 56 bytes each (MeshBytes::skinVertex)
  std::vector<uint16_t> indices;
  std::vector<uint32_t> palette;
  uint32_t vertexType = 3;
  bool next = false;

  void write(MeshBytes& b) const {
    b.u32(0).u32(0);  // tangent vertices, twice
    b.u32(0);         // two-coordinate vertices
    b.u32(uint32_t(skinningVertices.size()));
    for (const std::string& v : skinningVertices) b.raw(v);
    b.u32(0);  // standard vertices
    b.u32(uint32_t(indices.size()));
    for (uint16_t i : indices) b.u16(i);
    b.u32(uint32_t(palette.size()));
    for (uint32_t p : palette) b.u32(p);
    b.identity();
    b.material();
    b.u32(vertexType);
    b.box({-1, -1, -1}, {1, 1, 1});
    b.u32(0).u32(0).boolean(true);
    b.u8(next ? 1 : 0);
  }
};

// One joint record: name, node name, local matrix (identity), attachments.
inline void WriteJointBytes(MeshBytes& b, const std::string& name, const std::string& nodeName) {
  b.str(name).str(nodeName).identity().u32(0);
}

// ---- scene-node files ("bsn") ----------------------------------------------
// A file is the root's child count, then each node record in pre-order: the
// head below, the payload of its type (cameraPayload, lightPayload; none for
// empty and cube nodes), the material count and materials, the child count.

struct NodeHeadBytes {
  std::string code;  // the four characters of the type code ("emty", "cube", "cam_", "lght")
  std::string name;
  int32_t id = -1;
  Vec3 position{0, 0, 0}, rotation{0, 0, 0}, scale{1, 1, 1};
  bool visible = true;
  uint32_t culling = 1;  // box
};

inline MeshBytes& WriteNodeHeadBytes(MeshBytes& b, const NodeHeadBytes& h) {
  b.raw(h.code.substr(0, 4)).str(h.name).s32(h.id);
  b.vec3(h.position).vec3(h.rotation).vec3(h.scale);
  return b.boolean(h.visible).u32(h.culling).s32(0).boolean(false);  // no debug data, not a debug object
}

// A camera: stored target and up, lens, target binding.
inline MeshBytes& WriteCameraPayloadBytes(MeshBytes& b, Vec3 target, float fov, float aspect, float nearValue,
                                          float farValue) {
  return b.vec3(target).vec3({0, 1, 0}).f32(fov).f32(aspect).f32(nearValue).f32(farValue).boolean(false);
}

// A light of `type` (0 point) with the given diffuse colour and radius.
inline MeshBytes& WriteLightPayloadBytes(MeshBytes& b, uint32_t type, float r, float g, float bl, float radius) {
  b.colorf(0, 0, 0, 1).colorf(r, g, bl, 1).colorf(1, 1, 1, 1).vec3({1, 0, 0});
  return b.f32(45).f32(0).f32(2).vec3({0, 0, 0}).vec3({0, 0, 1}).f32(radius).u32(type).boolean(false);
}

}  // namespace qdtest
