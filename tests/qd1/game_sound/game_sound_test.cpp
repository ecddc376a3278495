// The game sound module on the sound manager's voices, measured on the mixed
// output of OpenAL Soft's loopback device: category levels, fades on an
// injected clock, the rules of music and streams, and the saved block.
#include <cmath>
#include <cstring>
#include <limits>

#include "../sound/qd1_sound_rig.h"
#include "game/sound/sound.h"
#include "support/picture_links.h"

namespace qd1sound_test {
namespace {

using qdtest::sound::OggTone;
using qdtest::sound::ToneAmplitude;

// The pitch of the test tones in hertz. LevelOver measures the output at this same frequency, so
// the two must agree.
constexpr double kHz = 440;

// One run of seconds x kRate samples, cut to a whole number.
OggTone Tone(double seconds) {
  OggTone t;
  t.runs = {{static_cast<int64_t>(seconds * kRate), kHz, 0.5}};
  return t;
}

class GameSoundTest : public Qd1SoundTest {
 protected:
  // Call this first in each test: the module is created on the manager that Start sets up. The
  // clock it receives reads now_ at each call, so a test moves a fade by assigning now_, not by
  // rendering. The bgm entries carry LOOP metadata and the effects do not, which the save test
  // relies on.
  void StartGame() {
    std::vector<ArchiveWriterEntry> entries = {OggEntry("sound/bgm/loop.ogg", Tone(2.0)),
                                               TextEntry("sound/bgm/loop.meta", "LOOP 1\n"),
                                               OggEntry("sound/bgm/other.ogg", Tone(2.0)),
                                               TextEntry("sound/bgm/other.meta", "LOOP 1\n"),
                                               OggEntry("sound/se/a.ogg", Tone(3.0))};
    // Nine effects are one more than the eight voices, so a test can run out of voices using
    // effects of different names.
    for (int i = 0; i < 9; ++i) entries.push_back(OggEntry("sound/se/n" + std::to_string(i) + ".ogg", Tone(3.0)));
    Start(entries);
    sound_ = ISound::Create(manager_, [this] { return now_; });
    ASSERT_NE(sound_, nullptr);
  }
  // The module goes before the base class takes down the sound manager whose voices it plays on.
  void TearDown() override {
    ISound::Destroy(sound_);
    Qd1SoundTest::TearDown();
  }
  CSound& game() { return *static_cast<CSound*>(sound_); }
  // Frames of the game with the module's Update (the clock stands still).
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      sound_->Update();
      rig_.Render(kFrame);
    }
  }
  // Renders 60 frames for each second asked for, so 0.5 gives 30, and leaves the first 0.1 s out
  // of the measurement. The clock stands still meanwhile, so a fade is held at its present level
  // and can be measured as a steady tone.
  double LevelOver(double seconds) {
    const double from = rig_.seconds();
    Frames(static_cast<int>(seconds * 60));
    return ToneAmplitude(rig_.output(), rig_.At(from + 0.1), rig_.At(rig_.seconds()), kRate, kHz);
  }
  // Counts busy voices on the manager itself, so the result does not depend on the module's own
  // record of its channels.
  int Playing() {
    int n = 0;
    for (int i = 0; i < 8; ++i) n += manager_->GetVoice(i)->IsPlaying();
    return n;
  }

  ISound* sound_ = nullptr;
  // In seconds, while the fade times passed to the module are in milliseconds: a fade of 1000 is
  // over when now_ has grown by 1.
  double now_ = 0;
  qdtest::FakePlaceLinks place_;
  qdtest::FakeSaveCursorLinks save_;
  // Declared after place_ and save_ because it takes their addresses. Members are destroyed in
  // reverse order, so the links go before the objects they point to.
  qdtest::ScopedLinks links_{nullptr, &place_, &save_, nullptr};
  // The live options at full levels, nothing muted, Japanese voices.
  qdtest::ScopedOptions options_;
};

TEST_F(GameSoundTest, CategoryLevelsScaleTheOutput) {
  StartGame();
  // The reference level is played straight on a voice at volume 1, past the module. The ratios
  // below therefore show just what the module multiplies in.
  IAudio* voice = manager_->GetVoice(0);
  ASSERT_TRUE(voice->Play("se/a", false, false, 0));
  voice->SetVolume(1.0f);
  const double full = LevelOver(0.5);
  voice->Stop();
  ASSERT_GT(full, 0.1);

  // Option level 5 of 10 gives 0.5, the game value 128 / 128 gives 1 and the sound's own volume
  // gives 127 / 128. The product is about 0.496.
  LiveOptions().levels[1] = 5;
  place_.values["SEVolume"] = 128;
  const SoundParams p{127, 0};
  sound_->PlaySE("se/a", &p);
  EXPECT_NEAR(LevelOver(0.5) / full, 0.5 * 127 / 128, 0.01);
  EXPECT_FLOAT_EQ(CSound::CategoryFactor(kSoundEffect), 0.5f);
  sound_->StopAll();

  // Now the halves are swapped: 64 / 128 = 0.5 from the game value and 10 / 10 = 1 from the
  // option, so the same ratio is expected.
  place_.values["SEVolume"] = 64;
  LiveOptions().levels[1] = 10;
  sound_->PlaySE("se/a", &p);
  EXPECT_NEAR(LevelOver(0.5) / full, 0.5 * 127 / 128, 0.01) << "the game value scales too";
  sound_->StopAll();

  LiveOptions().switches[1] = 1;
  sound_->PlaySE("se/a", &p);
  EXPECT_LT(LevelOver(0.5), 0.002) << "muted";
  EXPECT_TRUE(sound_->IsPlaying("se/a")) << "plays silently";
  EXPECT_FLOAT_EQ(CSound::CategoryFactor(kSoundVoice), 1.0f) << "other categories are not muted";
  EXPECT_FLOAT_EQ(CSound::CategoryFactor(0), 1.0f);
}

TEST_F(GameSoundTest, FadeOutFallsLinearlyAndStopsOnceItsTimeHasPassed) {
  StartGame();
  const SoundParams p{127, 0};
  sound_->LoadBGM("bgm/loop");
  sound_->PlayBGM(&p);
  const double full = LevelOver(0.5);
  sound_->StopBGM(1000);
  // The music's name is cleared as soon as the stop is requested, although its channel goes on
  // sounding until the fade ends.
  EXPECT_EQ(game().playingBGM(), "");
  for (double t : {0.25, 0.5, 0.75, 0.999}) {
    now_ = t;
    Frames(1);
    EXPECT_NEAR(game().channel(0).volume, (1 - t) * 127 / 128, 1e-4) << t;
    EXPECT_TRUE(sound_->IsPlaying("bgm/loop")) << t;
  }
  // Setting the clock back works because each update derives the volume from the time since the
  // fade began and does not subtract steps. At 0.5 s it is half again, even after 0.999 s was
  // reached.
  now_ = 0.5;
  Frames(1);
  EXPECT_NEAR(LevelOver(0.4) / full, 0.5, 0.02) << "half way: half the level";
  now_ = 1.0;
  Frames(1);
  EXPECT_FALSE(sound_->IsPlaying("bgm/loop")) << "stopped in the first update 1 s after";
  EXPECT_LT(LevelOver(0.3), 0.002);
}

TEST_F(GameSoundTest, FadeInRampsToTheVolume) {
  StartGame();
  // The target is 64 / 128 = 0.5, reached over 2 s. After 1 s the volume is half of that, 0.25.
  const SoundParams p{64, 2000};
  sound_->PlaySE("se/a", &p);
  EXPECT_EQ(game().channel(0).rampMode, 1);
  EXPECT_FLOAT_EQ(game().channel(0).volume, 0.0f);
  now_ = 1.0;
  Frames(1);
  EXPECT_FLOAT_EQ(game().channel(0).volume, 0.25f);
  // One second past the end of the ramp: the volume holds at the target instead of rising further,
  // and the ramp mode returns to 0.
  now_ = 3.0;
  Frames(1);
  EXPECT_FLOAT_EQ(game().channel(0).volume, 0.5f);
  EXPECT_EQ(game().channel(0).rampMode, 0);
  const SoundParams negative{64, -5};
  sound_->PlaySE("se/n0", &negative);
  EXPECT_EQ(game().channel(1).rampMode, 0) << "a negative fade is none";
  EXPECT_FLOAT_EQ(game().channel(1).volume, 0.5f);
}

TEST_F(GameSoundTest, MusicAndStreamRules) {
  StartGame();
  const SoundParams p{127, 0};
  sound_->PlayStream("bgm/other", &p);
  sound_->PlayStream("bgm/other", &p);
  EXPECT_EQ(Playing(), 1) << "the same stream starts once";
  // A fade time of 0 stops the voice inside the call. No Update runs between this and the count.
  sound_->StopStream(0);
  EXPECT_EQ(Playing(), 0);
  EXPECT_EQ(game().streamName(), "");

  // LoadBGM keeps its name even with the switch off: the PlayBGM after the switch returns starts
  // the music without another load.
  place_.music = false;
  sound_->LoadBGM("bgm/loop");
  sound_->PlayBGM(&p);
  EXPECT_EQ(Playing(), 0) << "music switch off";
  place_.music = true;

  sound_->PlayBGM(&p);
  EXPECT_TRUE(sound_->IsPlaying("bgm/loop"));
  // Moves the clock so that a restart would leave 5 in rampStart. A value of 0 proves that the
  // channel from the first start is still in use.
  now_ = 5;
  sound_->LoadBGM("bgm/loop");
  sound_->PlayBGM(&p);
  EXPECT_EQ(Playing(), 1);
  EXPECT_EQ(game().channel(0).rampStart, 0) << "the same BGM is not restarted";

  sound_->LoadBGM("bgm/other");
  EXPECT_TRUE(sound_->IsPlaying("bgm/loop")) << "loading alone changes nothing";
  sound_->PlayBGM(&p);
  EXPECT_FALSE(sound_->IsPlaying("bgm/loop")) << "stopped at once";
  EXPECT_TRUE(sound_->IsPlaying("bgm/other"));
  EXPECT_EQ(Playing(), 1);
  EXPECT_EQ(game().playingBGM(), "bgm/other");
}

TEST_F(GameSoundTest, NinthSoundIsDroppedAndEffectsFadeWithoutTheMusic) {
  StartGame();
  const SoundParams p{127, 0};
  sound_->LoadBGM("bgm/loop");
  sound_->PlayBGM(&p);
  // The music holds one of the eight voices, so n0 to n6 take the other seven and n7 finds none
  // free.
  for (int i = 0; i < 8; ++i) sound_->PlaySE(("se/n" + std::to_string(i)).c_str(), &p);
  EXPECT_EQ(Playing(), 8);
  EXPECT_FALSE(sound_->IsPlaying("se/n7")) << "the ninth sound is dropped";
  sound_->PlaySETagged(":se/n8", &p);
  EXPECT_FALSE(sound_->IsPlaying("se/n8"));
  // Stopping n0 at once frees the voice that n8 then takes. The same tagged call was refused just
  // before.
  sound_->StopByName("se/n0", 0);
  sound_->PlaySETagged(":se/n8", &p);
  EXPECT_TRUE(sound_->IsPlaying("se/n8")) << "tagged names lose their first character";
  sound_->FadeOutEffects(0);
  EXPECT_EQ(Playing(), 1);
  EXPECT_TRUE(sound_->IsPlaying("bgm/loop"));
  sound_->SetPan("bgm/loop", 3);
  EXPECT_TRUE(Logged("pan"));
}

// The expected save image, built byte by byte so that the layout is checked independently of the
// record type: kind at 0, name from 4, volume as a float at 52. All other bytes are zero, which
// also covers the records that stay empty.
std::vector<unsigned char> HandMadeBlock() {
  std::vector<unsigned char> b(448, 0);
  b[0] = 1;  // kind: BGM
  std::memcpy(&b[4], "bgm/loop", 8);
  const float half = 0.5f;
  std::memcpy(&b[52], &half, 4);
  return b;
}

TEST_F(GameSoundTest, SaveWritesLoopingMusicAndLoadRestoresIt) {
  StartGame();
  const SoundParams half{64, 0};
  sound_->LoadBGM("bgm/loop");
  sound_->PlayBGM(&half);
  sound_->PlaySE("se/a", &half);  // does not loop
  sound_->PlayStream("bgm/other", &half);
  sound_->StopStream(500);  // fading out to stop: left out
  sound_->Save();
  // Three sounds were started and one is written. The volume 64 / 128 is the 0.5 in the block.
  // Comparing the whole image also shows that the two sounds left out leave no bytes behind.
  EXPECT_EQ(save_.image, HandMadeBlock());

  sound_->StopAll();
  EXPECT_EQ(Playing(), 0);
  sound_->Load();
  EXPECT_TRUE(sound_->IsPlaying("bgm/loop"));
  EXPECT_EQ(Playing(), 1);
  EXPECT_EQ(game().channel(0).rampMode, 0) << "no fade";
  EXPECT_FLOAT_EQ(game().channel(0).volume, 64.0f / 128);
  EXPECT_EQ(game().playingBGM(), "bgm/loop");
}

TEST_F(GameSoundTest, LoadKeepsDamagedRecordsInBounds) {
  StartGame();
  SoundDataRecord block[kSoundDataRecords] = {};
  std::memset(block[0].name, 'x', sizeof block[0].name);  // no end
  block[0].kind = 3;
  // NaN compares false with each bound, so it needs its own case beside the values above and below
  // the range. It comes back as 0, as does -2, while 40 is held to 127 / 128.
  block[1] = {3, "se/n1", std::numeric_limits<float>::quiet_NaN()};
  block[2] = {3, "se/n2", 40.0f};
  block[3] = {3, "se/n3", -2.0f};
  block[4] = {4, "se/n4", 0.5f};  // voices are not restored
  block[5] = {-7, "se/n5", 0.5f};
  game().RestoreSoundData(block);
  EXPECT_EQ(Playing(), 3);
  EXPECT_TRUE(Logged("without end"));
  // The record refused for its name uses up no channel, so the second record lands in channel 0
  // and the next two follow it.
  EXPECT_EQ(game().channel(0).name, "se/n1");
  EXPECT_FLOAT_EQ(game().channel(0).volume, 0.0f);
  EXPECT_FLOAT_EQ(game().channel(1).volume, 127.0f / 128);
  EXPECT_FLOAT_EQ(game().channel(2).volume, 0.0f);
  EXPECT_FALSE(sound_->IsPlaying("se/n4"));
}

}  // namespace
}  // namespace qd1sound_test
