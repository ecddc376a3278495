// Sprite managers and named animations drawn for real through the render
// object with OpenGL on SDL's offscreen driver (Mesa), read back pixel by
// pixel; the window is 960 x 544, so logical and window pixels coincide.
#include <gtest/gtest.h>

#include "../bg/picture_screen.h"
#include "game/anime/anime.h"
#include "game/anime/sprite_manager.h"
#include "game/bg/file_manager.h"
#include "game/render/draw2d.h"
#include "game/render/render.h"
#include "game/render/texture_manager.h"
#include "picture/sprite_def.h"

namespace {

using picturetool::EncodePng;
using picturetool::Rgba;
using qdtest::Near;
using qdtest::Pixel;
using qdtest::ReadPixel;
using qdtest::SolidPicture;

const Pixel kRed{255, 0, 0, 255};
const Pixel kBlack{0, 0, 0, 255};

std::vector<ArchiveWriterEntry> Entries() {
  std::vector<ArchiveWriterEntry> e = qdtest::ShaderEntries();
  e.push_back({"bg/sprite/star.png", EncodePng(SolidPicture(20, 20, Rgba{255, 0, 0, 255}))});
  picturetool::SpriteDefinitionSource star{100, 50, 20, 20, 20, 20};
  star.areas = {picturetool::RectangleArea("body", 0, 0, 20, 20)};
  e.push_back({"bg/sprite/star.dat", picturetool::WriteSpriteDefinition(star)});
  e.push_back({"bg/sprite/bar.png", EncodePng(SolidPicture(40, 10, Rgba{255, 0, 0, 255}))});
  e.push_back({"bg/sprite/bar.dat", picturetool::WriteSpriteDefinition({0, 0, 40, 10, 40, 10})});
  e.push_back({"bg/sprite/dot.png", EncodePng(SolidPicture(10, 10, Rgba{255, 0, 0, 255}))});
  e.push_back({"bg/sprite/dot.dat", picturetool::WriteSpriteDefinition({0, 0, 10, 10, 10, 10})});
  return e;
}

class SpriteScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { qdtest::OpenArchive("sprite_screen", Entries()); }
  static void TearDownTestSuite() { ArchiveClose(); }
  void SetUp() override {
    qdtest::OpenPictureScreen();
    for (ISpriteManager*& m : g_pSpriteManager) m = ISpriteManager::Create();
    g_pRender->Init();
  }
  void TearDown() override {
    IAnime::Destroy(g_pAnime);
    for (ISpriteManager*& m : g_pSpriteManager) ISpriteManager::Destroy(m);
    qdtest::ClosePictureScreen();
  }
  void ShowOnBlack(SpriteHandle e, std::int32_t x, std::int32_t y, std::int32_t alpha, std::int32_t rotation = 0,
                   float cx = 0.0f, float cy = 0.0f) {
    OpenGLBeginFrame();
    SetUp2D();
    const std::int32_t at[2] = {x, y};
    g_pSpriteManager[0]->Show(e, at, alpha, rotation, 0, 0, false, cx, cy);
    glFinish();
  }
};

TEST_F(SpriteScreenTest, CreateNeedsTheDefinitionAndShowDrawsAtItsPlace) {
  ISpriteManager& m = *g_pSpriteManager[0];
  EXPECT_FALSE(m.Create("sprite/none"));
  SpriteHandle e = m.Create("sprite/star");
  ASSERT_NE(m.Find(e), nullptr);
  EXPECT_EQ(m.Find(e)->x, 100);
  EXPECT_EQ(m.Find(e)->y, 50);
  ShowOnBlack(e, 10, 20, 255);
  EXPECT_EQ(ReadPixel(115, 75), kRed);
  EXPECT_EQ(ReadPixel(105, 65), kBlack) << "definition place plus position";
  EXPECT_EQ(ReadPixel(131, 75), kBlack);
  ShowOnBlack(e, 10, 20, 128);
  EXPECT_TRUE(Near(ReadPixel(115, 75), Pixel{128, 0, 0, 255}, 2)) << ReadPixel(115, 75);
  ShowOnBlack(e, 10, 20, 0);
  EXPECT_EQ(ReadPixel(115, 75), kBlack) << "alpha 0 draws nothing";
  // A 40 x 10 bar turned a quarter about its centre stands upright.
  SpriteHandle bar = m.Create("sprite/bar");
  ASSERT_NE(m.Find(bar), nullptr);
  ShowOnBlack(bar, 100, 100, 255, 90, 20.0f, 5.0f);
  EXPECT_FLOAT_EQ(m.Find(bar)->sprite->rotation, 90.0f / 180.0f * 3.1415925f);
  EXPECT_EQ(ReadPixel(120, 90), kRed);
  EXPECT_EQ(ReadPixel(105, 105), kBlack);
  m.Delete(bar);
  EXPECT_EQ(m.Find(bar), nullptr);
  // A second Create of the name replaces the entry behind the same handle.
  SpriteHandle again = m.Create("sprite/star");
  EXPECT_EQ(again, e);
  ASSERT_NE(m.Find(e), nullptr);
  EXPECT_EQ(static_cast<CSpriteManager&>(m).size(), 1u);
  m.Delete(again);
  EXPECT_EQ(static_cast<CSpriteManager&>(m).size(), 0u);
  EXPECT_EQ(m.Find(e), nullptr);
}

// Handles kept past the entries' end (a screen change clears the managers
// under the named animations and the timeline player) find nothing: they
// draw and hit nothing, and a new entry of the name gets a new handle.
TEST_F(SpriteScreenTest, HandlesOutlivingTheirEntriesFindNothing) {
  ISpriteManager& m = *g_pSpriteManager[0];
  const std::int32_t zero[2] = {0, 0}, inside[2] = {5, 5};
  SpriteHandle e = m.Create("sprite/star");
  ASSERT_TRUE(m.HitTest(e, zero, inside, false, 0));
  EXPECT_EQ(g_pSpriteManager[1]->Find(e), nullptr) << "a handle belongs to its manager";
  m.Clear();
  EXPECT_EQ(m.Find(e), nullptr);
  ShowOnBlack(e, 10, 20, 255);
  EXPECT_EQ(ReadPixel(115, 75), kBlack);
  EXPECT_FALSE(m.HitTest(e, zero, inside, false, 0));
  EXPECT_EQ(m.ShapePoint(e, true).x, 0);
  m.Delete(e);
  SpriteHandle next = m.Create("sprite/star");
  EXPECT_NE(next, e);
  EXPECT_EQ(m.Find(e), nullptr);
}

TEST_F(SpriteScreenTest, HitTestMapsThePointAndTriesTheToleranceSecond) {
  ISpriteManager& m = *g_pSpriteManager[0];
  SpriteHandle e = m.Create("sprite/star");
  SpriteHandle plain = m.Create("sprite/dot");
  ASSERT_TRUE(e);
  ASSERT_TRUE(plain);
  struct Case {
    int x, y;
    bool mapping;
    int offsetX, tolerance;
    bool hit;
  } cases[] = {
      {5, 5, false, 0, 0, true},       {0xFFFF, 5, false, 0, 50, false},
      {131, 14, true, 0, 0, true},      // (131 - 117) * 192 / 544 = 4
      {131, 14, false, 0, 0, false},   {22, 5, false, 0, 3, true},
      {22, 5, false, 0, 1, false},     {22, 5, false, -10, 0, true},
  };
  for (const Case& c : cases) {
    const std::int32_t offset[2] = {c.offsetX, 0}, point[2] = {c.x, c.y};
    EXPECT_EQ(m.HitTest(e, offset, point, c.mapping, c.tolerance), c.hit) << c.x << "," << c.y;
  }
  const std::int32_t zero[2] = {0, 0}, inside[2] = {5, 5};
  EXPECT_FALSE(m.HitTest(plain, zero, inside, false, 0)) << "no hit areas";
  EXPECT_FALSE(m.HitTest(SpriteHandle{}, zero, inside, false, 0));
  const AreaPoint centre = m.ShapePoint(e, true);
  EXPECT_EQ(centre.x, 10);
  EXPECT_EQ(centre.y, 10);
  EXPECT_EQ(m.ShapePoint(plain, true).x, 0);
}

// A named animation over a cleared manager (a screen change) draws nothing
// instead of drawing a freed sprite, and a new one draws again.
TEST_F(SpriteScreenTest, NamedSpriteOverAClearedManagerDrawsNothing) {
  ISpriteManager& m = *g_pSpriteManager[0];
  g_pAnime = IAnime::Create();
  const std::int32_t at[2] = {0, 0};
  g_pAnime->Create(0, ":dot", at, 100);
  g_pRender->Draw();
  glFinish();
  EXPECT_EQ(ReadPixel(5, 5), kRed);
  m.Clear();
  g_pRender->Draw();
  glFinish();
  EXPECT_EQ(ReadPixel(5, 5), kBlack);
  g_pAnime->Create(0, ":dot", at, 100);
  g_pRender->Draw();
  glFinish();
  EXPECT_EQ(ReadPixel(5, 5), kRed);
}

TEST_F(SpriteScreenTest, NamedSpriteMovesOnScreen) {
  g_pAnime = IAnime::Create();
  const std::int32_t at[2] = {0, 0}, to[2] = {400, 0};
  g_pAnime->Create(0, ":dot", at, 100);
  g_pAnime->MoveTo(":dot", 10, to);
  g_pRender->Draw();
  glFinish();
  EXPECT_EQ(ReadPixel(5, 5), kRed);
  for (int i = 0; i < 12; ++i) g_pRender->Draw();
  glFinish();
  EXPECT_EQ(ReadPixel(405, 5), kRed);
  EXPECT_EQ(ReadPixel(5, 5), kBlack);
  // A second name for the same sprite file shares its entry; deleting it
  // leaves the first one's handle finding nothing.
  g_pAnime->Create(0, "#dot", at, 100);
  EXPECT_EQ(static_cast<CAnime*>(g_pAnime)->Find(":dot")->sprite, static_cast<CAnime*>(g_pAnime)->Find("#dot")->sprite);
  g_pRender->Draw();
  g_pAnime->Delete("#dot");
  EXPECT_EQ(g_pSpriteManager[0]->Find(static_cast<CAnime*>(g_pAnime)->Find(":dot")->sprite), nullptr);
  g_pAnime->FadeOut(":dot", 2);
  g_pRender->Draw();
  g_pRender->Draw();
  glFinish();
  EXPECT_EQ(ReadPixel(405, 5), kBlack) << "faded out and deleted";
}

}  // namespace
