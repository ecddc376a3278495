// A sound manager that counts what the game asks of it (no device).
#pragma once

#include "sound_manager.h"

namespace qdtest {

class FakeSoundManager : public sound::ISoundManager {
 public:
  void update() override { ++updates; }
  void setListenerPosition(const irr::core::vector3df&, const irr::core::vector3df&) override {}
  void setListenerPara(float, float, float) override {}
  sound::IVoice* createVoice(bool) override { return nullptr; }
  void releaseAll() override { ++releases; }
  void pauseAll() override { ++pauses; }
  void resumeAll() override { ++resumes; }

  int updates = 0, releases = 0, pauses = 0, resumes = 0;
};

}  // namespace qdtest
