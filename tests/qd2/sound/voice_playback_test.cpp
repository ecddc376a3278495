// What qd2's voices play, measured on the mixed output of a loopback device:
// the stream in order across buffer refills, loop points, positions.
#include "sound_rig.h"

#include <cstring>

namespace qd2sound_test {
namespace {

using qdtest::sound::OggTone;
using qdtest::sound::ToneSteps;

const std::vector<double> kTones = {300, 600, 900, 1200, 1500, 1800};

TEST_F(SoundTest, StreamPlaysInOrderAcrossRefillsAndReportsItsPositions) {
  // Six half-second tones: three seconds, more than the eight queued buffers.
  const std::string path = WriteOgg(ToneSteps(kRate, 1, kTones, 0.5));
  MakeManager();
  sound::IVoice* voice = manager_->createVoice(false);
  voice->load(path.c_str(), false);
  auto* v = static_cast<sound::CVoice*>(voice);
  ASSERT_TRUE(v->prepared());
  EXPECT_EQ(v->bufferSize(), 22050);
  EXPECT_EQ(v->queuedCount(), 8);
  EXPECT_NEAR(voice->getTotalTime(), 3.0f, 0.01f);
  EXPECT_FALSE(voice->playing());
  EXPECT_FLOAT_EQ(voice->getTime(), 0.0f);

  voice->play();
  EXPECT_TRUE(voice->playing());
  RunSeconds(1.5);
  EXPECT_NEAR(voice->getTime(), 1.5f, 0.002f);
  EXPECT_EQ(v->processedTotal(), 5);  // 1.5 s of quarter-second buffers, minus the one playing
  RunSeconds(2.0);

  for (size_t i = 0; i < kTones.size(); ++i) {
    const double from = 0.5 * static_cast<double>(i);
    EXPECT_EQ(ToneIn(from + 0.05, from + 0.45, kTones), kTones[i]) << "tone " << i;
  }
  EXPECT_LT(RmsIn(3.3, 3.5), 0.001) << "silence after the end";
  EXPECT_FALSE(voice->playing());
  EXPECT_TRUE(log_.empty());
}

TEST_F(SoundTest, ShortStreamQueuesWhatItHasAndEnds) {
  const std::string path = WriteOgg(ToneSteps(kRate, 2, {440}, 0.6));
  MakeManager();
  sound::IVoice* voice = manager_->createVoice(false);
  voice->load(path.c_str(), false);
  auto* v = static_cast<sound::CVoice*>(voice);
  EXPECT_EQ(v->bufferSize(), 44100);
  EXPECT_EQ(v->queuedCount(), 3);
  voice->play();
  RunSeconds(0.5);
  EXPECT_TRUE(voice->playing());
  EXPECT_EQ(ToneIn(0.05, 0.55, {440, 880}), 440);
  RunSeconds(0.5);
  EXPECT_FALSE(voice->playing());
  EXPECT_LT(RmsIn(0.8, 1.0), 0.001);
}

TEST_F(SoundTest, LoopRepeatsFromStartToEnd) {
  // 0-1 s 300 Hz, 1-1.5 s 600 Hz, 1.5-2 s 900 Hz, 2-3 s 1200 Hz; loop 1 s to 2 s.
  OggTone tone;
  tone.runs = {{44100, 300, 0.5}, {22050, 600, 0.5}, {22050, 900, 0.5}, {44100, 1200, 0.5}};
  tone.comments = {"start=44100", "end=88200"};
  const std::string path = WriteOgg(tone);
  MakeManager();
  sound::IVoice* voice = StartVoice(path);
  RunSeconds(5.0);

  EXPECT_EQ(ToneIn(0.05, 0.95, kTones), 300);
  for (double lap = 1.0; lap < 4.9; lap += 1.0) {
    EXPECT_EQ(ToneIn(lap + 0.05, lap + 0.45, kTones), 600) << "lap at " << lap;
    EXPECT_EQ(ToneIn(lap + 0.55, lap + 0.95, kTones), 900) << "lap at " << lap;
  }
  for (double t = 0; t < 4.9; t += 0.1)
    EXPECT_LT(qdtest::sound::ToneAmplitude(rig_.output(), rig_.At(t), rig_.At(t + 0.1), kRate, 1200),
              0.02)
        << "the part after the loop end never plays (at " << t << " s)";
  EXPECT_TRUE(voice->playing());
  EXPECT_TRUE(log_.empty());
}

TEST_F(SoundTest, LoopEndBeyondTheStreamLoopsAtTheStreamEnd) {
  MakeManager();
  // Ends just past the stream and as far as a 64-bit number reaches.
  for (const char* end : {"end=441000", "end=9223372036854775807", "end=99999999999999999999"}) {
    OggTone tone = ToneSteps(kRate, 1, {300, 600}, 1.0);
    tone.comments = {"start=44100", end};
    const std::string path = WriteOgg(tone);
    sound::IVoice* voice = StartVoice(path);
    const double begin = rig_.seconds();
    RunSeconds(4.0);
    EXPECT_EQ(ToneIn(begin + 0.05, begin + 0.95, kTones), 300) << end;
    EXPECT_EQ(ToneIn(begin + 1.05, begin + 3.95, kTones), 600) << end;
    EXPECT_EQ(ToneIn(begin + 2.05, begin + 2.95, kTones), 600) << end;
    EXPECT_GT(RmsIn(begin + 3.0, begin + 4.0), 0.1) << end;
    EXPECT_TRUE(voice->playing()) << end;
    voice->stop();
  }
}

// Loop comments that name no usable loop: the file plays once and ends, and
// a line in the log says why (a loop end at or before the start would keep
// the decoder seeking for ever).
TEST_F(SoundTest, UnusableLoopPlaysOnce) {
  const std::vector<std::vector<std::string>> cases = {
      {"start=22050"},                // no end
      {"start=22050", "end=abc"},     // end reads as 0
      {"start=44100", "end=22050"},   // end before start
      {"start=22050", "end=22050"},   // empty loop
      {"start=-100", "end=22050"},    // negative start
      {"end=22050", "start=900000"},  // start after the stream
  };
  MakeManager();
  for (const auto& comments : cases) {
    OggTone tone = ToneSteps(kRate, 1, {300, 600}, 0.5);
    tone.comments = comments;
    const std::string path = WriteOgg(tone);
    log_.clear();
    sound::IVoice* voice = StartVoice(path);
    const double begin = rig_.seconds();
    RunSeconds(2.0);
    const std::string label = comments[0] + (comments.size() > 1 ? " " + comments[1] : "");
    EXPECT_FALSE(voice->playing()) << label;
    EXPECT_EQ(ToneIn(begin + 0.55, begin + 0.95, kTones), 600) << label;
    EXPECT_LT(RmsIn(begin + 1.3, begin + 2.0), 0.001) << label;
    EXPECT_TRUE(Logged("not a usable loop")) << label;
  }
}

TEST_F(SoundTest, UnderrunRestartsWhereTheQueueRanDry) {
  // Two seconds of 300 Hz fill the eight buffers; 600 Hz follows.
  const std::string path = WriteOgg(ToneSteps(kRate, 1, {300, 600}, 2.0));
  MakeManager();
  sound::IVoice* voice = StartVoice(path);
  rig_.RenderSeconds(2.5);  // a stall of 2.5 s without a frame
  EXPECT_FALSE(voice->playing());
  RunSeconds(1.0);
  EXPECT_EQ(ToneIn(0.05, 1.95, kTones), 300);
  EXPECT_LT(RmsIn(2.05, 2.45), 0.001);
  EXPECT_EQ(ToneIn(2.55, 3.45, kTones), 600);
  EXPECT_TRUE(voice->playing());
}

// The file layer is pluggable: a voice reads through whatever stdio-shaped
// functions the manager was given.
struct MemoryFile {
  const std::string* bytes;
  long position;
};
std::string g_memoryOgg;
int g_memoryOpen = 0;

TEST_F(SoundTest, VoiceReadsThroughTheGivenFileFunctions) {
  g_memoryOgg = qdtest::sound::BuildToneOgg(ToneSteps(kRate, 1, {900}, 0.5));
  sound::SoundSetup setup;
  setup.openDevice = rig_.opener();
  setup.realTimeMs = [this] { return rig_.now(); };
  setup.files.open = [](const char* name, const char* mode) -> void* {
    if (std::string(name) != "mem:tone" || std::string(mode) != "rb") return nullptr;
    ++g_memoryOpen;
    return new MemoryFile{&g_memoryOgg, 0};
  };
  setup.files.read = [](void* buffer, size_t size, size_t count, void* file) -> size_t {
    auto* f = static_cast<MemoryFile*>(file);
    const size_t left = f->bytes->size() - static_cast<size_t>(f->position);
    const size_t n = std::min(left, size * count);
    std::memcpy(buffer, f->bytes->data() + f->position, n);
    f->position += static_cast<long>(n);
    return n;
  };
  setup.files.seek = [](void* file, long offset, int origin) -> int {
    auto* f = static_cast<MemoryFile*>(file);
    const long base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? f->position
                                                                  : static_cast<long>(f->bytes->size());
    if (base + offset < 0 || base + offset > static_cast<long>(f->bytes->size())) return -1;
    f->position = base + offset;
    return 0;
  };
  setup.files.tell = [](void* file) -> long { return static_cast<MemoryFile*>(file)->position; };
  setup.files.close = [](void* file) -> int {
    delete static_cast<MemoryFile*>(file);
    --g_memoryOpen;
    return 0;
  };
  manager_ = new sound::CSoundManager(std::move(setup));
  sound::IVoice* voice = manager_->createVoice(false);
  voice->load("mem:tone", false);
  EXPECT_EQ(g_memoryOpen, 1);
  voice->play();
  RunSeconds(0.5);
  EXPECT_EQ(ToneIn(0.05, 0.45, kTones), 900);
  voice->load("mem:missing", false);
  EXPECT_EQ(g_memoryOpen, 0) << "the old stream's file is closed by the next load";
  voice->play();
  EXPECT_FALSE(voice->playing());
}

}  // namespace
}  // namespace qd2sound_test
