// Name hash and byte scrambling of the data archive.  The archive writer and
// both programs' readers use these two functions; they define the format.
#pragma once

#include <cstddef>
#include <cstdint>

// Hash of a (normalised) name: h = h * 131 + (c & 0xDF) over the bytes, then
// ((h & 0x07FFFFFF) << 4) | (byte sum & 15).  Bit 31 is never set.
uint32_t ArchiveHashName(const char* text, size_t length);
uint32_t ArchiveHashName(const char* text);

// XORs each byte i with key byte (p & 3) and with (p & 0xFF), p = start + i.
// Its own inverse.  `dst` may equal `src`.
void ArchiveScramble(void* dst, const void* src, size_t length, uint32_t key, uint32_t start);
