// A sound manager that counts what the game asks of it and voices that
// play nothing (no device).
#pragma once

#include <memory>
#include <vector>

#include "sound_manager.h"

namespace qdtest {

// A voice that plays nothing: only its identity matters.
class FakeVoice : public sound::IVoice {
 public:
  void load(const char*, bool) override {}
  void play() override {}
  void stop() override {}
  void pause(bool, int) override {}
  void volume(float) override {}
  float getVolume() override { return 1.0f; }
  void pan(float) override {}
  bool playing() override { return false; }
  bool isPrepared() override { return false; }
  float getTime() override { return 0.0f; }
  float getTotalTime() override { return 0.0f; }
};

class FakeSoundManager : public sound::ISoundManager {
 public:
  void update() override { ++updates; }
  void setListenerPosition(const irr::core::vector3df&, const irr::core::vector3df&) override {}
  void setListenerPara(float, float, float) override {}
  // The manager keeps its voices, as the real one does.
  sound::IVoice* createVoice(bool) override {
    voices.push_back(std::make_unique<FakeVoice>());
    return voices.back().get();
  }
  void releaseAll() override { ++releases; }
  void pauseAll() override { ++pauses; }
  void resumeAll() override { ++resumes; }

  int updates = 0, releases = 0, pauses = 0, resumes = 0;
  std::vector<std::unique_ptr<FakeVoice>> voices;
};

}  // namespace qdtest
