// Checks of relocated script images and message blocks, and reads of their
// 4- and 8-byte address fields.  Everything the interpreter follows later is
// proven to lie inside the image here.
#pragma once

#include <cstdint>
#include <cstring>

namespace epuimage {

inline uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
// A "SIR1" address field.
inline const uint8_t* Addr32(const uint8_t* p) {
  return reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(U32(p)));
}
// An expanded "SIR0" address field.
inline const uint8_t* Addr64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(v));
}

// Null, or an explanation of why the image (relocated at `base`, `size`
// bytes, root `root`) is refused.
const char* CheckScriptImage(const uint8_t* base, uint32_t size, const uint8_t* root);
// The same for a relocated message block.
const char* CheckMessageBlock(const uint8_t* base, uint32_t size, const uint8_t* root);

}  // namespace epuimage
