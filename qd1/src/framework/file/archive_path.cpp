/*
 * Turns an archive name into its lookup form in one pass, byte by byte, but taking two-byte
 * characters as units. The caller's buffer must hold kArchivePathBytes.
 */
#include "framework/file/archive_path.h"

#include <cstdint>

namespace {

// Lead bytes of two-byte characters in archive names.
bool IsNameLead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF); }

// The replacement of a two-byte character whose trail byte is 0x5C, or 0.
uint16_t Replacement(uint16_t ch) {
  switch (ch) {
    case 0x835C: return 0x83C4;
    case 0x8F5C: return 0x83C3;
    case 0x905C: return 0x83C1;
    case 0x945C: return 0x83C2;
    case 0x955C: return 0x83BF;
    case 0x975C: return 0x83C0;
    default: return 0;
  }
}

}  // namespace

bool NormalizeArchivePath(char* out, const char* name) {
  const size_t limit = kArchivePathBytes - 1;
  size_t n = 0;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(name);
  while (*p) {
    const uint8_t c = *p;
    // Taking both bytes together protects the trail byte: in 0x83 0x41 the 0x41 stays, while a
    // lone 0x41 becomes 0x61.
    if (IsNameLead(c) && p[1] != 0) {
      if (n + 2 > limit) {
        out[n] = '\0';
        return false;
      }
      uint16_t ch = static_cast<uint16_t>((c << 8) | p[1]);
      if (uint16_t r = Replacement(ch)) ch = r;
      out[n++] = static_cast<char>(ch >> 8);
      out[n++] = static_cast<char>(ch & 0xFF);
      p += 2;
      continue;
    }
    // At n = 254 one more byte still fits, but a two-byte character does not; the last place is
    // kept for the terminator.
    if (n + 1 > limit) {
      out[n] = '\0';
      return false;
    }
    char o = static_cast<char>(c);
    if (c == '/') o = '\\';
    else if (c >= 'A' && c <= 'Z') o = static_cast<char>(c - 'A' + 'a');
    out[n++] = o;
    ++p;
  }
  out[n] = '\0';
  return true;
}
