#include "game/screen/escape_rooms.h"

#include <cstring>

#include "framework/system/log.h"

namespace {

// "テスト" in Shift-JIS: the group that closes the list.
constexpr char kTestGroup[] = "\x83\x65\x83\x58\x83\x67";

bool TextInside(const char* text, const char* begin, const char* end) {
  return text >= begin && text < end && std::memchr(text, 0, static_cast<std::size_t>(end - text));
}

template <class T>
bool RecordInside(const char* p, const char* begin, const char* end) {
  return p >= begin && p <= end && static_cast<std::size_t>(end - p) >= sizeof(T);
}

}  // namespace

bool ReadEscapeRooms(const void* root, const void* begin, const void* end, std::vector<EscapeRoom>& out) {
  out.clear();
  const char* b = static_cast<const char*>(begin);
  const char* e = static_cast<const char*>(end);
  for (const char* g = static_cast<const char*>(root);; g += sizeof(EscapeGroupRecord)) {
    if (!RecordInside<EscapeGroupRecord>(g, b, e)) break;
    EscapeGroupRecord group;
    std::memcpy(&group, g, sizeof group);
    if (!group.name.text) return true;
    if (!TextInside(group.name.text.get(), b, e)) break;
    if (std::strcmp(group.name.text.get(), kTestGroup) == 0) return true;
    if (!group.rooms) continue;
    const char* r = reinterpret_cast<const char*>(group.rooms.get());
    for (;; r += sizeof(EscapeRoomRecord)) {
      if (!RecordInside<EscapeRoomRecord>(r, b, e)) {
        out.clear();
        return false;
      }
      EscapeRoomRecord room;
      std::memcpy(&room, r, sizeof room);
      if (!room.label.text) break;
      const EscapeRef* fields[5] = {&room.label, &room.text, &room.flag, &room.preview, &room.locked};
      for (const EscapeRef* f : fields) {
        if (!f->text || !TextInside(f->text.get(), b, e)) {
          out.clear();
          return false;
        }
      }
      out.push_back(EscapeRoom{room.label.text.get(), room.text.text.get(), room.flag.text.get(),
                               room.preview.text.get(), room.locked.text.get()});
    }
  }
  out.clear();
  return false;
}

void EscapeRoomList::Load(const char* path) {
  rooms_.clear();
  const void* root = file_.Load(path);
  if (!root) {
    LogFile("\t%s: no room table, no room listed\n", path);
    return;
  }
  const char* begin = static_cast<const char*>(file_.Block());
  if (!ReadEscapeRooms(root, begin, begin + file_.Capacity(), rooms_)) {
    LogPrint("%s: damaged room table: no room listed\n", path);
    file_.Release();
  }
}
