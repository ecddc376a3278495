// Names inside the data archive.  Every lookup normalises the caller's name
// first: a leading "/" is added when missing, backslashes become "/", letters
// become lower case; the result holds at most 255 characters.  The two
// programs differ in how they lower-case:
//  - kAsciiBytes: every byte 'A'-'Z' is lowered (the first program);
//  - kCodePage932: letters are lowered as characters of code page 932, so
//    the trail byte of a double-byte character is left alone, and a leading
//    backslash counts as the leading "/" (the second).
#pragma once

#include <cstddef>
#include <cstdint>

enum class ArchiveNameRule { kAsciiBytes, kCodePage932 };

constexpr size_t kArchiveNameBuffer = 256;  // 255 characters and the NUL

// Writes the normalised form of `name` into `out` (kArchiveNameBuffer bytes)
// and returns its length.
size_t ArchiveNormalizeName(const char* name, ArchiveNameRule rule, char* out);

// Hash of the folder part of a normalised name: everything before its last
// "/", or "/" itself for a name directly in the root.
uint32_t ArchiveFolderHash(const char* normalized, size_t length);

// True for a code page 932 lead byte (0x81-0x9F, 0xE0-0xFC).
inline bool ArchiveIsLeadByte932(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
