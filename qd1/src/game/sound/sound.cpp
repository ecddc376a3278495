/*
 * Plays named sounds on the sound manager's voices and keeps a channel record at the same index as
 * each voice. Play takes the first idle voice and fills its record; the stop and volume calls find
 * their voice by comparing names. Fades are only noted in the record, and Update, called through
 * the frame services hook, moves the volumes and stops faded-out voices, so no fade advances
 * without it. Music goes through LoadBGM and then PlayBGM, which compares the loaded name with the
 * playing one. Save and Load turn looping voices into fixed records and back.
 */
#include "game/sound/sound.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include "framework/fiber/frame_services.h"
#include "framework/sound/SoundManager.h"
#include "framework/system/log.h"
#include "game/game_links.h"
#include "game/save/system_options.h"
#include "ruz/tagged_heap.h"

ISound* g_pSound = nullptr;

namespace {

// The first call fixes the origin, so readings start near 0 and stay small; fades use only
// differences between two readings.
double SystemFadeClock() {
  static const auto first = std::chrono::system_clock::now();
  return std::chrono::duration<double>(std::chrono::system_clock::now() - first).count();
}

// A plain function that reaches the instance through g_pSound; the test covers a frame without a
// sound object.
void SoundUpdateHook() {
  if (g_pSound) g_pSound->Update();
}

bool Fading(const SoundParams* p) { return p && p->fadeMs > 0; }
// Null parameters count as volume 127, which gives 127 / 128, about 0.99, so the result stays just
// below 1.
float VolumeOf(const SoundParams* p) { return static_cast<float>(p ? p->volume : 127) / 128.0f; }

}  // namespace

ISound* ISound::Create(ISoundManager* manager, FadeClock clock) {
  return TaggedHeapCreate<CSound>("CSound", manager, std::move(clock));
}

void ISound::Destroy(ISound*& sound) { TaggedHeapDestroy(sound, "CSound"); }

// The newest instance takes over both g_pSound and the update hook; an older one gets no further
// frame updates through them.
CSound::CSound(ISoundManager* manager, FadeClock clock)
    : manager_(manager), clock_(clock ? std::move(clock) : FadeClock(&SystemFadeClock)) {
  g_pSound = this;
  GetFrameServices().soundUpdate = &SoundUpdateHook;
}

CSound::~CSound() {
  // Only the registered instance clears the globals. Destroying an older one must not unhook the
  // instance that replaced it.
  if (g_pSound == this) {
    g_pSound = nullptr;
    GetFrameServices().soundUpdate = nullptr;
  }
}

// Combines the player's level (in tenths) with the place's own value (in 128ths): level 5 and
// place value 64 give 0.5 * 0.5 = 0.25. Without a place the second factor is 1. A set switch mutes
// the category whatever its level, and a kind outside the four is not scaled.
float CSound::CategoryFactor(std::int32_t kind) {
  int category;
  const char* value;
  switch (kind) {
    case kSoundBGM:
    case kSoundStream:
      category = 0;
      value = "BGMVolume";
      break;
    case kSoundEffect:
      category = 1;
      value = "SEVolume";
      break;
    case kSoundVoice:
      category = 2;
      value = "VoiceVolume";
      break;
    default:
      return 1.0f;
  }
  const GameLinks& links = GetGameLinks();
  const SystemOptions& options = LiveOptions();
  if (options.switches[category]) return 0.0f;
  const std::int32_t level = options.levels[category];
  const std::int32_t game = links.place ? links.place->GameValue(value) : 128;
  return static_cast<float>(level) / 10.0f * (static_cast<float>(game) / 128.0f);
}

bool CSound::VoicePlays(int i) {
  IAudio* v = manager_ ? manager_->GetVoice(i) : nullptr;
  return v && v->IsPlaying();
}

// The channel keeps its unscaled volume and the category factor is multiplied in only here, so
// ramps and saved volumes do not depend on the player's settings.
void CSound::ApplyGain(int i) {
  if (IAudio* v = manager_ ? manager_->GetVoice(i) : nullptr) {
    v->SetVolume(channels_[i].volume * CategoryFactor(channels_[i].kind));
  }
}

void CSound::StopVoice(int i) {
  if (IAudio* v = manager_ ? manager_->GetVoice(i) : nullptr) v->Stop();
}

// Shared start of every sound. `music` is handed to the voice, and a fade starts the channel at 0
// and leaves the rise to Update.
void CSound::Play(std::int32_t kind, const char* name, const SoundParams* params, bool music) {
  if (!manager_ || !name) return;
  // The first voice that is not playing is reused, so a record outlives its sound until then. This
  // is why the name searches also ask VoicePlays.
  int i = 0;
  while (i < ISoundManager::kVoiceCount && VoicePlays(i)) ++i;
  // With all voices busy the new sound is dropped; none that plays is cut off.
  if (i == ISoundManager::kVoiceCount) return;
  SoundChannel& c = channels_[i];
  c.kind = kind;
  c.name = name;
  if (Fading(params)) {
    c.rampMode = 1;
    c.volume = 0.0f;
    c.rampFrom = 0.0f;
    c.rampTo = VolumeOf(params);
    c.rampLength = static_cast<float>(params->fadeMs) / 1000.0f;
  } else {
    c.rampMode = 0;
    c.volume = VolumeOf(params);
  }
  const bool english = LiveOptions().voiceLanguage == 1;
  manager_->GetVoice(i)->Play(name, music, english, 0);
  ApplyGain(i);
  // Read after the voice was started, so time spent in that call does not shorten the fade-in.
  c.rampStart = clock_();
}

void CSound::PlaySystem(const char* name) {
  const SoundParams p{127, 0};
  Play(kSoundEffect, name, &p, false);
}

void CSound::VolumeChange(const char* name, const SoundParams* params) {
  for (int i = 0; i < ISoundManager::kVoiceCount; ++i) {
    SoundChannel& c = channels_[i];
    if (!VoicePlays(i) || c.name != name) continue;
    if (Fading(params)) {
      c.rampMode = 1;
      // The ramp starts from the present volume, so a change in the middle of another fade goes on
      // without a jump. Setting mode 1 also turns a running fade-out back into a lasting sound.
      c.rampFrom = c.volume;
      c.rampTo = VolumeOf(params);
      c.rampLength = static_cast<float>(params->fadeMs) / 1000.0f;
      c.rampStart = clock_();
    } else {
      c.rampMode = 0;
      c.volume = VolumeOf(params);
    }
    ApplyGain(i);
  }
}

// With a fade the voice goes on playing, and counts as playing, until Update reaches the end of
// the ramp. Without one it stops here and mode 0 keeps Update from touching it.
void CSound::FadeOrStop(int i, std::int32_t fadeMs) {
  SoundChannel& c = channels_[i];
  if (fadeMs > 0) {
    c.rampMode = 2;
    c.rampFrom = c.volume;
    c.rampTo = 0.0f;
    c.rampLength = static_cast<float>(fadeMs) / 1000.0f;
    c.rampStart = clock_();
  } else {
    c.rampMode = 0;
    c.volume = 0.0f;
    StopVoice(i);
  }
}

void CSound::StopByName(const char* name, std::int32_t fadeMs) {
  if (!name) return;
  for (int i = 0; i < ISoundManager::kVoiceCount; ++i) {
    if (VoicePlays(i) && channels_[i].name == name) FadeOrStop(i, fadeMs);
  }
}

bool CSound::IsPlaying(const char* name) {
  if (!name) return false;
  for (int i = 0; i < ISoundManager::kVoiceCount; ++i) {
    if (VoicePlays(i) && channels_[i].name == name) return true;
  }
  return false;
}

void CSound::PlaySE(const char* name, const SoundParams* params) { Play(kSoundEffect, name, params, false); }

void CSound::SetVolumeTagged(const char* tagged, std::int32_t, const SoundParams* params) {
  if (tagged && tagged[0]) VolumeChange(tagged + 1, params);
}

void CSound::SetPan(const char* name, std::int32_t pan) {
  // An empty string stands in for a null name, because printing null with %s is undefined.
  LogPrint("Sound pan is not supported (%s, %d).\n", name ? name : "", pan);
}

void CSound::PlaySETagged(const char* tagged, const SoundParams* params) {
  if (tagged && tagged[0]) Play(kSoundEffect, tagged + 1, params, false);
}

void CSound::PlayStream(const char* name, const SoundParams* params) {
  // Asking for the current stream again changes nothing, so its playback is not restarted.
  if (!name || streamName_ == name) return;
  if (!streamName_.empty()) StopByName(streamName_.c_str(), 0);
  streamName_ = name;
  Play(kSoundStream, name, params, true);
}

// The name is forgotten at once even when the voice still fades, so the same stream can be started
// again during its fade-out.
void CSound::StopStream(std::int32_t fadeMs) {
  StopByName(streamName_.c_str(), fadeMs);
  streamName_.clear();
}

void CSound::PlayVoice(const char* name, const SoundParams* params) { Play(kSoundVoice, name, params, false); }

// loadedBGM_ is kept, so a later PlayBGM can start the music again without another LoadBGM.
void CSound::StopAll() {
  for (int i = 0; i < ISoundManager::kVoiceCount; ++i) {
    if (!VoicePlays(i)) continue;
    channels_[i].rampMode = 0;
    channels_[i].volume = 0.0f;
    StopVoice(i);
  }
  streamName_.clear();
  playingBGM_.clear();
}

void CSound::FadeOutEffects(std::int32_t fadeMs) {
  for (int i = 0; i < ISoundManager::kVoiceCount; ++i) {
    const std::int32_t kind = channels_[i].kind;
    // Everything but the two music kinds is faded, so spoken voices go as well as effects.
    if (VoicePlays(i) && kind != kSoundBGM && kind != kSoundStream) FadeOrStop(i, fadeMs);
  }
}

// Only notes the name for the next PlayBGM; music that is playing goes on.
void CSound::LoadBGM(const char* name) {
  if (name) loadedBGM_ = name;
}

void CSound::PlayBGM(const SoundParams* params) {
  IPlaceLinks* place = GetGameLinks().place;
  if (place && !place->MusicOn()) return;
  bool bgmPlays = false;
  for (int i = 0; i < ISoundManager::kVoiceCount; ++i) {
    // The name alone is not enough: the music counts as playing only while a voice really plays
    // it, so a track that has ended can be started again.
    if (VoicePlays(i) && channels_[i].kind == kSoundBGM && channels_[i].name == playingBGM_) bgmPlays = true;
  }
  // Music that StopBGM is still fading does not pass as playing, since StopBGM cleared
  // playingBGM_; it is started anew on another voice.
  if (loadedBGM_ == playingBGM_ && bgmPlays) return;
  if (!playingBGM_.empty()) StopByName(playingBGM_.c_str(), 0);
  Play(kSoundBGM, loadedBGM_.c_str(), params, true);
  playingBGM_ = loadedBGM_;
}

void CSound::StopBGM(std::int32_t fadeMs) {
  if (!loadedBGM_.empty()) StopByName(loadedBGM_.c_str(), fadeMs);
  playingBGM_.clear();
}

void CSound::SetBGMVolume(const SoundParams* params) {
  if (!loadedBGM_.empty()) VolumeChange(loadedBGM_.c_str(), params);
}

void CSound::SetStreamVolume(const SoundParams* params) { VolumeChange(streamName_.c_str(), params); }

void CSound::Update() {
  if (!manager_) return;
  manager_->UpdateAll();
  // One reading serves all channels, so ramps started together stay in step.
  const double now = clock_();
  for (int i = 0; i < ISoundManager::kVoiceCount; ++i) {
    SoundChannel& c = channels_[i];
    if (c.rampMode == 0 || !VoicePlays(i)) continue;
    double d = now - c.rampStart;
    const double length = c.rampLength;
    // Clamping to the length makes t exactly 1, so a finished ramp lands on rampTo. A fade-out
    // stops its voice here instead and needs no last gain.
    if (d >= length) {
      d = length;
      const bool stop = c.rampMode == 2;
      c.rampMode = 0;
      if (stop) {
        StopVoice(i);
        continue;
      }
    }
    // Linear blend: from 0 to 0.8 over 2 seconds, 0.5 seconds in, t is 0.25 and the volume 0.2.
    // The test avoids dividing by a zero length.
    const double t = length > 0 ? d / length : 1.0;
    c.volume = static_cast<float>((1.0 - t) * c.rampFrom + t * c.rampTo);
    ApplyGain(i);
  }
}

void CSound::FillSoundData(SoundDataRecord out[kSoundDataRecords]) {
  // Clears unused records to kind 0, which RestoreSoundData skips, and leaves no old bytes behind
  // shorter names.
  std::memset(out, 0, kSoundDataSize);
  int n = 0;
  for (int i = 0; i < ISoundManager::kVoiceCount; ++i) {
    IAudio* v = manager_ ? manager_->GetVoice(i) : nullptr;
    const SoundChannel& c = channels_[i];
    // Only looping sounds are saved; one that is fading out is about to end and is left out.
    // Records are packed, so their order need not match the voice numbers.
    if (!v || !v->IsPlaying() || !v->IsLooping() || c.rampMode == 2) continue;
    if (c.name.size() >= sizeof out[n].name) {
      LogPrint("Sound name too long to save: %.47s...\n", c.name.c_str());
      continue;
    }
    out[n].kind = c.kind;
    std::memcpy(out[n].name, c.name.c_str(), c.name.size() + 1);
    // A sound caught while ramping is saved with its target volume, because the ramp itself is not
    // stored.
    out[n].volume = c.rampMode == 1 ? c.rampTo : c.volume;
    ++n;
  }
}

void CSound::Save() {
  FillSoundData(block_);
  if (ISaveCursorLinks* save = GetGameLinks().save) save->SaveDataWrite(block_, kSoundDataSize);
}

void CSound::RestoreSoundData(const SoundDataRecord in[kSoundDataRecords]) {
  for (int i = 0; i < kSoundDataRecords; ++i) {
    const SoundDataRecord& r = in[i];
    // Drops empty records (kind 0), voices (kind 4) and values outside the enum.
    if (r.kind < kSoundBGM || r.kind > kSoundEffect) continue;
    char name[sizeof r.name];
    std::memcpy(name, r.name, sizeof name);
    // The name comes from saved data and may fill all 48 bytes; without a 0 byte the string calls
    // below would read past it.
    if (!std::memchr(name, 0, sizeof name)) {
      LogPrint("Saved sound %d has a name without end: not restored.\n", i);
      continue;
    }
    float v = r.volume;
    // NaN would pass both range tests below, and converting it to an integer is undefined.
    if (!std::isfinite(v)) v = 0.0f;
    // Reverses VolumeOf: 0.5 becomes 64. The clamp comes before the cast, so the conversion stays
    // in range.
    float scaled = v * 128.0f;
    if (scaled < 0.0f) scaled = 0.0f;
    if (scaled > 127.0f) scaled = 127.0f;
    const SoundParams p{static_cast<std::int32_t>(scaled), 0};
    if (r.kind == kSoundBGM) {
      LoadBGM(name);
      PlayBGM(&p);
    } else if (r.kind == kSoundStream) {
      PlayStream(name, &p);
    } else {
      PlaySE(name, &p);
    }
  }
}

void CSound::Load() {
  ISaveCursorLinks* save = GetGameLinks().save;
  // When the read fails nothing is restored and the present sounds go on.
  if (!save || !save->SaveDataRead(block_, kSoundDataSize, "SoundData")) return;
  RestoreSoundData(block_);
}

bool CSound::IsLooping(const char* name) {
  if (!name) return false;
  for (int i = 0; i < ISoundManager::kVoiceCount; ++i) {
    IAudio* v = manager_ ? manager_->GetVoice(i) : nullptr;
    if (v && v->IsPlaying() && v->IsLooping() && channels_[i].name == name) return true;
  }
  return false;
}
