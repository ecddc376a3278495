/*
 * Turns ETC blocks into packed A8R8G8B8 words. The public functions check the byte count first,
 * then walk the 4x4 blocks row by row. Each block goes through decodeBlock, which writes straight
 * into the image and clips at its edges. The alpha variant runs the same colour step, then
 * replaces the alpha it left.
 */
#include "EtcDecoder.h"

namespace qd2video {

namespace {

const int kModifiers[8][2] = {{2, 8},   {5, 17},  {9, 29},   {13, 42},
                              {18, 60}, {24, 80}, {33, 106}, {47, 183}};

int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// The block is read big-endian: bytes 0 to 2 hold the two base colours, byte 3 the tables and mode
// bits, bytes 4 to 7 the pixel indices.
void decodeBlock(const uint8_t* b, unsigned bx, unsigned by, unsigned width, unsigned height,
                 uint32_t* out) {
  int base[2][3];
  const bool diff = (b[3] & 2) != 0;
  const bool flip = (b[3] & 1) != 0;
  for (int c = 0; c < 3; ++c) {
    if (diff) {
      // Five-bit base plus a signed three-bit difference: byte 0x87 gives v 16, d -1 and v2 15,
      // widened to 132 and 123.
      const int v = b[c] >> 3;
      int d = b[c] & 7;
      if (d >= 4) d -= 8;
      const int v2 = (v + d) & 31;
      base[0][c] = (v << 3) | (v >> 2);
      base[1][c] = (v2 << 3) | (v2 >> 2);
    } else {
      const int v = b[c] >> 4;
      const int v2 = b[c] & 15;
      base[0][c] = v * 17;
      base[1][c] = v2 * 17;
    }
  }
  const int table[2] = {(b[3] >> 5) & 7, (b[3] >> 2) & 7};
  const uint32_t msb = ((uint32_t)b[4] << 8) | b[5];
  const uint32_t lsb = ((uint32_t)b[6] << 8) | b[7];

  for (unsigned x = 0; x < 4; ++x) {
    for (unsigned y = 0; y < 4; ++y) {
      const unsigned px = bx * 4 + x, py = by * 4 + y;
      if (px >= width || py >= height) continue;
      const int sub = flip ? (y >= 2) : (x >= 2);
      // Indices run down columns, so pixel (1, 2) uses bit 6 of both halves.
      const unsigned bit = x * 4 + y;
      const int index = (int)((((msb >> bit) & 1) << 1) | ((lsb >> bit) & 1));
      const int* m = kModifiers[table[sub]];
      // index 0: +small, 1: +large, 2: -small, 3: -large
      const int mod = (index & 1 ? m[1] : m[0]) * (index & 2 ? -1 : 1);
      const int r = clamp255(base[sub][0] + mod);
      const int g = clamp255(base[sub][1] + mod);
      const int bl = clamp255(base[sub][2] + mod);
      out[py * width + px] = 0xFF000000u | ((uint32_t)r << 16) | ((uint32_t)g << 8) | (uint32_t)bl;
    }
  }
}

}  // namespace

size_t Etc1DataSize(unsigned width, unsigned height) {
  // Partial blocks count whole: 5x5 pixels need 2 * 2 * 8 = 32 bytes.
  return (size_t)((width + 3) / 4) * ((height + 3) / 4) * 8;
}

bool DecodeEtc1(const uint8_t* blocks, size_t size, unsigned width, unsigned height, uint32_t* out) {
  if (size < Etc1DataSize(width, height)) return false;
  const unsigned bw = (width + 3) / 4, bh = (height + 3) / 4;
  for (unsigned by = 0; by < bh; ++by)
    for (unsigned bx = 0; bx < bw; ++bx)
      decodeBlock(blocks + ((size_t)by * bw + bx) * 8, bx, by, width, height, out);
  return true;
}

size_t EtcAlphaDataSize(unsigned width, unsigned height) { return Etc1DataSize(width, height) * 2; }

bool DecodeEtcAlpha(const uint8_t* blocks, size_t size, unsigned width, unsigned height, uint32_t* out) {
  if (size < EtcAlphaDataSize(width, height)) return false;
  const unsigned bw = (width + 3) / 4, bh = (height + 3) / 4;
  for (unsigned by = 0; by < bh; ++by)
    for (unsigned bx = 0; bx < bw; ++bx) {
      const uint8_t* b = blocks + ((size_t)by * bw + bx) * 16;
      // Colours must come first, since decodeBlock writes the whole word with alpha 255.
      decodeBlock(b + 8, bx, by, width, height, out);
      uint64_t alpha = 0;
      // Assembling from byte 7 down makes byte 0 the lowest, whatever the host's byte order.
      for (int i = 7; i >= 0; --i) alpha = (alpha << 8) | b[i];
      for (unsigned x = 0; x < 4; ++x)
        for (unsigned y = 0; y < 4; ++y) {
          const unsigned px = bx * 4 + x, py = by * 4 + y;
          if (px >= width || py >= height) continue;
          const uint32_t a = (uint32_t)((alpha >> (4 * (x * 4 + y))) & 15) * 17;
          uint32_t& pixel = out[(size_t)py * width + px];
          pixel = (pixel & 0x00FFFFFFu) | (a << 24);
        }
    }
  return true;
}

}  // namespace qd2video
