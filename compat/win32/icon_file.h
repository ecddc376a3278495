// Icon files (".ico"): the first image of the file, uncompressed (1, 4, 8,
// 24 or 32 bits a pixel with the AND mask), as ARGB pixels with rows from
// the top.  Every size and offset is checked against the bytes; anything
// else (a PNG image, compression, a damaged file) is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace compat::win32 {

bool DecodeIconFile(const uint8_t* data, size_t size, int* width, int* height, std::vector<uint32_t>* argb);

}  // namespace compat::win32
