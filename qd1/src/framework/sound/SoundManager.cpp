/*
 * Builds the manager in the tagged pool and passes its per-frame, pause and resume calls on to the
 * voices in index order. One OpenAL session serves them all: it is opened before the voices make
 * their sources and shut down after they release them. The setup kept by SetDefaultSetup takes
 * effect at the next Create without arguments.
 */
#include "qd1/src/framework/sound/SoundManager.h"

#include "qd1/src/framework/sound/Audio.h"
#include "ruz/tagged_heap.h"

#include <cstdio>

namespace sound_detail {

class CSoundManager : public ISoundManager {
 public:
  // A failed session is reported but does not stop construction, so callers still get a manager
  // whose voices can be fetched.
  explicit CSoundManager(const SoundManagerSetup& setup) {
    const alframework::DeviceOpener opener =
        setup.openDevice ? setup.openDevice : alframework::OpenFirstListedDevice;
    if (!session_.Init(opener)) {
      std::printf("Failed to initialize OpenAL\n");
      std::fflush(stdout);
    }
    for (CAudio& voice : voices_) voice.Create();
  }

  ~CSoundManager() override {
    // The voices' sources and buffers go while their context still exists.
    for (CAudio& voice : voices_) voice.Release();
    // Member destructors run after this body, too late to release voices ahead of the shutdown.
    session_.Shutdown();
  }

  IAudio* GetVoice(int index) override {
    return index >= 0 && index < kVoiceCount ? &voices_[index] : nullptr;
  }

  void UpdateAll() override {
    for (CAudio& voice : voices_) voice.Update();
  }

  void PauseAll() override {
    for (CAudio& voice : voices_) voice.PauseSource();
    paused_ = true;
  }

  void ResumeAll() override {
    for (CAudio& voice : voices_) voice.ResumeSource();
    paused_ = false;
  }

 private:
  alframework::Session session_;
  bool paused_ = false;
  CAudio voices_[kVoiceCount];
};

}  // namespace sound_detail

namespace {
SoundManagerSetup& DefaultSetup() {
  static SoundManagerSetup setup;
  return setup;
}
}  // namespace

ISoundManager* ISoundManager::Create() { return Create(DefaultSetup()); }

void ISoundManager::SetDefaultSetup(const SoundManagerSetup& setup) { DefaultSetup() = setup; }

ISoundManager* ISoundManager::Create(const SoundManagerSetup& setup) {
  return TaggedHeapCreate<sound_detail::CSoundManager>("CSoundManager", setup);
}

void ISoundManager::Destroy(ISoundManager*& manager) { TaggedHeapDestroy(manager, "CSoundManager"); }
