/*
 * Computes the checksum one byte at a time from a table built on the first call and shared by
 * later ones.
 */
#include "SaveCrc16.h"

#include <array>

namespace {

std::array<uint16_t, 256> MakeTable() {
  std::array<uint16_t, 256> table{};
  // Entry 1 starts as 0x0100; seven shifts make 0x8000, and the eighth yields 0x1021.
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t crc = static_cast<uint16_t>(i << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    table[i] = crc;
  }
  return table;
}

}  // namespace

uint16_t SaveCrc16(const void* data, size_t size) {
  static const std::array<uint16_t, 256> table = MakeTable();
  const auto* p = static_cast<const unsigned char*>(data);
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < size; ++i)
    crc = static_cast<uint16_t>((crc << 8) ^ table[((crc >> 8) ^ p[i]) & 0xFF]);
  return crc;
}
