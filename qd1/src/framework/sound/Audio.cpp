/*
 * Streams Ogg Vorbis sound from the archive through one OpenAL source with a queue of buffers.
 * Create has to come before Play, which opens the stream, reads the loop points from a .meta file
 * and queues the first buffers. Update then has to be called regularly: it takes back played
 * buffers, lets Fill decode more, and ends the voice when the queue is empty. A decoding or seek
 * failure sets damaged_, so Fill gives no more data and the sound already queued plays out.
 */
#include "qd1/src/framework/sound/Audio.h"

#include "qd1/src/framework/archive/Archive.h"
#include "qd1/src/framework/system/log.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>

namespace sound_detail {
namespace {

// vorbisfile's callbacks over an open archive file.
size_t ArchiveReadCallback(void* ptr, size_t size, size_t count, void* file) {
  if (size == 0) return 0;
  const int r = ArchiveFileRead(ptr, size, count, static_cast<ArchiveFile*>(file));
  // The read result is taken as bytes, while vorbisfile expects whole items: 10 bytes at size 4
  // are 2.
  return r > 0 ? static_cast<size_t>(r) / size : 0;
}

int ArchiveSeekCallback(void* file, ogg_int64_t offset, int whence) {
  if (offset > LONG_MAX || offset < LONG_MIN) return -1;
  return ArchiveFileSeek(static_cast<ArchiveFile*>(file), static_cast<long>(offset), whence);
}

int ArchiveCloseCallback(void* file) {
  return ArchiveFileClose(static_cast<ArchiveFile*>(file)) ? 0 : EOF;
}

long ArchiveTellCallback(void* file) { return ArchiveFileTell(static_cast<ArchiveFile*>(file)); }

// Sample positions from here on lie beyond every stream (and keep the byte
// arithmetic of the fill inside 64 bits).
constexpr double kFarEndSample = 1e15;

const ov_callbacks kArchiveCallbacks = {ArchiveReadCallback, ArchiveSeekCallback,
                                        ArchiveCloseCallback, ArchiveTellCallback};

// Folds only the file's side, so `b` has to be upper case already: "Loop_Start" matches
// "LOOP_START".
bool SameKey(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return true;
}

}  // namespace

// Takes words in pairs, so an unknown key is skipped with its value. Points are doubled into
// seconds: LOOP_START 1.5 becomes 3.0. An end equal to the start passes here and is handled by
// Play.
LoopInfo ParseMeta(const std::string& text) {
  LoopInfo info;
  std::istringstream in(text);
  std::string key, value;
  while (in >> key >> value) {
    if (SameKey(key, "LOOP"))
      info.loop = std::atoi(value.c_str()) != 0;
    else if (SameKey(key, "LOOP_START"))
      info.start = 2 * std::atof(value.c_str());
    else if (SameKey(key, "LOOP_END"))
      info.end = 2 * std::atof(value.c_str());
  }
  // A point that is not a number (nan, inf) makes no loop either.
  if (!std::isfinite(info.start) || !std::isfinite(info.end) || info.end < info.start) info = LoopInfo();
  return info;
}

// Turns Vorbis order (left, centre, right, rear left, rear right, LFE) into OpenAL's (left, right,
// centre, LFE, rear left, rear right). `old` is needed because the moves overlap.
void ReorderSixChannels(int16_t* samples, size_t frames) {
  for (size_t f = 0; f < frames; ++f) {
    int16_t* s = samples + 6 * f;
    const int16_t old[6] = {s[0], s[1], s[2], s[3], s[4], s[5]};
    s[1] = old[2];
    s[2] = old[1];
    s[3] = old[5];
    s[4] = old[3];
    s[5] = old[4];
  }
}

CAudio::~CAudio() { Release(); }

void CAudio::Create() {
  alGenBuffers(kBufferCount, buffers_);
  alGenSources(1, &source_);
}

// The source goes before the buffers, as OpenAL refuses to delete buffers still attached to one.
// Names set to 0 let the destructor run this again: alDeleteBuffers ignores 0.
void CAudio::Release() {
  Stop();
  CloseStream();
  if (source_) alDeleteSources(1, &source_);
  alDeleteBuffers(kBufferCount, buffers_);
  source_ = 0;
  for (ALuint& b : buffers_) b = 0;
  decodeBuffer_.clear();
  decodeBuffer_.shrink_to_fit();
}

bool CAudio::Play(const char* name, bool, bool englishVoices, int) {
  if (!name) return false;
  // A new stream replaces the one playing (callers normally start idle
  // voices only).
  Stop();
  CloseStream();

  loop_ = LoopInfo();
  loopToStreamEnd_ = false;
  const std::string meta = std::string("sound/") + name + ".meta";
  if (ArchiveFileExists(meta.c_str())) {
    const int size = ArchiveFileSize(meta.c_str());
    if (size > 0) {
      std::string text(static_cast<size_t>(size), '\0');
      const int got = ArchiveReadFile(meta.c_str(), &text[0], text.size());
      // Cut to what was read, so ParseMeta sees no padding zeros.
      text.resize(got > 0 ? static_cast<size_t>(got) : 0);
      loop_ = ParseMeta(text);
    }
  }

  // "npc/voice/a" with English voices opens "us/sound/npc/voice/a.ogg"; the loop file still came
  // from "sound/".
  const bool english = englishVoices && std::strstr(name, "/voice/");
  path_ = std::string(english ? "us/sound/" : "sound/") + name + ".ogg";
  ArchiveFile* file = ArchiveFileOpen(path_.c_str());
  if (!file) {
    LogPrint("Could not find %s\n", path_.c_str());
    return false;
  }
  if (ov_open_callbacks(file, &vf_, nullptr, 0, kArchiveCallbacks) != 0) {
    // After a failed open the file still belongs to the caller; after a good one ov_clear closes
    // it.
    ArchiveFileClose(file);
    LogPrint("%s is not an Ogg Vorbis stream\n", path_.c_str());
    return false;
  }
  streamOpen_ = true;
  damaged_ = false;

  const vorbis_info* info = ov_info(&vf_, -1);
  channels_ = info ? info->channels : 0;
  rate_ = info ? static_cast<int>(info->rate) : 0;
  alframework::StreamFormat(channels_, rate_, &format_, &bufferSize_);
  if (!format_) {
    std::printf("Failed to find format information, or unsupported format\n");
    CloseStream();
    return false;
  }
  try {
    decodeBuffer_.resize(static_cast<size_t>(bufferSize_));
  } catch (const std::bad_alloc&) {
    std::printf("Failed to allocate memory for decoded OggVorbis data\n");
    CloseStream();
    return false;
  }
  // A loop without an end after its start runs to the end of the stream;
  // the fill would otherwise seek back for ever.
  if (loop_.loop && loop_.end <= loop_.start) {
    loopToStreamEnd_ = true;
    LogPrint("%s: loop end not after its start; looping at the end of the stream\n", path_.c_str());
  }

  // A short sound may queue fewer buffers, or none; Update then finds the queue empty and ends the
  // voice.
  for (ALuint buffer : buffers_) {
    const int n = Fill(bufferSize_);
    if (n <= 0) break;
    alBufferData(buffer, format_, decodeBuffer_.data(), n, rate_);
    alSourceQueueBuffers(source_, 1, &buffer);
  }
  alSourcePlay(source_);
  processedTotal_ = 0;
  playing_ = true;
  name_ = name;
  return true;
}

bool CAudio::SeekToLoopStart() {
  if (ov_time_seek(&vf_, loop_.start) != 0) {
    LogPrint("%s: cannot seek to the loop start; voice stopped\n", path_.c_str());
    damaged_ = true;
    return false;
  }
  return true;
}

// Returns the bytes stored in decodeBuffer_, fewer than asked at the end or after an error; what
// was decoded before the error is still played.
int CAudio::Fill(int bytes) {
  if (!streamOpen_ || damaged_ || bytes <= 0) return 0;
  char* out = decodeBuffer_.data();
  int filled = 0;
  // Two seeks to the loop start with nothing read between them: the loop
  // gives no sound (a start beyond the stream), so the stream ends.
  bool seekedWithoutData = false;
  auto loopBack = [&]() {
    if (seekedWithoutData) {
      LogPrint("%s: nothing to play at the loop start; voice stopped\n", path_.c_str());
      damaged_ = true;
      return false;
    }
    seekedWithoutData = true;
    return SeekToLoopStart();
  };
  while (filled < bytes) {
    int request = bytes - filled;
    // An end past any stream a sample count can reach is beyond this one:
    // the loop then turns at the stream's end.
    const double endSample = rate_ * loop_.end;
    if (loop_.loop && !loopToStreamEnd_ && endSample < kFarEndSample) {
      const int64_t position = ov_pcm_tell(&vf_);
      // Bytes up to the loop end, at 2 per sample: with 44100 Hz stereo, an end of 2.5 s and
      // position 110000, 4 x (110250 - 110000) = 1000.
      const int64_t left =
          2 * channels_ * (static_cast<int64_t>(endSample) - position);
      if (left <= 0) {
        if (!loopBack()) break;
        continue;
      }
      if (left < request) request = static_cast<int>(left);
    }
    int stream = 0;
    // Asks for little-endian signed 16-bit samples. One call may give less than requested, hence
    // the loop.
    const long r = ov_read(&vf_, out + filled, request, 0, 2, 1, &stream);
    if (r < 0) {
      LogPrint("damaged Ogg data in %s (decoder error %ld); voice stopped\n", path_.c_str(), r);
      damaged_ = true;
      break;
    }
    // The stream can end before the loop end; a looping sound turns here too.
    if (r == 0) {
      if (!loop_.loop || !loopBack()) break;
      continue;
    }
    seekedWithoutData = false;
    filled += static_cast<int>(r);
  }
  if (channels_ == 6)
    ReorderSixChannels(reinterpret_cast<int16_t*>(out), static_cast<size_t>(filled) / 12);
  decoded_ = filled;
  return filled;
}

void CAudio::Update() {
  if (!playing_) return;
  ALint processed = 0;
  alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
  for (; processed > 0; --processed) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(source_, 1, &buffer);
    ++processedTotal_;
    const int n = Fill(bufferSize_);
    // With no more data the buffer stays off the queue, so the queue runs down.
    if (n > 0) {
      alBufferData(buffer, format_, decodeBuffer_.data(), n, rate_);
      alSourceQueueBuffers(source_, 1, &buffer);
    }
  }
  ALint state = AL_STOPPED;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  // A paused source is left alone; going on would start it again.
  if (state == AL_PLAYING || state == AL_PAUSED) return;
  ALint queued = 0;
  alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
  if (queued > 0)
    alSourcePlay(source_);  // the queue ran dry before this refill
  else
    EndStream();
}

void CAudio::EndStream() {
  alSourceStop(source_);
  // Detaches the queued buffers so that Play can fill them again; OpenAL refuses this on a playing
  // source, hence the stop first.
  alSourcei(source_, AL_BUFFER, 0);
  decodeBuffer_.clear();
  decodeBuffer_.shrink_to_fit();
  CloseStream();
  playing_ = false;
}

void CAudio::Stop() {
  if (playing_) EndStream();
}

void CAudio::CloseStream() {
  if (streamOpen_) ov_clear(&vf_);  // closes the archive file
  streamOpen_ = false;
}

void CAudio::SetVolume(float gain) { alSourcef(source_, AL_GAIN, gain); }

void CAudio::PauseSource() {
  if (playing_) alSourcePause(source_);
}

void CAudio::ResumeSource() {
  // Continues a paused source where it stopped; on one already playing it would start the queue
  // over.
  if (playing_) alSourcePlay(source_);
}

}  // namespace sound_detail
