// What qd1's voices play from the data archive, measured on the mixed output
// of a loopback device: streams in order, ".meta" loops, English voice lines,
// pause and resume with the window.
#include "qd1_sound_rig.h"

namespace qd1sound_test {
namespace {

using qdtest::sound::OggTone;
using qdtest::sound::ToneSteps;
using sound_detail::CAudio;
using sound_detail::LoopInfo;

// ToneIn can only name a tone from this list, so a test file's tones must be in it.
// StreamPlaysInOrderAndEnds also plays the list itself, in this order. Multiples of 300 Hz
// complete whole cycles in the 0.4 s and 0.9 s windows used below.
const std::vector<double> kTones = {300, 600, 900, 1200, 1500, 1800};

TEST(Qd1SoundMeta, PairsSetTheLoopInSecondsTimesTwo) {
  // Start and end are the parsed values after doubling, so 1.5 becomes 3. LOOP 0 keeps its points
  // (1 and 2 give 2 and 4), while points that are out of order or not finite clear all three
  // fields.
  struct Case {
    const char* text;
    bool loop;
    double start, end;
  } cases[] = {
      {"LOOP 1\nLOOP_START 1.5\nLOOP_END 10\n", true, 3, 20},
      {"loop 1 loop_start 0.25 Loop_End 0.75", true, 0.5, 1.5},
      {"LOOP 1 LOOP_START 2 LOOP_END 1", false, 0, 0},  // end below start: off
      {"LOOP 0 LOOP_START 1 LOOP_END 2", false, 2, 4},
      {"VOLUME 80 LOOP 7 PAN -1 LOOP_END 3", true, 0, 6},  // other keys skipped
      {"LOOP 1 LOOP_START 1", false, 0, 0},                // no end: below the start
      {"", false, 0, 0},
      {"LOOP 1 LOOP_START nan LOOP_END 2", false, 0, 0},  // not numbers: no loop
      {"LOOP 1 LOOP_START 0 LOOP_END inf", false, 0, 0},
  };
  for (const Case& c : cases) {
    const LoopInfo info = sound_detail::ParseMeta(c.text);
    EXPECT_EQ(info.loop, c.loop) << c.text;
    EXPECT_DOUBLE_EQ(info.start, c.start) << c.text;
    EXPECT_DOUBLE_EQ(info.end, c.end) << c.text;
  }
}

TEST(Qd1SoundFormat, SixChannelFramesTakeOpenAlsOrder) {
  // Each value names its frame by the tens and its source channel by the units. The stream holds
  // left, centre, right, two rears, bass; OpenAL wants left, right, centre, bass, two rears, so 15
  // moves from last to fourth. The second frame checks that the step from frame to frame is six
  // samples.
  int16_t frames[12] = {10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 24, 25};
  sound_detail::ReorderSixChannels(frames, 2);
  const int16_t want[12] = {10, 12, 11, 15, 13, 14, 20, 22, 21, 25, 23, 24};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(frames[i], want[i]) << i;
}

TEST_F(Qd1SoundTest, ManagerLivesInTheTaggedPoolWithEightVoices) {
  Start({});
  EXPECT_EQ(TaggedHeapTagOf(TaggedHeapMostDerived(manager_)), kTagObject);
  for (int i = 0; i < ISoundManager::kVoiceCount; ++i) EXPECT_NE(manager_->GetVoice(i), nullptr);
  EXPECT_EQ(manager_->GetVoice(-1), nullptr);
  // One past the last valid index, 7; the literal pins the count at eight.
  EXPECT_EQ(manager_->GetVoice(8), nullptr);
  ISoundManager::Destroy(manager_);
  EXPECT_EQ(manager_, nullptr);
  // The block list holds free blocks as well as used ones, so an empty pool shows as one entry,
  // not none.
  EXPECT_EQ(TaggedHeapBlocks().size(), 1u) << "the pool is empty again";
}

TEST_F(Qd1SoundTest, StreamPlaysInOrderAndEnds) {
  Start({OggEntry("sound/bgm/steps.ogg", ToneSteps(kRate, 2, kTones, 0.5))});
  IAudio* voice = manager_->GetVoice(3);
  ASSERT_TRUE(voice->Play("bgm/steps", true, false, 0));
  EXPECT_TRUE(voice->IsPlaying());
  EXPECT_FALSE(voice->IsLooping());
  EXPECT_STREQ(voice->GetName(), "bgm/steps");
  // A quarter of a second in bytes: 44100 frames * 2 channels * 2 bytes / 4.
  EXPECT_EQ(static_cast<CAudio*>(voice)->bufferSize(), 44100);
  RunSeconds(1.5);
  voice->SetVolume(0.5f);
  RunSeconds(2.0);
  for (size_t i = 0; i < kTones.size(); ++i) {
    // Each window leaves out 0.05 s at both ends, so a step between two tones never falls inside
    // it.
    const double from = 0.5 * static_cast<double>(i);
    EXPECT_EQ(ToneIn(from + 0.05, from + 0.45, kTones), kTones[i]) << "tone " << i;
  }
  // The volume changed at 1.5 s, and the window starts only 0.1 s later. Audio already queued must
  // therefore get quieter too, not just buffers filled after the call.
  EXPECT_NEAR(RmsIn(1.6, 2.0) / RmsIn(1.0, 1.4), 0.5, 0.03);
  EXPECT_FALSE(voice->IsPlaying());
  EXPECT_LT(RmsIn(3.1, 3.5), 0.001);
  EXPECT_STREQ(voice->GetName(), "bgm/steps");
}

TEST_F(Qd1SoundTest, MetaLoopRepeatsFromStartToEnd) {
  // 0-1 s 300 Hz, 1-1.5 s 600 Hz, 1.5-2 s 900 Hz, 2-3 s 1200 Hz; the .meta
  // values are halves of the loop points.
  OggTone tone;
  tone.runs = {{44100, 300, 0.5}, {22050, 600, 0.5}, {22050, 900, 0.5}, {44100, 1200, 0.5}};
  // Doubled, the points are 1 s and 2 s, so 600 and 900 Hz repeat and 1200 Hz lies just past the
  // end. The CRLF line ends check that the parser takes a carriage return as a separator.
  Start({OggEntry("sound/bgm/loop.ogg", tone),
         TextEntry("sound/bgm/loop.meta", "LOOP 1\r\nLOOP_START 0.5\r\nLOOP_END 1.0\r\n")});
  IAudio* voice = manager_->GetVoice(0);
  ASSERT_TRUE(voice->Play("bgm/loop", true, false, 0));
  // The Play arguments match those of the stream test, where the voice does not loop; the
  // difference comes from the .meta entry.
  EXPECT_TRUE(voice->IsLooping());
  RunSeconds(5.0);
  EXPECT_EQ(ToneIn(0.05, 0.95, kTones), 300);
  for (double lap = 1.0; lap < 4.9; lap += 1.0) {
    EXPECT_EQ(ToneIn(lap + 0.05, lap + 0.45, kTones), 600) << "lap at " << lap;
    EXPECT_EQ(ToneIn(lap + 0.55, lap + 0.95, kTones), 900) << "lap at " << lap;
  }
  // The lap windows skip the seams, so this pass covers the whole time in 0.1 s steps. A buffer
  // filled beyond 2 s before the jump back would let a short piece of 1200 Hz through.
  for (double t = 0; t < 4.9; t += 0.1)
    EXPECT_LT(qdtest::sound::ToneAmplitude(rig_.output(), rig_.At(t), rig_.At(t + 0.1), kRate, 1200),
              0.02)
        << t;
  EXPECT_TRUE(voice->IsPlaying());
}

// How each ".meta" plays a two-second file of 300 Hz then 600 Hz: what
// sounds in the third second, and whether the voice still plays at 4 s.
TEST_F(Qd1SoundTest, MetaVariantsPlayAsDecided) {
  // Points double here too: 0.5 and 10 mean 1 s to 20 s, so the stream's end at 2 s sends it back
  // to 1 s and the third second is 600 Hz. Equal points are not "end below start": they loop at
  // the end of the stream, unless the start lies beyond it.
  struct Case {
    const char* meta;
    double third;  // tone of 2.0-3.0 s, 0 for silence
    bool playingAt4;
    const char* logged;
  } cases[] = {
      {"LOOP 1 LOOP_START 0.5 LOOP_END 10", 600, true, nullptr},  // end beyond the stream
      {"LOOP 1 LOOP_START 0.75 LOOP_END 0.5", 0, false, nullptr},  // end below start: once
      {"LOOP 1", 300, true, "looping at the end of the stream"},  // no points: the whole file
      {"LOOP 1 LOOP_START 0.5 LOOP_END 0.5", 600, true, "looping at the end of the stream"},
      {"LOOP 1 LOOP_START 5 LOOP_END 5", 0, false, "loop start"},  // start beyond the stream
      {"LOOP 0 LOOP_START 0 LOOP_END 0.5", 0, false, nullptr},
      {"LOOP 1 LOOP_START 0.5 LOOP_END 1e300", 600, true, nullptr},  // end far beyond
  };
  std::vector<ArchiveWriterEntry> entries;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string name = "sound/se/case" + std::to_string(i);
    entries.push_back(OggEntry(name + ".ogg", ToneSteps(kRate, 1, {300, 600}, 1.0)));
    entries.push_back(TextEntry(name + ".meta", cases[i].meta));
  }
  Start(entries);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // Two cases expect the same message, so an earlier case's line must not satisfy a later one.
    LogLines().clear();
    // Each case has a voice of its own; the table must not outgrow the eight voices.
    IAudio* voice = manager_->GetVoice(static_cast<int>(i));
    const double begin = rig_.seconds();
    ASSERT_TRUE(voice->Play(("se/case" + std::to_string(i)).c_str(), false, false, 0)) << c.meta;
    RunSeconds(4.0);
    EXPECT_EQ(ToneIn(begin + 0.05, begin + 0.95, kTones), 300) << c.meta;
    EXPECT_EQ(ToneIn(begin + 2.05, begin + 2.95, kTones), c.third) << c.meta;
    EXPECT_EQ(voice->IsPlaying(), c.playingAt4) << c.meta;
    if (c.logged) {
      EXPECT_TRUE(Logged(c.logged)) << c.meta;
    }
    // A looping voice would otherwise sound on into the next case's windows.
    voice->Stop();
  }
}

TEST_F(Qd1SoundTest, VoiceLinesComeFromTheEnglishTreeWhenChosen) {
  Start({OggEntry("sound/chara/voice/v01.ogg", ToneSteps(kRate, 1, {300}, 0.5)),
         OggEntry("us/sound/chara/voice/v01.ogg", ToneSteps(kRate, 1, {900}, 0.5)),
         OggEntry("sound/se/voice.ogg", ToneSteps(kRate, 1, {600}, 0.5)),
         OggEntry("us/sound/se/voice.ogg", ToneSteps(kRate, 1, {1200}, 0.5))});
  // Both trees hold both names with different tones, so the tone heard tells which entry was
  // opened. The last case would give 1200 if the English flag alone were enough.
  struct Case {
    const char* name;
    bool english;
    double tone;
  } cases[] = {{"chara/voice/v01", true, 900},
               {"chara/voice/v01", false, 300},
               {"se/voice", true, 600}};  // no "/voice/" in the name
  for (const Case& c : cases) {
    const double begin = rig_.seconds();
    ASSERT_TRUE(manager_->GetVoice(1)->Play(c.name, false, c.english, 0));
    RunSeconds(0.75);
    EXPECT_EQ(ToneIn(begin + 0.05, begin + 0.45, kTones), c.tone) << c.name << " " << c.english;
    EXPECT_FALSE(manager_->GetVoice(1)->IsPlaying());
  }
}

TEST_F(Qd1SoundTest, PauseAllSilencesAndResumeAllContinues) {
  Start({OggEntry("sound/bgm/a.ogg", ToneSteps(kRate, 1, {300, 600, 1200}, 0.5)),
         OggEntry("sound/se/b.ogg", ToneSteps(kRate, 1, {1800}, 0.2))});
  // Output timeline: music 300 Hz from 0 s and 600 Hz from 0.5 s, effect from 0.5 to 0.7 s, pause
  // from 1 to 2 s, then the music's 1200 Hz until 2.5 s.
  IAudio* music = manager_->GetVoice(0);
  IAudio* effect = manager_->GetVoice(1);
  ASSERT_TRUE(music->Play("bgm/a", true, false, 0));
  RunSeconds(0.5);
  ASSERT_TRUE(effect->Play("se/b", false, false, 0));
  RunSeconds(0.5);
  EXPECT_FALSE(effect->IsPlaying());
  manager_->PauseAll();
  rig_.RenderSeconds(1.0);  // the game fiber does not run while suspended
  // A paused voice still counts as playing.
  EXPECT_TRUE(music->IsPlaying());
  EXPECT_LT(RmsIn(1.02, 2.0), 0.001);
  manager_->ResumeAll();
  RunSeconds(1.0);
  EXPECT_FALSE(effect->IsPlaying()) << "an ended voice is not started again";
  EXPECT_EQ(ToneIn(0.05, 0.45, kTones), 300);
  // The effect sounds over the music's 600 Hz, so its own amplitude is measured instead of the
  // dominant tone.
  EXPECT_GT(qdtest::sound::ToneAmplitude(rig_.output(), rig_.At(0.52), rig_.At(0.68), kRate, 1800), 0.05);
  // The music's third tone starts at 2 s, not 1 s: the pause shifts the stream and loses none of
  // it.
  EXPECT_EQ(ToneIn(2.05, 2.45, kTones), 1200);
  EXPECT_LT(RmsIn(2.6, 3.0), 0.001);
  EXPECT_FALSE(music->IsPlaying());
}

TEST_F(Qd1SoundTest, PlayOnAPlayingVoiceReplacesItsStream) {
  Start({OggEntry("sound/bgm/a.ogg", ToneSteps(kRate, 1, {300}, 3.0)),
         OggEntry("sound/bgm/b.ogg", ToneSteps(kRate, 2, {1200}, 1.0))});
  IAudio* voice = manager_->GetVoice(0);
  ASSERT_TRUE(voice->Play("bgm/a", true, false, 0));
  RunSeconds(0.5);
  // Up to a second of the old mono stream is still queued here. It must be dropped, and the voice
  // must take the stereo format of the new one.
  ASSERT_TRUE(voice->Play("bgm/b", true, false, 0));
  RunSeconds(1.5);
  EXPECT_EQ(ToneIn(0.55, 1.45, kTones), 1200);
  EXPECT_LT(qdtest::sound::ToneAmplitude(rig_.output(), rig_.At(0.55), rig_.At(1.45), kRate, 300), 0.01);
  EXPECT_FALSE(voice->IsPlaying());
  EXPECT_STREQ(voice->GetName(), "bgm/b");
}

TEST_F(Qd1SoundTest, UnderrunPlaysOnWhereItStopped) {
  Start({OggEntry("sound/bgm/a.ogg", ToneSteps(kRate, 1, {300, 600}, 1.0))});
  IAudio* voice = manager_->GetVoice(0);
  ASSERT_TRUE(voice->Play("bgm/a", true, false, 0));
  rig_.RenderSeconds(1.5);  // a long stall: the four buffers run dry after 1 s
  // Play alone had queued the first second. An OpenAL source that has run dry stays stopped when
  // buffers are added, so the stream step has to start it again; 600 Hz then begins at 1.5 s from
  // its first sample.
  RunSeconds(1.5);
  EXPECT_EQ(ToneIn(0.05, 0.95, kTones), 300);
  EXPECT_LT(RmsIn(1.05, 1.45), 0.001);
  EXPECT_EQ(ToneIn(1.55, 2.45, kTones), 600);
  EXPECT_FALSE(voice->IsPlaying());
}


// A 5.1 stream's channels reach OpenAL's speakers: a tone only on the
// stream's front right (its third channel) sounds on the right, one only on
// its front left on the left.
TEST_F(Qd1SoundTest, SixChannelStreamsReachTheirSpeakers) {
  OggTone right = ToneSteps(kRate, 6, {600}, 0.5);
  // Without the reordering, this third channel would reach OpenAL as the front centre and sound on
  // both sides alike.
  right.channelGains = {0, 0, 1, 0, 0, 0};
  OggTone left = ToneSteps(kRate, 6, {600}, 0.5);
  left.channelGains = {1, 0, 0, 0, 0, 0};
  Start({OggEntry("sound/se/right.ogg", right), OggEntry("sound/se/left.ogg", left)});
  IAudio* voice = manager_->GetVoice(0);
  ASSERT_TRUE(voice->Play("se/right", false, false, 0));
  // Again a quarter of a second: 44100 frames * 6 channels * 2 bytes / 4.
  EXPECT_EQ(static_cast<CAudio*>(voice)->bufferSize(), 3 * kRate);
  RunSeconds(0.75);
  ASSERT_TRUE(voice->Play("se/left", false, false, 0));
  RunSeconds(0.75);
  auto level = [&](const std::vector<float>& channel, double from) {
    return qdtest::sound::ToneAmplitude(channel, rig_.At(from), rig_.At(from + 0.4), kRate, 600);
  };
  EXPECT_GT(level(rig_.right(), 0.05), 0.1);
  // output() is the left side. The check is a ratio, so a little spill to the other speaker is
  // allowed.
  EXPECT_GT(level(rig_.right(), 0.05), 4 * level(rig_.output(), 0.05));
  // The second stream started at 0.75 s, so 0.8 is 0.05 s into it.
  EXPECT_GT(level(rig_.output(), 0.8), 0.1);
  EXPECT_GT(level(rig_.output(), 0.8), 4 * level(rig_.right(), 0.8));
}

}  // namespace
}  // namespace qd1sound_test
