// One voice of the sound manager: an Ogg Vorbis stream from the data archive
// on one OpenAL source with four circulating quarter-second buffers.
#pragma once

#include "qd1/src/framework/sound/SoundManager.h"

#include <AL/al.h>
#include <alframework.h>
#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <string>
#include <vector>

struct ArchiveFile;

namespace sound_detail {

// Loop points of a ".meta" file, in seconds.
struct LoopInfo {
  bool loop = false;
  double start = 0;
  double end = 0;
};

// Reads a ".meta" text: whitespace-separated pairs of a key (compared
// without letter case) and a value.  "LOOP" n loops when n is not 0;
// "LOOP_START" v and "LOOP_END" v set the points to 2 x v seconds.  A loop
// end below the start switches looping off.
LoopInfo ParseMeta(const std::string& text);

// Reorders 6-channel frames from the stream's channel order to OpenAL's.
void ReorderSixChannels(int16_t* samples, size_t frames);

class CAudio : public IAudio {
 public:
  static constexpr int kBufferCount = 4;

  CAudio() = default;
  CAudio(const CAudio&) = delete;
  CAudio& operator=(const CAudio&) = delete;
  ~CAudio() override;

  // Makes the source and the buffers (the manager calls it once OpenAL is
  // up).
  void Create();
  // Stops the stream and deletes the source and the buffers.
  void Release();

  bool Play(const char* name, bool music, bool englishVoices, int reserved) override;
  void Stop() override;
  bool IsPlaying() override { return playing_; }
  bool IsLooping() override { return loop_.loop; }
  void SetVolume(float gain) override;
  const char* GetName() override { return name_.c_str(); }

  // The per-frame stream step.
  void Update();
  // Pause and resume of the source of a playing voice.
  void PauseSource();
  void ResumeSource();

  int bufferSize() const { return bufferSize_; }
  int processedTotal() const { return processedTotal_; }
  const LoopInfo& loopInfo() const { return loop_; }

 private:
  // Fills the decode buffer with up to `bytes` bytes; the bytes filled.
  int Fill(int bytes);
  bool SeekToLoopStart();
  void CloseStream();
  void EndStream();

  ALuint buffers_[kBufferCount] = {};
  ALuint source_ = 0;
  int processedTotal_ = 0;
  ALenum format_ = 0;
  int rate_ = 0;
  int channels_ = 0;
  int bufferSize_ = 0;
  int decoded_ = 0;
  std::vector<char> decodeBuffer_;
  OggVorbis_File vf_{};
  bool streamOpen_ = false;
  bool damaged_ = false;
  bool playing_ = false;
  LoopInfo loop_;
  // The loop runs to the stream's end (no usable loop end was given).
  bool loopToStreamEnd_ = false;
  std::string name_;
  std::string path_;
};

}  // namespace sound_detail
