// Input: a voice's Ogg Vorbis stream and its ".meta" loop file as qd1's
// sound manager streams them from the data archive (the archive callbacks,
// the fill with its loop seeks).  The first byte is the length of the
// ".meta" text that follows (none for 0); the rest is the ".ogg" entry.  The
// voice plays for some seconds of mixed output and is stopped.
#include <ogg/ogg.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "qd1/src/framework/archive/Archive.h"
#include "qd1/src/framework/sound/Audio.h"
#include "qd1/src/framework/sound/SoundManager.h"
#include "ruz/tagged_heap.h"
#include "support/sound/tone_ogg.h"
#include "tools/archive/ArchiveWriter.h"
#include "../ogg_pages.h"

namespace {

constexpr int kRate = 8000;

struct Rig {
  Rig() : device(kRate, 2) {
    TaggedHeapStartUp();
    char pattern[] = "/tmp/qd1_ogg_stream_fuzz_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made || !device.valid()) std::abort();
    archive = std::string(made) + "/data.bin";
    SoundManagerSetup setup;
    setup.openDevice = device.opener();
    manager = ISoundManager::Create(setup);
    if (!manager) std::abort();
  }
  alframework::LoopbackDevice device;
  std::string archive;
  ISoundManager* manager = nullptr;
};

std::string Input(const std::string& meta, const std::string& ogg) {
  return std::string(1, static_cast<char>(meta.size())) + meta + ogg;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 18)) return 0;
  static Rig rig;
  const size_t metaBytes = data[0];
  if (1 + metaBytes > size) return 0;
  const std::string meta(reinterpret_cast<const char*>(data + 1), metaBytes);
  std::string ogg(reinterpret_cast<const char*>(data + 1 + metaBytes), size - 1 - metaBytes);
  FixPageChecksums(ogg);

  IAudio* voice = rig.manager->GetVoice(0);
  voice->Stop();
  ArchiveClose();
  ArchiveWriter writer(Qd1ArchiveOptions());
  std::string error;
  if (!writer.Add({"sound/fz.ogg", ogg}, &error) || (metaBytes && !writer.Add({"sound/fz.meta", meta}, &error)) ||
      !writer.WriteTo(rig.archive, &error) || !ArchiveOpen(rig.archive.c_str())) {
    std::abort();
  }
  if (voice->Play("fz", false, false, 0)) {
    // Two seconds of output in quarter seconds, each with the stream step.
    for (int i = 0; i < 8 && voice->IsPlaying(); ++i) {
      rig.manager->UpdateAll();
      rig.device.Render(kRate / 4);
    }
  }
  voice->Stop();
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  using qdtest::sound::BuildToneOgg;
  using qdtest::sound::ToneSteps;
  const std::string mono = BuildToneOgg(ToneSteps(kRate, 1, {300, 600}, 0.2));
  const std::string stereo = BuildToneOgg(ToneSteps(11025, 2, {440}, 0.3));
  return {Input("", mono), Input("LOOP 1\nLOOP_START 0.05\nLOOP_END 0.15\n", mono),
          Input("loop 1 loop_start 0.1 loop_end 0.05", stereo), Input("LOOP 1\nLOOP_START 9\n", mono)};
}
