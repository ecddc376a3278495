// qd2's sound with bad input and without a device: voices end or stay
// silent, the program goes on.
#include "sound_rig.h"

#include <cstdlib>

namespace qd2sound_test {
namespace {

using qdtest::sound::ToneSteps;

// Feeds the voices damaged, missing and cut-off streams and runs managers with no device, checking
// that the trouble stays in one voice. The fixture tests render on the loopback rig and judge a
// voice by the state it reports and by the tones or silence in the mixed output. The
// Qd2SoundDevice tests build their managers themselves and share ExerciseVoices, whose bool result
// can also become the exit code of a child process. The last test holds a reference to keep a
// voice beyond its manager.
const std::vector<double> kTones = {300, 600, 900};

TEST_F(SoundTest, DamagedDataStopsThatVoiceWithALogLine) {
  // One flipped byte inside a page in the middle of the stream: the decoder
  // finds a hole there.
  const std::string whole = qdtest::sound::BuildToneOgg(ToneSteps(kRate, 1, {300}, 8.0));
  const std::string bytes = qdtest::sound::WithDamagedMiddlePage(whole);
  ASSERT_NE(bytes, whole);
  const std::string path = qdtest::MakeTempDir("qd2sound") + "/damaged.ogg";
  qdtest::WriteFile(path, bytes);
  // At 9 s this tone outlasts the 8 s run, so the voice is still playing at the final check, and
  // its pitch keeps it apart from the damaged one in the mix.
  const std::string otherPath = WriteOgg(ToneSteps(kRate, 1, {900}, 9.0), "other");

  MakeManager();
  sound::IVoice* damaged = manager_->createVoice(false);
  sound::IVoice* other = manager_->createVoice(false);
  damaged->load(path.c_str(), false);
  other->load(otherPath.c_str(), false);
  damaged->play();
  other->play();
  RunSeconds(8.0);
  EXPECT_TRUE(Logged("damaged Ogg data")) << (log_.empty() ? "" : log_[0]);
  EXPECT_FALSE(damaged->playing());
  EXPECT_TRUE(other->playing()) << "the other voice goes on";
  EXPECT_GT(qdtest::sound::ToneAmplitude(rig_.output(), rig_.At(0.1), rig_.At(1.5), kRate, 300), 0.05);
  // By 7 s the 300 Hz tone must be gone, although the whole stream would have run to 8 s.
  EXPECT_LT(qdtest::sound::ToneAmplitude(rig_.output(), rig_.At(7.0), rig_.At(8.0), kRate, 300), 0.01);
  EXPECT_EQ(ToneIn(7.0, 8.0, kTones), 900);
}

TEST_F(SoundTest, FilesThatAreNoStreamLeaveTheVoiceUnprepared) {
  const std::string ogg = qdtest::sound::BuildToneOgg(ToneSteps(kRate, 1, {300}, 1.0));
  const std::string dir = qdtest::MakeTempDir("qd2sound");
  struct Case {
    const char* name;
    std::string bytes;
    // Null means that the file is not created and no log line is checked.
    const char* logged;
  } cases[] = {
      {"empty.ogg", "", "not an Ogg Vorbis"},
      {"text.ogg", "this is not a sound file at all", "not an Ogg Vorbis"},
      {"header-only.ogg", ogg.substr(0, 58), "not an Ogg Vorbis"},
      {"missing.ogg", "", nullptr},
  };
  MakeManager();
  for (const Case& c : cases) {
    const std::string path = dir + "/" + c.name;
    if (c.logged) qdtest::WriteFile(path, c.bytes);
    // Without this, a message from an earlier case could satisfy Logged for this one.
    log_.clear();
    sound::IVoice* voice = manager_->createVoice(false);
    voice->load(path.c_str(), false);
    EXPECT_FALSE(static_cast<sound::CVoice*>(voice)->prepared()) << c.name;
    voice->play();
    voice->setFade(1.0f, 0.0f, 10);
    // Twelve frames outlast the ten-frame fade, so the volume of 1.0 below shows that the fade did
    // not take hold on an unprepared voice.
    RunFrames(12);
    EXPECT_FALSE(voice->playing()) << c.name;
    EXPECT_FLOAT_EQ(voice->getTime(), 0.0f) << c.name;
    EXPECT_FLOAT_EQ(voice->getVolume(), 1.0f) << c.name;
    if (c.logged) {
      EXPECT_TRUE(Logged(c.logged)) << c.name;
    }
  }
  EXPECT_LT(RmsIn(0, rig_.seconds()), 0.001);
}

TEST_F(SoundTest, TruncatedStreamPlaysWhatItHasAndEnds) {
  // Cut inside a page in the middle of the stream.
  const std::string bytes = qdtest::sound::BuildToneOgg(ToneSteps(kRate, 1, {300}, 8.0));
  const std::vector<size_t> pages = qdtest::sound::OggPageOffsets(bytes);
  // Five pages make the middle index at least 2, which keeps the cut away from the start of the
  // file.
  ASSERT_GE(pages.size(), 5u);
  const size_t page = pages[pages.size() / 2];
  const std::string path = qdtest::MakeTempDir("qd2sound") + "/cut.ogg";
  qdtest::WriteFile(path, bytes.substr(0, qdtest::sound::OggPageBody(bytes, page) + 100));
  MakeManager();
  sound::IVoice* voice = StartVoice(path);
  RunSeconds(8.5);
  EXPECT_EQ(ToneIn(0.1, 1.5, kTones), 300);
  EXPECT_FALSE(voice->playing());
  EXPECT_LT(RmsIn(7.5, 8.5), 0.001);
}

// Everything a game does with its voices, on a manager whatever its device.
bool ExerciseVoices(sound::ISoundManager* manager, const std::string& path) {
  // The path must name a file of 0.5 s, because the return value compares the total time with
  // that: 0.505 passes, 0.52 does not.
  sound::IVoice* a = manager->createVoice(false);
  sound::IVoice* b = manager->createVoice(true);
  a->load(path.c_str(), false);
  b->load(path.c_str(), false);
  a->play();
  b->play();
  a->setFade(1.0f, 0.0f, 5);
  b->volume(0.5f);
  for (int i = 0; i < 10; ++i) manager->update();
  manager->pauseAll();
  manager->update();
  manager->resumeAll();
  b->pause(true, 0);
  b->pause(false, 0);
  // Read while the voice is still loaded, before stop and releaseAll.
  const float total = b->getTotalTime();
  b->stop();
  manager->releaseAll();
  return std::fabs(total - 0.5f) < 0.01f;
}

TEST(Qd2SoundDevice, WithoutADeviceTheManagerRunsSilently) {
  const std::string path = WriteOgg(ToneSteps(kRate, 1, {300}, 0.5));
  sound::SoundSetup setup;
  setup.openDevice = [] { return alframework::OpenedDevice{}; };
  // The capture has to surround the constructor, which prints the failure line.
  testing::internal::CaptureStdout();
  auto* manager = new sound::CSoundManager(std::move(setup));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Failed to initialize OpenAL\n"), std::string::npos);
  EXPECT_FALSE(manager->hasDevice());
  sound::IVoice* voice = manager->createVoice(false);
  voice->load(path.c_str(), false);
  voice->play();
  EXPECT_FALSE(voice->playing());
  // The total time must still come out as 0.5 s, so a stream is opened and measured even with no
  // device.
  EXPECT_TRUE(ExerciseVoices(manager, path));
  manager->drop();
}

TEST(Qd2SoundDevice, NullDriverStartsPlaysAndStops) {
  const std::string path = WriteOgg(ToneSteps(kRate, 1, {300}, 0.5));
  // Installed before the manager that reads through it, and destroyed at the end of the test,
  // after manager->drop().
  EngineFileLayer files;
  testing::internal::CaptureStdout();
  sound::ISoundManager* manager = sound::CreateSoundManager();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Opened "), std::string::npos) << out;
  ASSERT_TRUE(static_cast<sound::CSoundManager*>(manager)->hasDevice());
  sound::IVoice* voice = manager->createVoice(false);
  voice->load(path.c_str(), false);
  voice->play();
  EXPECT_TRUE(voice->playing());
  EXPECT_TRUE(ExerciseVoices(manager, path));
  manager->drop();
}

// With no usable OpenAL back end at all.  OpenAL Soft reads its driver list
// once per process, so this runs in a fresh child process.
TEST(Qd2SoundDevice, NoBackEndAtAllRunsSilently) {
  const std::string path = WriteOgg(ToneSteps(kRate, 1, {300}, 0.5));
  EngineFileLayer files;
  // The threadsafe style starts the test binary again and runs this test up to EXPECT_EXIT, so the
  // child also makes its own tone file and file layer. Its setenv comes before CreateSoundManager
  // and does not reach the parent process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("ALSOFT_DRIVERS", "no-such-backend", 1);
        sound::ISoundManager* manager = sound::CreateSoundManager();
        const bool silent = !static_cast<sound::CSoundManager*>(manager)->hasDevice();
        const bool ran = ExerciseVoices(manager, path);
        manager->drop();
        std::exit(silent && ran ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(SoundTest, VoiceHeldByAScriptOutlivesTheManager) {
  const std::string path = WriteOgg(ToneSteps(kRate, 1, {300}, 1.0));
  MakeManager();
  sound::IVoice* voice = manager_->createVoice(false);
  // The extra reference keeps the voice alive when the manager goes; the drop at the end gives it
  // back.
  voice->grab();
  voice->load(path.c_str(), false);
  voice->play();
  RunFrames(5);
  manager_->drop();
  // TearDown drops a manager_ that is not null, which would be a second drop here. RunFrames
  // cannot be used from here on, as it calls manager_->update().
  manager_ = nullptr;
  voice->play();
  voice->pause(true, 0);
  voice->setFade(1.0f, 0.0f, 0);
  EXPECT_FALSE(voice->playing());
  voice->drop();
}

}  // namespace
}  // namespace qd2sound_test
