/*
 * Packs a picture into ETC1 blocks behind a small header. EncodeEtc cuts the picture into 4 x 4
 * blocks and has EncodeEtc1Block choose the colour bytes of each, then writes the header, which
 * needs the finished payload's size. EncodeEtc1Block runs Encode for the four pairings of flip and
 * mode and keeps the Candidate with the lowest error. Encode averages the two halves given by
 * HalfOf, and FitHalf searches the modifier tables around those averages. Blocks share no state.
 */
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "picture/picture.h"

namespace picturetool {

namespace {

// The row number itself is stored in the block, so the rows must keep this order.
const int kModifiers[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};

int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// One half of a block: the pixels it covers (indices x * 4 + y).
struct Half {
  int pixels[8];
};

// Without flip the halves are left and right, with it top and bottom; `which` 1 is the right or
// bottom one. Either test matches exactly eight pixels, so the array is filled. Flip with `which`
// 1 gives 2, 3, 6, 7, 10, 11, 14, 15.
Half HalfOf(bool flip, int which) {
  Half h{};
  int n = 0;
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 4; ++y)
      if ((flip ? y >= 2 : x >= 2) == (which == 1)) h.pixels[n++] = x * 4 + y;
  return h;
}

// The best table and per-pixel indices for a half around `base`; returns
// the squared error.
long FitHalf(const Rgba block[16], const Half& h, const int base[3], int* table, int indices[16]) {
  long best = LONG_MAX;
  for (int t = 0; t < 8; ++t) {
    long error = 0;
    int chosen[8];
    for (int i = 0; i < 8; ++i) {
      const Rgba& p = block[h.pixels[i]];
      long pixelBest = LONG_MAX;
      for (int k = 0; k < 4; ++k) {
        // Bit 0 of k picks the larger step and bit 1 the minus sign, so table 0 gives +2, +8, -2,
        // -8 for k 0 to 3.
        const int mod = (k & 1 ? kModifiers[t][1] : kModifiers[t][0]) * (k & 2 ? -1 : 1);
        const long dr = Clamp255(base[0] + mod) - p.r, dg = Clamp255(base[1] + mod) - p.g,
                   db = Clamp255(base[2] + mod) - p.b;
        const long e = dr * dr + dg * dg + db * db;
        if (e < pixelBest) {
          pixelBest = e;
          chosen[i] = k;
        }
      }
      error += pixelBest;
    }
    if (error < best) {
      best = error;
      *table = t;
      // Only this half's eight slots are written, which lets both calls from Encode fill one
      // array.
      for (int i = 0; i < 8; ++i) indices[h.pixels[i]] = chosen[i];
    }
  }
  return best;
}

struct Candidate {
  // Stays at LONG_MAX when the block cannot be encoded, so it loses to a real error.
  long error = LONG_MAX;
  uint8_t bytes[8] = {};
};

// Encodes the block with one flip and one mode; the codes are the colours
// as stored (4 or 5 bits).
Candidate Encode(const Rgba block[16], bool flip, bool diff) {
  Candidate c;
  int code[2][3];
  for (int s = 0; s < 2; ++s) {
    const Half h = HalfOf(flip, s);
    int sum[3] = {0, 0, 0};
    for (int i : h.pixels) {
      sum[0] += block[i].r;
      sum[1] += block[i].g;
      sum[2] += block[i].b;
    }
    for (int k = 0; k < 3; ++k) {
      const int average = (sum[k] + 4) / 8;
      // An average of 200 becomes 24 in five bits or 12 in four.
      code[s][k] = diff ? (average * 31 + 127) / 255 : (average * 15 + 127) / 255;
    }
  }
  int delta[3];
  if (diff) {
    for (int k = 0; k < 3; ++k) {
      delta[k] = code[1][k] - code[0][k];
      // The second colour is stored as a signed 3-bit difference. Halves further apart have no
      // differential form, and the untouched candidate is returned.
      if (delta[k] < -4 || delta[k] > 3) return c;
    }
  }
  int base[2][3];
  // Errors are measured against the 8-bit colours a decoder rebuilds: 24 widens to 198, and 12 to
  // 204.
  for (int s = 0; s < 2; ++s)
    for (int k = 0; k < 3; ++k)
      base[s][k] = diff ? (code[s][k] << 3) | (code[s][k] >> 2) : code[s][k] * 17;
  int table[2], indices[16] = {};
  c.error = FitHalf(block, HalfOf(flip, 0), base[0], &table[0], indices) +
            FitHalf(block, HalfOf(flip, 1), base[1], &table[1], indices);
  for (int k = 0; k < 3; ++k)
    c.bytes[k] = diff ? static_cast<uint8_t>((code[0][k] << 3) | (delta[k] & 7))
                      : static_cast<uint8_t>((code[0][k] << 4) | code[1][k]);
  c.bytes[3] = static_cast<uint8_t>((table[0] << 5) | (table[1] << 2) | (diff ? 2 : 0) | (flip ? 1 : 0));
  // The two bits of an index go into separate 16-bit planes, high bits first, each stored
  // big-endian.
  uint32_t msb = 0, lsb = 0;
  for (int i = 0; i < 16; ++i) {
    msb |= static_cast<uint32_t>((indices[i] >> 1) & 1) << i;
    lsb |= static_cast<uint32_t>(indices[i] & 1) << i;
  }
  c.bytes[4] = static_cast<uint8_t>(msb >> 8);
  c.bytes[5] = static_cast<uint8_t>(msb);
  c.bytes[6] = static_cast<uint8_t>(lsb >> 8);
  c.bytes[7] = static_cast<uint8_t>(lsb);
  return c;
}

void PutLe(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::string EncodeEtc1Block(const Rgba pixels[16]) {
  // ETC numbers a block's pixels column by column.
  Rgba block[16];
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) block[x * 4 + y] = pixels[y * 4 + x];
  Candidate best;
  // The non-differential mode has no range limit, so at least two of the four tries yield a real
  // candidate.
  for (bool flip : {false, true})
    for (bool diff : {true, false}) {
      const Candidate c = Encode(block, flip, diff);
      if (c.error < best.error) best = c;
    }
  return std::string(reinterpret_cast<const char*>(best.bytes), 8);
}

std::string EncodeEtc(const Picture& p, int bits, int format) {
  // The header holds sizes in 16 bits.
  if (p.width() <= 0 || p.height() <= 0 || p.width() > 0xFFFF || p.height() > 0xFFFF) return std::string();
  if (bits != 24 && bits != 32) return std::string();
  const int bw = (p.width() + 3) / 4, bh = (p.height() + 3) / 4;
  std::string blocks;
  for (int by = 0; by < bh; ++by)
    for (int bx = 0; bx < bw; ++bx) {
      Rgba pixels[16];
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
          pixels[y * 4 + x] = p.At(std::min(bx * 4 + x, p.width() - 1), std::min(by * 4 + y, p.height() - 1));
      if (bits == 32) {
        uint64_t alpha = 0;
        for (int y = 0; y < 4; ++y)
          for (int x = 0; x < 4; ++x)
            alpha |= uint64_t((pixels[y * 4 + x].a * 15 + 127) / 255) << (4 * (x * 4 + y));
        for (int i = 0; i < 8; ++i) blocks.push_back(static_cast<char>((alpha >> (8 * i)) & 0xFF));
      }
      blocks += EncodeEtc1Block(pixels);
    }
  std::string out;
  PutLe(out, static_cast<uint32_t>(blocks.size()), 4);
  PutLe(out, 0, 2);  // extra value
  PutLe(out, static_cast<uint32_t>(p.width()), 2);
  PutLe(out, static_cast<uint32_t>(p.height()), 2);
  PutLe(out, static_cast<uint32_t>(p.width()), 2);
  PutLe(out, static_cast<uint32_t>(p.height()), 2);
  out.push_back(static_cast<char>(bits));
  out.push_back(static_cast<char>(format));
  return out + blocks;
}

}  // namespace picturetool
