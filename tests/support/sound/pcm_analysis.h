// Measures rendered sound: level, and which of a few known tone frequencies
// a stretch of samples carries.  Works on one channel of float samples.
#pragma once

#include <cstddef>
#include <vector>

namespace qdtest {
namespace sound {

// Root mean square of samples [begin, end).
double Rms(const std::vector<float>& samples, size_t begin, size_t end);

// Amplitude of the `frequency` component of samples [begin, end) (Goertzel);
// a full sine of amplitude A measures about A.
double ToneAmplitude(const std::vector<float>& samples, size_t begin, size_t end,
                     int rate, double frequency);

// The candidate frequency with the largest amplitude in [begin, end), or 0
// when the stretch is quieter than `silenceRms`.
double DominantTone(const std::vector<float>& samples, size_t begin, size_t end, int rate,
                    const std::vector<double>& candidates, double silenceRms = 0.01);

// One channel of interleaved frames.
std::vector<float> Channel(const std::vector<float>& interleaved, int channels, int channel);

}  // namespace sound
}  // namespace qdtest
