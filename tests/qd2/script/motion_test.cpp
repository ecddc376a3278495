// Keyframe motions: sampling keys at a time, and a motion played over the
// engine clock with loop, speed and blend.
#include <gtest/gtest.h>

#include <irrlicht.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "CMotion.h"
#include "SRT.h"

namespace {

using irr::core::vector3df;

// Sets the translation alone; rotation and scale keep the defaults, identity and 1.
SRT At(float x, float y, float z) {
  SRT s;
  s.translation.set(x, y, z);
  return s;
}

// Pairs keys[i] with times[i], so times must be at least as long as keys. The caller owns the
// returned reference and has to drop it.
CMotionData* MakeData(const std::vector<SRT>& keys, const std::vector<float>& times) {
  CMotionData* d = new CMotionData();
  for (std::size_t i = 0; i < keys.size(); ++i) d->addData(keys[i], times[i]);
  return d;
}

// A key's time is the moment its segment ends, not when the key is reached. With times 1, 3, 4 the
// motion is at A at 0, at B at 1, at C at 3, and back at A at 4 if it loops.
struct SampleCase {
  // Also serves as the test's name suffix, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  std::vector<float> times;
  int keyCount;  // keys A, B, C in that order
  bool loop;
  float t;
  vector3df expected;
  bool playingAfter;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of SampleCase.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.name; }

class SampleTable : public testing::TestWithParam<SampleCase> {};

TEST_P(SampleTable, GivesThePoseAtTheTime) {
  const SampleCase& c = GetParam();
  // Only C has a y, so a result also tells which segment it came from.
  const SRT keys[] = {At(0, 0, 0), At(10, 0, 0), At(20, 10, 0)};
  CMotionData* d = MakeData(std::vector<SRT>(keys, keys + c.keyCount), c.times);
  // Starts as playing, so a 0 afterwards can only come from Sample.
  irr::u8 playing = 1;
  const SRT r = Sample(*d, c.t, c.loop, playing);
  EXPECT_NEAR(r.translation.X, c.expected.X, 1e-4);
  EXPECT_NEAR(r.translation.Y, c.expected.Y, 1e-4);
  EXPECT_NEAR(r.translation.Z, c.expected.Z, 1e-4);
  EXPECT_EQ(playing != 0, c.playingAfter);
  d->drop();
}

const std::vector<float> k134 = {1, 3, 4};

// Without loop the pose stops at C once t passes 3, the second-to-last time. With loop, t wraps by
// the last time, 4: 3.5 is halfway from C to A, -1 becomes 3, and -7.5 becomes 0.5. The last rows
// cover segments and periods of zero length, where there is nothing to divide by.
INSTANTIATE_TEST_SUITE_P(
    Keys, SampleTable,
    testing::Values(
        SampleCase{"Once_HalfwayAB", k134, 3, false, 0.5f, {5, 0, 0}, true},
        SampleCase{"Once_HalfwayBC", k134, 3, false, 2.f, {15, 5, 0}, true},
        SampleCase{"Once_AtSecondToLastTimeStillPlays", k134, 3, false, 3.f, {20, 10, 0}, true},
        SampleCase{"Once_PastTheEndHoldsC", k134, 3, false, 3.5f, {20, 10, 0}, false},
        SampleCase{"Once_NegativeExtrapolates", k134, 3, false, -0.5f, {-5, 0, 0}, true},
        SampleCase{"Loop_HalfwayCA", k134, 3, true, 3.5f, {10, 5, 0}, true},
        SampleCase{"Loop_SecondRoundAtB", k134, 3, true, 5.f, {10, 0, 0}, true},
        SampleCase{"Loop_NegativeWrapsForward", k134, 3, true, -1.f, {20, 10, 0}, true},
        SampleCase{"Loop_FarNegative", k134, 3, true, -7.5f, {5, 0, 0}, true},
        SampleCase{"SingleKeyOnceEndsAtOnce", {2}, 1, false, 0.5f, {0, 0, 0}, false},
        SampleCase{"SingleKeyLooping", {2}, 1, true, 7.f, {0, 0, 0}, true},
        SampleCase{"EqualLastTimesTakeTheEarlierKey", {1, 3, 3}, 3, false, 3.f, {20, 10, 0}, true},
        SampleCase{"EqualFirstTimeZero", {0, 2, 3}, 3, false, -1.f, {0, 0, 0}, true},
        SampleCase{"ZeroLoopPeriodDoesNotWrap", {0, 0}, 2, true, 1.f, {10, 0, 0}, true}),
    [](const testing::TestParamInfo<SampleCase>& info) { return std::string(info.param.name); });

TEST(SRTValue, FromDegreesIsTheEnginesQuarterTurn) {
  // The constructor takes its angles in degrees, while fromAngleAxis below takes radians.
  const SRT s(vector3df(1, 2, 3), vector3df(0, 90, 0), vector3df(2, 2, 2));
  irr::core::quaternion q;
  q.fromAngleAxis(irr::core::PI / 2, vector3df(0, 1, 0));
  EXPECT_NEAR(s.rotation.X, q.X, 1e-6);
  EXPECT_NEAR(s.rotation.Y, q.Y, 1e-6);
  EXPECT_NEAR(s.rotation.Z, q.Z, 1e-6);
  EXPECT_NEAR(s.rotation.W, q.W, 1e-6);
  EXPECT_EQ(s.translation, vector3df(1, 2, 3));
  EXPECT_EQ(s.scale, vector3df(2, 2, 2));
  const SRT id;
  EXPECT_EQ(id.rotation, irr::core::quaternion(0, 0, 0, 1));
  EXPECT_EQ(id.scale, vector3df(1, 1, 1));
}

// The test keeps the reference the data was created with, and the motion holds its own on top. The
// motion therefore has to go first in TearDown, after which the count must be back at 1.
class MotionPlay : public testing::Test {
 protected:
  void SetUp() override {
    data = MakeData({At(0, 0, 0), At(10, 0, 0), At(20, 10, 0)}, {1, 3, 4});
    motion = new CMotion();
    motion->setData(data);
  }
  void TearDown() override {
    motion->drop();
    EXPECT_EQ(data->getReferenceCount(), 1) << "the motion released its data";
    data->drop();
  }
  CMotionData* data = nullptr;
  CMotion* motion = nullptr;
};

TEST_F(MotionPlay, FollowsTheClockFromItsFirstUpdate) {
  motion->update(5000, 0.f);  // starts here
  EXPECT_EQ(motion->current.translation, vector3df(0, 0, 0));
  // The clock is in milliseconds and time in seconds: 5500 - 5000 gives 0.5, halfway from A to B.
  motion->update(5500, 0.f);
  EXPECT_NEAR(motion->time, 0.5f, 1e-6);
  EXPECT_NEAR(motion->current.translation.X, 5.f, 1e-4);
  // Past its end a motion without loop holds the last key and stops.
  motion->update(9000, 0.f);
  EXPECT_EQ(motion->playing, 0);
  EXPECT_EQ(motion->current.translation, vector3df(20, 10, 0));
  motion->update(20000, 0.f);
  // Still the 4 s reached at 9000; had it kept following the clock it would be 15.
  EXPECT_NEAR(motion->time, 4.f, 1e-6) << "time no longer follows the clock";
  // "clear" rewinds and drops the data: updates then change nothing.
  motion->reset();
  EXPECT_EQ(motion->data.get(), nullptr);
  motion->update(30000, 0.f);
  EXPECT_EQ(motion->current.translation, vector3df(20, 10, 0));
}

TEST_F(MotionPlay, SpeedTwoDoublesTheTime) {
  motion->speed = 2.f;
  motion->update(1000, 0.f);
  motion->update(2000, 0.f);
  // One second at speed 2 is t = 2, halfway between B at 1 and C at 3, hence (15, 5).
  EXPECT_NEAR(motion->time, 2.f, 1e-6);
  EXPECT_NEAR(motion->current.translation.X, 15.f, 1e-4);
  EXPECT_NEAR(motion->current.translation.Y, 5.f, 1e-4);
}

TEST_F(MotionPlay, BlendModeOneEasesOnlyTheRotation) {
  SRT turned = At(0, 0, 0);
  turned.rotation.set(0.f, irr::core::PI / 2, 0.f);
  motion->update(0, 0.f);
  // Set after the first update, because update writes the sampled pose into current.
  motion->current = turned;  // the pose before the blend
  motion->blend(0.5f, 1);
  // The blend advances by the second argument, in seconds: 0.25 of 0.5. The keys are sampled by
  // the clock instead.
  motion->update(250, 0.25f);  // halfway through the blend
  // At t = 0.25 the keys give x = 2.5; a translation blended as well would be at only 1.25.
  EXPECT_NEAR(motion->current.translation.X, 2.5f, 1e-4) << "translation follows the keys at once";
  irr::core::quaternion half;
  half.slerp(turned.rotation, irr::core::quaternion(0, 0, 0, 1), 0.5f);
  EXPECT_NEAR(motion->current.rotation.Y, half.Y, 1e-5);
  EXPECT_NEAR(motion->current.rotation.W, half.W, 1e-5);
  // Halfway from 90 degrees to none is 45, so Y is about sin(22.5°) = 0.38. The bound rules out a
  // rotation that had already jumped to the keys' identity.
  EXPECT_GT(std::fabs(motion->current.rotation.Y), 0.3f);
  // After the blend's duration the keys rule alone.
  motion->update(600, 0.3f);
  EXPECT_EQ(motion->blending, 0);
  EXPECT_EQ(motion->current.rotation, irr::core::quaternion(0, 0, 0, 1));
}

TEST_F(MotionPlay, BlendModeZeroEasesTheWholeTransform) {
  motion->update(0, 0.f);
  motion->current = At(0, 100, 0);
  motion->blend(1.f, 0);
  // Clock and blend both advance half a second, so the keys stand at t = 0.5 while the blend
  // weighs both poses equally.
  motion->update(500, 0.5f);
  // from (0, 100, 0) toward the keys' (5, 0, 0), halfway
  EXPECT_NEAR(motion->current.translation.X, 2.5f, 1e-4);
  EXPECT_NEAR(motion->current.translation.Y, 50.f, 1e-4);
}

TEST_F(MotionPlay, LoopsAroundItsPeriod) {
  motion->loop = 1;
  motion->update(0, 0.f);
  motion->update(5000, 0.f);  // t 5 is t 1: B
  EXPECT_NEAR(motion->current.translation.X, 10.f, 1e-4);
  // A looping motion has no end, so passing the last time leaves it playing.
  EXPECT_EQ(motion->playing, 1);
}

}  // namespace
