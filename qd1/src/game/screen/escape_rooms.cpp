/*
 * Turns the room table file into a flat array of rooms. Load walks the table twice with
 * ReadEscapeRooms: once without output to check and count it, then again to fill an array of that
 * size. The strings are not copied: each entry points into the block that file_ holds, so the
 * array is usable only as long as that block.
 */
#include "game/screen/escape_rooms.h"

#include <cstring>

#include "framework/system/log.h"
#include "ruz/tagged_heap.h"

namespace {

// "テスト" in Shift-JIS: the group that closes the list.
constexpr char kTestGroup[] = "\x83\x65\x83\x58\x83\x67";

// The search for the terminator stops at end, so an unterminated text fails instead of being read
// past the block.
bool TextInside(const char* text, const char* begin, const char* end) {
  return text >= begin && text < end && std::memchr(text, 0, static_cast<std::size_t>(end - text));
}

template <class T>
bool RecordInside(const char* p, const char* begin, const char* end) {
  // Compares the bytes left with the record size, so no pointer past the end is formed; p equal to
  // end leaves 0 bytes and fails.
  return p >= begin && p <= end && static_cast<std::size_t>(end - p) >= sizeof(T);
}

}  // namespace

std::int32_t ReadEscapeRooms(const void* root, const void* begin, const void* end, EscapeRoom* out,
                             std::int32_t capacity) {
  const char* b = static_cast<const char*>(begin);
  const char* e = static_cast<const char*>(end);
  std::int32_t n = 0;
  for (const char* g = static_cast<const char*>(root);; g += sizeof(EscapeGroupRecord)) {
    if (!RecordInside<EscapeGroupRecord>(g, b, e)) return -1;
    EscapeGroupRecord group;
    std::memcpy(&group, g, sizeof group);
    if (!group.name.text) return n;
    if (!TextInside(group.name.text.get(), b, e)) return -1;
    if (std::strcmp(group.name.text.get(), kTestGroup) == 0) return n;
    if (!group.rooms) continue;
    const char* r = reinterpret_cast<const char*>(group.rooms.get());
    for (;; r += sizeof(EscapeRoomRecord)) {
      if (!RecordInside<EscapeRoomRecord>(r, b, e)) return -1;
      EscapeRoomRecord room;
      std::memcpy(&room, r, sizeof room);
      // Only a null label ends the room list; a null in one of the other four fields makes the
      // table count as damaged.
      if (!room.label.text) break;
      const EscapeRef* fields[5] = {&room.label, &room.text, &room.flag, &room.preview, &room.locked};
      for (const EscapeRef* f : fields)
        if (!f->text || !TextInside(f->text.get(), b, e)) return -1;
      // Rooms lie 60 bytes apart inside the block: the count stays far
      // below the i32 range.
      if (out && n < capacity)
        out[n] = EscapeRoom{room.label.text.get(), room.text.text.get(), room.flag.text.get(),
                            room.preview.text.get(), room.locked.text.get()};
      // Counts on past capacity, which is how the first pass, with no output, gets the full
      // number.
      ++n;
    }
  }
}

EscapeRoomList::~EscapeRoomList() { Release(); }

void EscapeRoomList::Release() {
  if (rooms_) TaggedHeapFree(rooms_);
  rooms_ = nullptr;
  count_ = 0;
}

void EscapeRoomList::Load(const char* path) {
  // The old entries point into the block file_ still holds, so they are dropped before the file is
  // loaded anew.
  Release();
  const void* root = file_.Load(path);
  if (!root) {
    LogFile("\t%s: no room table, no room listed\n", path);
    return;
  }
  const char* begin = static_cast<const char*>(file_.Block());
  const char* end = begin + file_.Capacity();
  const std::int32_t n = ReadEscapeRooms(root, begin, end, nullptr, 0);
  if (n < 0) {
    LogPrint("%s: damaged room table: no room listed\n", path);
    file_.Release();
    return;
  }
  if (n == 0) return;
  rooms_ = static_cast<EscapeRoom*>(TaggedHeapAlloc(sizeof(EscapeRoom) * static_cast<std::size_t>(n), kTagWork,
                                                    "EscapeRoomList"));
  if (!rooms_) {
    LogPrint("%s: no room in the pool for %d rooms: no room listed\n", path, static_cast<int>(n));
    return;
  }
  // The block is unchanged since the count, so this pass finds the same n rooms and fills the
  // array exactly.
  count_ = ReadEscapeRooms(root, begin, end, rooms_, n);
}
