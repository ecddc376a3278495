/*
 * Allocates a zeroed byte buffer and checks pointer and range on access, so after a failed
 * allocation reads give 0 and writes do nothing.
 */
#include "CMemory.h"

#include <cstring>

#include "qd2/platform/memory/SysMemory.h"

CMemory::CMemory(std::uint32_t size_) : size(size_) {
  bytes = static_cast<std::uint8_t*>(SysMemAlloc(size));
  if (bytes) std::memset(bytes, 0, size);
}

CMemory::~CMemory() { SysMemFree(bytes); }

void CMemory::clear() {
  if (bytes) std::memset(bytes, 0, size);
}

std::uint32_t CMemory::get(std::uint32_t index) const { return bytes && index < size ? bytes[index] : 0; }

void CMemory::set(std::uint32_t index, std::uint32_t value) {
  // Only the low 8 bits are kept: 300 is stored as 44.
  if (bytes && index < size) bytes[index] = static_cast<std::uint8_t>(value);
}
