// Shift-JIS text helpers shared by every text walker: the character step,
// blank skipping and a line copier.
//
// A character is one byte, or two when the first is a lead byte (0x81-0x9F or
// 0xE0-0xFC); a two-byte character is handled as (lead << 8) | trail.
#pragma once

#include <cstddef>
#include <cstdint>

inline bool IsSjisLead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Reads the character at `cursor` and advances past it.  A lead byte directly
// before the terminating 0 is read as a character of its own, so a walker
// never steps over the end of its text.
uint16_t NextSjisChar(const char*& cursor);

// The first position of `text` that is not a space or a tab.
const char* SkipSpaces(const char* text);

// Copies characters of `text` into `out` (`size` bytes) until the end of the
// text or, with `stopAtBreak`, until a LF, CR or '~' (consumed, not copied).
// Once a character does not fit, it and every later one are dropped (a
// two-byte character is never split).  `out` always ends with a 0 byte.
// Returns the position after the last character read.
const char* CopyTextLine(char* out, size_t size, const char* text, bool stopAtBreak);
