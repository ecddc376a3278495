/*
 * Loads room picture files, keeps the ordered object names of a view beside their pictures, and
 * builds the file names used to look for them. A picture's rectangle is copied out of the file,
 * while its hit areas remain a pointer into the file buffer and end with it. In the object
 * records, name and picture belong together by index. The move-frame search probes the disk step
 * by step and carries the objects it found in one step into the names tried in the next.
 */
#include "game/game/room_view.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "framework/file/file_reader.h"
#include "framework/system/log.h"

bool ParseRoomPicture(const void* root, const void* begin, const void* end, SpriteDefinition* rect,
                      const void** areas) {
  *areas = nullptr;
  const auto* r = static_cast<const std::uint8_t*>(root);
  const auto* b = static_cast<const std::uint8_t*>(begin);
  const auto* e = static_cast<const std::uint8_t*>(end);
  // A root equal to the end is refused too, as no byte would be left to read. The size runs from
  // the root, not from the block's start: a root 16 bytes into a block of 100 leaves 84.
  if (!r || r < b || r >= e) return false;
  const std::size_t size = static_cast<std::size_t>(e - r);
  if (!ParseSpriteDefinition(r, size, rect)) return false;
  *areas = SpriteDefinitionHitAreas(r, size, b, e);
  return true;
}

bool RoomPicture::Load(const char* file) {
  // Dropping the old picture first means that a failed load leaves the record empty instead of
  // showing the previous file.
  Release();
  if (!FileExists(file)) return false;
  void* root = buffer_.Load(file);
  if (!root) {
    LogPrint("Room picture %s is damaged.\n", file);
    return false;
  }
  const auto* block = static_cast<const std::uint8_t*>(buffer_.Block());
  if (!ParseRoomPicture(root, block, block + buffer_.Capacity(), &rect_, &areas_)) {
    LogPrint("Room picture %s is too short.\n", file);
    Release();
    return false;
  }
  loaded_ = true;
  return true;
}

// The hit areas point into the buffer, so a pointer taken from HitAreas() must not be used after
// this or after another Load.
void RoomPicture::Release() {
  buffer_.Release();
  rect_ = SpriteDefinition{};
  areas_ = nullptr;
  loaded_ = false;
}

bool FormatRoomName(char* out, std::size_t size, const char* what, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(out, size, format, args);
  va_end(args);
  // vsnprintf returns the length the whole text needs without its terminator, so a result equal to
  // the size was already cut: 256 bytes hold 255 characters.
  if (n < 0 || static_cast<std::size_t>(n) >= size) {
    LogPrint("Room name too long for %s: refused.\n", what);
    if (size > 0) out[0] = '\0';
    return false;
  }
  return true;
}

const char* RoomNameTail(const char* name) { return name && name[0] ? name + 1 : ""; }

const char* RoomObjectFileName(const char* name) {
  if (!name) return "";
  return name[0] == ':' ? name + 1 : name;
}

CRoomObj::CRoomObj() { Clear(); }

void CRoomObj::Clear() {
  for (int i = 0; i < kRoomObjects; ++i) {
    names[i] = kSymbolNone;
    pictures[i].Release();
  }
  count = 0;
}

// Compares names, not ids, so two ids with the same name count as one object. The wanted name is
// held across further lookups, so nameOf must return non-null strings that later calls do not
// overwrite.
int CRoomObj::Find(SymbolId name, const char* (*nameOf)(SymbolId)) const {
  const char* wanted = nameOf(name);
  for (int i = 0; i < count; ++i)
    if (std::strcmp(nameOf(names[i]), wanted) == 0) return i;
  return -1;
}

bool CRoomObj::Add(SymbolId name, const char* (*nameOf)(SymbolId)) {
  // Tested before the limit, so that adding a name again to a full view is not logged as a
  // refusal.
  if (Find(name, nameOf) >= 0) return false;
  if (count >= kRoomObjects) {
    LogPrint("Room view holds %d objects: \"%s\" refused.\n", kRoomObjects, nameOf(name));
    return false;
  }
  names[count++] = name;
  return true;
}

bool CRoomObj::Remove(SymbolId name, const char* (*nameOf)(SymbolId)) {
  const int at = Find(name, nameOf);
  if (at < 0) return false;
  // Closes the gap and keeps the order. With five names and index 1 removed, names 2 to 4 move to
  // 1 to 3, picture 0 stays loaded and slot 4 becomes kSymbolNone.
  for (int i = at; i + 1 < count; ++i) names[i] = names[i + 1];
  // The pictures from there on are loaded again by the next drawing.
  for (int i = at; i < kRoomObjects; ++i) pictures[i].Release();
  --count;
  names[count] = kSymbolNone;
  return true;
}

namespace {

// Whether "<name>.dds" exists.
bool FrameExists(const char* name) {
  char dds[kRoomPathSize + 8];
  if (!FormatRoomName(dds, sizeof dds, "a move frame", "%s.dds", name)) return false;
  return FileExists(dds);
}

// One direction of a move animation: frames n of `steps` from view `a` to
// `b`, objects of `a` on the left, of `b` on the right.
void CollectDirection(const char* place, const char* a, const char* b, const std::vector<std::string>& left,
                      const std::vector<std::string>& right, const int (&steps)[4],
                      std::vector<std::string>& out) {
  std::string from = a, to = b;
  char name[kRoomPathSize];
  for (int n : steps) {
    if (out.size() >= static_cast<std::size_t>(kRoomMoveFrames)) return;
    // The longer names are gathered apart, so that the remaining objects of this step are still
    // tried against the names it began with.
    std::string kept, nextFrom = from, nextTo = to;
    if (FormatRoomName(name, sizeof name, "a move frame", "bg/%s/%s-%s#%d", place, from.c_str(), to.c_str(), n) &&
        FrameExists(name))
      kept = name;
    for (const std::string& object : left) {
      if (FormatRoomName(name, sizeof name, "a move frame", "bg/%s/%s&%s-%s#%d", place, from.c_str(),
                         object.c_str(), to.c_str(), n) &&
          FrameExists(name)) {
        // A later match replaces the earlier one, so a step gives at most one frame. If
        // "bg/p/a&x-b#1" exists, the next step looks for "bg/p/a&x-b#2".
        kept = name;
        nextFrom += "&" + object;
      }
    }
    for (const std::string& object : right) {
      if (FormatRoomName(name, sizeof name, "a move frame", "bg/%s/%s-%s&%s#%d", place, from.c_str(), to.c_str(),
                         object.c_str(), n) &&
          FrameExists(name)) {
        kept = name;
        nextTo += "&" + object;
      }
    }
    if (!kept.empty()) out.push_back(kept);
    from = nextFrom;
    to = nextTo;
  }
}

}  // namespace

std::vector<std::string> CollectMoveFrames(const char* place, const char* from, const char* to,
                                           const std::vector<std::string>& fromObjects,
                                           const std::vector<std::string>& toObjects) {
  std::vector<std::string> out;
  static const int kForward[4] = {1, 2, 3, 4};
  static const int kBackward[4] = {4, 3, 2, 1};
  // Both directions fill one list with one limit: four forward frames leave no room for backward
  // ones, while two forward frames leave two places.
  CollectDirection(place, from, to, fromObjects, toObjects, kForward, out);
  CollectDirection(place, to, from, toObjects, fromObjects, kBackward, out);
  return out;
}
