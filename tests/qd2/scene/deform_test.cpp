// Sprite9 "deform": where the points land (evenly laid, inner points moved
// by the program-wide noise, borders fixed), the grid path and the mesh
// buffer path, and the sizes it refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "CGraphics.h"
#include "CReleasePool.h"
#include "Letterbox.h"
#include "display/CSprite9.h"
#include "qd2/video/CVideoEx.h"
#include "CPerlinNoise.h"
#include "scene/Sprite9Deform.h"
#include "support/qd2game/recording_2d_driver.h"

namespace {

using irr::core::vector2df;

// Swaps the program-wide driver and letterbox for a recording driver and a 960 by 544 screen, and
// puts the old ones back afterwards.
class Deform : public testing::Test {
 protected:
  void SetUp() override {
    saved = g_VideoDriver;
    savedBox = g_Letterbox;
    g_VideoDriver = &driver;
    g_Letterbox = ComputeLetterbox(960, 544);
    CReleasePool::Install(new CReleasePool);
    driver.AddFake("grid.png", 64, 32);
    sprite = new CSprite9;
    sprite->Load("grid.png");
  }
  void TearDown() override {
    // The sprite is dropped while the release pool and the recording driver it was made under are
    // still installed.
    sprite->drop();
    CReleasePool::Install(nullptr);
    g_VideoDriver = saved;
    g_Letterbox = savedBox;
    qd2video::VideoEx().reset();
  }
  void Draw() {
    SDrawContext c;
    c.alpha = 255;
    c.width = 960;
    c.height = 544;
    sprite->DrawTree(c);
  }
  // Where "deform" puts point (l, j) of a columns by rows grid over
  // width by height.
  static vector2df Expected(int l, int j, int columns, int rows, float width, float height, float z, float amplitude,
                            int octaves) {
    // Asks the same program-wide noise object as the code under test, so the expected offsets need
    // no fixed table.
    CPerlinNoise& n = ProgramNoise();
    // The noise is sampled at l / columns, but the point is laid at l / (columns - 1). With 5
    // columns the last point samples at 0.8 and still lands on the full width.
    const float fx = static_cast<float>(l) / columns, fy = static_cast<float>(j) / rows;
    // The axes are judged apart: a point on the top border may slide sideways but not up or down.
    // Only the corners have neither offset.
    const bool innerX = l > 0 && l < columns - 1, innerY = j > 0 && j < rows - 1;
    const float dx = innerX ? static_cast<float>(n.get3D(fx, fy, z, octaves)) * 10.0f * amplitude : 0.0f;
    // The shift of 1000 in z takes the vertical offset from another slice of the noise, so the two
    // offsets differ.
    const float dy = innerY ? static_cast<float>(n.get3D(fx, fy, z + 1000.0f, octaves)) * 10.0f * amplitude : 0.0f;
    return vector2df(l * width / (columns - 1) + dx, j * height / (rows - 1) + dy);
  }

  qdtest::Recording2DDriver driver;
  irr::video::IVideoDriver* saved = nullptr;
  Letterbox savedBox;
  CSprite9* sprite = nullptr;
};

TEST_F(Deform, TwoByTwoGridKeepsItsCornersWithoutOffset) {
  // In a 2 by 2 grid each point is a corner, so even an amplitude of 5 moves nothing.
  ASSERT_TRUE(Sprite9Deform(*sprite, 300, 200, 2, 2, 1.5f, 2.0f, 5.0f, 4));
  EXPECT_EQ(sprite->pos_grid[0][0], vector2df(0, 0));
  EXPECT_EQ(sprite->pos_grid[0][1], vector2df(300, 0));
  EXPECT_EQ(sprite->pos_grid[1][0], vector2df(0, 200));
  EXPECT_EQ(sprite->pos_grid[1][1], vector2df(300, 200));
  EXPECT_EQ(sprite->hold_render_target, 1);
}

TEST_F(Deform, GridPathMovesInnerPointsAndDrawsThem) {
  // Never drawn: no mesh buffer, the points go into the grid.
  CSprite9 fresh;
  ASSERT_TRUE(fresh.SetMeshSize(5, 4));
  ASSERT_EQ(fresh.GetMeshBuffer(), nullptr);
  ASSERT_TRUE(Sprite9Deform(fresh, 400, 300, 5, 4, 0.25f, 3.0f, 2.0f, 3));
  EXPECT_EQ(fresh.dirty, 1);
  bool moved = false;
  for (int j = 0; j < 4; ++j)
    for (int l = 0; l < 5; ++l) {
      // The z of the noise is the product of two arguments, here 0.25 * 3.0 = 0.75. The next
      // argument, 2.0, is the amplitude.
      const vector2df e = Expected(l, j, 5, 4, 400.0f, 300.0f, 0.75f, 2.0f, 3);
      EXPECT_NEAR(fresh.pos_grid[j][l].X, e.X, 1e-4) << l << "," << j;
      EXPECT_NEAR(fresh.pos_grid[j][l].Y, e.Y, 1e-4) << l << "," << j;
      const vector2df even(l * 100.0f, j * 100.0f);
      // At least one point has to leave its even place; otherwise the comparison would also pass
      // with noise that is zero everywhere.
      moved = moved || (fresh.pos_grid[j][l] - even).getLength() > 1e-3f;
      if (j == 0 || j == 3) {
        EXPECT_EQ(fresh.pos_grid[j][l].Y, even.Y);
      }
      if (l == 0 || l == 4) {
        EXPECT_EQ(fresh.pos_grid[j][l].X, even.X);
      }
    }
  EXPECT_TRUE(moved);
}

TEST_F(Deform, BufferPathWritesVerticesInRowOrderAndKeepsScreenTargets) {
  // A screen-sized target would rebuild the geometry from the grid on every
  // draw; "deform" holds it for the next one.
  driver.AddFake("rt_screen", 960, 544, irr::video::ECF_A8R8G8B8, true);
  sprite->SetSprite9Texture(driver.getTexture("rt_screen"));
  ASSERT_TRUE(sprite->SetMeshSize(4, 3));
  for (int j = 0; j < 3; ++j)
    for (int l = 0; l < 4; ++l) sprite->SetVertice(l, j, vector2df(l * 10.0f, j * 10.0f), vector2df(0, 0));
  // This draw creates the mesh buffer. Without it "deform" would write to the grid, as in the test
  // above.
  Draw();
  ASSERT_NE(sprite->GetMeshBuffer(), nullptr);
  const CSprite9::Grid before = sprite->pos_grid;
  ASSERT_TRUE(Sprite9Deform(*sprite, 960, 544, 4, 3, 2.0f, 0.5f, 3.0f, 2));
  // The points went into the buffer only, and the grid keeps its old positions.
  EXPECT_EQ(sprite->pos_grid, before);
  Draw();
  ASSERT_EQ(driver.draws.size(), 2u);
  // The second draw still shows the deformed points, so the held target kept the geometry from
  // being rebuilt. Vertices lie row by row: point (l, j) is at j * 4 + l.
  const std::vector<irr::video::S3DVertex>& v = driver.draws[1].vertices;
  ASSERT_EQ(v.size(), 12u);
  for (int j = 0; j < 3; ++j)
    for (int l = 0; l < 4; ++l) {
      const vector2df e = Expected(l, j, 4, 3, 960.0f, 544.0f, 1.0f, 3.0f, 2);
      EXPECT_NEAR(v[j * 4 + l].Pos.X, e.X, 1e-3) << l << "," << j;
      EXPECT_NEAR(v[j * 4 + l].Pos.Y, e.Y, 1e-3) << l << "," << j;
      // The texture coordinates stay those of the grid.
      EXPECT_FLOAT_EQ(v[j * 4 + l].TCoords.X, l * 10.0f / 960.0f);
    }
  // The draw after that rebuilds from the grid again.
  Draw();
  // Vertex 5 is column 1 of row 1, an inner point. It is back at the grid's (0, 0), so the hold
  // lasted for one draw.
  EXPECT_EQ(driver.draws[2].vertices[5].Pos, irr::core::vector3df(0, 0, 0));
}

struct RefusedCase {
  const char* name;
  int meshColumns, meshRows;  // the grid the sprite has
  bool drawn;                 // whether a draw made its buffer first
  int columns, rows;          // what "deform" is asked for
};

class DeformRefused : public Deform, public testing::WithParamInterface<RefusedCase> {};

TEST_P(DeformRefused, ChangesNothing) {
  const RefusedCase& c = GetParam();
  ASSERT_TRUE(sprite->SetMeshSize(c.meshColumns, c.meshRows));
  // The quarter and half offsets match no evenly laid grid, so any point that was written would
  // show.
  for (int j = 0; j < c.meshRows; ++j)
    for (int l = 0; l < c.meshColumns; ++l) sprite->SetVertice(l, j, vector2df(1, 2), vector2df(l + 0.5f, j + 0.25f));
  if (c.drawn) Draw();
  // Cleared after the set-up, so that a 1 found later can come only from the refused call.
  sprite->dirty = 0;
  const CSprite9::Grid before = sprite->pos_grid;
  std::vector<irr::core::vector3df> vertices;
  // Cases that were not drawn have no buffer. The copy then stays empty, and the check at the end
  // is skipped as well.
  if (irr::scene::IMeshBuffer* b = sprite->GetMeshBuffer())
    for (irr::u32 i = 0; i < b->getVertexCount(); ++i) vertices.push_back(b->getPosition(i));
  EXPECT_FALSE(Sprite9Deform(*sprite, 100, 100, c.columns, c.rows, 1.0f, 1.0f, 1.0f, 2));
  EXPECT_EQ(sprite->pos_grid, before);
  EXPECT_EQ(sprite->dirty, 0);
  EXPECT_EQ(sprite->hold_render_target, 0);
  if (irr::scene::IMeshBuffer* b = sprite->GetMeshBuffer()) {
    for (irr::u32 i = 0; i < b->getVertexCount(); ++i) EXPECT_EQ(b->getPosition(i), vertices[i]);
  }
}

// One column or row would make the divisor columns - 1 or rows - 1 zero. BufferTooSmall asks for
// 16 points where the buffer has 9. 70000 * 70000 is 4,900,000,000, which no longer fits in 32
// bits, so a wrapped product could look like a usable size.
const RefusedCase kRefused[] = {
    {"OneColumn", 3, 3, false, 1, 3},       {"OneRow", 3, 3, false, 3, 1},
    {"NegativeSize", 3, 3, false, -4, 3},   {"GridTooNarrow", 3, 3, false, 4, 3},
    {"GridTooShort", 3, 3, false, 3, 4},    {"BufferTooSmall", 3, 3, true, 4, 4},
    {"HugeSize", 3, 3, false, 70000, 70000},
};

INSTANTIATE_TEST_SUITE_P(Sprite9, DeformRefused, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<RefusedCase>& i) { return std::string(i.param.name); });

}  // namespace
