// The layout of a saved game: a 172-byte header, then the blocks of every
// saveable object in one fixed order, the rest zero.  Each block has a fixed
// offset; an object that does not exist (yet) leaves zeros of its block's
// size on saving and its block unread on loading, so no offset ever moves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/save/save_cursor.h"

constexpr char kSaveMagic[8] = {'D', 'R', 'Q', '_', '1', '0', '4', '9'};
constexpr char kSaveErasedMagic[8] = {'D', 'R', 'Q', '_', 'N', 'O', 'N', 'E'};
// "en  " read as one little-endian 32-bit value.
constexpr std::uint32_t kEnglishTag = 0x20206E65;
constexpr int kProgressFlags = 24;
constexpr int kEndingFlags = 6;
constexpr std::uint32_t kHeaderTextBytes = 64;

struct SaveImageHeader {
  char magic[8];
  std::uint32_t crc;  // of bytes 16 to the end
  std::int32_t counter;
  std::uint32_t tag;
  char text1[kHeaderTextBytes];
  char text2[kHeaderTextBytes];
  std::uint8_t progress[kProgressFlags];
};
static_assert(sizeof(SaveImageHeader) == 172, "save header is 172 bytes");
static_assert(offsetof(SaveImageHeader, crc) == 8 && offsetof(SaveImageHeader, counter) == 12, "save header layout");
static_assert(offsetof(SaveImageHeader, tag) == 16 && offsetof(SaveImageHeader, text1) == 20, "save header layout");
static_assert(offsetof(SaveImageHeader, text2) == 84 && offsetof(SaveImageHeader, progress) == 148,
              "save header layout");
constexpr std::uint32_t kSaveHeaderBytes = sizeof(SaveImageHeader);

// An image is a byte buffer with no alignment of its own (a slot record's
// image starts at an odd offset), so its header is copied out and back in,
// never read through a cast.
inline SaveImageHeader ReadSaveHeader(const std::uint8_t* image) {
  SaveImageHeader h;
  std::memcpy(&h, image, sizeof h);
  return h;
}
inline void WriteSaveHeader(std::uint8_t* image, const SaveImageHeader& h) { std::memcpy(image, &h, sizeof h); }
// The CRC covers the image from here on.
constexpr std::uint32_t kSaveCrcStart = 16;

// The progress flags, in header order; the first six are the endings.
extern const char* const kProgressFlagNames[kProgressFlags];

// One saved object: its blocks take `size` bytes at `offset`.  `save` and
// `load` run the object's Save and Load at the cursor and answer false when
// the object does not exist.
struct SavedObject {
  const char* label;
  std::uint32_t offset;
  std::uint32_t size;
  bool (*save)();
  bool (*load)();
};

enum SavedObjectIndex {
  kSavedFlags,
  kSavedDirector,
  kSavedPlace,
  kSavedInterpreter,
  kSavedItemTable,
  kSavedCharacterTable,
  kSavedCarriedItems,
  kSavedGuideBar,
  kSavedChoices,
  kSavedNovelView,
  kSavedScene,
  kSavedRoomSet1,
  kSavedRoomSet2,
  kSavedSearch,
  kSavedRoomCharacters,
  kSavedSound,
  kSavedDebug,
  kSavedObjectCount
};

// The table in save order.  Offsets and sizes are fixed; the modules fill in
// their `save` and `load` entries (null entries count as missing objects).
SavedObject* SavedObjects();
constexpr std::uint32_t kSavedBlocksEnd = 15975;
