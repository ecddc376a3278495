// Sound files are outside data: qd2's Ogg Vorbis reader (stream set-up,
// "start="/"end=" loop comments, looping reads) and qd1's ".meta" loop-file
// parser run on every input.
#include "qd1/src/framework/sound/Audio.h"
#include "support/sound/tone_ogg.h"
#include "wave_file.h"
#include "../ogg_pages.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The bytes under test, shared by all streams: a MemoryFile keeps just its own position, so this
// string must not change while one is open.
std::string g_input;

struct MemoryFile {
  size_t position = 0;
};

sound::SoundFileFunctions MemoryFiles() {
  sound::SoundFileFunctions f;
  f.open = [](const char*, const char*) -> void* { return new MemoryFile; };
  f.read = [](void* buffer, size_t size, size_t count, void* file) -> size_t {
    auto* m = static_cast<MemoryFile*>(file);
    // Clamped to the bytes left, so a read at the end gives 0. The subtraction cannot wrap,
    // because seek never lets the position pass the input's size. The result counts bytes, which
    // equals fread's item count when size is 1.
    const size_t n = std::min(size * count, g_input.size() - m->position);
    std::memcpy(buffer, g_input.data() + m->position, n);
    m->position += n;
    return n;
  };
  f.seek = [](void* file, long offset, int origin) -> int {
    auto* m = static_cast<MemoryFile*>(file);
    const long base = origin == SEEK_SET ? 0
                      : origin == SEEK_CUR ? static_cast<long>(m->position)
                                           : static_cast<long>(g_input.size());
    // A target outside 0..size is refused and the position stays put; the end itself is allowed.
    // With 100 bytes and the position at 40, SEEK_CUR takes offsets from -40 to 60.
    if (offset < -base || base + offset > static_cast<long>(g_input.size())) return -1;
    m->position = static_cast<size_t>(base + offset);
    return 0;
  };
  f.tell = [](void* file) -> long { return static_cast<long>(static_cast<MemoryFile*>(file)->position); };
  f.close = [](void* file) -> int {
    delete static_cast<MemoryFile*>(file);
    return 0;
  };
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_input.assign(reinterpret_cast<const char*>(data), size);
  // libogg discards pages whose CRC does not match, so mutated bytes would seldom get as far as
  // the Vorbis decoder without this. It has to come before open.
  FixPageChecksums(g_input);
  auto env = std::make_shared<sound::SoundEnv>();
  // A clock fixed at 0 keeps a run repeatable for the same input.
  env->realTimeMs = [] { return 0u; };
  env->files = MemoryFiles();
  env->log = [](const std::string&) {};
  auto* wave = new sound::CWaveFileOgg(env);
  if (wave->open("input")) {
    std::vector<char> buffer(4096);
    // Looping streams never end: a bounded number of reads.
    for (int i = 0; i < 64 && !wave->failed(); ++i)
      if (wave->read(buffer.data(), static_cast<int>(buffer.size())) <= 0 && !wave->isLooping()) break;
  }
  // Outside the branch, so the reader is released after a failed open too.
  wave->drop();
  sound_detail::ParseMeta(g_input);
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  using qdtest::sound::OggTone;
  using qdtest::sound::ToneSteps;
  std::vector<std::string> seeds;
  OggTone loop = ToneSteps(8000, 1, {300, 600}, 0.2);
  loop.comments = {"start=800", "end=2400"};
  seeds.push_back(qdtest::sound::BuildToneOgg(loop));
  OggTone startOnly = ToneSteps(11025, 2, {440}, 0.2);
  startOnly.comments = {"start=100"};
  seeds.push_back(qdtest::sound::BuildToneOgg(startOnly));
  // Not an Ogg stream: this seed is for ParseMeta, which gets the input whether or not open
  // succeeded.
  seeds.push_back("LOOP 1\nLOOP_START 0.5\nLOOP_END 1.25\n");
  return seeds;
}
