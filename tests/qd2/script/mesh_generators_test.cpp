// The mesh generators scripts call: vertex positions, texture coordinates,
// indices and normals of each shape, the mesh's one reference, and the
// refused counts.
#include <gtest/gtest.h>

#include <irrlicht.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "MeshGenerators.h"
#include "hooks/SysHooks.h"

namespace {

using irr::core::vector2df;
using irr::core::vector3df;
using irr::video::S3DVertex;
using irr::video::SColor;

// The four channels all differ, so a generator that swapped two of them would fail the colour
// check in the plane test.
const SColor kColour(0x80, 0x10, 0x20, 0x30);

// Owns the one reference a generator returns and drops it at the end of the test, also when an
// ASSERT leaves early. Null is accepted, so a test can still check for it, but the accessors below
// dereference the mesh and need a real one. Copying it would drop the same reference twice.
struct Generated {
  explicit Generated(irr::scene::IMesh* m) : mesh(m) {}
  ~Generated() {
    if (mesh) mesh->drop();
  }
  irr::scene::IMeshBuffer* buffer() const { return mesh->getMeshBuffer(0); }
  // The cast holds only for buffers of type EVT_STANDARD, which the first test checks for the
  // plane.
  const S3DVertex& v(irr::u32 i) const { return static_cast<const S3DVertex*>(buffer()->getVertices())[i]; }
  // Returns a copy, so whole index lists can be compared with == and sliced by iterators.
  std::vector<irr::u16> indices() const {
    const irr::u16* p = buffer()->getIndices();
    return std::vector<irr::u16>(p, p + buffer()->getIndexCount());
  }
  irr::scene::IMesh* mesh;
};

// Here w is the second texture coordinate, TCoords.Y. EXPECT rather than ASSERT lets one run
// report all the components that are off, with the label telling which vertex it was.
void ExpectVertex(const S3DVertex& v, vector3df pos, float u, float w, const char* what) {
  EXPECT_NEAR(v.Pos.X, pos.X, 1e-5) << what;
  EXPECT_NEAR(v.Pos.Y, pos.Y, 1e-5) << what;
  EXPECT_NEAR(v.Pos.Z, pos.Z, 1e-5) << what;
  EXPECT_NEAR(v.TCoords.X, u, 1e-5) << what;
  EXPECT_NEAR(v.TCoords.Y, w, 1e-5) << what;
}

TEST(MeshGenerators, PlaneAndVerticalQuads) {
  Generated plane(createPlaneMesh(2, 1, kColour, vector2df(0, 0), vector2df(1, 1)));
  ASSERT_NE(plane.mesh, nullptr);
  ASSERT_EQ(plane.mesh->getMeshBufferCount(), 1u);
  ASSERT_EQ(plane.buffer()->getVertexCount(), 4u);
  EXPECT_EQ(plane.buffer()->getVertexType(), irr::video::EVT_STANDARD);
  ExpectVertex(plane.v(0), {0, 0, 0}, 0, 0, "plane 0");
  ExpectVertex(plane.v(1), {2, 0, 0}, 1, 0, "plane 1");
  ExpectVertex(plane.v(2), {0, 1, 0}, 0, 1, "plane 2");
  ExpectVertex(plane.v(3), {2, 1, 0}, 1, 1, "plane 3");
  // Vertices run row by row from the origin, so the triangles share the diagonal 1-2. Both turn
  // counter-clockwise seen from +z, in agreement with the normal (0, 0, 1) below.
  EXPECT_EQ(plane.indices(), (std::vector<irr::u16>{0, 1, 2, 1, 3, 2}));
  for (irr::u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(plane.v(i).Color, kColour);
    EXPECT_EQ(plane.v(i).Normal, vector3df(0, 0, 1));
  }
  EXPECT_EQ(plane.mesh->getBoundingBox(), irr::core::aabbox3df(0, 0, 0, 2, 1, 0));
  EXPECT_EQ(plane.buffer()->getHardwareMappingHint_Vertex(), irr::scene::EHM_STATIC);
  EXPECT_EQ(plane.buffer()->getHardwareMappingHint_Index(), irr::scene::EHM_STATIC);

  // Centred on x, the texture turned: u follows the rows (y of uv), v the
  // columns (x of uv).
  Generated upright(createVerticalMesh(2, 1, kColour, vector2df(0, 0), vector2df(1, 1)));
  ExpectVertex(upright.v(0), {-1, 0, 0}, 0, 0, "vertical 0");
  // This is the bottom right corner: moving along x changes v and leaves u at 0, the reverse of
  // plane vertex 1.
  ExpectVertex(upright.v(1), {1, 0, 0}, 0, 1, "vertical 1");
  ExpectVertex(upright.v(2), {-1, 1, 0}, 1, 0, "vertical 2");
  ExpectVertex(upright.v(3), {1, 1, 0}, 1, 1, "vertical 3");
}

TEST(MeshGenerators, GridOfOneCellIsThePlaneWithItsOwnTextureAxes) {
  // The repeats 3 and 5 differ so that exchanged axes show: u grows to 3 up the rows and v to 5
  // along the columns.
  Generated grid(createPlaneMesh2(2, 1, 1, 1, kColour, 3, 5));
  ASSERT_NE(grid.mesh, nullptr);
  ExpectVertex(grid.v(0), {0, 0, 0}, 0, 0, "0");
  ExpectVertex(grid.v(1), {2, 0, 0}, 0, 5, "1");
  ExpectVertex(grid.v(2), {0, 1, 0}, 3, 0, "2");
  ExpectVertex(grid.v(3), {2, 1, 0}, 3, 5, "3");
  EXPECT_EQ(grid.indices(), (std::vector<irr::u16>{0, 1, 2, 1, 3, 2}));

  // Four columns and two rows need 5 * 3 = 15 vertices and 4 * 2 * 6 = 48 indices.
  Generated wide(createPlaneMesh2(4, 2, 4, 2, kColour, 1, 1));
  EXPECT_EQ(wide.buffer()->getVertexCount(), 15u);
  EXPECT_EQ(wide.buffer()->getIndexCount(), 48u);
  ExpectVertex(wide.v(14), {4, 2, 0}, 1, 1, "last");
  // The last cell starts at index (1 * 4 + 3) * 6 = 42. With a = 8 and a row stride of 5, its
  // corners are 8, 9, 13 and 14.
  const std::vector<irr::u16> idx = wide.indices();
  // Row 1, column 3: a = 1 * 5 + 3.
  EXPECT_EQ(std::vector<irr::u16>(idx.begin() + 42, idx.end()), (std::vector<irr::u16>{8, 9, 13, 9, 14, 13}));
}

TEST(MeshGenerators, CornerBandAndItsMirror) {
  // With these sizes c is 1, so the band is 2 thick and centred on the axes: its horizontal arm
  // spans y from -1 to 1 and starts at x = 1 - 10 = -9.
  const float a = 10, b = 6, t = 2, c = t / 2;
  Generated corner(createCornerMesh(a, b, t, kColour, vector2df(0, 0), vector2df(1, 1), false));
  Generated mirrored(createCornerMesh(a, b, t, kColour, vector2df(0, 0), vector2df(1, 1), true));
  ASSERT_NE(corner.mesh, nullptr);
  ASSERT_EQ(corner.buffer()->getVertexCount(), 8u);
  // Vertices 0 to 3 follow the inner edge and 4 to 7 the outer one. Quad i joins them as (i, i+1,
  // i+4) and (i+1, i+5, i+4), for i from 0 to 2.
  EXPECT_EQ(corner.indices(), (std::vector<irr::u16>{0, 1, 4, 1, 5, 4, 1, 2, 5, 2, 6, 5, 2, 3, 6, 3, 7, 6}));
  // The outer edge's bevel vertices.
  ExpectVertex(corner.v(5), {c - a / 3, c, 0}, 0.25f, 1, "outer bevel 1");
  // The bevel takes a third of an arm's length: here y = 1 - 6 / 3 = -1. Along the band u advances
  // by 0.25 per vertex, while v is 0 inside and 1 outside.
  ExpectVertex(corner.v(6), {c, c - b / 3, 0}, 0.5f, 1, "outer bevel 2");
  // The free ends: vertices 0 and 4 at x0 = c - a, the leg's end at c - b.
  ExpectVertex(corner.v(0), {c - a, c - t, 0}, 0, 0, "inner start");
  ExpectVertex(corner.v(4), {c - a, c, 0}, 0, 1, "outer start");
  ExpectVertex(corner.v(3), {c - t, c - b, 0}, 0.75f, 0, "inner end");
  for (irr::u32 i = 0; i < 8; ++i) {
    EXPECT_FLOAT_EQ(mirrored.v(i).Pos.X, -corner.v(i).Pos.X) << i;
    EXPECT_FLOAT_EQ(mirrored.v(i).Pos.Y, corner.v(i).Pos.Y) << i;
  }
}

TEST(MeshGenerators, RingOfNoCentreRadiusIsASphereWithOutwardNormals) {
  // Tube radius 2 around a centre circle of radius 0: the circle shrinks to the origin, so all
  // vertices lie 2 away from it.
  Generated ring(createCylinderMesh(2, 0, 8, 6, kColour, 1, 1));
  ASSERT_NE(ring.mesh, nullptr);
  ASSERT_EQ(ring.buffer()->getVertexCount(), 9u * 7u);
  ASSERT_EQ(ring.buffer()->getIndexCount(), 6u * 8u * 6u);
  for (irr::u32 i = 0; i < ring.buffer()->getVertexCount(); ++i) {
    const S3DVertex& v = ring.v(i);
    EXPECT_NEAR(v.Pos.getLength(), 2.f, 1e-5) << i;
    EXPECT_NEAR(v.Normal.getLength(), 1.f, 1e-5) << i;
    // A unit normal parallel to the position gives 2 here. An inward normal would give -2, so the
    // bound checks direction as well as alignment.
    EXPECT_GT(v.Normal.dotProduct(v.Pos), 1.9f) << i;
  }
  // Last column and row repeat the first in position, not in texture.
  EXPECT_TRUE(ring.v(8).Pos.equals(ring.v(0).Pos, 1e-5f));
  // The seam needs its own vertices: u must run on to 1.5, one full repeat past 0.5, or the last
  // column would squeeze the texture backwards.
  EXPECT_NEAR(ring.v(8).TCoords.X, 1.5f, 1e-6);
  EXPECT_NEAR(ring.v(0).TCoords.X, 0.5f, 1e-6);
  EXPECT_TRUE(ring.v(6 * 9).Pos.equals(ring.v(0).Pos, 1e-5f));
  EXPECT_NEAR(ring.v(6 * 9).TCoords.Y, 1.f, 1e-6);
  // First quad: (b+W+t, b+t+1, b+t), (b+W+t, b+W+t+1, b+t+1).
  const std::vector<irr::u16> idx = ring.indices();
  // With W = 8 columns the row stride is 9, so for b = 0 and t = 0 the quad's corners are 0, 1, 9
  // and 10.
  EXPECT_EQ(std::vector<irr::u16>(idx.begin(), idx.begin() + 6), (std::vector<irr::u16>{9, 1, 0, 9, 10, 1}));

  // A torus: every vertex lies r away from the centre circle of radius R.
  Generated torus(createCylinderMesh(1, 3, 12, 16, kColour, 1, 1));
  for (irr::u32 i = 0; i < torus.buffer()->getVertexCount(); ++i) {
    const vector3df p = torus.v(i).Pos;
    // The inner hypot is the distance from the y axis; less 3, it is the offset from the centre
    // circle within its plane. The outer one adds the height. The point (4, 0, 0) gives 1, and so
    // does (3, 1, 0).
    const float toCircle = std::hypot(std::hypot(p.X, p.Z) - 3.f, p.Y);
    EXPECT_NEAR(toCircle, 1.f, 1e-5) << i;
  }
}

// The call is stored, not its result, so that it runs inside the loop, where the sink is already
// listening.
struct GeneratorRefusal {
  const char* what;
  std::function<irr::scene::IMesh*()> make;
};

TEST(MeshGenerators, ZeroCountsAndTooManyVerticesAreRefusedWithOneLine) {
  // Indices are 16 bits wide, so a mesh may have at most 65,536 vertices. A grid of 65535 x 65535
  // has 65536 * 65536 = 2^32 of them, which is 0 in 32 bits and would pass a check done in that
  // width.
  const GeneratorRefusal cases[] = {
      {"grid of no columns", [] { return createPlaneMesh2(1, 1, 0, 4, kColour, 1, 1); }},
      {"grid of no rows", [] { return createPlaneMesh2(1, 1, 4, 0, kColour, 1, 1); }},
      {"ring of no columns", [] { return createCylinderMesh(1, 2, 0, 4, kColour, 1, 1); }},
      {"ring of no rows", [] { return createCylinderMesh(1, 2, 4, 0, kColour, 1, 1); }},
      {"grid 256 x 256 (66049 vertices)", [] { return createPlaneMesh2(1, 1, 256, 256, kColour, 1, 1); }},
      {"ring 65536 x 1", [] { return createCylinderMesh(1, 2, 65536, 1, kColour, 1, 1); }},
      // (n + 1)(m + 1) wraps to 0 in 32 bits: only a 64-bit product sees it.
      {"ring 2^32 - 1 x 2^32 - 1", [] { return createCylinderMesh(1, 2, 0xFFFFFFFFu, 0xFFFFFFFFu, kColour, 1, 1); }},
      {"grid 65535 x 65535", [] { return createPlaneMesh2(1, 1, 65535, 65535, kColour, 1, 1); }},
  };
  std::vector<std::string> lines;
  // The sink refers to the local lines, so it has to be replaced before the test returns. The loop
  // uses only EXPECT, which never leaves early, so the reset after it is reached.
  SysSetDebugOutputSink([&](const char* text) { lines.emplace_back(text); });
  for (const GeneratorRefusal& c : cases) {
    // Emptied per case, so the count below belongs to one call: a silent refusal fails as well as
    // one reported twice.
    lines.clear();
    EXPECT_EQ(c.make(), nullptr) << c.what;
    EXPECT_EQ(lines.size(), 1u) << c.what;
  }
  SysSetDebugOutputSink({});
  // The largest accepted: 65,536 vertices exactly.
  Generated largest(createPlaneMesh2(1, 1, 255, 255, kColour, 1, 1));
  ASSERT_NE(largest.mesh, nullptr);
  EXPECT_EQ(largest.buffer()->getVertexCount(), 65536u);
  const std::vector<irr::u16> idx = largest.indices();
  // 256 * 256 vertices end at index 65535, the highest a u16 can hold; one more vertex could not
  // be addressed.
  EXPECT_EQ(*std::max_element(idx.begin(), idx.end()), 65535);
}

TEST(MeshGenerators, MeshCarriesOneReferenceAndItsDropDeletesIt) {
  // Held as a plain pointer, since the test itself makes the final drop and looks at what that
  // returns.
  irr::scene::IMesh* mesh = createCylinderMesh(1, 2, 4, 4, kColour, 1, 1);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->getReferenceCount(), 1);
  irr::scene::IMeshBuffer* buffer = mesh->getMeshBuffer(0);
  EXPECT_EQ(buffer->getReferenceCount(), 1) << "only the mesh holds the buffer";
  // An extra reference keeps the buffer alive past the mesh, so its count can still be read after
  // the drop.
  buffer->grab();
  // Irrlicht's drop returns true only when it has deleted the object.
  EXPECT_TRUE(mesh->drop());
  EXPECT_EQ(buffer->getReferenceCount(), 1) << "the deleted mesh let its buffer go";
  buffer->drop();
}

}  // namespace
