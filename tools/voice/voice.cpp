/*
 * Decodes raw speech into floats and measures their loudness window by window.
 */
#include "voice.h"

#include <algorithm>
#include <cmath>

namespace qdvoice {

std::vector<float> SamplesFromS16(const std::string& bytes) {
  std::vector<float> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    const auto lo = static_cast<std::uint8_t>(bytes[2 * i]);
    const auto hi = static_cast<std::uint8_t>(bytes[2 * i + 1]);
    // The cast to int16_t restores the sign: bytes 00 80 make 0x8000, which becomes -32768 and
    // then -1.0.
    const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
    samples[i] = static_cast<float>(v) / 32768.0f;
  }
  return samples;
}

std::vector<std::uint8_t> LipSyncBytes(const std::vector<float>& samples, int rate) {
  std::vector<std::uint8_t> bytes;
  // From 30 up, each window holds at least one sample, so the division by end - begin is never by
  // zero.
  if (rate < 30) return bytes;
  // Window i covers samples [i * rate / 30, (i + 1) * rate / 30).
  for (size_t i = 0;; ++i) {
    // Multiplying before dividing keeps the windows gapless at uneven rates: at rate 100 they
    // start at 0, 3, 6 and 10.
    const size_t begin = i * static_cast<size_t>(rate) / 30;
    if (begin >= samples.size()) break;
    const size_t end = std::min(samples.size(), (i + 1) * static_cast<size_t>(rate) / 30);
    double sum = 0;
    for (size_t j = begin; j < end; ++j) sum += static_cast<double>(samples[j]) * samples[j];
    const double rms = std::sqrt(sum / static_cast<double>(end - begin));
    // An RMS of 0.25 gives 128; 0.5 gives 256, which is capped before the cast because it does not
    // fit a byte.
    bytes.push_back(static_cast<std::uint8_t>(std::min(255.0, std::round(rms * 512.0))));
  }
  return bytes;
}

}  // namespace qdvoice
