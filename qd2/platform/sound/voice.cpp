/*
 * Streams decoded sound to an OpenAL source through a ring of buffers. load creates the source and
 * fills the queue, play starts it, and update must then run regularly to refill finished buffers
 * and move the fade. Stopping deletes the source and buffers, so a stopped voice needs another
 * load before it can play. The prepared_ flag tells whether these OpenAL objects exist and guards
 * the calls that use them.
 */
#include "voice.h"

#include <alframework.h>

#include <cmath>

namespace sound {
namespace {

constexpr float kFrameSeconds = 0.016666668f;  // one frame at 60 per second
constexpr float kSilent = 0.000001f;

ALint SourceInt(ALuint source, ALenum what, ALint fallback) {
  ALint value = fallback;
  if (source) alGetSourcei(source, what, &value);
  return value;
}

}  // namespace

void IVoice::setFade(float from, float to, int frames) {
  // Without a duration there is nothing to interpolate, and update would divide by zero. Otherwise
  // frames become seconds: 30 frames last 0.5.
  if (frames <= 0) {
    fade_.active = false;
    volume(to);
    if (std::fabs(to) <= kSilent) stop();
    return;
  }
  fade_.from = from;
  fade_.to = to;
  fade_.elapsed = 0;
  fade_.duration = static_cast<float>(frames) * kFrameSeconds;
  fade_.active = true;
}

CVoice::CVoice(SoundEnvPtr env) : env_(std::move(env)) {}

CVoice::~CVoice() {
  ReleaseStream();
  if (wave_) wave_->drop();
}

void CVoice::load(const char* name, bool) {
  fade_.active = false;
  // The old stream goes first; if the new file then fails to open, the voice stays unprepared and
  // play does nothing.
  ReleaseStream();
  if (wave_) wave_->drop();
  wave_ = new CWaveFileOgg(env_);
  started_ = false;
  pausedAt_ = false;
  if (!wave_->open(name)) return;

  rate_ = wave_->getSampleRate();
  channels_ = wave_->getChannels();
  alframework::StreamFormat(channels_, rate_, &format_, &bufferSize_);
  if (!format_) {
    env_->Log("sound: " + std::string(name) + ": no OpenAL format for " + std::to_string(channels_) +
              " channels at " + std::to_string(rate_) + " Hz");
    return;
  }
  staging_.assign(static_cast<size_t>(bufferSize_), 0);
  alGenBuffers(kBufferCount, buffers_);
  alGenSources(1, &source_);

  moreData_ = true;
  queued_ = 0;
  // A short sound may fill fewer than eight buffers. The full buffer size is uploaded even for a
  // partial read, because the wave file pads the rest with silence.
  for (int i = 0; i < kBufferCount; ++i) {
    if (Decode() == 0) {
      moreData_ = false;
      break;
    }
    alBufferData(buffers_[i], format_, staging_.data(), bufferSize_, rate_);
    alSourceQueueBuffers(source_, 1, &buffers_[i]);
    ++queued_;
    // What was decoded before the damage is still queued; only further decoding ends.
    if (wave_->failed()) {
      moreData_ = false;
      break;
    }
  }
  processedTotal_ = 0;
  prepared_ = true;
}

int CVoice::Decode() {
  previousRead_ = wave_ ? wave_->read(staging_.data(), bufferSize_) : 0;
  return previousRead_;
}

void CVoice::play() {
  if (!prepared_) return;
  started_ = true;
  pausedAt_ = false;
  alSourcePlay(source_);
  startTime_ = env_->realTimeMs();
}

void CVoice::stop() { ReleaseStream(); }

void CVoice::pause(bool pause, int) {
  if (!started_) return;
  const uint32_t now = env_->realTimeMs();
  if (pause) {
    pausedAt_ = false;
    if (prepared_ && SourceInt(source_, AL_SOURCE_STATE, AL_STOPPED) == AL_PLAYING) {
      alSourcePause(source_);
      pauseTime_ = now;
      pausedAt_ = true;
    }
  } else if (pausedAt_) {
    if (prepared_) alSourcePlay(source_);
    // Moving the start forward hides the pause from getTime: started at 1000, paused at 3000 and
    // resumed at 8000, the start becomes 6000, so at 9000 the time is 3 seconds.
    startTime_ += now - pauseTime_;
    pausedAt_ = false;
  }
}

void CVoice::volume(float v) {
  if (prepared_) alSourcef(source_, AL_GAIN, v);
}

float CVoice::getVolume() {
  if (!prepared_) return 1.0f;
  ALfloat gain = 1.0f;
  alGetSourcef(source_, AL_GAIN, &gain);
  return gain;
}

bool CVoice::playing() {
  if (!started_ || !prepared_) return false;
  const ALint state = SourceInt(source_, AL_SOURCE_STATE, AL_STOPPED);
  // A paused voice counts as playing, which keeps the manager from releasing it.
  return state == AL_PLAYING || state == AL_PAUSED;
}

float CVoice::getTime() {
  if (!started_) return 0.0f;
  const uint32_t now = pausedAt_ ? pauseTime_ : env_->realTimeMs();
  return static_cast<float>(now - startTime_) * 0.001f;
}

float CVoice::getTotalTime() { return wave_ ? wave_->getTotalTime() : 0.0f; }

void CVoice::update(float frameSeconds) {
  // The fade comes first because it may stop the voice; the prepared_ check below then skips the
  // refill.
  if (fade_.active) {
    fade_.elapsed += frameSeconds;
    if (fade_.elapsed >= fade_.duration) {
      fade_.elapsed = fade_.duration;
      fade_.active = false;
    }
    // Fading from 1 to 0 over 0.5 seconds, 0.125 elapsed gives (0.375 * 1 + 0.125 * 0) / 0.5 =
    // 0.75.
    const float v = ((fade_.duration - fade_.elapsed) * fade_.from + fade_.elapsed * fade_.to) /
                    fade_.duration;
    volume(v);
    if (std::fabs(v) <= kSilent) {
      stop();
      fade_.active = false;
    }
  }
  if (!started_ || !moreData_ || !prepared_) return;

  const ALint processed = SourceInt(source_, AL_BUFFERS_PROCESSED, 0);
  if (processed <= 0) return;
  queued_ -= processed;
  processedTotal_ += processed;
  for (ALint i = 0; i < processed; ++i) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(source_, 1, &buffer);
    if (Decode() == 0) {
      // The buffer just taken off stays off the queue; those still queued are left to play out.
      moreData_ = false;
      return;
    }
    alBufferData(buffer, format_, staging_.data(), bufferSize_, rate_);
    alSourceQueueBuffers(source_, 1, &buffer);
    ++queued_;
    if (wave_->failed()) {
      moreData_ = false;
      break;
    }
  }
  // The queue ran dry before this refill (a long frame): start again.  A
  // paused source stays paused.
  if (SourceInt(source_, AL_SOURCE_STATE, AL_PLAYING) == AL_STOPPED &&
      SourceInt(source_, AL_BUFFERS_QUEUED, 0) > 0)
    alSourcePlay(source_);
}

void CVoice::ReleaseStream() {
  if (!prepared_) return;
  // OpenAL refuses to delete a buffer attached to a source, so the source is stopped, detached and
  // deleted before the buffers.
  alSourceStop(source_);
  alSourcei(source_, AL_BUFFER, 0);
  staging_.clear();
  staging_.shrink_to_fit();
  alDeleteSources(1, &source_);
  alDeleteBuffers(kBufferCount, buffers_);
  source_ = 0;
  for (ALuint& b : buffers_) b = 0;
  prepared_ = false;
  pausedAt_ = false;
}

}  // namespace sound
