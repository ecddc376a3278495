// A zero-filled byte buffer that scripts use as a raw image ("memory").  The
// bytes come from the program's allocator; when that fails `bytes` is null
// while `size` keeps the requested count, and every function refuses it.
#pragma once

#include <irrlicht.h>

#include <cstdint>

class CMemory : public virtual irr::IReferenceCounted {
 public:
  explicit CMemory(std::uint32_t size_);
  ~CMemory() override;
  CMemory(const CMemory&) = delete;
  CMemory& operator=(const CMemory&) = delete;

  // Sets every byte to 0.
  void clear();
  // Byte access for scripts: an index outside the buffer reads 0 and stores
  // nothing.
  std::uint32_t get(std::uint32_t index) const;
  void set(std::uint32_t index, std::uint32_t value);
  std::uint32_t getSize() const { return size; }

  std::uint8_t* bytes = nullptr;
  std::uint32_t size = 0;
};
