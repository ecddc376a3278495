/*
 * Turns a text of "key = value" lines into a sorted table and answers lookups by binary search.
 * LoadText allocates the entry table and the character pool once, empties them, and has Parse fill
 * and sort them; the entries point into the pool. Get copies each value it finds into one buffer
 * of the object, so a result lasts only until the next lookup.
 */
#include "game/text/text_pool.h"

#include <algorithm>
#include <cstring>

#include "ruz/tagged_heap.h"

namespace {

constexpr size_t kLineBytes = 800;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int CompareKeys(const char* a, const char* b) { return std::strcmp(a, b); }

}  // namespace

ITextPool* ITextPool::Create() { return TaggedHeapCreate<CTextPool>("CTextPool"); }

CTextPool::~CTextPool() {
  TaggedHeapDelete(text_, "textpool");
  TaggedHeapDelete(entries_, "textpool");
}

bool CTextPool::Allocate(int entryCapacity, int textCapacity) {
  // The first successful call fixes both capacities; later calls reuse the blocks and ignore their
  // arguments.
  if (entries_) return true;
  if (entryCapacity < 0 || textCapacity < 0) return false;
  entries_ = static_cast<Entry*>(TaggedHeapAlloc(sizeof(Entry) * entryCapacity, kTagObject, "textpool"));
  text_ = static_cast<char*>(TaggedHeapAlloc(static_cast<size_t>(textCapacity), kTagObject, "textpool"));
  if (!entries_ || !text_) {
    TaggedHeapDelete(text_, "textpool");
    TaggedHeapDelete(entries_, "textpool");
    // Back to null, so the test at the top lets a later call try again.
    entries_ = nullptr;
    text_ = nullptr;
    return false;
  }
  entryCapacity_ = entryCapacity;
  textCapacity_ = static_cast<size_t>(textCapacity);
  return true;
}

bool CTextPool::LoadText(int entryCapacity, int textCapacity, const char* text, size_t size) {
  if (!Allocate(entryCapacity, textCapacity)) return false;
  // Reset before the null test, so a load without text leaves an empty table rather than the old
  // one.
  used_ = 0;
  count_ = 0;
  if (!text) return false;
  Parse(text, size);
  return true;
}

// Appends a terminated copy, cut to the room left: with capacity 10 and 7 used, two characters and
// the 0 byte fit. A full pool gives an empty string.
const char* CTextPool::Put(const char* s, size_t length) {
  if (used_ >= textCapacity_) return "";
  const size_t n = std::min(length, textCapacity_ - used_ - 1);
  char* at = text_ + used_;
  std::memcpy(at, s, n);
  at[n] = '\0';
  used_ += n + 1;
  return at;
}

void CTextPool::Parse(const char* text, size_t size) {
  char line[kLineBytes];
  size_t pos = 0;
  while (pos < size) {
    size_t n = 0;
    while (pos < size) {
      const char c = text[pos];
      if (c == '\r' || c == '\n' || c == '\0' || c == '\x1A') break;
      // Characters past 799 are skipped but still consumed, so the rest of a long line is not
      // taken for a new one.
      if (n < kLineBytes - 1) line[n++] = c;
      ++pos;
    }
    line[n] = '\0';
    // An empty line ends the parse only at the end of the text; a blank line in the middle goes
    // on. A last line without a line break is parsed first, and the next pass stops here.
    if (n == 0 && (pos >= size || text[pos] == '\0' || text[pos] == '\x1A')) break;
    if (line[0] == '$') break;
    if (pos < size && text[pos] == '\r') {
      ++pos;
      if (pos < size && text[pos] == '\n') ++pos;
    } else if (pos < size && text[pos] == '\n') {
      ++pos;
    }
    ParseLine(line, n);
  }
  // Find needs this order, and both must use CompareKeys.
  std::stable_sort(entries_, entries_ + count_,
                   [](const Entry& a, const Entry& b) { return CompareKeys(a.key, b.key) < 0; });
}

void CTextPool::ParseLine(const char* line, size_t length) {
  const char* end = line + length;
  const char* p = line;
  while (p < end && IsBlank(*p)) ++p;
  if (p == end || *p == '#' || *p == '/') return;
  const char* key = p;
  while (p < end && *p != '=' && !IsBlank(*p)) ++p;
  const size_t keyLength = static_cast<size_t>(p - key);
  while (p < end && IsBlank(*p)) ++p;
  if (p < end) ++p;  // the '='
  while (p < end && IsBlank(*p)) ++p;
  // The value runs up to "//" and keeps blanks before it: "a = b // c" stores "b ".
  const char* value = p;
  while (p < end && !(p[0] == '/' && p + 1 < end && p[1] == '/')) ++p;
  const size_t valueLength = static_cast<size_t>(p - value);
  if (count_ >= entryCapacity_) return;  // no room in the table: the line is dropped
  Entry& e = entries_[count_++];
  e.key = Put(key, keyLength);
  e.value = Put(value, valueLength);
}

const CTextPool::Entry* CTextPool::Find(const char* key) const {
  if (count_ == 0) return nullptr;
  int lo = 0;
  int hi = count_ - 1;
  // Narrows to one candidate, which is compared after the loop. Among equal keys the first one hit
  // is returned, not necessarily the first in the text.
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    const int c = CompareKeys(entries_[mid].key, key);
    if (c == 0) return &entries_[mid];
    if (c < 0) lo = mid + 1;
    else hi = mid;
  }
  return CompareKeys(entries_[lo].key, key) == 0 ? &entries_[lo] : nullptr;
}

const char* CTextPool::Get(const char* key) {
  if (!entries_) return "-";
  if (!key) return "";
  // A key whose first byte has the top bit set is handed back as the caller's own pointer, without
  // a lookup.
  if (static_cast<uint8_t>(key[0]) & 0x80) return key;
  const Entry* e = Find(key);
  // An unknown key stands for itself, so the caller gets the key as text.
  const char* s = e ? e->value : key;
  const size_t n = std::min(std::strlen(s), kResultBytes - 1);
  // memmove, because the key may be an earlier result and lie in this same buffer.
  std::memmove(result_, s, n);
  result_[n] = '\0';
  return result_;
}
