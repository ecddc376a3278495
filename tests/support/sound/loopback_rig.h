// Drives a sound manager against OpenAL Soft's loopback device: the test
// clock advances exactly with the samples rendered, so positions, loop
// points, fades and pauses can be checked on the mixed output.
#pragma once

#include <alframework.h>

#include <cstdint>
#include <vector>

namespace qdtest {
namespace sound {

class LoopbackRig {
 public:
  explicit LoopbackRig(int rate = 44100) : device_(rate, 2) {}

  bool valid() const { return device_.valid(); }
  int rate() const { return device_.rate(); }
  // Give to the manager's set-up; the manager then owns the device.
  alframework::DeviceOpener opener() { return device_.opener(); }

  // Milliseconds of the rendered output, starting at 1000.
  uint32_t now() const { return 1000u + static_cast<uint32_t>(frames_ * 1000 / device_.rate()); }

  // Mixes `frames` sample frames and keeps both channels.
  void Render(int frames) {
    std::vector<float> mix = device_.Render(frames);
    for (size_t i = 0; i + 1 < mix.size(); i += 2) {
      left_.push_back(mix[i]);
      right_.push_back(mix[i + 1]);
    }
    frames_ += frames;
  }
  void RenderSeconds(double seconds) { Render(static_cast<int>(seconds * device_.rate() + 0.5)); }

  // Left channel of everything rendered so far.
  const std::vector<float>& output() const { return left_; }
  const std::vector<float>& right() const { return right_; }
  size_t At(double seconds) const { return static_cast<size_t>(seconds * device_.rate() + 0.5); }
  double seconds() const { return static_cast<double>(frames_) / device_.rate(); }

 private:
  alframework::LoopbackDevice device_;
  std::vector<float> left_;
  std::vector<float> right_;
  int64_t frames_ = 0;
};

}  // namespace sound
}  // namespace qdtest
