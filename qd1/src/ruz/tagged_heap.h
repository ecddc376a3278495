// The tagged pool: a first-fit allocator over 32-byte units in one arena that
// lives for the whole process.  Every game module, every table loaded from the
// data archive and every whole file read into memory is allocated here.
//
// The arena lies below 4 GiB, so an address inside it fits a 4-byte field of
// a relocated data block exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// Tags: what kind of memory a block holds.
enum : uint8_t {
  kTagWork = 0,      // plain working buffers
  kTagFile = 1,      // whole files read from the archive
  kTagObject = 254,  // objects and tables made through TaggedHeapNew
};

constexpr uint32_t kTaggedHeapUnit = 32;
constexpr uint32_t kTaggedHeapUnits = 0x58000;
constexpr uint32_t kTaggedHeapFreeMagic = 0x548A424C;
constexpr uint32_t kTaggedHeapUsedMagic = 0xD4A88C21;

// Makes the whole arena one free block: the pool's part of the game fiber's
// start-up step (the program's start-up hook calls it once, before any
// allocation).  Calling it again forgets every block.
void TaggedHeapStartUp();

// Memory for at least `size` bytes, 32-byte aligned, or null when no free
// block is long enough.  The label is accepted and not stored.
void* TaggedHeapAlloc(size_t size, uint8_t tag, const char* label);
// Returns a block.  A pointer whose header is not marked used is ignored, so
// a second free of the same pointer changes nothing, and so does a pointer
// into a block's data.  Must not be given null.
void TaggedHeapFree(void* p);
void* TaggedHeapNew(size_t size, const char* label);
// TaggedHeapFree for a non-null pointer.
void TaggedHeapDelete(void* p, const char* label);

// Inspection for diagnostics and tests.
struct TaggedHeapBlockInfo {
  uint32_t unit;   // first unit (the header)
  uint32_t units;  // length in units, header included
  bool used;
  uint8_t tag;
};
// The blocks from unit 0 in order, as far as the walk gets; `intact` (when
// given) says whether the walk reached the arena's end.
std::vector<TaggedHeapBlockInfo> TaggedHeapBlocks(bool* intact = nullptr);
// The arena's first byte and its size in bytes.
const void* TaggedHeapArena();
size_t TaggedHeapArenaBytes();
// The tag of a block handed out by TaggedHeapAlloc, or -1 when `p` is not the
// start of a used block's memory.
int TaggedHeapTagOf(const void* p);

template <class T>
void* TaggedHeapMostDerived(T* obj) {
  if constexpr (std::is_polymorphic_v<T>) {
    return dynamic_cast<void*>(obj);
  } else {
    return obj;
  }
}

// Module factory: makes an `Impl` in the pool with the given label (normally
// the class name) and returns it, or null when the pool is exhausted.  If the
// constructor throws, the memory goes back to the pool before the exception
// continues.
template <class Impl, class... Args>
Impl* TaggedHeapCreate(const char* label, Args&&... args) {
  void* p = TaggedHeapNew(sizeof(Impl), label);
  if (!p) return nullptr;
  try {
    return new (p) Impl(std::forward<Args>(args)...);
  } catch (...) {
    TaggedHeapDelete(p, label);
    throw;
  }
}

// Destroys an object made by TaggedHeapCreate (null is ignored): runs its
// destructor, returns its memory and clears the owner's pointer.
template <class T>
void TaggedHeapDestroy(T*& obj, const char* label) {
  if (!obj) return;
  void* block = TaggedHeapMostDerived(obj);
  obj->~T();
  TaggedHeapDelete(block, label);
  obj = nullptr;
}
