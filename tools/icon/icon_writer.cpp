/*
 * Builds the icon in memory: first the image (header, colour rows, mask rows), then the directory
 * that precedes it, because the directory needs the image's size. Numbers are written low byte
 * first whatever the host's byte order.
 */
#include "icon_writer.h"

namespace qdtools {

namespace {

void put16(std::string& out, unsigned v) {
  out += (char)(v & 0xFF);
  out += (char)((v >> 8) & 0xFF);
}

void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

}  // namespace

std::string WriteIcon(int width, int height, const std::vector<uint32_t>& argb, int bitCount) {
  const int bytes = bitCount / 8;
  // Rows are padded to 4 bytes: 5 pixels at 24 bits take 15 bytes, stored as 16.
  const int colourRow = (width * bytes + 3) & ~3;
  const int maskRow = ((width + 31) / 32) * 4;
  std::string image;
  put32(image, 40);
  put32(image, (uint32_t)width);
  // The format counts the colour and mask rows together, hence twice the height.
  put32(image, (uint32_t)(height * 2));
  put16(image, 1);
  put16(image, (unsigned)bitCount);
  for (int i = 0; i < 6; ++i) put32(image, 0);
  for (int y = height - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < width; ++x) {
      const uint32_t p = argb[(size_t)y * width + x];
      row += (char)(p & 0xFF);
      row += (char)((p >> 8) & 0xFF);
      row += (char)((p >> 16) & 0xFF);
      if (bytes == 4) row += (char)(p >> 24);
    }
    row.resize((size_t)colourRow, '\0');
    image += row;
  }
  for (int y = height - 1; y >= 0; --y) {
    std::string row((size_t)maskRow, '\0');
    for (int x = 0; x < width; ++x)
      if ((argb[(size_t)y * width + x] >> 24) < 128) row[(size_t)x / 8] |= (char)(0x80 >> (x % 8));
    image += row;
  }

  std::string out;
  put16(out, 0);
  put16(out, 1);
  put16(out, 1);
  // A width or height of 256 becomes 0, which the format reads as 256.
  out += (char)(width & 0xFF);
  out += (char)(height & 0xFF);
  out += '\0';
  out += '\0';
  put16(out, 1);
  put16(out, (unsigned)bitCount);
  put32(out, (uint32_t)image.size());
  // The image starts after the 6-byte header and one 16-byte entry.
  put32(out, 22);
  return out + image;
}

}  // namespace qdtools
