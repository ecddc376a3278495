// Bytes the program holds on the heap right now: the sanitizer's count in a
// sanitized build, glibc's statistics otherwise.  For tests that check that
// memory returns to where it was, not for exact sizes.
#pragma once

#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QD_TEST_HEAP_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QD_TEST_HEAP_ASAN 1
#endif

#ifdef QD_TEST_HEAP_ASAN
// From the sanitizer runtime's allocator interface (gcc installs no header
// for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace qdtest {

inline std::size_t HeapBytesInUse() {
#ifdef QD_TEST_HEAP_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

}  // namespace qdtest
