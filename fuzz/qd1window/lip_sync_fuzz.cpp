// Input: a voice line's lip-sync file ("sound/voice/<name>_00.dat" beside its
// ".ogg") as a message box reads it from the data archive when the line
// starts, then walks it byte by byte with the wall clock while the voice
// plays: every byte, the last ones and times far past the end.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/save/system_options.h"
#include "game/window/text.h"
#include "game/window/text_flow.h"
#include "qd1/src/framework/archive/Archive.h"
#include "tools/archive/ArchiveWriter.h"
#include "voice/voice.h"
#include "window_fuzz_common.h"

namespace {

// The voice plays as long as the run lasts.
struct Voice final : ITextVoice {
  void PlayVoice(const char*, int, int) override { ++played; }
  bool IsPlaying(const char*) override { return true; }
  void StopByName(const char*, int) override {}
  int played = 0;
};

struct MouthHook final : ITextRes {
  void Mouth(int speaking, int closed) override { calls += speaking + closed; }
  int calls = 0;
};

uint64_t g_now = 0;
uint64_t Clock() { return g_now; }

struct Rig {
  Rig() {
    windowfuzz::SharedFont();
    char pattern[] = "/tmp/qd1_lip_sync_fuzz_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    archive = std::string(made) + "/data.bin";
    g_pTextVoice = &voice;
    SetTextClock(&Clock);
    // Japanese text with Japanese voices: one line per marker.
    g_TextLanguage = 1;
    LiveOptions().voiceLanguage = 0;
  }
  std::string archive;
  Voice voice;
};

// The clock reading at which the box reads byte `index` of the line
// (100-ns units, 1/30 s a byte, a little past the byte's start).
uint64_t TimeOfByte(uint64_t index) { return index * 333334; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  static Rig rig;
  ArchiveClose();
  ArchiveWriter writer(Qd1ArchiveOptions());
  std::string error;
  if (!writer.Add({"sound/voice/fz_00.ogg", "OggS"}, &error) ||
      !writer.Add({"sound/voice/fz_00.dat", std::string(reinterpret_cast<const char*>(data), size)}, &error) ||
      !writer.WriteTo(rig.archive, &error) || !ArchiveOpen(rig.archive.c_str())) {
    std::abort();
  }

  MouthHook mouth;
  CText box;
  const int32_t rect[4] = {10, 10, 300, 110};
  box.Init(rect, &mouth, &windowfuzz::SharedFont(), 0);
  box.SetVoice("fz", 1, 0);
  const std::string text = texttable::Utf8ToSjis("あい▽");
  g_now = 0;
  box.Prepare(text.c_str());
  // Every byte of a short file, the bytes about its end and far beyond it;
  // the key wait holds while the voice plays, so each step reads one.
  std::vector<uint64_t> at;
  for (uint64_t i = 0; i < 64 && i <= size; ++i) at.push_back(i);
  for (uint64_t i = size > 3 ? size - 3 : 0; i < size + 3; ++i) at.push_back(i);
  for (uint64_t far : {uint64_t{1} << 20, uint64_t{1} << 40}) at.push_back(far);
  uint8_t seen = 0;
  for (uint64_t i : at) {
    // The line starts with the first glyph: read from then on.
    g_now = box.state().voiceStartTime + TimeOfByte(i);
    if (box.Continue(&seen)) break;
  }
  if (rig.voice.played == 0) std::abort();  // the line never started
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  // Lip-sync bytes as the voice builder makes them from raw samples: a
  // rising tone, silence and a loud burst.
  std::string tone;
  for (int i = 0; i < 2000; ++i) {
    const int v = (i % 40 < 20 ? 1 : -1) * (i * 16);
    tone += static_cast<char>(v & 0xFF);
    tone += static_cast<char>((v >> 8) & 0xFF);
  }
  const std::vector<uint8_t> lips = qdvoice::LipSyncBytes(qdvoice::SamplesFromS16(tone), 8000);
  std::string quiet(120, '\0');
  quiet += std::string(12, '\x7f');
  quiet += std::string(6, '\x0a');
  return {std::string(lips.begin(), lips.end()), quiet, std::string(1, '\x30'), std::string()};
}
