/*
 * Finds a key by scanning the text line by line from the start on each call, with no index and no
 * state kept between calls. DefTextFind cuts out one line and ValueOnLine tests it; the first
 * matching line wins. DefTextGetInt passes the copied value to ParseInt.
 */
#include "game/text/def_text.h"

#include <cstring>

namespace {

constexpr size_t kLineChars = 299;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsSeparator(char c) { return c == '=' || c == ','; }
bool IsLineEnd(char c) { return c == '\0' || c == '\r' || c == '\n'; }

// The value of `key` on the line [p, end), or null when the line does not
// define it.
const char* ValueOnLine(const char* p, const char* end, const char* key, size_t keyLen) {
  // The length test comes first so that the comparison never reads beyond the line.
  if (static_cast<size_t>(end - p) < keyLen || std::memcmp(p, key, keyLen) != 0) return nullptr;
  p += keyLen;
  // Blanks after a separator that touches the key stay in the value: "key= 5" gives " 5", but "key
  // = 5" gives "5".
  if (p < end && IsSeparator(*p)) return p + 1;
  if (p >= end || !IsBlank(*p)) return nullptr;
  while (p < end && IsBlank(*p)) ++p;
  if (p >= end || !IsSeparator(*p)) return nullptr;
  ++p;
  while (p < end && IsBlank(*p)) ++p;
  return p;
}

}  // namespace

bool DefTextFind(const char* text, const char* key, char* out, size_t size) {
  if (!text || !key || !*key) return false;
  const size_t keyLen = std::strlen(key);
  const char* line = text;
  for (;;) {
    // Tested before blanks are skipped, so an indented '$' does not end the text.
    if (*line == '\0' || *line == '$' || *line == '\x1A') return false;
    const char* end = line;
    while (!IsLineEnd(*end)) ++end;
    const char* next = end;
    if (*next == '\r') ++next;
    if (*next == '\n') ++next;
    // Shortens only the part that is searched; `next` still lies behind the whole line.
    const char* limit = end - line > static_cast<ptrdiff_t>(kLineChars) ? line + kLineChars : end;

    const char* p = line;
    while (p < limit && IsBlank(*p)) ++p;
    if (p < limit && *p != '#' && *p != '/') {
      if (const char* value = ValueOnLine(p, limit, key, keyLen)) {
        const size_t len = static_cast<size_t>(limit - value);
        const size_t n = len < size ? len : size;
        std::memcpy(out, value, n);
        if (n < size) std::memset(out + n, 0, size - n);
        return true;
      }
    }
    if (next == end) return false;  // the text ended on this line
    line = next;
  }
}

int32_t DefTextGetInt(const char* text, const char* key) {
  char value[100];
  // One byte is held back because a long value is copied without a terminator.
  if (!DefTextFind(text, key, value, sizeof value - 1)) return 0;
  value[sizeof value - 1] = '\0';
  return ParseInt(value);
}

int32_t ParseInt(const char* text, const char** rest) {
  // Unsigned, so too many digits wrap around instead of overflowing a signed value. "1-2" gives
  // -12.
  uint32_t value = 0;
  bool negative = false;
  const char* p = text;
  for (;; ++p) {
    if (*p >= '0' && *p <= '9') {
      value = value * 10 + static_cast<uint32_t>(*p - '0');
    } else if (*p == '-') {
      negative = true;
    } else {
      break;
    }
  }
  if (*p == '.') ++p;
  if (rest) *rest = p;
  return static_cast<int32_t>(negative ? 0u - value : value);
}
