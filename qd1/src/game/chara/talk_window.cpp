/*
 * Places the name window, decides when it shows, and paces sound and mouth movement while a line
 * prints. TalkPageStart primes two counters in the room data, TalkMouth advances them and returns
 * what is due, and the caller acts on that report. The voice adapter at the end passes calls on to
 * the sound module.
 */
#include "game/chara/talk_window.h"

#include <cstring>

#include "game/sound/sound.h"
#include "game/window/text_flow.h"

NameWindowPlace PlaceNameWindow(bool left, std::int32_t nameWidth, bool english, bool talkLine) {
  const std::int32_t x = left ? (talkLine ? 117 : 130) : (talkLine ? 843 : 830) - nameWidth;
  if (english) return NameWindowPlace{x + 1, 377, x - 24, 369, nameWidth + 48, 39};
  return NameWindowPlace{x + 4, 381, x - 24, 373, nameWidth + 48, 35};
}

bool ShowsNameWindow(const char* speakerKey, bool talkLine) {
  if (!speakerKey || !*speakerKey) return false;
  if (talkLine) return std::strcmp(speakerKey, "&HERO") != 0;
  // The first-person speaker ("&" and the word for "subjective view").
  return std::strcmp(speakerKey, "&\x8E\xE5\x8A\xCF") != 0;
}

// 99 is past both limits, so the first glyph triggers sound and mouths at once.
void TalkPageStart(RoomCharaData& room) { room.soundCounter = room.mouthCounter = 99; }

TalkReport TalkMouth(RoomCharaData& room, bool voiceLine, bool closed) {
  TalkReport r{false, false, false};
  if (!voiceLine) {
    if (++room.soundCounter >= 2) {
      room.soundCounter = 0;
      r.playSound = true;
    }
    if (++room.mouthCounter >= 6) {
      room.mouthCounter = 0;
      r.startMouths = true;
    }
    return r;
  }
  if (++room.mouthCounter != 0) {
    room.mouthCounter = 0;
    r.startMouths = true;
  }
  r.closeMouths = closed;
  return r;
}

bool TalkSoundPlays(const char* sound) { return sound && *sound && sound[0] != '-'; }

namespace {

class GameSoundVoice final : public ITextVoice {
 public:
  void PlayVoice(const char* name, int volume, int fadeMs) override {
    if (!g_pSound) return;
    SoundParams p;
    p.volume = volume;
    p.fadeMs = fadeMs;
    g_pSound->PlayVoice(name, &p);
  }
  bool IsPlaying(const char* name) override { return g_pSound && g_pSound->IsPlaying(name); }
  void StopByName(const char* name, int fadeMs) override {
    if (g_pSound) g_pSound->StopByName(name, fadeMs);
  }
};

}  // namespace

ITextVoice* TextVoiceOnGameSound() {
  // One object serves all callers; it holds no state.
  static GameSoundVoice voice;
  return &voice;
}
