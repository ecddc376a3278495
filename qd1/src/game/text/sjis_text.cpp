/*
 * Steps through Shift-JIS text one whole character at a time, which CopyTextLine relies on to keep
 * both bytes together.
 */
#include "game/text/sjis_text.h"

uint16_t NextSjisChar(const char*& cursor) {
  const uint8_t c = static_cast<uint8_t>(cursor[0]);
  if (IsSjisLead(c) && cursor[1] != '\0') {
    const uint8_t t = static_cast<uint8_t>(cursor[1]);
    cursor += 2;
    return static_cast<uint16_t>((c << 8) | t);
  }
  if (c != 0) ++cursor;
  return c;
}

const char* SkipSpaces(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  return text;
}

const char* CopyTextLine(char* out, size_t size, const char* text, bool stopAtBreak) {
  const size_t room = size ? size - 1 : 0;
  size_t n = 0;
  bool full = false;
  const char* p = text;
  while (*p) {
    const char c = *p;
    // Tested only at the start of a character, so a trail byte equal to '~' is no break.
    if (stopAtBreak && (c == '\n' || c == '\r' || c == '~')) {
      ++p;
      break;
    }
    const char* start = p;
    NextSjisChar(p);
    const size_t len = static_cast<size_t>(p - start);
    if (full || n + len > room) {
      full = true;
      // Reading goes on without copying, so the returned position still lies behind the line.
      continue;
    }
    for (size_t i = 0; i < len; ++i) out[n++] = start[i];
  }
  if (size) out[n] = '\0';
  return p;
}
