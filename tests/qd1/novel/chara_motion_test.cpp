/*
 * Checks how character pictures are placed, faded, slid and animated, one update at a time. The
 * slot tests take their poses from the relocated tables of the fixture and use a fake loader for
 * the slot's two picture buffers. ChangePose starts a picture in one buffer, and repeated Update
 * calls then advance fades, slides and animation, whose counters the tests read straight from the
 * slot. Placement, alpha values and the part animation are plain functions and are tested without
 * a slot.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "chara_fixture.h"
#include "game/chara/chara_motion.h"
#include "game/chara/chara_slot.h"

namespace {

TEST(CharaPlacementTest, ScreenPositionsOfPicturesAndCloseUps) {
  const std::int32_t noScroll[2] = {0, 0};
  // Positions and scroll count 256 to a room pixel. Scrolled by (-20, 3), x is 70 - 20 = 50, and
  // 50 * 544 / 192 + 117 = 258; y is -8 + 3 = -5, which scales to -14. Fractions are dropped
  // towards zero.
  const std::int32_t scroll[2] = {-20 * 256, 3 * 256};
  struct Case {
    const char* name;
    std::int32_t x, y;
    const std::int32_t* scroll;
    bool closeUp;
    CharaPlacement want;
  };
  // Room x 40 + 30 = 70 -> 70 * 544 / 192 + 117 = 315; y -8 -> -22.
  const Case cases[] = {
      {"picture", 40 * 256, 0, noScroll, false, {315 + 10 - 150 + 5, -22 + 20 - 7, 0, 0}},
      {"close-up with its frame", 40 * 256, 0, noScroll, true, {485, 0, 474, -4}},
      {"rounded room pixels", 40 * 256 + 127, 0, noScroll, false, {315 + 10 - 150 + 5, -22 + 20 - 7, 0, 0}},
      {"scrolled", 40 * 256, 0, scroll, false, {258 + 10 - 150 + 5, -14 + 20 - 7, 0, 0}},
  };
  for (const Case& c : cases) {
    CharaPlacement p = PlaceCharacter(c.x, c.y, c.scroll, c.closeUp, 10, 20, 5, -7);
    EXPECT_EQ(p.x, c.want.x) << c.name;
    EXPECT_EQ(p.y, c.want.y) << c.name;
    // The frame's position has a meaning only for close-ups: 485 - 11 = 474 and 0 - 4 = -4.
    if (c.closeUp) {
      EXPECT_EQ(p.frameX, p.x - 11) << c.name;
      EXPECT_EQ(p.frameY, p.y - 4) << c.name;
    }
  }
}

// With n frames the last counter value is n - 1, so five frames step by 255 / 4, rounded down: 0,
// 63, 127, 191, 255. Zero frames or one must give the end value at once, without a division by
// zero.
TEST(CharaFadeTest, AlphasForNoneOneAndManyFrames) {
  EXPECT_EQ(CrossFadeAlpha(0, 0), 255);
  EXPECT_EQ(CrossFadeAlpha(0, 1), 255);
  EXPECT_EQ(FadeOutAlpha(0, 0), 0);
  EXPECT_EQ(FadeOutAlpha(0, 1), 0);
  const std::int32_t in[] = {0, 63, 127, 191, 255};
  const std::int32_t out[] = {255, 191, 127, 63, 0};
  for (int c = 0; c < 5; ++c) {
    EXPECT_EQ(CrossFadeAlpha(c, 5), in[c]) << c;
    EXPECT_EQ(FadeOutAlpha(c, 5), out[c]) << c;
  }
  // A counter past the last frame stays at full alpha. A slide divides by the frame count itself,
  // so 5 of 10 is halfway, and a slide of no frames is at its end.
  EXPECT_EQ(CrossFadeAlpha(9, 5), 255);
  EXPECT_EQ(SlideValue(0, 256 * 100, 5, 10), 256 * 50);
  EXPECT_EQ(SlideValue(1000, -1000, 0, 0), -1000);
}

// Pictures load when asked for and are ready `delay` updates later.
class FakePictures : public ICharaPictures {
 public:
  void Load(int b, const char* name, bool) override {
    names[b] = name;
    wait[b] = delay;
    loads.push_back(name);
  }
  // Each call counts the wait down, so readiness depends on how often the slot asks: with a delay
  // of 2 the third call is the first to return true.
  bool Ready(int b) override { return wait[b]-- <= 0; }
  void Release(int b) override { names[b].clear(); }
  std::string names[2];
  int wait[2] = {};
  int delay = 0;
  std::vector<std::string> loads;
};

class CharaSlotTest : public ::testing::Test, public qdtest::CharaTablesFixture {
 protected:
  // The Reload test also calls this by hand to empty the slot between its cases. The character is
  // set after Reset, and 2 is "&ANNA", whose poses the tests use.
  void SetUp() override {
    slot.Reset();
    slot.d.chara = 2;
  }
  const CharaTables& T() { return total.Tables(); }
  CharacterSlot slot;
  FakePictures pictures;
  CharaUpdate update;
};

TEST_F(CharaSlotTest, CrossFadeRunsItsFramesThenDropsTheOldPicture) {
  for (int frames : {0, 1, 4}) {
    SCOPED_TRACE(frames);
    // Every round starts from pose 0 changed without a fade, so that one picture is fully shown
    // before the fade under test begins.
    slot.ChangePose(T(), pictures, 0, 40, 0, 0);
    slot.Update(T(), pictures, update);
    ASSERT_FALSE(slot.Busy());
    const int back = slot.Front();
    slot.ChangePose(T(), pictures, 1, 40, frames, 0);
    EXPECT_NE(slot.Front(), back);
    EXPECT_EQ(pictures.names[slot.Front()], "anna_walk");
    std::vector<std::int32_t> alphas;
    for (int i = 0; i < 10 && slot.Busy(); ++i) {
      slot.Update(T(), pictures, update);
      alphas.push_back(slot.buf[slot.Front()].alpha);
      if (slot.Busy()) {
        // During the fade the two alphas add up to 255 and the old picture has the lower depth. On
        // the last update it is already dropped, so it is compared only while the slot is busy.
        EXPECT_EQ(slot.buf[back].alpha, 255 - alphas.back());
        EXPECT_LT(slot.buf[back].depth, slot.buf[slot.Front()].depth);
      }
    }
    // Four frames give 0, 255 / 3 = 85, 170 and 255.
    const std::vector<std::int32_t> want = frames < 2 ? std::vector<std::int32_t>{255}
                                                      : std::vector<std::int32_t>{0, 85, 170, 255};
    EXPECT_EQ(alphas, want);
    EXPECT_FALSE(slot.buf[back].active);
    EXPECT_TRUE(pictures.names[back].empty());
  }
}

TEST_F(CharaSlotTest, ReloadCrossFadesToThePictureOnShowLoadedAgain) {
  struct Case {
    const char* name;
    std::int32_t pose;
    int updates;      // updates after entering
    bool fadingOut;   // a fade-out was started
    bool empty;       // the slot is emptied first
    const char* want; // the picture loaded again; null: nothing happens
  };
  const Case cases[] = {
      {"still pose", 0, 1, false, false, "anna_a"},
      {"looping pose on its second frame", 101, 5, false, false, "anna_walk_01"},
      {"fading out", 0, 1, true, false, nullptr},
      {"empty slot", 0, 1, false, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    pictures = FakePictures{};
    slot.ChangePose(T(), pictures, c.pose, 40, 0, 0);
    // ChangePose is given only an x, so y is set by hand to show that Reload keeps it.
    slot.d.y = 12 * 256;
    for (int i = 0; i < c.updates; ++i) slot.Update(T(), pictures, update);
    ASSERT_FALSE(slot.d.fadeIn);
    if (c.fadingOut) slot.StartFadeOut(30, 0);
    if (c.empty) slot.Reset();
    const int front = slot.Front();
    const std::size_t loads = pictures.loads.size();
    slot.Reload(T(), pictures, 10, 7);
    // A slot that is empty or fading out must not be brought back: no load, no change of buffers,
    // no fade.
    if (!c.want) {
      EXPECT_EQ(pictures.loads.size(), loads);
      EXPECT_EQ(slot.Front(), front);
      EXPECT_FALSE(slot.d.fadeIn);
      continue;
    }
    ASSERT_EQ(pictures.loads.size(), loads + 1);
    EXPECT_EQ(pictures.loads.back(), c.want);
    EXPECT_NE(slot.Front(), front);
    EXPECT_TRUE(slot.buf[front].active) << "the old picture stays for the cross-fade";
    EXPECT_EQ(slot.d.fadeFrames, 10);
    EXPECT_EQ(slot.d.startTick, 7);
    EXPECT_EQ(slot.d.x, 40 * 256);
    EXPECT_EQ(slot.d.y, 12 * 256) << "the character stays where it is";
    EXPECT_EQ(slot.d.pose, c.pose);
    int updates = 0;
    while (slot.d.fadeIn && updates < 20) {
      slot.Update(T(), pictures, update);
      ++updates;
    }
    EXPECT_EQ(updates, 10);
    EXPECT_EQ(slot.buf[slot.Front()].alpha, 255);
    EXPECT_FALSE(slot.buf[front].active);
  }
}

// A changed brightness applies to the front buffer alone and lasts until an update with
// `syncPassed` set, which puts it back to 32.
TEST_F(CharaSlotTest, BrightnessHoldsOnTheFrontPictureUntilASynchronisedUpdate) {
  slot.ChangePose(T(), pictures, 0, 40, 0, 0);
  slot.Update(T(), pictures, update);
  const int front = slot.Front();
  slot.SetBrightness(16);
  EXPECT_EQ(slot.buf[front].brightness, 16);
  EXPECT_EQ(slot.buf[front ^ 1].brightness, 32);
  update.syncPassed = false;
  slot.Update(T(), pictures, update);
  EXPECT_EQ(slot.buf[front].brightness, 16);
  update.syncPassed = true;
  slot.Update(T(), pictures, update);
  EXPECT_EQ(slot.buf[front].brightness, 32);
  // An empty slot keeps its buffers as they are.
  slot.Reset();
  slot.SetBrightness(8);
  EXPECT_EQ(slot.buf[0].brightness, 32);
  EXPECT_EQ(slot.buf[1].brightness, 32);
}

TEST_F(CharaSlotTest, NothingFadesBeforeLoadingAndTheSynchronisationPoint) {
  pictures.delay = 2;
  slot.ChangePose(T(), pictures, 0, 40, 3, 0);
  update.syncPassed = false;
  // Five updates outlast the loading delay, so only the synchronisation point still holds the fade
  // back. The first update past it counts at once.
  for (int i = 0; i < 5; ++i) slot.Update(T(), pictures, update);
  EXPECT_EQ(slot.d.fadeCounter, 0);
  update.syncPassed = true;
  slot.Update(T(), pictures, update);
  EXPECT_EQ(slot.d.fadeCounter, 1);
}

TEST_F(CharaSlotTest, FadeOutEmptiesTheSlot) {
  slot.ChangePose(T(), pictures, 0, 40, 0, 0);
  slot.Update(T(), pictures, update);
  slot.StartFadeOut(3, 0);
  std::vector<std::int32_t> alphas;
  for (int i = 0; i < 10 && slot.Shown(); ++i) {
    slot.Update(T(), pictures, update);
    // The third update would bring alpha 0 but empties the slot instead, so only 255 and 127 are
    // seen.
    if (slot.Shown()) alphas.push_back(slot.buf[slot.Front()].alpha);
  }
  EXPECT_FALSE(slot.Shown());
  EXPECT_EQ(alphas, (std::vector<std::int32_t>{255, 127}));
  EXPECT_TRUE(pictures.names[0].empty() && pictures.names[1].empty());
}

TEST_F(CharaSlotTest, SkippingEndsFadesAtOnce) {
  update.skipping = true;
  slot.ChangePose(T(), pictures, 0, 40, 60, 0);
  slot.Update(T(), pictures, update);
  EXPECT_FALSE(slot.Busy());
  EXPECT_EQ(slot.buf[slot.Front()].alpha, 255);
}

TEST_F(CharaSlotTest, LoopingPoseCountsLoopsAndAnimeStopWaitsForThem) {
  // Pose 101: entry 1 (3 frames), animated and looping.
  slot.ChangePose(T(), pictures, 101, 40, 0, 0);
  ASSERT_TRUE(slot.d.animating);
  int updates = 0;
  std::vector<std::int32_t> frames;
  while (slot.d.animLoops == 0 && updates < 100) {
    // Asked before every update of the first loop, AnimeStop must keep answering that it is
    // waiting and must not disturb the frames.
    EXPECT_TRUE(slot.AnimeStop(T(), 2)) << "update " << updates;
    slot.Update(T(), pictures, update);
    if (frames.empty() || frames.back() != slot.d.animFrame) frames.push_back(slot.d.animFrame);
    ++updates;
  }
  EXPECT_EQ(frames, (std::vector<std::int32_t>{0, 1, 2, 0}));
  // Three frames of four updates each make one loop of 12. Eight more updates then reach frame 2,
  // the last, where the animation stops at 20.
  EXPECT_EQ(updates, 12);
  EXPECT_EQ(pictures.names[slot.Front()], "anna_walk_00");
  // Past the first loop it ends on the last frame.
  while (slot.AnimeStop(T(), 2) && updates < 100) {
    slot.Update(T(), pictures, update);
    ++updates;
  }
  EXPECT_EQ(updates, 20);
  EXPECT_FALSE(slot.d.animating);
  // A play-once pose returns to its still picture.
  slot.ChangePose(T(), pictures, 51, 40, 0, 0);
  // Pose 51 shows the same entry as 101 but only once: after 12 updates the frame is -1, the still
  // picture is loaded again and no loop is counted.
  for (int i = 0; i < 12; ++i) slot.Update(T(), pictures, update);
  EXPECT_EQ(slot.d.animFrame, -1);
  EXPECT_EQ(pictures.names[slot.Front()], "anna_walk");
  EXPECT_EQ(slot.d.animLoops, 0);
}

TEST_F(CharaSlotTest, SamePoseAtAnotherPlaceDropsBothPictures) {
  slot.ChangePose(T(), pictures, 0, 40, 0, 0);
  slot.Update(T(), pictures, update);
  const int old = slot.Front();
  // Only the place differs, so there is nothing to cross-fade: the old picture is released at
  // once, although 10 fade frames are asked for.
  slot.ChangePose(T(), pictures, 0, 60, 10, 0);
  EXPECT_TRUE(pictures.names[old].empty());
  EXPECT_EQ(slot.d.x, 60 * 256);
}

TEST_F(CharaSlotTest, SlidesInterpolateAndEndAfterTheirFrames) {
  slot.ChangePose(T(), pictures, 0, 0, 0, 0);
  slot.Update(T(), pictures, update);
  slot.StartSlide(0, 0, 100 * 256, 10 * 256, 4);
  std::vector<std::int32_t> xs;
  while (slot.Busy() && xs.size() < 10) {
    slot.Update(T(), pictures, update);
    xs.push_back(slot.d.x / 256);
  }
  // The starting point takes an update of its own, so a slide of 4 frames needs five updates, from
  // 0 / 4 to 4 / 4.
  EXPECT_EQ(xs, (std::vector<std::int32_t>{0, 25, 50, 75, 100}));
  EXPECT_EQ(slot.d.y, 10 * 256);
}

TEST(PartAnimTest, SequenceTwoThreeTwoOneSkipsMissingParts) {
  struct Case {
    const char* name;
    bool has[4];
    std::vector<std::int32_t> frames;
  };
  const Case cases[] = {
      {"all parts", {false, true, true, true}, {2, 3, 2, 1}},
      {"no frame 3", {false, true, true, false}, {2, 2, 1}},
      {"only frame 1", {false, true, false, false}, {1}},
      {"none", {false, false, false, false}, {}},
  };
  for (const Case& c : cases) {
    PartAnim a;
    a.timer = 1;
    std::vector<std::int32_t> frames;
    int updates = 0;
    do {
      StepPartAnim(a, [&](int f) { return c.has[f]; });
      // A frame is held for several updates; taking it only at counter 2 notes it once. A missing
      // part takes no time, so without frame 3 the run is 2, 2, 1 in 3 * 3 + 1 = 10 updates.
      if (a.index >= 0 && (a.counter == 2)) frames.push_back(a.frame);
      ++updates;
    } while (a.index >= 0 && updates < 50);
    EXPECT_EQ(frames, c.frames) << c.name;
    // Each frame is held for three updates, then one more ends the run.
    EXPECT_EQ(updates, static_cast<int>(c.frames.size()) * 3 + 1) << c.name;
  }
}

// A timer of 0 means idle and stays so. From 2, the first step only counts down to 1 and the
// second starts the sequence.
TEST(PartAnimTest, IdleTimerStartsTheSequenceOnlyFromOne) {
  PartAnim a;
  a.timer = 0;
  StepPartAnim(a, [](int) { return true; });
  EXPECT_EQ(a.index, -1);
  a.timer = 2;
  StepPartAnim(a, [](int) { return true; });
  EXPECT_EQ(a.index, -1);
  StepPartAnim(a, [](int) { return true; });
  EXPECT_GE(a.index, 0);
}

TEST(PartAnimTest, BlinkTimersTakeValuesFrom180To239) {
  // The fixed seed makes the run repeatable. With 60 possible values, 2000 draws are plenty to
  // meet both ends of the range.
  std::srand(7);
  int low = 1000, high = 0;
  for (int i = 0; i < 2000; ++i) {
    PartAnim eye;
    eye.timer = 0;
    StepBlinkTimer(eye);
    low = std::min(low, eye.timer);
    high = std::max(high, eye.timer);
  }
  EXPECT_EQ(low, 180);
  EXPECT_EQ(high, 239);
  PartAnim eye;
  // A running timer only counts down by one; a new value is drawn just when it stands at 0, as in
  // the loop above.
  eye.timer = 5;
  StepBlinkTimer(eye);
  EXPECT_EQ(eye.timer, 4);
}

}  // namespace
