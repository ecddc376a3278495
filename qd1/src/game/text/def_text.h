// The definition-text reader: looks up lines of the form "key = value" or
// "key, value" in a whole text file held in memory and ended by a 0 byte.
//
// Lines end with CR, LF or CR LF; only their first 299 characters count.  A
// line beginning with '$' or 0x1A ends the text.  Leading blanks are skipped;
// a line that is then empty or begins with '#' or '/' is a comment.  Keys are
// compared as bytes, case-sensitive, and must match a whole word: the key is
// followed by the separator ('=' or ','), or by blanks and the separator
// (after which further blanks are skipped).
#pragma once

#include <cstddef>
#include <cstdint>

// Copies the value of the first definition of `key` into `out` like strncpy:
// at most `size` bytes, shorter values padded with 0 bytes, a value of `size`
// bytes or more left unterminated.  False (and `out` untouched) when the key
// is not defined or `text` is null.
bool DefTextFind(const char* text, const char* key, char* out, size_t size);

// The value of `key` read with ParseInt; 0 when the key is not defined.
// Values are read from at most their first 99 characters.
int32_t DefTextGetInt(const char* text, const char* key);

// Reads decimal digits (value x 10 + digit); a '-' anywhere among them makes
// the result negative and reading goes on; any other character ends the
// number.  `rest` (when given) receives the position after the number, and
// after one '.' when the number ended at a '.'.
int32_t ParseInt(const char* text, const char** rest = nullptr);
