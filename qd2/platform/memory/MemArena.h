// A small first-fit arena allocator over one caller-given memory region.
//
// The arena keeps its own bookkeeping at the start of the region and never
// asks the system for more memory.  Blocks are 16-byte aligned and carry a
// 16-byte header; free neighbours are merged on free.  The arena does no
// locking of its own: its owner serialises calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Statistics of one arena, in bytes unless said otherwise.
struct MemArenaInfo {
  size_t arena = 0;     // size of the region the arena manages
  size_t ordblks = 0;   // number of free blocks
  size_t hblkhd = 0;    // always 0: the arena maps nothing itself
  size_t usmblks = 0;   // highest number of bytes ever in use
  size_t uordblks = 0;  // bytes in use, headers included
  size_t fordblks = 0;  // free bytes, headers included
  size_t keepcost = 0;  // size of the free block at the end of the region
};

class MemArena {
 public:
  // Regions of this size or smaller cannot hold an arena.
  static constexpr size_t kMinRegion = 512;
  static constexpr size_t kAlignment = 16;

  // Builds an arena inside [base, base + size).  Null when the region is too
  // small or lies too close to the top of the address space.
  static MemArena* Create(void* base, size_t size);

  // A 16-byte aligned block of at least `bytes` bytes, or null.
  void* Allocate(size_t bytes);
  // Frees a block of this arena (null is ignored).
  void Free(void* block);
  // Resizes a block of this arena, in place when possible, else by moving it
  // within the arena.  Null when there is no room; `block` is then unchanged.
  void* Resize(void* block, size_t bytes);
  // Usable bytes of a block of this arena.
  size_t UsableSize(const void* block) const;

  // True when `p` points into the region this arena manages.
  bool Contains(const void* p) const {
    auto a = reinterpret_cast<uintptr_t>(p);
    return a >= regionBegin_ && a < regionEnd_;
  }

  MemArenaInfo Info() const;
  // Prints the region size, the peak and the current use to `out`.
  void PrintStats(FILE* out) const;

  // Walks every block and checks the headers agree with each other and with
  // the counters; false on the first inconsistency.
  bool CheckConsistency() const;

 private:
  struct Chunk;
  static constexpr int kSmallBins = 62;                 // chunk sizes 32 .. 1008, step 16
  static constexpr int kBinCount = kSmallBins + 4 * 54;  // four sub-bins per power of two
  static constexpr int kBitmapWords = (kBinCount + 63) / 64;

  MemArena() = default;
  static size_t SizeOf(const Chunk* c);
  static Chunk* At(const Chunk* base, ptrdiff_t offset);
  static int BinIndex(size_t chunkSize);
  static size_t ChunkSizeFor(size_t bytes);
  void InsertFree(Chunk* c);
  void Unlink(Chunk* c);
  Chunk* TakeFit(size_t chunkSize);
  void SplitTail(Chunk* c, size_t chunkSize);
  void ReleaseChunk(Chunk* c);
  Chunk* ChunkOf(const void* block) const;

  uintptr_t regionBegin_ = 0;
  uintptr_t regionEnd_ = 0;
  Chunk* first_ = nullptr;
  Chunk* sentinel_ = nullptr;
  size_t inUse_ = 0;
  size_t peak_ = 0;
  size_t freeBytes_ = 0;
  size_t freeCount_ = 0;
  uint64_t bitmap_[kBitmapWords] = {};
  Chunk* bins_[kBinCount] = {};
};
