// The hash that places an interned string: bytes taken as signed values,
// h = h x 137 + c + 5 (32-bit, wrapping), then h mod 65534.  The table
// builder gives each name this id, or a free one after it on a collision.
#pragma once

#include <cstdint>

inline std::uint16_t GlobalStringHash(const char* name) {
  std::uint32_t h = 0;
  for (const char* p = name; *p; ++p)
    h = h * 137u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*p))) + 5u;
  return static_cast<std::uint16_t>(h % 65534u);
}
