// A relocated data block seen as bounded records.  References are 4-byte
// fields read by their low 32 bits (the pool lies below 4 GiB); a record,
// reference or text that does not lie wholly inside the block counts as
// absent, so a damaged table can never make a reader leave its block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class BlockView {
 public:
  BlockView() = default;
  BlockView(const void* begin, const void* end)
      : begin_(static_cast<const char*>(begin)), end_(static_cast<const char*>(end)) {}

  bool Empty() const { return begin_ == end_; }
  // True when [p, p + size) lies inside the block.
  bool Holds(const void* p, std::size_t size) const {
    const char* c = static_cast<const char*>(p);
    return begin_ && c >= begin_ && c <= end_ && size <= static_cast<std::size_t>(end_ - c);
  }
  // Record `index` of `size` bytes from `first`; null when outside.
  const char* Record(const void* first, std::size_t index, std::size_t size) const {
    if (!Holds(first, 0) || index > (static_cast<std::size_t>(end_ - static_cast<const char*>(first))) / size) {
      return nullptr;
    }
    const char* r = static_cast<const char*>(first) + index * size;
    return Holds(r, size) ? r : nullptr;
  }
  // Fields of a record the caller took through Record.
  static std::int32_t Int(const char* record, std::size_t offset) {
    std::int32_t v;
    std::memcpy(&v, record + offset, sizeof v);
    return v;
  }
  static std::uint32_t Word(const char* record, std::size_t offset) {
    return static_cast<std::uint32_t>(Int(record, offset));
  }
  // The address a reference names (null for 0); not checked.
  static const char* Ref(const char* record, std::size_t offset) {
    return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(Word(record, offset)));
  }
  // The text a reference names when it is terminated inside the block.
  const char* Text(const char* record, std::size_t offset) const {
    const char* t = Ref(record, offset);
    if (!t || !Holds(t, 0) || t == end_) return nullptr;
    return std::memchr(t, 0, static_cast<std::size_t>(end_ - t)) ? t : nullptr;
  }
  const char* begin() const { return begin_; }
  const char* end() const { return end_; }

 private:
  const char* begin_ = nullptr;
  const char* end_ = nullptr;
};
