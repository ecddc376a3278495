// The sound manager of the first game: eight voices, each streaming one Ogg
// Vorbis file from the data archive through OpenAL with four quarter-second
// buffers refilled every frame.  A ".meta" file beside a sound can make it
// loop between two points.
#pragma once

#include <alframework.h>

namespace sound_detail {
class CAudio;
}

class IAudio {
 public:
  virtual ~IAudio() = default;
  // Starts "sound/<name>.ogg" ("us/sound/<name>.ogg" for a voice line when
  // `englishVoices` is set).  `music` and `reserved` are not used by the
  // voice.  False when the file is missing or cannot be played.
  virtual bool Play(const char* name, bool music, bool englishVoices, int reserved) = 0;
  virtual void Stop() = 0;
  virtual bool IsPlaying() = 0;
  virtual bool IsLooping() = 0;
  virtual void SetVolume(float gain) = 0;
  // The name the voice was last started with.
  virtual const char* GetName() = 0;
};

// How the manager reaches its device; the default opens the system's first
// device.
struct SoundManagerSetup {
  alframework::DeviceOpener openDevice;
};

class ISoundManager {
 public:
  static constexpr int kVoiceCount = 8;

  // Shuts OpenAL down and destroys the voices.
  virtual ~ISoundManager() = default;
  // Voice 0..7; null for any other index.
  virtual IAudio* GetVoice(int index) = 0;
  // The stream step of every voice, in index order; once per frame.
  virtual void UpdateAll() = 0;
  // Pause and resume the sources of every playing voice (focus changes).
  virtual void PauseAll() = 0;
  virtual void ResumeAll() = 0;

  // Makes the manager in the tagged pool (label "CSoundManager"); null when
  // the pool is exhausted.  Without a device the voices play nothing.
  // Create() uses the setup last given to SetDefaultSetup (the system's
  // first device unless a test gave the program a device of its own).
  static ISoundManager* Create();
  static ISoundManager* Create(const SoundManagerSetup& setup);
  static void SetDefaultSetup(const SoundManagerSetup& setup);
  // Destroys a manager made by Create and clears the pointer.
  static void Destroy(ISoundManager*& manager);
};
