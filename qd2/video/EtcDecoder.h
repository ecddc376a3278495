// Decodes the blocks of ETC textures into 32-bit A8R8G8B8 pixels: ETC1
// blocks (24-bit textures) and ETC1 blocks with 4-bit alpha (32-bit ones).
// Shared by the texture classes of both back ends.
//
// A 32-bit block is 16 bytes: 8 bytes of alpha, a little-endian u64 holding
// 4 bits for each pixel, pixel (x, y) of the block at bits 4 * (x * 4 + y)
// (ETC's column order), value v meaning alpha v * 17; then the 8-byte ETC1
// block of the colours.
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

// Bytes of 32-bit ETC data for an image: 16 per 4x4 block.
size_t EtcAlphaDataSize(unsigned width, unsigned height);

// As DecodeEtc1 for 32-bit blocks (alpha, then colour).
bool DecodeEtcAlpha(const uint8_t* blocks, size_t size, unsigned width, unsigned height, uint32_t* out);

// DecodeEtc1 or DecodeEtcAlpha by the texture's bits per pixel.
inline bool DecodeEtc(const uint8_t* blocks, size_t size, unsigned width, unsigned height, bool alpha,
                      uint32_t* out) {
  return alpha ? DecodeEtcAlpha(blocks, size, width, height, out) : DecodeEtc1(blocks, size, width, height, out);
}

}  // namespace qd2video
