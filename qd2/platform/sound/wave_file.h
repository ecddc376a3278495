// Decoded-audio sources for voices: an Ogg Vorbis stream read through the
// sound file functions, delivering 16-bit signed little-endian interleaved
// PCM, optionally looping between the sample positions named by its
// "start=" and "end=" comments.
#pragma once

#include "sound_env.h"

#include <IReferenceCounted.h>
#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <string>

namespace sound {

class IWaveFile : public virtual irr::IReferenceCounted {
 public:
  virtual bool open(const char* name) = 0;
  virtual int getChannels() const = 0;
  virtual int getSampleRate() const = 0;
  // Fills `bytes` bytes of `buffer`: decoded PCM, then 0 bytes for whatever
  // the stream could not deliver.  Returns the number of decoded bytes.
  virtual int read(void* buffer, int bytes) = 0;
};

class CWaveFileOgg : public IWaveFile {
 public:
  explicit CWaveFileOgg(SoundEnvPtr env);
  ~CWaveFileOgg() override;

  bool open(const char* name) override;
  int getChannels() const override { return channels_; }
  int getSampleRate() const override { return rate_; }
  int read(void* buffer, int bytes) override;

  bool isLooping() const { return looping_; }
  int64_t getLoopStart() const { return loopStart_; }
  int64_t getLoopEnd() const { return loopEnd_; }
  // Seconds of the whole stream, taken at open.
  float getTotalTime() const { return totalTime_; }
  // The stream could not be decoded further (damaged data, failed loop
  // seek); it delivers nothing more.
  bool failed() const { return failed_; }

 private:
  int64_t FrameBytes() const { return 2 * static_cast<int64_t>(channels_); }
  void ReadComments();
  void Fail(const std::string& why);

  SoundEnvPtr env_;
  std::string name_;
  void* file_ = nullptr;
  OggVorbis_File vf_{};
  bool opened_ = false;
  int channels_ = 0;
  int rate_ = 0;
  int64_t loopStart_ = 0;
  int64_t loopEnd_ = 0;
  bool hasStart_ = false;
  bool hasEnd_ = false;
  bool looping_ = false;
  int64_t bytePosition_ = 0;
  float totalTime_ = 0;
  bool failed_ = false;
  int bitstream_ = -1;
};

}  // namespace sound
