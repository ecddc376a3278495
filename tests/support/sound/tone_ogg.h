// Builds Ogg Vorbis files for sound tests and benchmarks: runs of sine tones
// with known frequencies (or silence), encoded with libvorbisenc, with any
// user comments (such as "start=" and "end=" loop points).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qdtest {
namespace sound {

// One run of the file: `frames` sample frames of a sine of `frequency` Hz
// (0 for silence) at `amplitude` (1.0 = full scale), on every channel.
struct ToneRun {
  int64_t frames = 0;
  double frequency = 0;
  double amplitude = 0.5;
  // Amplitude of white noise added to the tone (fixed seed, so files are
  // repeatable).
  double noise = 0;
};

struct OggTone {
  int rate = 44100;
  int channels = 1;
  std::vector<ToneRun> runs;
  std::vector<std::string> comments;  // "key=value" user comments
  // Gain of each channel in the stream's channel order (missing ones: 1).
  std::vector<double> channelGains;
  float quality = 0.3f;               // vorbisenc VBR quality, -0.1 .. 1
};

// The encoded file.  Throws std::runtime_error when the encoder refuses the
// settings.
std::string BuildToneOgg(const OggTone& tone);

// The same encoder over mono samples (-1 .. 1) at `rate` Hz.
std::string BuildPcmOgg(const std::vector<float>& samples, int rate, float quality = 0.4f);

// Shorthand: one run per frequency, each `secondsEach` long.
OggTone ToneSteps(int rate, int channels, const std::vector<double>& frequencies,
                  double secondsEach);

// Byte offsets of the Ogg pages of `bytes` ("OggS" capture patterns), and
// of the body of the page at `offset`.
std::vector<size_t> OggPageOffsets(const std::string& bytes);
size_t OggPageBody(const std::string& bytes, size_t offset);

// `bytes` with one byte flipped inside the body of the page in the middle of
// the stream, so a decoder meets a hole there; unchanged when the stream has
// fewer than five pages.
std::string WithDamagedMiddlePage(std::string bytes);

}  // namespace sound
}  // namespace qdtest
