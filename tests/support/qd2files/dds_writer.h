// Writes small DDS images for tests: a 128-byte header ("DDS ", size 124,
// a FourCC pixel format) and DXT1 blocks of one colour.
#pragma once

#include <cstdint>
#include <string>

namespace qdtest {

inline void PutLe32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A DXT1 image of `width` by `height` pixels (multiples of 4) filled with
// one RGB565 colour.
inline std::string WriteDxt1Dds(uint32_t width, uint32_t height, uint16_t rgb565) {
  std::string s(128, '\0');
  s.replace(0, 4, "DDS ");
  PutLe32(s, 4, 124);
  PutLe32(s, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000);  // caps, height, width, format, linear size
  PutLe32(s, 12, height);
  PutLe32(s, 16, width);
  PutLe32(s, 20, (width / 4) * (height / 4) * 8);
  PutLe32(s, 76, 32);   // pixel format size
  PutLe32(s, 80, 0x4);  // FourCC
  s.replace(84, 4, "DXT1");
  PutLe32(s, 108, 0x1000);  // texture
  for (uint32_t b = 0; b < (width / 4) * (height / 4); ++b) {
    const char block[8] = {char(rgb565 & 0xFF), char(rgb565 >> 8), char(rgb565 & 0xFF),
                           char(rgb565 >> 8), 0, 0, 0, 0};
    s.append(block, 8);
  }
  return s;
}

}  // namespace qdtest
