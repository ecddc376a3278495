// A relocatable block written by the project's writers, copied into a
// tagged-pool block and relocated as the file buffer does.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/file/sir_block.h"
#include "ruz/tagged_heap.h"

namespace qdtest {

class RelocatedCopy {
 public:
  explicit RelocatedCopy(const std::string& bytes) {
    capacity_ = SirRelocatedSize(bytes.data(), bytes.size());
    block_ = static_cast<unsigned char*>(TaggedHeapAlloc(capacity_ ? capacity_ : 1, kTagFile, "test"));
    std::memcpy(block_, bytes.data(), bytes.size());
    root_ = capacity_ ? RelocateSirBlock(block_, bytes.size(), capacity_) : nullptr;
  }
  ~RelocatedCopy() { TaggedHeapFree(block_); }
  RelocatedCopy(const RelocatedCopy&) = delete;
  RelocatedCopy& operator=(const RelocatedCopy&) = delete;

  void* root() const { return root_; }
  unsigned char* begin() const { return block_; }
  unsigned char* end() const { return block_ + capacity_; }
  std::size_t rootBytes() const { return static_cast<std::size_t>(end() - static_cast<unsigned char*>(root_)); }

 private:
  unsigned char* block_ = nullptr;
  std::size_t capacity_ = 0;
  void* root_ = nullptr;
};

}  // namespace qdtest
