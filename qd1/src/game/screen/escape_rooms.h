// The escape rooms of "etc/room.dat", the list the escape screen shows: a
// relocatable table of groups (name, room table), each room table a list of
// rooms (replay label, panel text, progress flag, preview picture, picture
// while not cleared).  Groups end at a null name or at the test group
// ("テスト"), which is not listed.  The table is walked inside its block: a
// reference or text outside it or a missing terminator makes the whole file
// count as damaged, and a damaged or missing file lists no room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/file/sir_ptr.h"
#include "game/text/file_buffer.h"

// A relocated reference field: the reference and 4 bytes that are not read.
struct EscapeRef {
  SirPtr<const char> text;
  std::uint32_t unused;
};
struct EscapeGroupRecord {
  EscapeRef name;
  SirPtr<const struct EscapeRoomRecord> rooms;
  std::uint32_t unused;
};
struct EscapeRoomRecord {
  EscapeRef label, text, flag, preview, locked;
};
static_assert(sizeof(EscapeRef) == 12 && sizeof(EscapeGroupRecord) == 24 && sizeof(EscapeRoomRecord) == 60,
              "relocated room table records");

struct EscapeRoom {
  const char* label;    // "~Memory.<label>" replays the room
  const char* text;     // the panel text
  const char* flag;     // the progress flag that says it was cleared
  const char* preview;  // "<label>/<preview>" while cleared
  const char* locked;   // the picture while not cleared
};

// Reads the rooms of a relocated table in [begin, end); false (and `out`
// empty) when the table is damaged.
bool ReadEscapeRooms(const void* root, const void* begin, const void* end, std::vector<EscapeRoom>& out);

class EscapeRoomList {
 public:
  // Loads `path`; a missing or damaged file gives an empty list (logged).
  void Load(const char* path);
  const std::vector<EscapeRoom>& Rooms() const { return rooms_; }
  std::int32_t Count() const { return static_cast<std::int32_t>(rooms_.size()); }

 private:
  FileBuffer file_;
  std::vector<EscapeRoom> rooms_;
};
