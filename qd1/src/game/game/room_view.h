// The parts of a room set that hold pictures: a loaded room picture file
// (view or object) with its rectangle and its checked hit-area table, the
// view state beside the saved view block (`CROOMVIEW`), the object records
// of the current view (`CRoomObj`), the bounded file names the rooms build,
// and the move-animation frames of a view change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dorvane/epu_data.h"
#include "game/game/room_data.h"
#include "game/render/sprite.h"
#include "game/render/hit_area.h"
#include "game/render/sprite_definition.h"
#include "game/text/file_buffer.h"

constexpr int kRoomWaterFrames = 14;
// Names a hit test may exclude (objects' areas skipped in the view table).
constexpr int kRoomExcludedNames = 512;
constexpr std::size_t kRoomPathSize = 256;
// Move-animation frames of one view change.
constexpr int kRoomMoveFrames = 4;

// A room picture file, whole and relocated: the root record's rectangle and
// its hit-area table (offset 24), checked inside the block.  A damaged file
// counts as a file without areas; a file too short for its rectangle is not
// loaded.
class RoomPicture {
 public:
  // False when the file is missing or damaged (the picture is then empty).
  bool Load(const char* file);
  void Release();
  bool Loaded() const { return loaded_; }
  const SpriteDefinition& Rect() const { return rect_; }
  const void* HitAreas() const { return areas_; }

 private:
  FileBuffer buffer_;
  SpriteDefinition rect_{};
  const void* areas_ = nullptr;
  bool loaded_ = false;
};

// The rectangle and hit-area table of a relocated room picture whose root
// lies in [begin, end); `areas` is null when the table is absent or does
// not lie inside the block.  False when the block is too short for the
// rectangle.
bool ParseRoomPicture(const void* root, const void* begin, const void* end, SpriteDefinition* rect,
                      const void** areas);

// printf into `out`; false (and a log line naming `what`) when the result
// does not fit, so that a long name never turns into another, shorter one.
bool FormatRoomName(char* out, std::size_t size, const char* what, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// A view or place name without its first character ("" for none).
const char* RoomNameTail(const char* name);
// An object name as used in file names: without a leading ':'.
const char* RoomObjectFileName(const char* name);

// The view state that is not saved: the channels' current and last applied
// values with their start ticks, the base view's picture, the water.
struct RoomChannelLive {
  std::int16_t current = 0;
  std::int16_t applied = 0;
  std::uint32_t tick = 0;
};

class CROOMVIEW {
 public:
  enum Channel { kMono, kColour, kSepia, kBright, kChannels };
  RoomChannelLive live[kChannels];
  RoomPicture picture;
  // The water frames of the one animated view, made once when the view is
  // first drawn and patched into the front layer from memory afterwards.
  CSprite1 water[kRoomWaterFrames];
  bool waterLoaded[kRoomWaterFrames] = {};
  std::int32_t waterCounter = 0;
  std::int32_t waterRect[4] = {};
  bool waterMade = false;
  bool waterFound = false;
};

// The object records of the current view: names (saved) and their loaded
// pictures; the count is rebuilt from the scene after loading.
class CRoomObj {
 public:
  SymbolId names[kRoomObjects];
  RoomPicture pictures[kRoomObjects];
  std::int32_t count = 0;

  CRoomObj();
  // False when it is there already or the view holds 16 (logged).
  bool Add(SymbolId name, const char* (*nameOf)(SymbolId));
  bool Remove(SymbolId name, const char* (*nameOf)(SymbolId));
  void Clear();
  int Find(SymbolId name, const char* (*nameOf)(SymbolId)) const;
};

// The frames of a move animation from view `from` to view `to` of `place`
// (names without their first character): for n = 1..4 "bg/<place>/<from>-<to>#n",
// the same with an object of the start view ("<from>&<object>-<to>#n") or of
// the target view ("<from>-<to>&<object>#n") visible, then backwards for
// n = 4..1 with the roles exchanged.  A frame exists when its name plus
// ".dds" does.  At most four names, without extension.
std::vector<std::string> CollectMoveFrames(const char* place, const char* from, const char* to,
                                           const std::vector<std::string>& fromObjects,
                                           const std::vector<std::string>& toObjects);
