// Voices: one Ogg Vorbis stream each, played on one OpenAL source through
// eight quarter-second buffers that the sound manager refills every frame,
// with a linear volume fade counted in frames.
#pragma once

#include "sound_env.h"
#include "wave_file.h"

#include <AL/al.h>
#include <IReferenceCounted.h>
#include <vector3d.h>

#include <cstdint>
#include <vector>

namespace sound {

class IVoice : public virtual irr::IReferenceCounted {
 public:
  // `stream` is accepted and not used.
  virtual void load(const char* name, bool stream) = 0;
  virtual void play() = 0;
  virtual void stop() = 0;
  // `reserved` is accepted and not used.
  virtual void pause(bool pause, int reserved) = 0;
  virtual void volume(float v) = 0;
  virtual float getVolume() = 0;
  virtual void pan(float p) = 0;
  virtual bool playing() = 0;
  virtual bool isPrepared() = 0;
  // Positional sound is not used on this platform.
  virtual void setPosition(const irr::core::vector3df& position) {}
  // Fades the volume linearly from `from` to `to` over `frames` frames at
  // 60 per second; a fade that reaches 0 stops the voice.  With no frames
  // the volume is set to `to` at once.
  virtual void setFade(float from, float to, int frames);
  // Seconds since play, not counting pauses; 0 before play.
  virtual float getTime() = 0;
  // Seconds of the loaded stream.
  virtual float getTotalTime() = 0;

  // A voice handed to a script belongs to the handles that hold it: once
  // no one but its manager holds it and it is not playing, the manager lets
  // it go at its next update.  Other voices stay until releaseAll.
  void releaseWhenUnheld() { releaseWhenUnheld_ = true; }
  bool releasedWhenUnheld() const { return releaseWhenUnheld_; }

 protected:
  struct Fade {
    bool active = false;
    float elapsed = 0;
    float duration = 0;
    float from = 0;
    float to = 0;
  };
  Fade fade_;

 private:
  bool releaseWhenUnheld_ = false;
};

class CVoice : public IVoice {
 public:
  static constexpr int kBufferCount = 8;

  explicit CVoice(SoundEnvPtr env);
  ~CVoice() override;

  void load(const char* name, bool stream) override;
  void play() override;
  void stop() override;
  void pause(bool pause, int reserved) override;
  void volume(float v) override;
  float getVolume() override;
  void pan(float p) override {}
  bool playing() override;
  bool isPrepared() override { return true; }
  float getTime() override;
  float getTotalTime() override;

  // The per-frame step: advances the fade by `frameSeconds` and refills the
  // buffers OpenAL has finished.
  void update(float frameSeconds);
  // Stops the source and deletes it with its buffers; the voice becomes
  // unprepared.
  void ReleaseStream();

  bool prepared() const { return prepared_; }
  int bufferSize() const { return bufferSize_; }
  int queuedCount() const { return queued_; }
  int processedTotal() const { return processedTotal_; }

 private:
  // Decodes the next buffer's worth into the staging buffer; 0 when the
  // stream has nothing more.
  int Decode();

  SoundEnvPtr env_;
  CWaveFileOgg* wave_ = nullptr;
  ALuint buffers_[kBufferCount] = {};
  ALuint source_ = 0;
  int rate_ = 0;
  ALenum format_ = 0;
  int channels_ = 0;
  int bufferSize_ = 0;
  std::vector<char> staging_;
  int previousRead_ = 0;
  bool prepared_ = false;
  bool started_ = false;
  bool moreData_ = false;
  int queued_ = 0;
  int processedTotal_ = 0;
  uint32_t startTime_ = 0;
  uint32_t pauseTime_ = 0;
  bool pausedAt_ = false;  // pauseTime_ holds the moment of a pause
};

}  // namespace sound
