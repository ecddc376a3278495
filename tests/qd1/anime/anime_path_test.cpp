// Named animations without a screen: paths along their points, fades and the
// life of entries, with the sprite managers left out (sprites are then
// null handles).
#include <gtest/gtest.h>

#include <vector>

#include "game/anime/anime.h"
#include "game/anime/sprite_manager.h"
#include "support/picture_links.h"

namespace {

// The Catmull-Rom value of the middle segment, worked by hand in 24.8 fixed
// point: products shifted right by 8, the -P_a terms rounded to a pixel.
std::int32_t HandCatmullRom(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d, std::int64_t u) {
  const std::int64_t u2 = u * u >> 8, u3 = u2 * u >> 8;
  // Rounds to the nearest whole pixel: 51277 + 128 = 51405, shifted down and up again gives 51200,
  // or 200 pixels.
  const std::int64_t ar = (a + 128) >> 8 << 8;
  // The shifts round down, also below zero: -25523 * 32 / 256 = -3190.4 becomes -3191. The closing
  // division by 2 cuts towards zero instead, so the two cannot be swapped without changing results
  // by one.
  return static_cast<std::int32_t>((2 * b + ((-ar + c) * u >> 8) + ((2 * a - 5 * b + 4 * c - d) * u2 >> 8) +
                                    ((-ar + 3 * b - 3 * c + d) * u3 >> 8)) / 2);
}

class AnimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_pSpriteManager[0] = g_pSpriteManager[1] = nullptr;
    anime_ = new CAnime;
  }
  void TearDown() override { delete anime_; }
  // Runs one frame's steps; the entry's position.
  std::pair<int, int> Step(const char* name) {
    // Fades run first and may remove the entry, so it is looked up only afterwards; a missing one
    // gives (-1, -1).
    anime_->UpdateFades();
    anime_->UpdatePaths();
    const AnimeEntry* e = anime_->Find(name);
    return e ? std::make_pair(e->x, e->y) : std::make_pair(-1, -1);
  }
  CAnime* anime_ = nullptr;
};

TEST_F(AnimeTest, StandsStillWithoutPointsAndMovesToAKeyTime) {
  const std::int32_t at[2] = {100, 50};
  anime_->Create(0, ":still", at, 100);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Step(":still"), std::make_pair(100, 50));

  anime_->Create(0, ":mover", at, 100);
  const std::int32_t to[2] = {200, 50};
  anime_->MoveTo(":mover", 60, to);
  std::vector<int> xs;
  // The first step is frame 0, so the index into xs equals the path time and xs[60] falls on the
  // key time.
  for (int frame = 0; frame <= 70; ++frame) xs.push_back(Step(":mover").first);
  EXPECT_EQ(xs[0], 100);
  for (int f = 1; f <= 60; ++f) EXPECT_GE(xs[f], xs[f - 1]) << f;
  EXPECT_LT(xs[59], 200);
  EXPECT_EQ(xs[60], 200) << "reached at frame 60";
  EXPECT_EQ(xs[70], 200) << "and stays";
  // With both end points doubled, u = 128 gives (51200 + 12800 + 19200 - 6400) / 2 = 38400, which
  // is 150 pixels in 24.8.
  EXPECT_EQ(xs[30], 150) << "a corner-to-corner move is symmetric";
}

TEST_F(AnimeTest, CurvesFollowCatmullRomThroughTheirPoints) {
  // The first and last points are doubled so that each curved segment has a neighbour on both
  // sides. 25600 is 100 pixels; the 77 puts the end 77/256 past pixel 200, so a result cut to
  // whole pixels would be noticed.
  const AnimePoint p[] = {{0, 0, 0}, {0, 0, 0}, {25600, 12800, 40}, {51200 + 77, 0, 80}, {51200 + 77, 0, 80}};
  struct Case {
    int time, segment;
  } cases[] = {{10, 1}, {20, 1}, {39, 1}, {50, 2}, {65, 2}};
  for (const Case& c : cases) {
    const int i = c.segment;
    // The share of the segment in 1/256 steps, cut down: time 10 gives 64, time 39 gives 249, and
    // time 65 in the second segment gives 25 * 256 / 40 = 160.
    const std::int64_t u = std::int64_t{c.time - p[i].time} * 256 / (p[i + 1].time - p[i].time);
    const int d = i + 2 < 5 ? i + 2 : 4;
    const AnimePoint got = PathPosition(p, 5, c.time);
    EXPECT_EQ(got.x, HandCatmullRom(p[i - 1].x, p[i].x, p[i + 1].x, p[d].x, u)) << c.time;
    EXPECT_EQ(got.y, HandCatmullRom(p[i - 1].y, p[i].y, p[i + 1].y, p[d].y, u)) << c.time;
  }
  // Hand-computed: at u = 0.5 of the first segment x = (2*0 + (0+25600)*128/256
  // + (0-0+102400-51277)*64/256 + (0+0-76800+51277)*32/256) / 2.
  EXPECT_EQ(PathPosition(p, 5, 20).x, (12800 + 12780 - 3191) / 2);
  EXPECT_EQ(PathPosition(p, 5, 40).x, 25600) << "through its point";
  EXPECT_EQ(PathPosition(p, 5, 200).x, 51277) << "after the last key time: the last point";
  EXPECT_EQ(PathPosition(p, 2, 20).x, 0) << "two points: the first";
}

TEST_F(AnimeTest, FadeOutDeletesAndRemovesTheEntry) {
  const std::int32_t at[2] = {0, 0};
  anime_->Create(0, ":ghost", at, 100);
  anime_->FadeOut(":ghost", 30);
  std::vector<int> alphas;
  // The limit of 40 ends the loop even if the entry is never removed.
  for (int i = 0; i < 40 && anime_->Find(":ghost"); ++i) {
    anime_->UpdateFades();
    if (const AnimeEntry* e = anime_->Find(":ghost")) alphas.push_back(e->alpha);
  }
  ASSERT_EQ(alphas.size(), 29u) << "removed in the 30th step";
  // The checked values fit 100 * (29 - i) / 29 cut down: 100 at i = 0, 96 at i = 1 and 3 at i =
  // 28. The 30th step would reach 0, and there the entry is gone.
  EXPECT_EQ(alphas[0], 100);
  EXPECT_EQ(alphas[1], 96);
  EXPECT_EQ(alphas[28], 3);
  EXPECT_EQ(anime_->Find(":ghost"), nullptr);
}

TEST_F(AnimeTest, FadesWaitForTheScriptTick) {
  qdtest::FakeScript script;
  // Declared after the script, so it is destroyed first and the links never outlive what they
  // point to.
  qdtest::ScopedLinks links(&script, nullptr, nullptr, nullptr);
  script.defers = true;
  script.tick = 4;
  const std::int32_t at[2] = {0, 0};
  anime_->Create(0, ":wait", at, 100);
  anime_->FadeOut(":wait", 2);
  for (int i = 0; i < 3; ++i) anime_->UpdateFades();
  ASSERT_NE(anime_->Find(":wait"), nullptr);
  // The fade was requested at tick 4 and holds at step 0 while the tick stays there. Once the tick
  // is 5, two updates complete the two-step fade.
  EXPECT_EQ(anime_->Find(":wait")->fadeStep, 0);
  script.tick = 5;
  anime_->UpdateFades();
  anime_->UpdateFades();
  EXPECT_EQ(anime_->Find(":wait"), nullptr);
}

TEST_F(AnimeTest, DeletedEntriesStayInactiveAndUnknownNamesAreIgnored) {
  const std::int32_t at[2] = {10, 10};
  anime_->Create(0, ":gone", at, 100);
  anime_->Delete(":gone");
  // Delete leaves the entry in place under its name, and Create finds it again without making it
  // active.
  anime_->Create(0, ":gone", at, 80);
  const AnimeEntry* e = anime_->Find(":gone");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->active, 0) << "created again, still inactive";
  anime_->FadeOut(":gone", 2);
  for (int i = 0; i < 5; ++i) anime_->UpdateFades();
  EXPECT_NE(anime_->Find(":gone"), nullptr) << "inactive entries are not faded away";

  anime_->MoveTo(":nobody", 10, at);
  anime_->CurveTo(":nobody", 10, at);
  anime_->FadeOut(":nobody", 10);
  anime_->Delete(":nobody");
  anime_->Restart(":nobody");
  EXPECT_EQ(anime_->Find(":nobody"), nullptr);

  anime_->Create(0, ":full", at, 100);
  // Two of the 32 slots are not filled from this loop's stored run, so only i = 0 to 29 fit and
  // the last ten calls add nothing.
  for (int i = 0; i < 40; ++i) {
    const std::int32_t p[2] = {i, i};
    anime_->CurveTo(":full", i + 1, p);
  }
  EXPECT_EQ(anime_->Find(":full")->pointCount, AnimeEntry::kMaxPoints) << "points beyond 32 are dropped";
  // Starts a new path from where the old one ended: the point for i = 29 moves to the front, held
  // in 24.8 as 29 * 256.
  anime_->Restart(":full");
  EXPECT_EQ(anime_->Find(":full")->pointCount, 2);
  EXPECT_EQ(anime_->Find(":full")->points[0].x, 29 * 256) << "the last stored point stays";
  anime_->Clear();
  EXPECT_EQ(anime_->Find(":full"), nullptr);
}

}  // namespace
