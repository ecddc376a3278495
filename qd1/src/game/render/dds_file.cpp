/*
 * Reads the sizes and block format from a DXT picture's header and checks that the block data is
 * all there. Once the 128-byte header is present, *out receives the fields read even when a check
 * fails.
 */
#include "game/render/dds_file.h"

#include <cstring>

namespace {

std::uint32_t U32At(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

constexpr std::uint32_t kHeaderBytes = 128;
constexpr std::uint32_t kMaxSide = 8192;

}  // namespace

DdsCheck ReadDdsInfo(const std::uint8_t* file, std::size_t size, DdsInfo* out) {
  *out = DdsInfo{};
  if (!file || size < kHeaderBytes) return DdsCheck::kDamaged;
  DdsInfo info;
  info.height = U32At(file + 12);
  info.width = U32At(file + 16);
  info.fourCC = U32At(file + 84);
  if (std::memcmp(file + 84, "DXT1", 4) == 0) {
    info.glFormat = 0x83F1;
    info.blockSize = 8;
  } else if (std::memcmp(file + 84, "DXT3", 4) == 0) {
    info.glFormat = 0x83F2;
    info.blockSize = 16;
  } else if (std::memcmp(file + 84, "DXT5", 4) == 0) {
    info.glFormat = 0x83F3;
    info.blockSize = 16;
  }
  if (info.width == 0 || info.height == 0 || info.width > kMaxSide || info.height > kMaxSide) {
    *out = info;
    return DdsCheck::kDamaged;
  }
  if (info.blockSize == 0) {
    *out = info;
    return DdsCheck::kUnknownFormat;
  }
  // Partial blocks count as whole: 5 x 5 in DXT1 is 2 x 2 x 8 = 32 bytes. The side limit checked
  // above keeps the product within 32 bits.
  info.blockBytes = ((info.height + 3) / 4) * ((info.width + 3) / 4) * static_cast<std::uint32_t>(info.blockSize);
  *out = info;
  if (size - kHeaderBytes < info.blockBytes) return DdsCheck::kDamaged;
  return DdsCheck::kOk;
}
