#include "common/archive/ArchiveHash.h"

#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the word loop assumes little-endian words");

uint32_t ArchiveHashName(const char* text, size_t length) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  uint32_t h = 0, s = 0;
  for (size_t i = 0; i < length; ++i) {
    h = h * 131u + (p[i] & 0xDFu);
    s += p[i];
  }
  return ((h & 0x07FFFFFFu) << 4) | (s & 15u);
}

uint32_t ArchiveHashName(const char* text) { return ArchiveHashName(text, std::strlen(text)); }

void ArchiveScramble(void* dst, const void* src, size_t length, uint32_t key, uint32_t start) {
  auto* out = static_cast<unsigned char*>(dst);
  const auto* in = static_cast<const unsigned char*>(src);
  size_t i = 0;
  uint32_t p = start;
  if (length >= 1024) {
    // Long runs: the mask of position p depends only on p & 0xFF (the key
    // byte index p & 3 repeats inside it), so 256-byte blocks all XOR with
    // the same window of a doubled 256-byte mask.
    unsigned char mask[512];
    for (uint32_t j = 0; j < 256; ++j)
      mask[j] = mask[j + 256] = static_cast<unsigned char>((key >> (8 * (j & 3u))) ^ j);
    const unsigned char* window = mask + (p & 0xFFu);
    uint64_t words[32];
    std::memcpy(words, window, sizeof words);
    for (; i + 256 <= length; i += 256) {
      for (size_t k = 0; k < 32; ++k) {
        uint64_t w;
        std::memcpy(&w, in + i + 8 * k, 8);
        w ^= words[k];
        std::memcpy(out + i + 8 * k, &w, 8);
      }
    }
    p += static_cast<uint32_t>(i);
  }
  // Byte by byte up to a multiple of 4, then a 32-bit word at a time: the key
  // then lines up with the word, and the position bytes of a word p..p+3 are
  // p, p+1, p+2, p+3 (p & 0xFF never carries inside an aligned word).
  for (; i < length && (p & 3u) != 0; ++i, ++p)
    out[i] = static_cast<unsigned char>(in[i] ^ (key >> (8 * (p & 3u))) ^ p);
  for (; i + 4 <= length; i += 4, p += 4) {
    const uint32_t b = p & 0xFFu;
    const uint32_t pos = b | ((b + 1) << 8) | ((b + 2) << 16) | ((b + 3) << 24);
    uint32_t w;
    std::memcpy(&w, in + i, 4);
    w ^= key ^ pos;  // little-endian: byte k of the word is key byte k
    std::memcpy(out + i, &w, 4);
  }
  for (; i < length; ++i, ++p)
    out[i] = static_cast<unsigned char>(in[i] ^ (key >> (8 * (p & 3u))) ^ p);
}
