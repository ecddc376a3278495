// Input: a saved "SoundData" block (8 records of 56 bytes), restored by the
// game sound module onto eight stand-in voices that only record their calls.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/sound/SoundManager.h"
#include "game/sound/sound.h"
#include "ruz/tagged_heap.h"

namespace {

class RecordingVoice : public IAudio {
 public:
  bool Play(const char* name, bool, bool, int) override {
    name_ = name;
    playing_ = true;
    return true;
  }
  void Stop() override { playing_ = false; }
  bool IsPlaying() override { return playing_; }
  bool IsLooping() override { return true; }
  void SetVolume(float gain) override { gain_ = gain; }
  const char* GetName() override { return name_.c_str(); }

 private:
  std::string name_;
  bool playing_ = false;
  // Nothing reads the gain back; volatile makes each store count as an observable effect, so
  // SetVolume keeps its write.
  volatile float gain_ = 0;
};

class RecordingManager : public ISoundManager {
 public:
  IAudio* GetVoice(int i) override { return i >= 0 && i < kVoiceCount ? &voices_[i] : nullptr; }
  void UpdateAll() override {}
  void PauseAll() override {}
  void ResumeAll() override {}

 private:
  RecordingVoice voices_[kVoiceCount];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (TaggedHeapStartUp(), true);
  (void)started;
  SoundDataRecord block[kSoundDataRecords] = {};
  // A short input leaves the remaining records zero and a long one is cut at kSoundDataSize. The
  // size test keeps memcpy from getting a null pointer for an empty input.
  if (size) std::memcpy(block, data, size < kSoundDataSize ? size : kSoundDataSize);
  RecordingManager manager;
  double now = 0;
  // The clock reads now through a reference, so the later assignment of 10 moves the module's time
  // ahead without waiting.
  CSound sound(&manager, [&now] { return now; });
  sound.RestoreSoundData(block);
  now = 10;
  sound.Update();
  SoundDataRecord saved[kSoundDataRecords];
  sound.FillSoundData(saved);
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  SoundDataRecord block[kSoundDataRecords] = {};
  block[0] = {1, "bgm/loop", 0.5f};
  block[1] = {2, "bgm/stream", 1.0f};
  block[2] = {3, "se/a", 0.25f};
  return {std::string(reinterpret_cast<const char*>(block), sizeof block)};
}
