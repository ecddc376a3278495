// qdtone <out.ogg> <seconds per note> <frequency>...
// Writes an Ogg Vorbis file of the notes in turn (0 for a rest), mono,
// 44.1 kHz, for sample music of the data archives.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "support/sound/tone_ogg.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: qdtone <out.ogg> <seconds per note> <frequency>...\n");
    return 2;
  }
  const double seconds = std::atof(argv[2]);
  if (!(seconds > 0 && seconds < 60)) {
    std::fprintf(stderr, "qdtone: a note lasts more than 0 and less than 60 seconds\n");
    return 2;
  }
  qdtest::sound::OggTone tone;
  for (int i = 3; i < argc; ++i) {
    tone.runs.push_back({static_cast<int64_t>(seconds * tone.rate), std::atof(argv[i]), 0.3});
  }
  std::string bytes;
  try {
    bytes = qdtest::sound::BuildToneOgg(tone);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qdtone: %s\n", e.what());
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "qdtone: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
