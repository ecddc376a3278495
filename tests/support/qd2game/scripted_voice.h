// A voice whose state the test sets: playing or not, its time and total
// time; fades and volume changes are recorded, and a fade to 0 does not
// stop it by itself (the test decides when it ends).
#pragma once

#include <vector>

#include "sound_manager.h"

namespace qdtest {

class ScriptedVoice : public sound::IVoice {
 public:
  struct Fade {
    float from, to;
    int frames;
  };
  void load(const char*, bool) override {}
  void play() override { isPlaying = true; }
  void stop() override { isPlaying = false; }
  void pause(bool, int) override {}
  void volume(float v) override {
    currentVolume = v;
    volumes.push_back(v);
  }
  float getVolume() override { return currentVolume; }
  void pan(float) override {}
  bool playing() override { return isPlaying; }
  bool isPrepared() override { return true; }
  void setFade(float from, float to, int frames) override { fades.push_back({from, to, frames}); }
  float getTime() override { return seconds; }
  float getTotalTime() override { return totalSeconds; }

  bool isPlaying = false;
  float seconds = 0.0f;
  float totalSeconds = 0.0f;
  float currentVolume = 1.0f;
  std::vector<Fade> fades;
  std::vector<float> volumes;
};

}  // namespace qdtest
