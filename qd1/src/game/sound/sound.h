// The game's sound front end: sound effects, voices, background music
// ("BGM") and a second music track ("stream") on the eight voices of the
// sound manager, one channel record per voice with its kind, name and
// volume ramp.  The player's settings scale each category; fades run once
// per frame in Update (the frame services' sound update); looping music is
// saved in the block "SoundData".  Game fiber only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class ISoundManager;

// Play parameters: volume 0..127 (channel volume = volume / 128) and a fade
// length in milliseconds (none when not positive).
struct SoundParams {
  std::int32_t volume = 127;
  std::int32_t fadeMs = 0;
};

enum SoundKind : std::int32_t { kSoundBGM = 1, kSoundStream = 2, kSoundEffect = 3, kSoundVoice = 4 };

struct SoundChannel {
  std::int32_t kind = 0;
  std::string name;
  double rampStart = 0;
  std::int32_t rampMode = 0;  // 0 none, 1 ramp to a volume, 2 fade out and stop
  float rampLength = 0;
  float volume = 0;
  float rampFrom = 0;
  float rampTo = 0;
};

// One record of the saved block.
struct SoundDataRecord {
  std::int32_t kind;
  char name[48];
  float volume;
};
static_assert(sizeof(SoundDataRecord) == 56, "saved layout of a sound record");
constexpr int kSoundDataRecords = 8;
constexpr std::uint32_t kSoundDataSize = kSoundDataRecords * sizeof(SoundDataRecord);

// Seconds since the first reading in the run.
using FadeClock = std::function<double()>;

class ISound {
 public:
  virtual ~ISound() = default;
  virtual void Save() = 0;
  virtual void Load() = 0;
  virtual void Rebuild() = 0;
  virtual void LoadSE(const char* name) = 0;
  virtual void PlaySE(const char* name, const SoundParams* params) = 0;
  virtual void SetVolumeTagged(const char* taggedName, std::int32_t reserved, const SoundParams* params) = 0;
  virtual void SetPan(const char* name, std::int32_t pan) = 0;
  virtual void StopByName(const char* name, std::int32_t fadeMs) = 0;
  virtual bool IsPlaying(const char* name) = 0;
  // True while the named sound plays and loops (a wait on it would not end).
  virtual bool IsLooping(const char* name) { (void)name; return false; }
  virtual void PlaySETagged(const char* taggedName, const SoundParams* params) = 0;
  virtual void PlayDecision() = 0;
  virtual void PlayCancel() = 0;
  virtual void PlayClick() = 0;
  virtual void PlayCursor() = 0;
  virtual void PlayNoSelect() = 0;
  virtual void PlayStream(const char* name, const SoundParams* params) = 0;
  virtual void StopStream(std::int32_t fadeMs) = 0;
  virtual void PlayVoice(const char* name, const SoundParams* params) = 0;
  virtual void StopAll() = 0;
  virtual void FadeOutEffects(std::int32_t fadeMs) = 0;
  virtual void LoadBGM(const char* name) = 0;
  virtual void PlayBGM(const SoundParams* params) = 0;
  virtual void StopBGM(std::int32_t fadeMs) = 0;
  virtual void SetBGMVolume(const SoundParams* params) = 0;
  virtual void SetStreamVolume(const SoundParams* params) = 0;
  virtual void LoadBank(const char* name) = 0;
  virtual void Clear() = 0;
  virtual void Update() = 0;

  // Made in the tagged pool (label "CSound") over `manager`'s voices; it
  // becomes g_pSound and the frame services' sound update.  A null clock
  // reads the system time.
  static ISound* Create(ISoundManager* manager, FadeClock clock = nullptr);
  static void Destroy(ISound*& sound);
};

class CSound final : public ISound {
 public:
  CSound(ISoundManager* manager, FadeClock clock);
  ~CSound() override;

  void Save() override;
  void Load() override;
  void Rebuild() override {}
  void LoadSE(const char*) override {}
  void PlaySE(const char* name, const SoundParams* params) override;
  void SetVolumeTagged(const char* taggedName, std::int32_t reserved, const SoundParams* params) override;
  void SetPan(const char* name, std::int32_t pan) override;
  void StopByName(const char* name, std::int32_t fadeMs) override;
  bool IsPlaying(const char* name) override;
  bool IsLooping(const char* name) override;
  void PlaySETagged(const char* taggedName, const SoundParams* params) override;
  void PlayDecision() override { PlaySystem("SE_SYS_DECISION"); }
  void PlayCancel() override { PlaySystem("SE_SYS_CANCEL"); }
  void PlayClick() override { PlaySystem("SE_SYS_CLICK"); }
  void PlayCursor() override { PlaySystem("SE_SYS_CURSOR"); }
  void PlayNoSelect() override { PlaySystem("SE_SYS_NO_SELECT"); }
  void PlayStream(const char* name, const SoundParams* params) override;
  void StopStream(std::int32_t fadeMs) override;
  void PlayVoice(const char* name, const SoundParams* params) override;
  void StopAll() override;
  void FadeOutEffects(std::int32_t fadeMs) override;
  void LoadBGM(const char* name) override;
  void PlayBGM(const SoundParams* params) override;
  void StopBGM(std::int32_t fadeMs) override;
  void SetBGMVolume(const SoundParams* params) override;
  void SetStreamVolume(const SoundParams* params) override;
  void LoadBank(const char*) override {}
  void Clear() override {}
  void Update() override;

  const SoundChannel& channel(int i) const { return channels_[i & 7]; }
  const std::string& streamName() const { return streamName_; }
  const std::string& loadedBGM() const { return loadedBGM_; }
  const std::string& playingBGM() const { return playingBGM_; }
  // The gain factor of a channel kind from the settings.
  static float CategoryFactor(std::int32_t kind);
  // The saved block as Save would write it.
  void FillSoundData(SoundDataRecord out[kSoundDataRecords]);
  // Restores a block as Load does.
  void RestoreSoundData(const SoundDataRecord in[kSoundDataRecords]);

 private:
  void Play(std::int32_t kind, const char* name, const SoundParams* params, bool music);
  void PlaySystem(const char* name);
  void VolumeChange(const char* name, const SoundParams* params);
  void ApplyGain(int voice);
  void StopVoice(int voice);
  // A fade-out to stop over `fadeMs`, or at once without a fade.
  void FadeOrStop(int voice, std::int32_t fadeMs);
  bool VoicePlays(int voice);

  ISoundManager* manager_;
  FadeClock clock_;
  std::string streamName_;
  std::string loadedBGM_;
  std::string playingBGM_;
  SoundChannel channels_[8];
  SoundDataRecord block_[kSoundDataRecords] = {};
};

extern ISound* g_pSound;
