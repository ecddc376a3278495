// The global operator new and delete of the program, on SysMemAlloc.
//
// Linked only into the program and its own tests.  Running out of memory ends
// the program with a message instead of handing a null pointer to code that
// would dereference it.  Blocks the arenas do not own (over-aligned blocks,
// anything that came from the C heap) are returned to the C heap.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "qd2/platform/memory/SysMemory.h"

namespace {

[[noreturn]] void OutOfMemory(size_t bytes) {
  std::fprintf(stderr, "Fatal Error: out of memory (%zu bytes requested).\n", bytes);
  std::fflush(stderr);
  std::_Exit(EXIT_FAILURE);
}

void* NewBlock(size_t bytes) {
  void* block = SysMemAlloc(bytes);
  if (!block) OutOfMemory(bytes);
  return block;
}

void* NewAligned(size_t bytes, std::align_val_t align) {
  const size_t alignment = static_cast<size_t>(align);
  if (alignment <= kSysMemAlignment) return NewBlock(bytes);
  // Over-aligned types are rare; the C heap serves them.
  const size_t rounded = (bytes + alignment - 1) / alignment * alignment;
  void* block = std::aligned_alloc(alignment, rounded ? rounded : alignment);
  if (!block) OutOfMemory(bytes);
  return block;
}

}  // namespace

void* operator new(size_t bytes) { return NewBlock(bytes); }
void* operator new[](size_t bytes) { return NewBlock(bytes); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return SysMemAlloc(bytes); }
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept { return SysMemAlloc(bytes); }
void* operator new(size_t bytes, std::align_val_t align) { return NewAligned(bytes, align); }
void* operator new[](size_t bytes, std::align_val_t align) { return NewAligned(bytes, align); }

void operator delete(void* block) noexcept { SysMemFree(block); }
void operator delete[](void* block) noexcept { SysMemFree(block); }
void operator delete(void* block, size_t) noexcept { SysMemFree(block); }
void operator delete[](void* block, size_t) noexcept { SysMemFree(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { SysMemFree(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { SysMemFree(block); }
void operator delete(void* block, std::align_val_t) noexcept { SysMemFree(block); }
void operator delete[](void* block, std::align_val_t) noexcept { SysMemFree(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { SysMemFree(block); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { SysMemFree(block); }
