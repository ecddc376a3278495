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

// Walks the rooms of a relocated table in [begin, end): the number of
// rooms, or -1 when the table is damaged.  The first `capacity` rooms are
// written to `out` (which may be null).
std::int32_t ReadEscapeRooms(const void* root, const void* begin, const void* end, EscapeRoom* out,
                             std::int32_t capacity);

// The list for the screen: the file and the room array in the tagged pool
// (label "EscapeRoomList").
class EscapeRoomList {
 public:
  EscapeRoomList() = default;
  ~EscapeRoomList();
  EscapeRoomList(const EscapeRoomList&) = delete;
  EscapeRoomList& operator=(const EscapeRoomList&) = delete;

  // Loads `path`; a missing or damaged file gives an empty list (logged).
  void Load(const char* path);
  const EscapeRoom* Rooms() const { return rooms_; }
  std::int32_t Count() const { return count_; }

 private:
  void Release();

  FileBuffer file_;
  EscapeRoom* rooms_ = nullptr;
  std::int32_t count_ = 0;
};
