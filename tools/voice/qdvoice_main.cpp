// qdvoice <in.raw> <rate> <out.ogg> <out.dat>
// Turns a spoken line (raw 16-bit little-endian mono samples at <rate> Hz)
// into the Ogg Vorbis voice and its lip-sync bytes.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "support/sound/tone_ogg.h"
#include "voice.h"

namespace {

// A failed open leaves the stream in a failed state and the write then does nothing, so the one
// check below also reports a path that cannot be opened.
bool Write(const char* path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) std::fprintf(stderr, "qdvoice: cannot write %s\n", path);
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: qdvoice <in.raw> <rate> <out.ogg> <out.dat>\n");
    return 2;
  }
  const int rate = std::atoi(argv[2]);
  // atoi gives 0 for text that does not start with a number, so the range check rejects that too.
  // The lower bound also keeps the rate above the 30 below which LipSyncBytes returns nothing.
  if (rate < 8000 || rate > 192000) {
    std::fprintf(stderr, "qdvoice: the rate must be from 8000 to 192000 Hz, not %s\n", argv[2]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "qdvoice: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream raw;
  raw << in.rdbuf();
  const std::vector<float> samples = qdvoice::SamplesFromS16(raw.str());
  // A one-byte file ends here as well, since an odd last byte makes no sample.
  if (samples.empty()) {
    std::fprintf(stderr, "qdvoice: %s holds no samples\n", argv[1]);
    return 1;
  }
  std::string ogg;
  try {
    ogg = qdtest::sound::BuildPcmOgg(samples, rate);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qdvoice: %s\n", e.what());
    return 1;
  }
  const std::vector<std::uint8_t> lips = qdvoice::LipSyncBytes(samples, rate);
  // Both results are ready before either file is opened, so an encoding error leaves existing
  // outputs alone. If the voice cannot be written, the lip-sync file is not attempted.
  return Write(argv[3], ogg.data(), ogg.size()) && Write(argv[4], lips.data(), lips.size()) ? 0 : 1;
}
