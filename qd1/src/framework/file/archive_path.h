// The lookup form of a data-archive name.
#pragma once

#include <cstddef>

constexpr size_t kArchivePathBytes = 256;

// Writes the lookup form of `name` into `out` (kArchivePathBytes bytes): '/'
// becomes '\\', ASCII capitals become lower case, and the six two-byte
// Shift-JIS characters whose trail byte is 0x5C are replaced by ones without
// it, so that no '\\' survives inside a character.  Never writes past `out`;
// returns false (with `out` holding a terminated prefix) when the name does
// not fit in 255 bytes.  A lead byte directly before the end is copied alone.
bool NormalizeArchivePath(char* out, const char* name);
