/*
 * Turns 32-bit ARGB pixels into the bytes of a DDS file. WriteDds encodes the pixels before it
 * writes the header, because one header field needs the length of the encoded data, and then joins
 * the two. EncodeDdsData cuts the image into 4x4 blocks for the DXT formats and goes pixel by
 * pixel for the others. No state is kept between calls.
 */
#include "dds_writer.h"

#include <algorithm>
#include <cstring>

namespace qdtools {

namespace {

// Low byte first whatever the host's byte order, so 124 becomes 7C 00 00 00.
void put32(std::string* s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

int channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }

// Squared RGB distance, alpha left out. The largest result is 3 * 255 * 255 = 195075, which fits
// an int.
int distance2(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift : {16, 8, 0}) {
    const int x = channel(a, shift) - channel(b, shift);
    d += x * x;
  }
  return d;
}

// Weighted mean of each colour channel, rounded down, with alpha forced to 255. Channel values 255
// and 0 with weights 2 and 1 give 170. The weights must not add up to zero.
uint32_t mix(uint32_t a, uint32_t b, int wa, int wb) {
  uint32_t out = 0xFF000000u;
  for (int shift : {16, 8, 0}) {
    const int v = (channel(a, shift) * wa + channel(b, shift) * wb) / (wa + wb);
    out |= static_cast<uint32_t>(v) << shift;
  }
  return out;
}

// A 4x4 block of the image, edge pixels repeated.
void gatherBlock(const std::vector<uint32_t>& argb, unsigned width, unsigned height, unsigned bx,
                 unsigned by, uint32_t out[16]) {
  for (unsigned y = 0; y < 4; ++y)
    for (unsigned x = 0; x < 4; ++x) {
      // Clamping repeats the last column: with width 5, block 1 reads columns 4, 4, 4, 4. A width
      // of 0 would wrap here, but EncodeDdsData then has no blocks to gather.
      const unsigned px = std::min(bx * 4 + x, width - 1);
      const unsigned py = std::min(by * 4 + y, height - 1);
      out[y * 4 + x] = argb[py * width + px];
    }
}

void encodeColour(const uint32_t pixels[16], uint8_t out[8]) { EncodeDxt1Block(pixels, out); }

void encodeAlpha3(const uint32_t pixels[16], uint8_t out[8]) {
  uint64_t bits = 0;
  // Keeps the top four bits of alpha without rounding, so 0x80 and 0x8F both become 8. Pixel 0
  // lands in the lowest bits.
  for (int i = 0; i < 16; ++i) bits |= static_cast<uint64_t>((pixels[i] >> 28) & 0xF) << (4 * i);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

void encodeAlpha5(const uint32_t pixels[16], uint8_t out[8]) {
  int lo = 255, hi = 0;
  for (int i = 0; i < 16; ++i) {
    const int a = static_cast<int>(pixels[i] >> 24);
    lo = std::min(lo, a);
    hi = std::max(hi, a);
  }
  // The larger alpha goes first because DXT5 reads that order as the mode with six interpolated
  // values between the endpoints.
  out[0] = static_cast<uint8_t>(hi);
  out[1] = static_cast<uint8_t>(lo);
  int palette[8] = {hi, lo, 0, 0, 0, 0, 0, 0};
  if (hi > lo) {
    // Fills entries 2 to 7, stepping from hi towards lo. With hi 255 and lo 0, entry 2 is 6 * 255
    // / 7 = 218 and entry 7 is 36.
    for (int i = 1; i < 7; ++i) palette[i + 1] = ((7 - i) * hi + i * lo) / 7;
  } else {
    // With one alpha for the whole block, entry 0 matches exactly and the strict comparison below
    // keeps index 0, so these entries are not chosen.
    for (int i = 2; i < 8; ++i) palette[i] = hi;
  }
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) {
    const int a = static_cast<int>(pixels[i] >> 24);
    int best = 0;
    for (int k = 1; k < 8; ++k)
      if (std::abs(palette[k] - a) < std::abs(palette[best] - a)) best = k;
    bits |= static_cast<uint64_t>(best) << (3 * i);
  }
  // Sixteen 3-bit indices make 48 bits, which fill the six bytes after the endpoints.
  for (int i = 0; i < 6; ++i) out[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
}

}  // namespace

// Drops the low bits of each channel and ignores alpha: 0xFFFF8040 gives 31, 32 and 8, packed as
// 0xFC08.
uint16_t ToRgb565(uint32_t argb) {
  return static_cast<uint16_t>(((channel(argb, 16) >> 3) << 11) | ((channel(argb, 8) >> 2) << 5) |
                               (channel(argb, 0) >> 3));
}

// Copying the top bits into the low ones maps 31 to 255 and 0 to 0, and ToRgb565 gets the same
// value back. Alpha comes out as 255.
uint32_t FromRgb565(uint16_t c) {
  const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  return 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) |
         ((b << 3) | (b >> 2));
}

// The endpoints are the per-channel minimum and maximum, so they need not be colours that occur in
// the block. Alpha has no influence.
void EncodeDxt1Block(const uint32_t pixels[16], uint8_t out[8]) {
  uint32_t lo = 0xFFFFFFFFu, hi = 0xFF000000u;
  int minC[3] = {255, 255, 255}, maxC[3] = {0, 0, 0};
  for (int i = 0; i < 16; ++i) {
    const int shifts[3] = {16, 8, 0};
    for (int c = 0; c < 3; ++c) {
      minC[c] = std::min(minC[c], channel(pixels[i], shifts[c]));
      maxC[c] = std::max(maxC[c], channel(pixels[i], shifts[c]));
    }
  }
  lo = 0xFF000000u | (uint32_t(minC[0]) << 16) | (uint32_t(minC[1]) << 8) | uint32_t(minC[2]);
  hi = 0xFF000000u | (uint32_t(maxC[0]) << 16) | (uint32_t(maxC[1]) << 8) | uint32_t(maxC[2]);
  uint16_t c0 = ToRgb565(hi), c1 = ToRgb565(lo);
  // DXT1 reads c0 > c1 as four-colour mode. In the other order index 3 would mean transparent
  // black, not a blend.
  if (c0 < c1) std::swap(c0, c1);
  out[0] = static_cast<uint8_t>(c0);
  out[1] = static_cast<uint8_t>(c0 >> 8);
  out[2] = static_cast<uint8_t>(c1);
  out[3] = static_cast<uint8_t>(c1 >> 8);
  uint32_t indices = 0;
  // Endpoints that agree after rounding to 5-6-5 leave the indices at zero, and index 0 decodes to
  // c0 in either mode.
  if (c0 != c1) {
    // The palette starts from the rounded endpoints, since those are what a decoder gets to see.
    const uint32_t e0 = FromRgb565(c0), e1 = FromRgb565(c1);
    const uint32_t palette[4] = {e0, e1, mix(e0, e1, 2, 1), mix(e0, e1, 1, 2)};
    for (int i = 0; i < 16; ++i) {
      int best = 0;
      for (int k = 1; k < 4; ++k)
        if (distance2(palette[k], pixels[i]) < distance2(palette[best], pixels[i])) best = k;
      indices |= static_cast<uint32_t>(best) << (2 * i);
    }
  }
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(indices >> (8 * i));
}

std::string EncodeDdsData(DdsFormat format, unsigned width, unsigned height,
                          const std::vector<uint32_t>& argb) {
  std::string data;
  if (format == DdsFormat::DXT1 || format == DdsFormat::DXT3 || format == DdsFormat::DXT5) {
    // Rounds up, so a height of 5 needs two rows of blocks.
    for (unsigned by = 0; by < (height + 3) / 4; ++by)
      for (unsigned bx = 0; bx < (width + 3) / 4; ++bx) {
        uint32_t block[16];
        gatherBlock(argb, width, height, bx, by, block);
        uint8_t bytes[16];
        size_t n = 8;
        if (format == DdsFormat::DXT1) {
          encodeColour(block, bytes);
        } else {
          if (format == DdsFormat::DXT3)
            encodeAlpha3(block, bytes);
          else
            encodeAlpha5(block, bytes);
          // In DXT3 and DXT5 the alpha half comes first and the colour half follows at byte 8.
          encodeColour(block, bytes + 8);
          n = 16;
        }
        data.append(reinterpret_cast<const char*>(bytes), n);
      }
    return data;
  }
  // The pixel count comes from argb alone here, so it must hold width * height entries to agree
  // with the header. Rows get no padding.
  for (uint32_t p : argb) {
    switch (format) {
      case DdsFormat::A8R8G8B8:
      case DdsFormat::X8R8G8B8:
        put32(&data, p);
        break;
      case DdsFormat::R8G8B8:
        data.push_back(static_cast<char>(p & 0xFF));
        data.push_back(static_cast<char>((p >> 8) & 0xFF));
        data.push_back(static_cast<char>((p >> 16) & 0xFF));
        break;
      case DdsFormat::R5G6B5: {
        const uint16_t c = ToRgb565(p);
        data.push_back(static_cast<char>(c & 0xFF));
        data.push_back(static_cast<char>(c >> 8));
        break;
      }
      case DdsFormat::A1R5G5B5: {
        // The single alpha bit is the top bit of alpha, so 128 and above count as opaque:
        // 0x80FF0000 becomes 0xFC00.
        const uint16_t c = static_cast<uint16_t>(((p >> 31) << 15) | ((channel(p, 16) >> 3) << 10) |
                                                 ((channel(p, 8) >> 3) << 5) | (channel(p, 0) >> 3));
        data.push_back(static_cast<char>(c & 0xFF));
        data.push_back(static_cast<char>(c >> 8));
        break;
      }
      default:
        break;
    }
  }
  return data;
}

std::string WriteDds(DdsFormat format, unsigned width, unsigned height,
                     const std::vector<uint32_t>& argb) {
  std::string out = "DDS ";
  const bool compressed =
      format == DdsFormat::DXT1 || format == DdsFormat::DXT3 || format == DdsFormat::DXT5;
  const std::string data = EncodeDdsData(format, width, height, argb);
  put32(&out, 124);
  // The last flag says how to read the size field below: 0x80000 for the size of the whole data,
  // 0x8 for the bytes in a row.
  put32(&out, 0x1 | 0x2 | 0x4 | 0x1000 | (compressed ? 0x80000u : 0x8u));  // caps, height, width, pixel format, size
  put32(&out, height);
  put32(&out, width);
  // A 3x2 R8G8B8 image has 18 bytes of data and stores 18 / 2 = 9. The max avoids a division by
  // zero for an empty image.
  put32(&out, compressed ? static_cast<uint32_t>(data.size())
                         : static_cast<uint32_t>(data.size() / std::max(1u, height)));
  put32(&out, 0);  // depth
  put32(&out, 1);  // mip-map count
  for (int i = 0; i < 11; ++i) put32(&out, 0);
  // pixel format
  put32(&out, 32);
  // DXT formats are named by their four-character code and leave bit count and masks at zero; the
  // uncompressed ones do the reverse.
  uint32_t flags = 0, fourCC = 0, bits = 0, r = 0, g = 0, b = 0, a = 0;
  switch (format) {
    case DdsFormat::DXT1: flags = 0x4; fourCC = 0x31545844; break;
    case DdsFormat::DXT3: flags = 0x4; fourCC = 0x33545844; break;
    case DdsFormat::DXT5: flags = 0x4; fourCC = 0x35545844; break;
    case DdsFormat::A8R8G8B8: flags = 0x41; bits = 32; r = 0xFF0000; g = 0xFF00; b = 0xFF; a = 0xFF000000u; break;
    case DdsFormat::X8R8G8B8: flags = 0x40; bits = 32; r = 0xFF0000; g = 0xFF00; b = 0xFF; break;
    case DdsFormat::R8G8B8: flags = 0x40; bits = 24; r = 0xFF0000; g = 0xFF00; b = 0xFF; break;
    case DdsFormat::R5G6B5: flags = 0x40; bits = 16; r = 0xF800; g = 0x07E0; b = 0x001F; break;
    case DdsFormat::A1R5G5B5: flags = 0x41; bits = 16; r = 0x7C00; g = 0x03E0; b = 0x001F; a = 0x8000; break;
  }
  put32(&out, flags);
  put32(&out, fourCC);
  put32(&out, bits);
  put32(&out, r);
  put32(&out, g);
  put32(&out, b);
  put32(&out, a);
  put32(&out, 0x1000);  // caps: texture
  for (int i = 0; i < 4; ++i) put32(&out, 0);
  return out + data;
}

}  // namespace qdtools
