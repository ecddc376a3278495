// Decodes ETC1 blocks (the 24-bit ETC textures) into 32-bit A8R8G8B8 pixels.
// Shared by the texture classes of both back ends.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qd2video {

// Bytes of ETC1 data for an image: 8 per 4x4 block.
size_t Etc1DataSize(unsigned width, unsigned height);

// Decodes width x height pixels from `blocks` (row-major 4x4 blocks, each 8
// bytes big-endian) into `out` (width * height A8R8G8B8 words, rows packed).
// False when `size` is shorter than the blocks need.
bool DecodeEtc1(const uint8_t* blocks, size_t size, unsigned width, unsigned height, uint32_t* out);

}  // namespace qd2video
