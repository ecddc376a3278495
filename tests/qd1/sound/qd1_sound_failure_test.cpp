// qd1's voices with missing or bad files and without a device: the voice
// stays idle or ends, the game goes on.
#include "qd1_sound_rig.h"

#include <cmath>
#include <cstdlib>

namespace qd1sound_test {
namespace {

using qdtest::sound::ToneSteps;

TEST_F(Qd1SoundTest, FilesThatCannotPlayLeaveTheVoiceIdle) {
  // A complete, playable stream. Only its first 58 bytes go into headers.ogg, so that file begins
  // as Ogg but breaks off before any sound.
  const std::string ogg = qdtest::sound::BuildToneOgg(ToneSteps(kRate, 1, {300}, 1.0));
  Start({TextEntry("sound/se/text.ogg", "no sound in here"),
         TextEntry("sound/se/headers.ogg", ogg.substr(0, 58)),
         OggEntry("sound/se/three.ogg", [] {
           qdtest::sound::OggTone tone = ToneSteps(kRate, 3, {300}, 0.5);
           return tone;
         }())});
  struct Case {
    const char* name;
    const char* logged;
  } cases[] = {
      {"se/missing", "Could not find sound/se/missing.ogg\n"},
      {"se/text", "not an Ogg Vorbis stream"},
      {"se/headers", "not an Ogg Vorbis stream"},
      {"se/three", nullptr},  // three channels: no OpenAL format
  };
  // One voice serves all cases in turn, so a failed Play must also leave it usable for the next
  // attempt.
  IAudio* voice = manager_->GetVoice(2);
  for (const Case& c : cases) {
    // Two cases expect the same message, so lines from the case before must not satisfy this one.
    LogLines().clear();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(voice->Play(c.name, false, false, 0)) << c.name;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(voice->IsPlaying()) << c.name;
    if (c.logged) {
      EXPECT_TRUE(Logged(c.logged)) << c.name;
    } else {
      // The unsupported channel count is reported on standard output instead of the log, which is
      // why Play runs under capture.
      EXPECT_NE(out.find("Failed to find format information, or unsupported format\n"), std::string::npos);
    }
    // Updates after the failure show that an idle voice without a stream gets through the frame
    // loop.
    RunFrames(5);
  }
  // Measured over the whole run, so none of the failed files may have produced any sound.
  EXPECT_LT(RmsIn(0, rig_.seconds()), 0.001);
}

TEST_F(Qd1SoundTest, DamagedDataEndsThatVoiceWithALogLine) {
  const std::string whole = qdtest::sound::BuildToneOgg(ToneSteps(kRate, 1, {300}, 8.0));
  const std::string bytes = qdtest::sound::WithDamagedMiddlePage(whole);
  // If the damage had not changed the bytes, the checks below would be testing a good file.
  ASSERT_NE(bytes, whole);
  Start({{"sound/bgm/damaged.ogg", bytes, true, false},
         OggEntry("sound/bgm/good.ogg", ToneSteps(kRate, 1, {900}, 9.0))});
  IAudio* damaged = manager_->GetVoice(0);
  // The good tone lasts 9 seconds and the run 8, so this voice has no reason to end by itself
  // before the checks.
  IAudio* good = manager_->GetVoice(1);
  ASSERT_TRUE(damaged->Play("bgm/damaged", true, false, 0));
  ASSERT_TRUE(good->Play("bgm/good", true, false, 0));
  RunSeconds(8.0);
  EXPECT_TRUE(Logged("damaged Ogg data in sound/bgm/damaged.ogg"));
  EXPECT_FALSE(damaged->IsPlaying());
  EXPECT_TRUE(good->IsPlaying());
  // The data before the damaged middle page still plays, so 300 Hz is heard early on. By second 7
  // it must be gone, leaving only the other voice's 900 Hz.
  EXPECT_GT(qdtest::sound::ToneAmplitude(rig_.output(), rig_.At(0.1), rig_.At(1.5), kRate, 300), 0.05);
  EXPECT_LT(qdtest::sound::ToneAmplitude(rig_.output(), rig_.At(7.0), rig_.At(8.0), kRate, 300), 0.01);
  EXPECT_EQ(ToneIn(7.0, 8.0, {300, 900}), 900);
}

// Everything the game does with the voices, whatever the device.
void ExerciseVoices(ISoundManager* manager) {
  IAudio* a = manager->GetVoice(0);
  IAudio* b = manager->GetVoice(7);
  // The results of Play are ignored because the same calls run with and without a device.
  a->Play("se/a", false, false, 0);
  b->Play("se/a", false, true, 0);
  a->SetVolume(0.5f);
  for (int i = 0; i < 5; ++i) manager->UpdateAll();
  manager->PauseAll();
  manager->ResumeAll();
  // Only b is stopped. Voice a is left as it is, so the caller destroys the manager without a
  // prior Stop on it.
  b->Stop();
  for (int i = 0; i < 5; ++i) manager->UpdateAll();
}

// Opens just the heap and the archive; each test creates its own manager, since the way the device
// opens is what differs between them.
class Qd1SoundDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    TaggedHeapStartUp();
    // The tone lasts 3 seconds, so a voice that still plays after one update cannot simply have
    // reached its end.
    ASSERT_TRUE(ArchiveOpen(qdtest::WriteTestArchive(
                                "qd1sound", {OggEntry("sound/se/a.ogg", ToneSteps(kRate, 1, {300}, 3.0))},
                                Qd1ArchiveOptions())
                                .c_str()));
  }
  void TearDown() override { ArchiveClose(); }
};

TEST_F(Qd1SoundDevice, WithoutADeviceVoicesEndAtOnce) {
  SoundManagerSetup setup;
  // An empty OpenedDevice stands for a failed open. Create still returns a manager, so callers
  // need no separate path for a silent game.
  setup.openDevice = [] { return alframework::OpenedDevice{}; };
  testing::internal::CaptureStdout();
  ISoundManager* manager = ISoundManager::Create(setup);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to initialize OpenAL\n");
  ASSERT_NE(manager, nullptr);
  IAudio* voice = manager->GetVoice(0);
  // Play reports success even without a device; the voice then ends at the first UpdateAll.
  EXPECT_TRUE(voice->Play("se/a", false, false, 0));
  manager->UpdateAll();
  EXPECT_FALSE(voice->IsPlaying()) << "a voice the game waits for must end";
  ExerciseVoices(manager);
  ISoundManager::Destroy(manager);
}

TEST_F(Qd1SoundDevice, NullDriverStartsPlaysAndStops) {
  testing::internal::CaptureStdout();
  ISoundManager* manager = ISoundManager::Create();
  // Only the start of the message is compared, because the device name depends on the machine.
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Opened "), std::string::npos);
  IAudio* voice = manager->GetVoice(0);
  EXPECT_TRUE(voice->Play("se/a", false, false, 0));
  manager->UpdateAll();
  // The counterpart to the run without a device: here the voice must survive the first update.
  EXPECT_TRUE(voice->IsPlaying());
  ExerciseVoices(manager);
  ISoundManager::Destroy(manager);
}

// OpenAL Soft reads its driver list once per process: a fresh child process
// runs without any usable back end.
TEST_F(Qd1SoundDevice, NoBackEndAtAllRunsSilently) {
  // The threadsafe style runs the test binary anew for the child, so OpenAL Soft reads the
  // variable set there. The parent's environment stays unchanged.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Assertions inside the child would not reach the parent, so both results are passed back as the
  // exit code: 0 only if Play succeeded and the voice ended after one update.
  EXPECT_EXIT(
      {
        setenv("ALSOFT_DRIVERS", "no-such-backend", 1);
        ISoundManager* manager = ISoundManager::Create();
        IAudio* voice = manager->GetVoice(0);
        const bool played = voice->Play("se/a", false, false, 0);
        manager->UpdateAll();
        const bool ended = !voice->IsPlaying();
        ExerciseVoices(manager);
        ISoundManager::Destroy(manager);
        std::exit(played && ended ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qd1sound_test
