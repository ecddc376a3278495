// Writes DirectDraw Surface files (level 0 of a 2D texture) from 32-bit ARGB
// pixels: DXT1, DXT3 and DXT5 through a simple block encoder (per-block
// bounding-box endpoints, nearest palette entry), or uncompressed RGB(A).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qdtools {

enum class DdsFormat { DXT1, DXT3, DXT5, A8R8G8B8, X8R8G8B8, R8G8B8, R5G6B5, A1R5G5B5 };

// The whole file.  `argb` holds width * height pixels, rows top to bottom.
std::string WriteDds(DdsFormat format, unsigned width, unsigned height,
                     const std::vector<uint32_t>& argb);

// Only the pixel data (what follows the 128-byte header).
std::string EncodeDdsData(DdsFormat format, unsigned width, unsigned height,
                          const std::vector<uint32_t>& argb);

// One 8-byte DXT1 colour block from 16 pixels (row-major 4x4).
void EncodeDxt1Block(const uint32_t pixels[16], uint8_t out[8]);

// 5-6-5 colour of an ARGB pixel, and back (with the usual bit replication).
uint16_t ToRgb565(uint32_t argb);
uint32_t FromRgb565(uint16_t c);

}  // namespace qdtools
