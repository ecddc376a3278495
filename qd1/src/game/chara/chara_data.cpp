/*
 * Checks saved character blocks before a restore, going from the room record through each
 * character to its two pictures and stopping at the first value out of range.
 */
#include "game/chara/chara_data.h"

#include <cstring>

bool TotalCharaDataValid(const TotalCharaData& data) { return data.count >= 0 && data.count <= kCharaRecords; }

namespace {

bool BufferValid(const CharaBufData& b) {
  return b.active <= 1 && b.shown <= 1 && b.loading <= 1 && b.chara >= 0 && b.chara < kCharaRecords &&
         b.alpha >= 0 && b.alpha <= 255 && b.frame >= -1 && b.pose >= 0;
}

bool CharacterValid(const SavedCharacter& c) {
  const CharacterData& d = c.character;
  if (d.chara < 0 || d.chara >= kCharaRecords || (d.front != 0 && d.front != 1) || d.pose < 0) return false;
  if (d.animFrame < -1 || d.animChara < 0 || d.animChara >= kCharaRecords || d.fadeFrames < 0) return false;
  return BufferValid(c.buffers[0]) && BufferValid(c.buffers[1]);
}

}  // namespace

bool SavedRoomCharactersValid(const SavedRoomCharacters& data) {
  const RoomCharaData& r = data.room;
  // A count may equal its limit, meaning a full table, while an index must stay below it.
  if (r.lineCount < 0 || r.lineCount > kTalkLines) return false;
  // The key must end within its 16 bytes, or reading it as text would run into the next fields.
  if (!std::memchr(r.speaker, 0, sizeof r.speaker)) return false;
  for (const SavedCharacter& c : data.characters) {
    if (!CharacterValid(c)) return false;
  }
  return true;
}
