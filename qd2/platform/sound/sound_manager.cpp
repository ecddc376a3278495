/*
 * Keeps the list of voices and drives them from update, which measures the frame, steps each voice
 * and then drops those no longer needed. The list owns one reference per voice. While the manager
 * is paused, update does nothing, so neither fades nor buffers advance.
 */
#include "sound_manager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace sound {
namespace {

uint32_t SteadyMilliseconds() {
  using namespace std::chrono;
  static const steady_clock::time_point origin = steady_clock::now();
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now() - origin).count());
}

void PrintLine(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

CSoundManager::CSoundManager(SoundSetup setup) : frameSeconds_(std::move(setup.frameSeconds)) {
  auto env = std::make_shared<SoundEnv>();
  env->realTimeMs = setup.realTimeMs ? std::move(setup.realTimeMs) : SteadyMilliseconds;
  const SoundFileFunctions& f = setup.files;
  // The table is taken whole or not at all, since a handle from one set of functions means nothing
  // to another.
  const bool complete = f.open && f.read && f.seek && f.tell && f.close;
  env->files = complete ? f : StdioSoundFiles();
  env->log = setup.log ? std::move(setup.log) : PrintLine;
  env_ = env;

  const alframework::DeviceOpener opener =
      setup.openDevice ? setup.openDevice : alframework::OpenFirstListedDevice;
  if (!session_.Init(opener)) {
    std::printf("Failed to initialize OpenAL\n");
    std::fflush(stdout);
  }
}

CSoundManager::~CSoundManager() {
  // The streams go before the context, so OpenAL frees their sources and
  // buffers; then the list's references.
  for (CVoice* voice : voices_) voice->ReleaseStream();
  session_.Shutdown();
  releaseAll();
}

float CSoundManager::FrameSeconds() {
  if (frameSeconds_) return frameSeconds_();
  const uint32_t now = env_->realTimeMs();
  // The first update has no predecessor and counts as 0 seconds. Unsigned subtraction stays right
  // when the clock wraps. A gap of 250 ms is cut to 0.1, so a fade does not jump after a stall.
  float seconds = haveLastUpdate_ ? static_cast<float>(now - lastUpdate_) * 0.001f : 0.0f;
  haveLastUpdate_ = true;
  lastUpdate_ = now;
  return seconds > 0.1f ? 0.1f : seconds;
}

void CSoundManager::update() {
  if (paused_) return;
  const float seconds = FrameSeconds();
  for (CVoice* voice : voices_) voice->update(seconds);
  ReleaseUnheld();
}

void CSoundManager::ReleaseUnheld() {
  auto unheld = [](CVoice* voice) {
    // A count of 1 is the list's own reference. The drop then deletes the voice, and its slot is
    // erased without being touched again.
    if (!voice->releasedWhenUnheld() || voice->getReferenceCount() != 1 || voice->playing()) return false;
    voice->drop();
    return true;
  };
  voices_.erase(std::remove_if(voices_.begin(), voices_.end(), unheld), voices_.end());
}

IVoice* CSoundManager::createVoice(bool) {
  auto* voice = new CVoice(env_);
  // The reference from new belongs to the list; a caller that keeps the voice needs its own.
  voices_.push_back(voice);
  return voice;
}

void CSoundManager::releaseAll() {
  std::vector<CVoice*> voices;
  // The member list is emptied before the first drop, so it holds no pointer to a deleted voice.
  voices.swap(voices_);
  for (CVoice* voice : voices) voice->drop();
}

void CSoundManager::pauseAll() {
  // A second pass would clear pausedAt_ in voices already paused, and resumeAll would then not
  // restart them.
  if (paused_) return;
  for (CVoice* voice : voices_) voice->pause(true, 0);
  paused_ = true;
}

void CSoundManager::resumeAll() {
  if (!paused_) return;
  for (CVoice* voice : voices_) voice->pause(false, 0);
  paused_ = false;
}

ISoundManager* CreateSoundManager(SoundSetup setup) { return new CSoundManager(std::move(setup)); }

}  // namespace sound
