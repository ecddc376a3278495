// The 2D display classes on a recording driver: the geometry and colours
// they hand to draw2DMeshBuffer, the textures they give the release pool,
// the screen copies of captures and the cursor's turning matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CGame.h"
#include "CGraphics.h"
#include "CReleasePool.h"
#include "Letterbox.h"
#include "display/CCapture.h"
#include "display/CCursor.h"
#include "display/CRect.h"
#include "display/CSprite.h"
#include "display/CSprite9.h"
#include "qd2/video/CVideoEx.h"
#include "support/qd2game/recording_2d_driver.h"

namespace {

using irr::core::vector2df;

class Sprites : public testing::Test {
 protected:
  void SetUp() override {
    saved = g_VideoDriver;
    savedBox = g_Letterbox;
    g_VideoDriver = &driver;
    g_Letterbox = ComputeLetterbox(960, 544);
    CReleasePool::Install(new CReleasePool);
  }
  void TearDown() override {
    CReleasePool::Install(nullptr);
    g_VideoDriver = saved;
    g_Letterbox = savedBox;
    qd2video::VideoEx().reset();
  }
  // Draws a root object alone at the origin.
  static void Draw(CDisplayObject& o, std::int32_t alpha = 255) {
    SDrawContext c;
    c.alpha = alpha;
    c.width = 960;
    c.height = 544;
    o.DrawTree(c);
  }
  bool Pooled(const irr::video::ITexture* t) {
    CReleasePool* pool = CReleasePool::Instance();
    // The pool drops what it holds on Update: a pooled texture loses one
    // reference there.
    const irr::s32 count = t->getReferenceCount();
    pool->Update(nullptr);
    return t->getReferenceCount() < count;
  }

  qdtest::Recording2DDriver driver;
  irr::video::IVideoDriver* saved = nullptr;
  Letterbox savedBox;
};

// Grid tables: points row by row, two triangles a cell; a single row or
// column has points but no triangles.
struct GridCase {
  const char* name;
  irr::s32 columns, rows;
  std::vector<irr::u16> indices;
};

void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

class GridTables : public Sprites, public testing::WithParamInterface<GridCase> {};

TEST_P(GridTables, PointsAndTrianglesFollowTheGrid) {
  const GridCase& c = GetParam();
  driver.AddFake("grid.png", 64, 32);
  CSprite9* s = new CSprite9;
  s->Load("grid.png");
  ASSERT_TRUE(s->SetMeshSize(c.columns, c.rows));
  for (irr::s32 r = 0; r < c.rows; ++r)
    for (irr::s32 col = 0; col < c.columns; ++col)
      s->SetVertice(col, r, vector2df(col * 16.0f, r * 8.0f), vector2df(col * 100.0f, r * 10.0f + 1.0f));
  s->pos.set(7.0f, 9.0f);
  Draw(*s);
  ASSERT_EQ(driver.draws.size(), 1u);
  const qdtest::Recorded2DDraw& d = driver.draws[0];
  ASSERT_EQ(d.vertices.size(), static_cast<std::size_t>(c.columns * c.rows));
  for (irr::s32 r = 0; r < c.rows; ++r)
    for (irr::s32 col = 0; col < c.columns; ++col) {
      const irr::video::S3DVertex& v = d.vertices[r * c.columns + col];
      EXPECT_EQ(v.Pos, irr::core::vector3df(col * 100.0f, r * 10.0f + 1.0f, 0.0f)) << r << "," << col;
      // Texture pixels over the texture's size.
      EXPECT_FLOAT_EQ(v.TCoords.X, col * 16.0f / 64.0f);
      EXPECT_FLOAT_EQ(v.TCoords.Y, r * 8.0f / 32.0f);
      EXPECT_EQ(v.Color.color, 0xFFFFFFFFu);
    }
  EXPECT_EQ(d.indices, c.indices);
  // Positions are relative: the draw position carries the place.
  EXPECT_EQ(d.position, vector2df(7.0f, 9.0f));
  s->drop();
}

const GridCase kGrids[] = {
    {"TwoByTwo", 2, 2, {0, 3, 1, 0, 2, 3}},
    {"ThreeColumnsTwoRows", 3, 2, {0, 4, 1, 0, 3, 4, 1, 5, 2, 1, 4, 5}},
    {"TwoColumnsThreeRows", 2, 3, {0, 3, 1, 0, 2, 3, 2, 5, 3, 2, 4, 5}},
    {"OneRow", 4, 1, {}},
    {"OneColumn", 1, 3, {}},
};

INSTANTIATE_TEST_SUITE_P(Sprite9, GridTables, testing::ValuesIn(kGrids),
                         [](const testing::TestParamInfo<GridCase>& i) { return std::string(i.param.name); });

TEST_F(Sprites, GridSizesAndPointsOutsideAreRefused) {
  driver.AddFake("grid.png", 64, 32);
  CSprite9* s = new CSprite9;
  s->Load("grid.png");
  EXPECT_EQ(s->Columns(), 2);
  EXPECT_EQ(s->Rows(), 2);
  for (auto size : {std::pair<int, int>{-1, 2}, {2, -1}, {257, 256}, {65537, 1}, {70000, 70000}}) {
    EXPECT_FALSE(s->SetMeshSize(size.first, size.second)) << size.first << "x" << size.second;
    EXPECT_EQ(s->Columns(), 2);
    EXPECT_EQ(s->Rows(), 2);
  }
  EXPECT_TRUE(s->SetMeshSize(256, 256));
  EXPECT_TRUE(s->SetMeshSize(3, 2));
  for (auto at : {std::pair<int, int>{3, 0}, {0, 2}, {-1, 0}, {0, -1}}) {
    EXPECT_FALSE(s->SetVertice(at.first, at.second, vector2df(1, 1), vector2df(1, 1)));
  }
  for (const auto& row : s->pos_grid)
    for (const vector2df& p : row) EXPECT_EQ(p, vector2df(0, 0));
  s->drop();
}

TEST_F(Sprites, ScreenSizedTargetsScaleTheirTextureCoordinates) {
  g_Letterbox = ComputeLetterbox(1280, 800);
  driver.AddFake("rt_screen", 1280, 800, irr::video::ECF_A8R8G8B8, true);
  CSprite9* s = new CSprite9;
  s->SetSprite9Texture(driver.getTexture("rt_screen"));
  s->SetMeshSize(2, 1);
  s->SetVertice(1, 0, vector2df(960, 544), vector2df(960, 544));
  Draw(*s);
  Draw(*s);
  ASSERT_EQ(driver.draws.size(), 2u);
  EXPECT_FLOAT_EQ(driver.draws[0].vertices[1].TCoords.X, 960.0f * g_Letterbox.scale / 1280.0f);
  EXPECT_FLOAT_EQ(driver.draws[0].vertices[1].TCoords.Y, 544.0f * g_Letterbox.scale / 800.0f);
  // Such a texture is rebuilt every frame unless a build is held once.
  EXPECT_EQ(s->redraw, 1);
  s->hold_render_target = 1;
  s->dirty = 0;
  Draw(*s);
  EXPECT_EQ(s->redraw, 0);
  s->drop();
}

TEST_F(Sprites, SpriteQuadStandsAtItsAbsolutePlaceAndFollowsItsParent) {
  driver.AddFake("pic.png", 128, 64);
  CDisplayObject* root = new CDisplayObject;
  root->align = ALIGN_LEFT | ALIGN_TOP;
  CSprite* s = new CSprite;
  root->Add(s);
  s->drop();  // the parent holds it
  s->Load("pic.png");
  EXPECT_EQ(s->size, irr::core::dimension2df(128, 64));
  s->align = ALIGN_LEFT | ALIGN_TOP;
  s->pos.set(10, 20);
  s->SetRect(irr::core::rectf(32, 16, 96, 48));
  s->color = 0x80FF8000;
  Draw(*root, 128);
  root->pos.set(100, 0);
  Draw(*root, 128);
  ASSERT_EQ(driver.draws.size(), 2u);
  const qdtest::Recorded2DDraw& d = driver.draws[0];
  ASSERT_EQ(d.vertices.size(), 4u);
  EXPECT_EQ(d.indices, (std::vector<irr::u16>{0, 2, 1, 1, 2, 3}));
  const float xs[] = {10, 138, 10, 138}, ys[] = {20, 20, 84, 84};
  const float us[] = {0.25f, 0.75f, 0.25f, 0.75f}, vs[] = {0.25f, 0.25f, 0.75f, 0.75f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(d.vertices[i].Pos, irr::core::vector3df(xs[i], ys[i], 0)) << i;
    EXPECT_FLOAT_EQ(d.vertices[i].TCoords.X, us[i]);
    EXPECT_FLOAT_EQ(d.vertices[i].TCoords.Y, vs[i]);
  }
  EXPECT_EQ(d.position, vector2df(0, 0));
  // The tint keeps its colour and takes the inherited alpha, not its own.
  EXPECT_FLOAT_EQ(d.colour.r, 1.0f);
  EXPECT_FLOAT_EQ(d.colour.g, 128 / 255.0f);
  EXPECT_FLOAT_EQ(d.colour.b, 0.0f);
  EXPECT_FLOAT_EQ(d.colour.a, ((128 + 1) * 255 >> 8) / 255.0f);
  EXPECT_TRUE(d.useAlpha);
  // The parent moved: the quad moved with it.
  EXPECT_EQ(driver.draws[1].vertices[0].Pos, irr::core::vector3df(110, 20, 0));
  root->drop();
}

TEST_F(Sprites, NothingIsDrawnWithoutTextureOrAlpha) {
  CSprite* s = new CSprite;
  s->Load("missing.png");
  EXPECT_EQ(s->GetTexture(), nullptr);
  CSprite9* g = new CSprite9;
  g->Load("missing.png");
  CRect* r = new CRect;
  for (CDisplayObject* o : {static_cast<CDisplayObject*>(s), static_cast<CDisplayObject*>(g)}) Draw(*o);
  Draw(*r, 0);
  EXPECT_TRUE(driver.draws.empty());
  s->drop();
  g->drop();
  r->drop();
}

// The rectangle's alpha: its colour's alpha byte scaled by the inherited
// alpha, (a x context + 1) >> 8.
struct RectAlphaCase {
  std::uint32_t color;
  std::int32_t context;
  int drawn;
};

TEST_F(Sprites, RectAlphaScalesItsColourAlphaByTheContext) {
  const RectAlphaCase cases[] = {{0x80102030, 255, 127}, {0xFF102030, 255, 254}, {0xFF102030, 128, 127},
                                 {0x01102030, 255, 1},   {0x80102030, 1, 0},     {0x00102030, 255, 0}};
  for (const RectAlphaCase& c : cases) {
    driver.draws.clear();
    CRect* r = new CRect;
    r->color = c.color;
    r->add = 2;
    r->mask = 3;
    Draw(*r, c.context);
    ASSERT_EQ(driver.draws.size(), 1u);
    const qdtest::Recorded2DDraw& d = driver.draws[0];
    EXPECT_EQ(std::lround(d.colour.a * 255.0f), c.drawn) << std::hex << c.color << " under " << std::dec << c.context;
    EXPECT_FLOAT_EQ(d.colour.r, 0x10 / 255.0f);
    EXPECT_EQ(d.texture, nullptr);
    EXPECT_TRUE(d.useAlpha);
    // Its options reach its own draw and no further.
    EXPECT_EQ(d.blendMode, 2);
    EXPECT_EQ(d.mask, 3);
    EXPECT_EQ(qd2video::VideoEx().g_SpriteBlendMode, 0);
    EXPECT_EQ(qd2video::VideoEx().g_SpriteMask, 0);
    r->drop();
  }
}

TEST_F(Sprites, Sprite9PublishesItsOptionsForItsDrawOnly) {
  driver.AddFake("pic.png", 16, 16);
  CSprite9* s = new CSprite9;
  s->Load("pic.png");
  s->mono = 1;
  s->subtract = 0.25f;
  s->src_alpha = 1;
  s->alpha_tex = 0;
  Draw(*s);
  ASSERT_EQ(driver.draws.size(), 1u);
  EXPECT_EQ(driver.draws[0].mono, 1);
  EXPECT_FLOAT_EQ(driver.draws[0].subtract, 0.25f);
  EXPECT_EQ(driver.draws[0].reverseSubtract, 1);
  const qd2video::CVideoEx& ex = qd2video::VideoEx();
  EXPECT_EQ(ex.g_SpriteMono, 0);
  EXPECT_EQ(ex.g_SpriteSubtract, 0.0f);
  EXPECT_EQ(ex.g_SpriteReverseSubtract, 0);
  EXPECT_EQ(ex.g_SpriteRatioFlag, 1);
  s->drop();
}

TEST_F(Sprites, GivenTexturesAreKeptFromThePool) {
  qdtest::FakeTexture2D* given = driver.AddFake("given.png", 8, 8);
  driver.AddFake("a.png", 8, 8);
  driver.AddFake("b.png", 8, 8);
  CSprite9* s = new CSprite9;
  s->SetSprite9Texture(given);
  s->Load("a.png");
  EXPECT_FALSE(Pooled(given));
  // A loaded texture is the sprite's own: the next load pools it.
  qdtest::FakeTexture2D* a = driver.fakes["a.png"];
  s->Load("b.png");
  EXPECT_TRUE(Pooled(a));
  s->Clear();
  EXPECT_EQ(s->GetTexture(), nullptr);
  s->drop();
}

// Textures named "capture..." or "rt..." are never handed to the pool, by
// sprites going away or by grid sprites letting go.
TEST_F(Sprites, CaptureAndRenderTargetTexturesAreNeverPooled) {
  struct Case {
    const char* name;
    bool pooled;
  } cases[] = {{"capture", false}, {"capture_page", false}, {"rt", false},
               {"rt_scene", false}, {"picture.png", true},  {"art.png", true}};
  for (const Case& c : cases) {
    qdtest::FakeTexture2D* t = driver.AddFake(c.name, 8, 8);
    CSprite* s = new CSprite;
    s->SetSpriteTexture(t);
    s->drop();
    EXPECT_EQ(Pooled(t), c.pooled) << "Sprite " << c.name;
    CSprite9* g = new CSprite9;
    g->Load(c.name);
    g->Clear();
    EXPECT_EQ(Pooled(t), c.pooled) << "Sprite9 " << c.name;
    EXPECT_EQ(g->GetTexture() == nullptr, c.pooled);
    g->drop();
  }
}

TEST_F(Sprites, CreatedTexturesAreCaptureTargets) {
  CSprite9* s = new CSprite9;
  s->CreateTexture(0, 320, 200);
  ASSERT_NE(s->GetTexture(), nullptr);
  EXPECT_EQ(std::string(s->GetTexture()->getName().getPath().c_str()), "capture");
  EXPECT_EQ(s->size, irr::core::dimension2df(320, 200));
  s->CreateTexture(1, 64, 64);
  ASSERT_NE(s->GetTextureExt(), nullptr);
  EXPECT_EQ(s->GetTextureExt()->getSize(), irr::core::dimension2du(64, 64));
  s->CreateTexture(1, -5, 64);
  EXPECT_EQ(driver.targets.size(), 2u);
  s->drop();
}

TEST_F(Sprites, CaptureFillsOnlyTheFirstQueuedTexture) {
  g_Letterbox = ComputeLetterbox(1280, 800);
  qdtest::FakeTexture2D* first = driver.AddFake("capture_a", 960, 544);
  qdtest::FakeTexture2D* second = driver.AddFake("capture_b", 960, 544);
  CCapture* c = new CCapture;
  c->Capture(first);
  c->Capture(second);
  Draw(*c);
  ASSERT_EQ(driver.copies.size(), 1u);
  const qdtest::RecordedCopy& copy = driver.copies[0];
  EXPECT_EQ(copy.texture, first);
  EXPECT_EQ(copy.dstX, 0);
  EXPECT_EQ(copy.dstY, 0);
  EXPECT_EQ(copy.srcX, 0);
  EXPECT_EQ(copy.srcY, 37);
  EXPECT_EQ(copy.width, 1280);
  EXPECT_EQ(copy.height, 725);
  EXPECT_EQ(c->Queued(), 0u);
  Draw(*c);
  EXPECT_EQ(driver.copies.size(), 1u);
  c->drop();
}

TEST_F(Sprites, FullscreenCaptureCopiesTheLetterboxIntoTheTexture) {
  g_Letterbox = ComputeLetterbox(1920, 800);
  driver.AddFake("capture", 960, 544);
  CSprite9* s = new CSprite9;
  s->Load("capture");
  s->fullscreen_capture = 1;
  Draw(*s);
  ASSERT_EQ(driver.copies.size(), 1u);
  EXPECT_EQ(driver.copies[0].texture, s->GetTexture());
  EXPECT_EQ(driver.copies[0].srcX, g_Letterbox.x);
  EXPECT_EQ(driver.copies[0].srcY, 0);
  EXPECT_EQ(driver.copies[0].width, static_cast<irr::s32>(960 * g_Letterbox.scale));
  EXPECT_EQ(driver.copies[0].height, 800);
  // The copy comes before the sprite's own draw.
  EXPECT_EQ(driver.draws.size(), 1u);
  s->drop();
}

// The cursor's three parts turn at 135 degrees a second times 2, -2 and 3
// about the rotation centre, placed at the context position plus the
// offset, with both translation terms scaled by scale.x.
TEST_F(Sprites, CursorPartsTurnAtTheirRates) {
  for (const char* n : {"pic/wait/6.etc", "pic/wait/7.etc", "pic/wait/2.etc"}) driver.AddFake(n, 32, 32);
  CCursor* cursor = new CCursor;
  ASSERT_EQ(cursor->GetChildren().size(), 3u);
  cursor->rotation_center.set(10, 20);
  cursor->position_offset.set(5, 6);
  cursor->scale.set(2, 3);
  const FrameDelta saved = g_FrameDelta;
  g_FrameDelta.ms = 400;
  cursor->Update();
  g_FrameDelta.ms = 600;
  cursor->Update();
  g_FrameDelta = saved;
  EXPECT_FLOAT_EQ(cursor->elapsed, 1000.0f);
  SDrawContext c;
  c.x = 100;
  c.y = 50;
  cursor->Render(c);
  // After one second: 270, -270 and 405 degrees; centre (-90, -30), place (105, 56).
  const float h = std::sqrt(2.0f) / 2.0f;
  const float expected[3][6] = {
      // m0, m1, m4, m5, m3, m7
      {0, 2, -3, 0, 45, 236},
      {0, -2, 3, 0, 165, -124},
      {2 * h, -2 * h, 3 * h, 3 * h, -120 * h + 105, -240 * h + 56},
  };
  for (int i = 0; i < 3; ++i) {
    const irr::core::matrix4& m = cursor->parts[i]->transform;
    const int at[6] = {0, 1, 4, 5, 3, 7};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(m[at[k]], expected[i][k], 1e-3f) << "part " << i << " element " << at[k];
    EXPECT_EQ(m[10], 1.0f);
    EXPECT_EQ(m[15], 1.0f);
    EXPECT_EQ(m[2], 0.0f);
  }
  // The cursor draws nothing itself; its parts draw.
  driver.draws.clear();
  Draw(*cursor);
  EXPECT_EQ(driver.draws.size(), 3u);
  cursor->drop();
}

// Where the cursor's parts land on screen: the matrix, then the draw
// position, as the driver applies them.  With the rotation centre at minus
// half the picture, each part spins about its own middle, which stays at the
// cursor's place plus the offset wherever the cursor sits.
TEST_F(Sprites, CursorPartsSpinAboutTheirMiddleWhereverTheCursorSits) {
  for (const char* n : {"pic/wait/6.etc", "pic/wait/7.etc", "pic/wait/2.etc"}) driver.AddFake(n, 32, 32);
  const vector2df places[] = {{0, 0}, {600, 300}, {37.5f, 410}};
  const float times[] = {0.0f, 250.0f, 1000.0f};
  for (vector2df place : places)
    for (float ms : times) {
      CCursor* cursor = new CCursor;
      cursor->rotation_center.set(-16, -16);
      cursor->position_offset.set(4, -2);
      cursor->SetPos(place);
      cursor->elapsed = ms;
      driver.draws.clear();
      Draw(*cursor);
      ASSERT_EQ(driver.draws.size(), 3u);
      for (const auto& d : driver.draws) {
        vector2df middle(0, 0), first;
        for (std::size_t k = 0; k < d.vertices.size(); ++k) {
          irr::core::vector3df v = d.vertices[k].Pos;
          const irr::core::matrix4& m = d.transform;
          const vector2df screen(m[0] * v.X + m[1] * v.Y + m[3] + d.position.X,
                                 m[4] * v.X + m[5] * v.Y + m[7] + d.position.Y);
          if (k == 0) first = screen;
          middle += screen / static_cast<float>(d.vertices.size());
        }
        const std::string where = "cursor at (" + std::to_string(place.X) + ", " + std::to_string(place.Y) +
                                  ") after " + std::to_string(ms) + " ms";
        EXPECT_NEAR(middle.X, place.X + 4, 1e-2f) << where;
        EXPECT_NEAR(middle.Y, place.Y - 2, 1e-2f) << where;
        // Still the picture's size: a corner is half a diagonal away.
        EXPECT_NEAR((first - middle).getLength(), 16 * std::sqrt(2.0f), 1e-2f) << where;
      }
      cursor->drop();
    }
}

TEST_F(Sprites, RotationOfAnAdjustedObjectConvertsFromTheLayoutCanvas) {
  CDisplayObject o;
  o.adjust = 1;
  o.SetRotationTransform(0.0f, vector2df(0, 0), vector2df(1200, 960), vector2df(1, 1));
  EXPECT_FLOAT_EQ(o.transform[3], 960.0f);
  EXPECT_FLOAT_EQ(o.transform[7], 544.0f);
  o.adjust_scale = 1;
  o.SetRotationTransform(0.0f, vector2df(0, 0), vector2df(400, 240), vector2df(1, 1));
  EXPECT_FLOAT_EQ(o.transform[3], 960.0f);
  EXPECT_FLOAT_EQ(o.transform[7], 544.0f);
}

}  // namespace
