/*
 * Checks the whole message table once at load, so that lookups can walk it without bounds tests.
 * Load keeps root_ only after CheckSystemMessages has passed, and FindSystemMessage relies on
 * that. Messages hold pointers into the file's block, or to the caller's key when nothing matches,
 * and copy no text.
 */
#include "game/screen/system_messages.h"

#include <cstring>

#include "framework/system/log.h"

namespace {

bool TextInside(const char* text, const char* begin, const char* end) {
  // The range tests come first, so the length given to memchr is positive; the terminator must
  // also lie before `end`.
  return text >= begin && text < end && std::memchr(text, 0, static_cast<std::size_t>(end - text));
}

template <class T>
bool RecordInside(const char* p, const char* begin, const char* end) {
  return p >= begin && p <= end && static_cast<std::size_t>(end - p) >= sizeof(T);
}

}  // namespace

int CheckSystemMessages(const void* root, const void* begin, const void* end) {
  const char* b = static_cast<const char*>(begin);
  const char* e = static_cast<const char*>(end);
  const char* p = static_cast<const char*>(root);
  for (int n = 0;; ++n, p += sizeof(SysMesRecord)) {
    if (!RecordInside<SysMesRecord>(p, b, e)) return -1;
    SysMesRecord r;
    // Copying the record out means p needs no particular alignment.
    std::memcpy(&r, p, sizeof r);
    if (!r.key) return n;
    if (!TextInside(r.key.get(), b, e)) return -1;
    // A null line list is valid: the message has a rectangle and no lines.
    if (!r.lines) continue;
    const char* l = reinterpret_cast<const char*>(r.lines.get());
    for (int k = 0;; ++k, l += sizeof(SysMesLine)) {
      if (!RecordInside<SysMesLine>(l, b, e)) return -1;
      SysMesLine line;
      std::memcpy(&line, l, sizeof line);
      if (!line.text) break;
      // Tested after the terminator, so 16 lines and a null entry pass while a 17th line refuses
      // the table.
      if (k == kSysMesMaxLines || !TextInside(line.text.get(), b, e)) return -1;
    }
  }
}

SystemMessage FindSystemMessage(const void* root, const char* key) {
  SystemMessage m;
  const char* shown = key ? key : "";
  // A null root skips the loop, so the key itself is shown.
  for (const char* p = static_cast<const char*>(root); p; p += sizeof(SysMesRecord)) {
    SysMesRecord r;
    std::memcpy(&r, p, sizeof r);
    if (!r.key) break;
    if (std::strcmp(r.key.get(), shown) != 0) continue;
    m.x = r.x;
    m.y = r.y;
    m.width = r.width;
    m.height = r.height;
    m.found = true;
    if (r.lines) {
      for (const char* l = reinterpret_cast<const char*>(r.lines.get()); m.lineCount < kSysMesMaxLines;
           l += sizeof(SysMesLine)) {
        SysMesLine line;
        std::memcpy(&line, l, sizeof line);
        if (!line.text) break;
        m.lines[m.lineCount++] = line.text.get();
      }
    }
    return m;
  }
  LogFile("\tSystem message %s is missing\n", shown);
  m.lines[0] = shown;
  m.lineCount = 1;
  return m;
}

bool SystemMessageFile::Load(const char* path) {
  // Cleared first, so a failed reload does not leave a pointer into the old block.
  root_ = nullptr;
  const void* root = file_.Load(path);
  if (!root) {
    LogPrint("%s: cannot be read\n", path);
    return false;
  }
  const char* begin = static_cast<const char*>(file_.Block());
  if (CheckSystemMessages(root, begin, begin + file_.Capacity()) < 0) {
    LogPrint("%s: damaged message table refused\n", path);
    file_.Release();
    return false;
  }
  root_ = root;
  return true;
}

SystemMessage SystemMessageFile::Find(const char* key) const { return FindSystemMessage(root_, key); }
