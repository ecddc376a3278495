/*
 * Reduces a stretch of one channel to a level or to the strength of a single frequency.
 * DominantTone builds on the other two measures: the level decides whether there is sound at all,
 * then each candidate is measured in turn. The functions keep no state, and ranges are clamped to
 * the samples present, an empty one measuring 0.
 */
#include "support/sound/pcm_analysis.h"

#include <algorithm>
#include <cmath>

namespace qdtest {
namespace sound {

double Rms(const std::vector<float>& samples, size_t begin, size_t end) {
  end = std::min(end, samples.size());
  if (begin >= end) return 0;
  double sum = 0;
  for (size_t i = begin; i < end; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return std::sqrt(sum / static_cast<double>(end - begin));
}

double ToneAmplitude(const std::vector<float>& samples, size_t begin, size_t end, int rate,
                     double frequency) {
  end = std::min(end, samples.size());
  if (begin >= end) return 0;
  const double w = 2 * M_PI * frequency / rate;
  const double coeff = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = begin; i < end; ++i) {
    const double s0 = samples[i] + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // Squared magnitude at the frequency. A sine of amplitude A over N samples has magnitude of
  // about A * N / 2, hence the 2 / N below: 250 over 1000 samples gives 0.5.
  const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  // Rounding can leave a tiny negative power, which would make the root NaN.
  return 2 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(end - begin);
}

double DominantTone(const std::vector<float>& samples, size_t begin, size_t end, int rate,
                    const std::vector<double>& candidates, double silenceRms) {
  if (Rms(samples, begin, end) < silenceRms) return 0;
  // Starting below 0 lets the first candidate win even at amplitude 0; ties keep the earlier one.
  double best = 0, bestAmp = -1;
  for (double f : candidates) {
    const double a = ToneAmplitude(samples, begin, end, rate, f);
    if (a > bestAmp) {
      bestAmp = a;
      best = f;
    }
  }
  return best;
}

std::vector<float> Channel(const std::vector<float>& interleaved, int channels, int channel) {
  std::vector<float> out;
  if (channels <= 0) return out;
  out.reserve(interleaved.size() / static_cast<size_t>(channels));
  for (size_t i = static_cast<size_t>(channel); i < interleaved.size(); i += static_cast<size_t>(channels))
    out.push_back(interleaved[i]);
  return out;
}

}  // namespace sound
}  // namespace qdtest
