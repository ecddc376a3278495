// Writes a Windows icon file (".ico") holding one image: a 32-bit image with
// its alpha, or a 24-bit image whose transparency is the AND mask (pixels
// with alpha below 128 are masked out).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qdtools {

// `argb` holds width x height pixels, rows from the top.  Width and height
// are 1..256.
std::string WriteIcon(int width, int height, const std::vector<uint32_t>& argb, int bitCount);

}  // namespace qdtools
