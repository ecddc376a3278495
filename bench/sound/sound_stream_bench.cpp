// CPU cost of playing a long Ogg Vorbis file, as a fraction of the time the
// sound lasts: decoding alone, and the whole stream path of qd2's voices
// (per-frame refills and OpenAL Soft's mixing on a loopback device).
#include "sound_manager.h"
#include "support/sound/tone_ogg.h"
#include "wave_file.h"

#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kSeconds = 30.0;

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A 30-second stereo file of changing tones over noise, like dense music.
const std::string& LongOggPath() {
  static const std::string path = [] {
    qdtest::sound::OggTone tone;
    tone.rate = kRate;
    tone.channels = 2;
    tone.quality = 0.5f;
    const double tones[] = {220, 330, 440, 550, 660, 880};
    for (int i = 0; i < static_cast<int>(kSeconds); ++i)
      tone.runs.push_back({kRate, tones[i % 6], 0.4, 0.2});
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("qd-sound-bench-" + std::to_string(getpid()) + ".ogg")).string();
    std::ofstream(file, std::ios::binary) << qdtest::sound::BuildToneOgg(tone);
    return file;
  }();
  return path;
}

void Report(benchmark::State& state, double cpu, double audioSeconds) {
  state.counters["cpu_per_audio_s"] = cpu / audioSeconds;
  state.counters["audio_s"] = audioSeconds;
}

void BM_DecodeLongOgg(benchmark::State& state) {
  const std::string& path = LongOggPath();  // made once, outside the timing
  auto env = std::make_shared<sound::SoundEnv>();
  env->realTimeMs = [] { return 0u; };
  env->files = sound::StdioSoundFiles();
  std::vector<char> buffer(kRate * 4 / 4);  // a quarter second of stereo PCM
  double cpu = 0, audio = 0;
  for (auto _ : state) {
    const double begin = CpuSeconds();
    auto* wave = new sound::CWaveFileOgg(env);
    if (!wave->open(path.c_str())) state.SkipWithError("cannot open the file");
    int64_t bytes = 0;
    for (int n; (n = wave->read(buffer.data(), static_cast<int>(buffer.size()))) > 0;) bytes += n;
    wave->drop();
    cpu += CpuSeconds() - begin;
    audio += static_cast<double>(bytes) / (4.0 * kRate);
  }
  Report(state, cpu, audio);
}
BENCHMARK(BM_DecodeLongOgg)->Unit(benchmark::kMillisecond);

// Frames at 60 per second: the manager's update, then one frame of mixing.
void BM_StreamLongOggThroughVoice(benchmark::State& state) {
  const std::string& path = LongOggPath();
  const int voices = static_cast<int>(state.range(0));
  double cpu = 0, audio = 0;
  for (auto _ : state) {
    alframework::LoopbackDevice loopback(kRate, 2);
    uint32_t now = 1000;
    sound::SoundSetup setup;
    setup.openDevice = loopback.opener();
    setup.realTimeMs = [&now] { return now; };
    setup.frameSeconds = [] { return 1.0f / 60; };
    setup.log = [](const std::string&) {};
    const double begin = CpuSeconds();
    auto* manager = new sound::CSoundManager(std::move(setup));
    std::vector<sound::IVoice*> started;
    for (int i = 0; i < voices; ++i) {
      sound::IVoice* voice = manager->createVoice(false);
      voice->load(path.c_str(), false);
      voice->play();
      started.push_back(voice);
    }
    int frames = 0;
    while (started[0]->playing() && frames < static_cast<int>(kSeconds * 60) + 120) {
      manager->update();
      loopback.Render(kRate / 60);
      now += 16;
      ++frames;
    }
    manager->drop();
    cpu += CpuSeconds() - begin;
    audio += frames / 60.0;
  }
  Report(state, cpu, audio);
}
BENCHMARK(BM_StreamLongOggThroughVoice)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
