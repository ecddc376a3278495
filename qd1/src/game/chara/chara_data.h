// The saved blocks of the character table and the shown characters: plain
// records copied byte for byte into a saved game.  Their checks say whether a
// block read from a slot file can be restored (counts, indexes, poses and
// states inside their ranges).
#pragma once

#include <cstddef>
#include <cstdint>

// Valid character numbers run from 0 to 39, and 0 stands for an empty slot in CharacterData.
constexpr int kCharaRecords = 40;
constexpr int kShownCharacters = 5;
constexpr int kTalkLines = 40;
constexpr int kSpeakerKeyBytes = 16;

struct TotalCharaEntry {
  std::int32_t nameSide;  // 0 automatic, 1 left, 2 right
  std::uint8_t blink;
  // Named bytes in place of padding: 4 + 1 + 3 gives the 8 bytes asserted below, and
  // value-initialisation sets them to zero.
  std::uint8_t unused[3];
};

struct TotalCharaData {
  TotalCharaEntry entries[kCharaRecords];
  // May equal kCharaRecords; a larger or negative count fails TotalCharaDataValid.
  std::int32_t count;
};
static_assert(sizeof(TotalCharaEntry) == 8, "saved character entry");
static_assert(sizeof(TotalCharaData) == 324 && offsetof(TotalCharaData, count) == 320, "saved character table");

struct CharacterData {
  std::int32_t chara;  // 0: slot empty
  std::uint8_t unused0[2];
  std::int16_t pose;
  // Index of the buffer on show, 0 or 1; a pose change flips it and loads into the other one.
  std::int16_t front;
  std::uint8_t unused1[2];
  std::int32_t x, y;  // room pixels x 256
  // animFrame is -1 when no animation frame is selected. animCounter counts updates, a new frame
  // being due at each multiple of four, and animLoops counts the completed passes of a looping
  // pose.
  std::int16_t animPose, animFrame, animLoops, animCounter;
  std::int32_t animChara;
  // The methods of CharacterSlot never set fadeIn and fadeOut together. They raise changed for a
  // new pose or a reload and clear it when the cross-fade ends.
  std::uint8_t fadeIn, fadeOut, animating, changed;
  std::int32_t fadeCounter, fadeFrames;
  std::int32_t startTick;
};
static_assert(sizeof(CharacterData) == 48, "saved character slot");
static_assert(offsetof(CharacterData, pose) == 6 && offsetof(CharacterData, front) == 8 &&
                  offsetof(CharacterData, x) == 12 && offsetof(CharacterData, animPose) == 20 &&
                  offsetof(CharacterData, animChara) == 28 && offsetof(CharacterData, fadeIn) == 32 &&
                  offsetof(CharacterData, fadeCounter) == 36 && offsetof(CharacterData, startTick) == 44,
              "saved character slot layout");

struct CharaBufData {
  std::uint8_t active;
  std::uint8_t unused0;
  std::int16_t brightness;  // 32 normal
  std::int16_t pose;
  std::int16_t frame;  // -1 still picture
  std::int32_t chara;
  // When a load finishes, loading drops and shown rises. replaceOther asks for the other buffer to
  // be released at that moment, unless a cross-fade still needs it.
  std::uint8_t shown, replaceOther, loading, unused1;
  std::int32_t alpha;  // 0..255
  std::int32_t unused2;
  // Set by each cross-fade step: depthBase plus the update's base depth, and one more for the
  // front picture.
  std::int32_t depth;
  std::int32_t depthBase;
};
static_assert(sizeof(CharaBufData) == 32, "saved character picture");
static_assert(offsetof(CharaBufData, brightness) == 2 && offsetof(CharaBufData, frame) == 6 &&
                  offsetof(CharaBufData, chara) == 8 && offsetof(CharaBufData, shown) == 12 &&
                  offsetof(CharaBufData, alpha) == 16 && offsetof(CharaBufData, depth) == 24 &&
                  offsetof(CharaBufData, depthBase) == 28,
              "saved character picture layout");

struct TalkLineEntry {
  std::uint16_t place;  // GlobalStringId
  std::uint16_t label;  // SymbolId
  std::uint16_t unused;
};

struct RoomCharaData {
  TalkLineEntry lines[kTalkLines];
  std::int32_t lineCount;
  std::uint8_t unused0;
  std::uint8_t mouthCounter;
  std::uint8_t soundCounter;
  std::uint8_t unused1;
  // Needs its terminator inside the array, which leaves 15 characters of text.
  char speaker[kSpeakerKeyBytes];
  std::uint8_t talking;
  std::uint8_t unused2[3];
  std::int32_t scroll[2];
  std::uint32_t windowColour;
  std::uint32_t reserved;
  std::uint8_t nameShown;
  std::uint8_t unused3[3];
};
static_assert(sizeof(TalkLineEntry) == 6, "saved talk line");
static_assert(sizeof(RoomCharaData) == 288, "saved room characters");
// The 40 lines of 6 bytes put lineCount at 240. Resizing a field shifts those behind it, and
// blocks already saved would then be read at the wrong offsets.
static_assert(offsetof(RoomCharaData, lineCount) == 240 && offsetof(RoomCharaData, mouthCounter) == 245 &&
                  offsetof(RoomCharaData, speaker) == 248 && offsetof(RoomCharaData, talking) == 264 &&
                  offsetof(RoomCharaData, scroll) == 268 && offsetof(RoomCharaData, windowColour) == 276 &&
                  offsetof(RoomCharaData, nameShown) == 284,
              "saved room characters layout");

// One shown character as saved: its slot, then its two pictures.
struct SavedCharacter {
  CharacterData character;
  CharaBufData buffers[2];
};
// 48 bytes for the slot and 2 x 32 for its pictures.
static_assert(sizeof(SavedCharacter) == 112, "saved character with pictures");

// The whole "RoomChara" run of a saved game.
struct SavedRoomCharacters {
  RoomCharaData room;
  SavedCharacter characters[kShownCharacters];
};
static_assert(sizeof(SavedRoomCharacters) == 288 + 5 * 112, "saved room characters run");

bool TotalCharaDataValid(const TotalCharaData& data);
bool SavedRoomCharactersValid(const SavedRoomCharacters& data);
