// Packing of glyph bitmaps in the glyph-cache files: the LZMA SDK's
// one-call coder (level 5, 64 KiB dictionary, end marker), stored as the 5
// property bytes and the stream; the unpacked size is not stored.
#pragma once

#include <cstdint>
#include <vector>

std::vector<std::uint8_t> PackGlyphBitmap(const std::uint8_t* bitmap, std::uint32_t size);

// True only when `packed` decodes to exactly `size` bytes and ends there;
// `out` is then the bitmap.
bool UnpackGlyphBitmap(const std::vector<std::uint8_t>& packed, std::uint32_t size, std::vector<std::uint8_t>& out);
