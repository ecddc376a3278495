/*
 * Turns the bitmap of the first directory entry into ARGB pixels. Header fields are read and
 * range-checked first, then palette, colour rows and mask rows are added up and compared with the
 * image size, and only then are pixels read. Width and height are set only on success, while the
 * pixel vector may already be resized and partly filled when a bad palette index ends the decode.
 */
#include "win32/icon_file.h"

namespace compat::win32 {

namespace {

uint32_t read16(const uint8_t* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8); }
uint32_t read32(const uint8_t* p) { return read16(p) | (read16(p + 2) << 16); }

}  // namespace

bool DecodeIconFile(const uint8_t* data, size_t size, int* width, int* height, std::vector<uint32_t>* argb) {
  // Directory: reserved 0, type 1 (icon), image count; then 16-byte entries.
  if (!data || size < 6 + 16 || read16(data) != 0 || read16(data + 2) != 1 || read16(data + 4) == 0) return false;
  const uint8_t* entry = data + 6;
  const uint64_t imageSize = read32(entry + 8);
  const uint64_t imageOffset = read32(entry + 12);
  // The offset is compared first, so size - imageOffset cannot wrap; 40 bytes cover the header
  // fields read below.
  if (imageOffset > size || imageSize > size - imageOffset || imageSize < 40) return false;
  const uint8_t* dib = data + imageOffset;

  // Device-independent bitmap: a BITMAPINFOHEADER, the height doubled for
  // the colour rows and the mask rows.
  const uint32_t headerSize = read32(dib);
  const int32_t w = (int32_t)read32(dib + 4);
  const int32_t doubled = (int32_t)read32(dib + 8);
  const uint32_t planes = read16(dib + 12);
  const uint32_t bits = read16(dib + 14);
  const uint32_t compression = read32(dib + 16);
  const uint32_t coloursUsed = read32(dib + 32);
  if (headerSize < 40 || headerSize > imageSize || planes != 1 || compression != 0) return false;
  if (w < 1 || w > 256 || doubled < 2 || doubled > 512 || doubled % 2) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  const int32_t h = doubled / 2;

  const uint8_t* palette = dib + headerSize;
  uint64_t paletteCount = 0;
  if (bits <= 8) {
    paletteCount = coloursUsed ? coloursUsed : (1u << bits);
    if (paletteCount > (1u << bits)) return false;
  }
  const uint8_t* colours = palette + paletteCount * 4;
  // Rows are padded to whole 32-bit words: 17 pixels of 4 bits are 68 bits, so 3 words or 12
  // bytes, and their mask row takes 4 bytes.
  const uint64_t colourRow = (((uint64_t)w * bits + 31) / 32) * 4;
  const uint64_t maskRow = (((uint64_t)w + 31) / 32) * 4;
  const uint64_t need = (uint64_t)(colours - dib) + colourRow * h + maskRow * h;
  if (need > imageSize) return false;
  const uint8_t* mask = colours + colourRow * h;

  argb->assign((size_t)w * h, 0);
  bool anyAlpha = false;
  for (int32_t y = 0; y < h; ++y) {
    // Rows are stored from the bottom up, so y = 0 reads stored row h - 1.
    const uint8_t* row = colours + colourRow * (h - 1 - y);
    const uint8_t* maskBits = mask + maskRow * (h - 1 - y);
    for (int32_t x = 0; x < w; ++x) {
      uint32_t pixel;
      if (bits == 32) {
        const uint8_t* p = row + x * 4;
        pixel = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
        anyAlpha = anyAlpha || p[3] != 0;
      } else if (bits == 24) {
        const uint8_t* p = row + x * 3;
        pixel = 0xFF000000u | (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16);
      } else {
        const uint32_t perByte = 8 / bits;
        const uint32_t byte = row[x / perByte];
        // The leftmost pixel sits in the highest bits: with 4 bits a pixel, x = 2 reads byte 1
        // with shift 4 and x = 3 the same byte with shift 0.
        const uint32_t shift = (perByte - 1 - x % perByte) * bits;
        const uint32_t index = (byte >> shift) & ((1u << bits) - 1);
        // A palette may be shorter than the index range: with 10 colours at 4 bits, index 12 would
        // read past it.
        if (index >= paletteCount) return false;
        const uint8_t* p = palette + index * 4;
        pixel = 0xFF000000u | (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16);
      }
      const bool masked = (maskBits[x / 8] >> (7 - x % 8)) & 1;
      // For 32 bits the mask has to wait, since anyAlpha is known only after the last pixel.
      if (masked && bits != 32) pixel = 0;
      (*argb)[(size_t)y * w + x] = pixel;
    }
  }
  // A 32-bit image without any alpha takes its transparency from the mask.
  if (bits == 32 && !anyAlpha) {
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* maskBits = mask + maskRow * (h - 1 - y);
      for (int32_t x = 0; x < w; ++x) {
        uint32_t& pixel = (*argb)[(size_t)y * w + x];
        pixel = ((maskBits[x / 8] >> (7 - x % 8)) & 1) ? 0 : (pixel | 0xFF000000u);
      }
    }
  }
  *width = w;
  *height = h;
  return true;
}

}  // namespace compat::win32
