// The pointer fields of relocated blocks.  Records laid over a relocated
// block read their pointer fields through SirPtr, never as native pointers:
// a "SIR0" field is 8 bytes (the address, then its high half), a "SIR1" field
// is 4 bytes holding an address below 4 GiB.  Both keep 4-byte alignment, as
// the stored records do.
#pragma once

#include <cstddef>
#include <cstdint>

template <class T, size_t Bytes = 8>
class SirPtr;

template <class T>
class SirPtr<T, 8> {
 public:
  T* get() const {
    return reinterpret_cast<T*>(static_cast<uintptr_t>((uint64_t{hi_} << 32) | lo_));
  }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return (lo_ | hi_) != 0; }

 private:
  uint32_t lo_;
  uint32_t hi_;
};

template <class T>
class SirPtr<T, 4> {
 public:
  T* get() const { return reinterpret_cast<T*>(static_cast<uintptr_t>(raw_)); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return raw_ != 0; }

 private:
  uint32_t raw_;
};

template <class T>
using SirPtr32 = SirPtr<T, 4>;

static_assert(sizeof(SirPtr<int>) == 8 && alignof(SirPtr<int>) == 4, "SIR0 field layout");
static_assert(sizeof(SirPtr32<int>) == 4 && alignof(SirPtr32<int>) == 4, "SIR1 field layout");
