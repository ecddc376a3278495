// The engine's XML reader over fuzz input bytes (no file system needed).
#pragma once

#include <irrlicht.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qdfuzz {

class MemoryCallback : public irr::io::IFileReadCallBack {
 public:
  MemoryCallback(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  int read(void* buffer, int sizeToRead) override {
    const std::size_t n = std::min(size_ - pos_, static_cast<std::size_t>(sizeToRead < 0 ? 0 : sizeToRead));
    if (n > 0) std::memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    return static_cast<int>(n);
  }
  long getSize() const override { return static_cast<long>(size_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace qdfuzz
