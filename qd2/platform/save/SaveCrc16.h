// The checksum every save file carries: CRC-16/CCITT-FALSE (polynomial
// 0x1021, initial value 0xFFFF, not reflected, no final XOR).  The check
// value of "123456789" is 0x29B1; no bytes give 0xFFFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

uint16_t SaveCrc16(const void* data, size_t size);
inline uint16_t SaveCrc16(const std::string& data) { return SaveCrc16(data.data(), data.size()); }
