// The talk window's small rules: where the name window goes, and the talk
// animation that the message box drives while a line prints (the speaker's
// sound every second glyph without a voice, the mouths every sixth glyph or
// with the voice's lip sync).
#pragma once

#include <cstdint>

#include "game/chara/chara_data.h"

// The name window of a talk line: the name at (x, y), its frame at
// (frameX, frameY) sized width x height.
struct NameWindowPlace {
  std::int32_t x, y, frameX, frameY, width, height;
};
// `talkLine`: the placement of a direct talk line (left x 117, right
// 843 - width); otherwise that of a speaker line (130, 830 - width).
NameWindowPlace PlaceNameWindow(bool left, std::int32_t nameWidth, bool english, bool talkLine);
// Whether a speaker key shows a name window: not for "", "&HERO" (talk
// lines) or the first-person key (speaker lines).
bool ShowsNameWindow(const char* speakerKey, bool talkLine);

// The talk animation's two counters (RoomCharaData's sound and mouth
// counters); the answers say what to do for this report.
struct TalkReport {
  bool playSound;    // the speaker's sound (unless it has none)
  bool startMouths;  // each speaker slot's mouth gets a random start
  bool closeMouths;  // lip sync closed: speaker mouths stop at once
};
void TalkPageStart(RoomCharaData& room);
// One printed glyph without a voice (mouth (0, 0)), or a lip-sync report of
// a voice line (mouth (1, closed)).
TalkReport TalkMouth(RoomCharaData& room, bool voiceLine, bool closed);
// Whether a talk sound name plays: present and not beginning with '-'.
bool TalkSoundPlays(const char* sound);

// The message boxes' voice calls on the game sound module (g_pSound at the
// time of each call; nothing plays without it).
class ITextVoice;
ITextVoice* TextVoiceOnGameSound();
