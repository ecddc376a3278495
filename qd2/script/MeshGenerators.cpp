/*
 * Builds quads, grids, corner bands and rings as single-buffer Irrlicht meshes. Each generator
 * fills a new buffer with vertices row by row, joins neighbouring rows with two triangles per
 * cell, and hands the buffer to Finish, which wraps it in a mesh. The two generators with
 * caller-chosen counts ask GridAccepted first, because the 16-bit indices limit how many vertices
 * a buffer can address.
 */
#include "MeshGenerators.h"

#include <cmath>
#include <cstdint>

#include "hooks/SysHooks.h"

namespace {

using irr::f32;
using irr::u16;
using irr::u32;
using irr::core::vector2df;
using irr::core::vector3df;
using irr::video::S3DVertex;
using irr::video::SColor;

// 16-bit indices run from 0 to 65535, which makes 65536 addressable vertices.
const std::uint64_t kMaxVertices = 65536;
const f32 kTwoPi = 6.2831855f;

// Counts of a grid or ring: both at least 1 and at most 65,536 vertices.
bool GridAccepted(const char* function, u32 columns, u32 rows) {
  if (columns == 0 || rows == 0) {
    SysDebugPrintf("%s: a count of 0 (%u x %u) makes no mesh\n", function, columns, rows);
    return false;
  }
  // A count beyond 65,535 alone is too many (and would overflow even the
  // 64-bit product at 2^32 - 1 each).
  const std::uint64_t vertices = (std::uint64_t(columns) + 1) * (std::uint64_t(rows) + 1);
  // 255 x 255 cells need 256 * 256 = 65536 vertices and just pass; 256 x 255 need 65792 and are
  // refused.
  if (columns >= kMaxVertices || rows >= kMaxVertices || vertices > kMaxVertices) {
    SysDebugPrintf("%s: %u x %u cells need more than 65536 vertices\n", function, columns, rows);
    return false;
  }
  return true;
}

S3DVertex Vertex(f32 x, f32 y, f32 z, SColor colour, f32 u, f32 v) {
  return S3DVertex(x, y, z, 0.f, 0.f, 1.f, colour, u, v);
}

void AddTriangle(irr::scene::SMeshBuffer* b, u32 i0, u32 i1, u32 i2) {
  b->Indices.push_back(static_cast<u16>(i0));
  b->Indices.push_back(static_cast<u16>(i1));
  b->Indices.push_back(static_cast<u16>(i2));
}

// The common end: boxes, the mesh takes the buffer, static mapping.
irr::scene::IMesh* Finish(irr::scene::SMeshBuffer* buffer) {
  // The buffer's box comes first, because the mesh box is later merged from the boxes of its
  // buffers.
  buffer->recalculateBoundingBox();
  irr::scene::SMesh* mesh = new irr::scene::SMesh();
  mesh->addMeshBuffer(buffer);
  mesh->setHardwareMappingHint(irr::scene::EHM_STATIC, irr::scene::EBT_VERTEX_AND_INDEX);
  mesh->recalculateBoundingBox();
  // The mesh took its own reference in addMeshBuffer; this gives up the one from `new`, leaving
  // the mesh as sole owner.
  buffer->drop();
  return mesh;
}

f32 Mix(f32 from, f32 to, f32 k) { return from + (to - from) * k; }

// The quad of createPlaneMesh and createVerticalMesh: 2 x 2 vertices row by
// row, triangles (0, 1, 2) and (1, 3, 2).
irr::scene::IMesh* Quad(f32 w, f32 h, f32 x0, SColor colour, const vector2df& uv0, const vector2df& uv1,
                        bool turned) {
  irr::scene::SMeshBuffer* b = new irr::scene::SMeshBuffer();
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      // When turned, u follows the rows and v the columns, which lays the texture on its side.
      // With uv0 (0, 0) and uv1 (1, 1), the vertex at i = 0, j = 1 gets (0, 1) instead of (1, 0).
      const f32 u = turned ? Mix(uv0.Y, uv1.Y, f32(i)) : Mix(uv0.X, uv1.X, f32(j));
      const f32 v = turned ? Mix(uv0.X, uv1.X, f32(j)) : Mix(uv0.Y, uv1.Y, f32(i));
      b->Vertices.push_back(Vertex(j * w + x0, i * h, 0.f, colour, u, v));
    }
  }
  AddTriangle(b, 0, 1, 2);
  AddTriangle(b, 1, 3, 2);
  return Finish(b);
}

}  // namespace

irr::scene::IMesh* createPlaneMesh(f32 w, f32 h, SColor colour, const vector2df& uv0, const vector2df& uv1) {
  return Quad(w, h, 0.f, colour, uv0, uv1, false);
}

irr::scene::IMesh* createVerticalMesh(f32 w, f32 h, SColor colour, const vector2df& uv0, const vector2df& uv1) {
  return Quad(w, h, -w / 2, colour, uv0, uv1, true);
}

irr::scene::IMesh* createPlaneMesh2(f32 w, f32 h, u32 nx, u32 ny, SColor colour, f32 tu, f32 tv) {
  if (!GridAccepted("createPlaneMesh2", nx, ny)) return nullptr;
  irr::scene::SMeshBuffer* b = new irr::scene::SMeshBuffer();
  // Both loops include their upper bound, as n cells need n + 1 lines of vertices. u grows with
  // the row up to tu and v with the column up to tv.
  for (u32 i = 0; i <= ny; ++i)
    for (u32 j = 0; j <= nx; ++j)
      b->Vertices.push_back(Vertex(j * w / nx, i * h / ny, 0.f, colour, i * tu / ny, j * tv / nx));
  const u32 W = nx + 1;
  for (u32 r = 0; r < ny; ++r) {
    for (u32 k = 0; k < nx; ++k) {
      // The cell's first corner; a + W lies one row further. With nx = 2, the cell r = 0, k = 1
      // has a = 1 and gives (1, 2, 4) and (2, 5, 4).
      const u32 a = r * W + k;
      AddTriangle(b, a, a + 1, a + W);
      AddTriangle(b, a + 1, a + W + 1, a + W);
    }
  }
  return Finish(b);
}

irr::scene::IMesh* createCornerMesh(f32 a, f32 bLeg, f32 t, SColor colour, const vector2df& uv0,
                                    const vector2df& uv1, bool mirror) {
  irr::scene::SMeshBuffer* b = new irr::scene::SMeshBuffer();
  const f32 c = t / 2;
  const f32 x0 = c - a;
  const f32 third = 0.33333334f;
  for (int i = 0; i < 2; ++i) {
    // g is 1 on the inner edge of the band and 0 on the outer. With a = bLeg = 6 and t = 2, the
    // outer edge runs (-5, 1), (-1, 1), (1, -1), (1, -5) and the inner one (-5, -1), (-1.8, -1),
    // (-1, -1.8), (-1, -5), so the bend is cut off at a slant.
    const f32 g = f32(1 - i);
    const f32 xs[4] = {x0, x0 + (2.f / 3.f) * a - 0.4f * t * g, x0 + a - g * t, x0 + a - g * t};
    const f32 ys[4] = {c - g * t, c - g * t, c - bLeg * third - 0.4f * t * g, c - bLeg};
    for (int j = 0; j < 4; ++j) {
      const f32 x = mirror ? -xs[j] : xs[j];
      b->Vertices.push_back(Vertex(x, ys[j], 0.f, colour, Mix(uv0.X, uv1.X, j * 0.25f), Mix(uv0.Y, uv1.Y, f32(i))));
    }
  }
  // Three quads join the four columns; adding 4 to an index gives the same column on the outer
  // edge.
  for (u32 k = 0; k < 3; ++k) {
    AddTriangle(b, k, k + 1, k + 4);
    AddTriangle(b, k + 1, k + 5, k + 4);
  }
  return Finish(b);
}

irr::scene::IMesh* createCylinderMesh(f32 r, f32 R, u32 n, u32 m, SColor colour, f32 tu, f32 tv) {
  if (!GridAccepted("createCylinderMesh", n, m)) return nullptr;
  irr::scene::SMeshBuffer* b = new irr::scene::SMeshBuffer();
  b->Vertices.reallocate(4 * n * m);
  b->Indices.reallocate(6 * n);
  // The last ring lies on the first, and the last vertex of each ring on its first. The doubles
  // let texture coordinates run on to the seam: with tu = 1, u goes from 0.5 to 1.5.
  for (u32 i = 0; i <= m; ++i) {
    const f32 theta = i * kTwoPi / m;
    for (u32 j = 0; j <= n; ++j) {
      const f32 phi = j * kTwoPi / n;
      // Distance from the y axis: R reaches the centre of the tube and r is the tube's own radius.
      const f32 rho = R + r * std::cos(phi);
      S3DVertex v(rho * std::cos(theta), r * std::sin(phi), rho * std::sin(theta), 0.f, 0.f, 0.f, colour,
                  j * tu / n + 0.5f, i * tv / m);
      const double x = v.Pos.X, y = v.Pos.Y, z = v.Pos.Z;
      const double length2 = x * x + y * y + z * z;
      v.Normal = v.Pos;
      // Within 0.0001 of the origin the length is too small to divide by; with R equal to r, the
      // vertices at phi = pi land there.
      if (std::fabs(length2) > 0.00000001) {
        const double k = 1.0 / std::sqrt(length2);
        v.Normal.set(f32(x * k), f32(y * k), f32(z * k));
      }
      b->Vertices.push_back(v);
    }
  }
  const u32 W = n + 1;
  for (u32 k = 0; k < m; ++k) {
    const u32 base = k * W;
    for (u32 t = 0; t < n; ++t) {
      // With n = 2 the first cell gives (3, 1, 0) and (3, 4, 1), where 3 and 4 belong to the next
      // ring.
      AddTriangle(b, base + W + t, base + t + 1, base + t);
      AddTriangle(b, base + W + t, base + W + t + 1, base + t + 1);
    }
  }
  return Finish(b);
}
