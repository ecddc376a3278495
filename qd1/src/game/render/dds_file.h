// The fields of a ".dds" file that pictures use, checked against the file's
// length: height at offset 12, width at 16, the FourCC at 84, and one level
// of 4 x 4 blocks from offset 128 (the magic is not checked).
#pragma once

#include <cstddef>
#include <cstdint>

struct DdsInfo {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fourCC = 0;    // as stored ("DXT1" reads 0x31545844)
  std::uint32_t glFormat = 0;  // 0x83F1, 0x83F2, 0x83F3
  int blockSize = 0;           // 8 for DXT1, 16 for DXT3 and DXT5
  std::uint32_t blockBytes = 0;  // ((height + 3) / 4) x ((width + 3) / 4) x block size
};

enum class DdsCheck {
  kOk,
  kDamaged,        // too short, a size of 0 or above 8192, blocks beyond the end
  kUnknownFormat,  // the FourCC is not DXT1, DXT3 or DXT5
};

DdsCheck ReadDdsInfo(const std::uint8_t* file, std::size_t size, DdsInfo* out);
