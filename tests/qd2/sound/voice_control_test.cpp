// Volume fades, pauses and the window's pause-all of qd2's voices, measured
// on the mixed output of a loopback device.
#include "sound_rig.h"

namespace qd2sound_test {
namespace {

using qdtest::sound::ToneSteps;

// Measures how fades, pauses, stop and load change what a voice plays and what it reports.
// FadeTest first records the level of a voice at full volume and rates later frames against it,
// while the SoundTest cases compare the reported time and volume with the tones in the output. A
// pause lengthens the output but not the stream, so the windows measured after one are shifted by
// its length.
const std::vector<double> kTones = {300, 600, 900, 1200, 1500, 1800};

class FadeTest : public SoundTest {
 protected:
  // 600 Hz: exactly ten periods per 60 Hz frame, so frame levels are exact.
  void SetUp() override {
    SoundTest::SetUp();
    path_ = WriteOgg(ToneSteps(kRate, 1, {600}, 3.0));
    MakeManager();
    sound::IVoice* ref = StartVoice(path_);
    RunFrames(30);
    full_ = RmsIn(0.1, 0.5);
    ref->stop();
    // FrameLevel divides by full_, so a silent reference has to end the test here.
    ASSERT_GT(full_, 0.1);
  }
  // Level of game frame `k` (1-based) counted from `begin`, relative to full.
  double FrameLevel(double begin, int k) const {
    return RmsIn(begin + (k - 1) / 60.0, begin + k / 60.0) / full_;
  }
  sound::IVoice* Start() { return StartVoice(path_); }

  std::string path_;
  double full_ = 0;
};

TEST_F(FadeTest, FadeOutFollowsALinearEnvelopeThenStops) {
  const double begin = rig_.seconds();
  sound::IVoice* voice = Start();
  voice->setFade(1.0f, 0.0f, 60);
  RunFrames(59);
  EXPECT_TRUE(voice->playing());
  RunFrames(11);
  // The update runs before its frame is rendered, so frame 1 is already one step down at 59/60;
  // frame 30 is at 30/60 and frame 59 at 1/60.
  for (int k : {1, 10, 20, 30, 45, 55, 59})
    EXPECT_NEAR(FrameLevel(begin, k), (60 - k) / 60.0, 0.03) << "frame " << k;
  EXPECT_FALSE(voice->playing());
  EXPECT_FALSE(static_cast<sound::CVoice*>(voice)->prepared());
  EXPECT_LT(RmsIn(begin + 61 / 60.0, begin + 70 / 60.0), 0.001);
}

TEST_F(FadeTest, FadeToAHalfKeepsPlayingAtHalf) {
  const double begin = rig_.seconds();
  sound::IVoice* voice = Start();
  voice->setFade(1.0f, 0.5f, 30);
  RunFrames(60);
  // Halfway through the 30 frames: 1 - 0.5 * 15/30 = 0.75. Frame 45 lies past the end of the fade
  // and must hold the target.
  EXPECT_NEAR(FrameLevel(begin, 15), 0.75, 0.03);
  EXPECT_NEAR(FrameLevel(begin, 45), 0.5, 0.02);
  EXPECT_FLOAT_EQ(voice->getVolume(), 0.5f);
  EXPECT_TRUE(voice->playing());
}

// A fade of no frames sets the volume at once (it must not divide by zero).
TEST_F(FadeTest, FadeOfNoFramesSetsTheVolumeAtOnce) {
  struct Case {
    float from, to;
    int frames;
    bool plays;
  } cases[] = {{1.0f, 0.25f, 0, true}, {0.2f, 0.8f, -5, true}, {1.0f, 0.0f, 0, false}};
  for (const Case& c : cases) {
    sound::IVoice* voice = Start();
    const double begin = rig_.seconds();
    voice->setFade(c.from, c.to, c.frames);
    // A fade to zero ends the voice, so its volume is not compared with the target.
    if (c.plays) {
      EXPECT_FLOAT_EQ(voice->getVolume(), c.to) << c.to;
    }
    EXPECT_EQ(voice->playing(), c.plays) << c.to;
    RunFrames(10);
    EXPECT_NEAR(FrameLevel(begin, 5), c.to, 0.02) << c.to;
    EXPECT_FALSE(std::isnan(voice->getVolume()));
    voice->stop();
  }
}

TEST_F(SoundTest, PauseAllHoldsSoundTimeAndFadesUntilResume) {
  const std::string path = WriteOgg(ToneSteps(kRate, 1, {300, 600, 1200, 1800}, 0.5));
  MakeManager();
  sound::IVoice* voice = StartVoice(path);
  voice->setFade(1.0f, 0.5f, 120);
  RunSeconds(0.5);
  const float volume = voice->getVolume();
  // 30 of the 120 frames are done: 1 - 0.5 * 30/120 = 0.875.
  EXPECT_NEAR(volume, 0.875f, 0.001f);
  EXPECT_NEAR(voice->getTime(), 0.5f, 0.001f);

  manager_->pauseAll();
  EXPECT_TRUE(manager_->paused());
  // Updates go on during the pause, so the time and the fade must be held by the pause itself, not
  // by a lack of frames.
  RunSeconds(1.0);
  EXPECT_TRUE(voice->playing());
  EXPECT_NEAR(voice->getTime(), 0.5f, 0.001f) << "time stands while paused";
  EXPECT_FLOAT_EQ(voice->getVolume(), volume) << "the fade stands while paused";
  EXPECT_LT(RmsIn(0.52, 1.5), 0.001) << "silence while paused";

  manager_->resumeAll();
  manager_->resumeAll();  // a second resume changes nothing
  RunSeconds(1.0);
  EXPECT_NEAR(voice->getTime(), 1.5f, 0.001f);
  // The one-second pause shifts the stream: output 1.55 s is stream 0.55 s, in the 600 Hz tone,
  // and output 2.05 s is stream 1.05 s, in the 1200 Hz tone.
  EXPECT_EQ(ToneIn(1.55, 1.95, kTones), 600);
  EXPECT_EQ(ToneIn(2.05, 2.45, kTones), 1200);
  EXPECT_LT(voice->getVolume(), volume);
}

TEST_F(SoundTest, PausedVoiceStaysPausedThroughRefills) {
  const std::string path = WriteOgg(ToneSteps(kRate, 1, {300, 600}, 1.0));
  MakeManager();
  sound::IVoice* voice = StartVoice(path);
  rig_.RenderSeconds(0.3);  // one buffer finished, not yet refilled
  voice->pause(true, 0);
  RunSeconds(0.5);  // the refill runs while paused
  EXPECT_TRUE(voice->playing());
  EXPECT_LT(RmsIn(0.32, 0.8), 0.001);
  EXPECT_NEAR(voice->getTime(), 0.3f, 0.001f);

  voice->pause(false, 0);
  RunSeconds(0.5);
  voice->pause(false, 0);  // not paused: no second shift of the start time
  EXPECT_NEAR(voice->getTime(), 0.8f, 0.001f);
  // After 0.3 s played and 0.5 s paused, output 0.85 s is stream 0.35 s. The 600 Hz tone starts at
  // stream 1.0 s, which is output 1.5 s.
  EXPECT_EQ(ToneIn(0.85, 1.15, kTones), 300);
  RunSeconds(0.5);
  EXPECT_EQ(ToneIn(1.55, 1.75, kTones), 600);
}

TEST_F(SoundTest, PauseOfAVoiceThatIsNotPlayingDoesNotRestartIt) {
  const std::string path = WriteOgg(ToneSteps(kRate, 1, {300}, 0.3));
  MakeManager();
  sound::IVoice* voice = manager_->createVoice(false);
  voice->load(path.c_str(), false);
  voice->pause(true, 0);  // not started: nothing
  voice->pause(false, 0);
  EXPECT_FALSE(voice->playing());
  voice->play();
  RunSeconds(1.0);
  // The 0.3 s stream must have run out by now, so that the next pause and resume meet a finished
  // voice; the pair above met one not yet started.
  ASSERT_FALSE(voice->playing());
  voice->pause(true, 0);
  voice->pause(false, 0);
  RunSeconds(0.5);
  EXPECT_FALSE(voice->playing());
  EXPECT_LT(RmsIn(1.0, 1.5), 0.001);
}

TEST_F(SoundTest, StopEndsTheVoiceAndALoadStartsOver) {
  const std::string first = WriteOgg(ToneSteps(kRate, 1, {300}, 2.0), "first");
  const std::string second = WriteOgg(ToneSteps(kRate, 2, {1200}, 2.0), "second");
  MakeManager();
  sound::IVoice* voice = manager_->createVoice(false);
  voice->load(first.c_str(), false);
  voice->play();
  RunSeconds(0.5);
  voice->stop();
  EXPECT_FALSE(voice->playing());
  EXPECT_FLOAT_EQ(voice->getVolume(), 1.0f);
  voice->volume(0.3f);  // unprepared: nothing
  RunSeconds(0.25);
  EXPECT_LT(RmsIn(0.52, 0.75), 0.001);

  voice->load(second.c_str(), false);
  EXPECT_FLOAT_EQ(voice->getTime(), 0.0f) << "a new load is not started";
  voice->play();
  RunSeconds(0.5);
  // The second file starts at output 0.75 s, after 0.5 s of the first and 0.25 s of silence, so
  // this window is its own 0.05 s to 0.45 s.
  EXPECT_EQ(ToneIn(0.8, 1.2, kTones), 1200);
  // Time counts from the latest play, so it is 0.5 and not 1.25.
  EXPECT_NEAR(voice->getTime(), 0.5f, 0.001f);
}

}  // namespace
}  // namespace qd2sound_test
