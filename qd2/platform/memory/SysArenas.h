// The pair of arenas behind SysMemAlloc: a main arena for ordinary blocks and
// a large-block arena for blocks of half its size or more, each falling back
// on the other.  Both regions are taken from a region source (the C heap by
// default) at the first allocation and kept for the rest of the process.
//
// The program uses one pair with the sizes of SysMemory.h; tests build small
// pairs of their own.  The type has a constexpr constructor and a trivial
// destructor, so a global pair works before and after static construction.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <mutex>

#include "qd2/platform/memory/MemArena.h"

class SysArenaPair {
 public:
  using RegionSource = void* (*)(size_t bytes);
  enum class Owner { kNone, kMain, kLarge };

  constexpr SysArenaPair(size_t mainSize, size_t largeSize, RegionSource source = nullptr)
      : mainSize_(mainSize), largeSize_(largeSize), source_(source) {}

  // From now on every arena operation takes the lock.
  void EnableLock() { lockEnabled_.store(true, std::memory_order_release); }

  size_t LargeBlockThreshold() const { return largeSize_ / 2; }

  void* Alloc(size_t bytes);
  void Free(void* block);
  void* Realloc(void* block, size_t bytes);

  Owner OwnerOf(const void* block) const;
  long AllocCount() const { return allocCount_.load(std::memory_order_relaxed); }
  void ResetAllocCount() { allocCount_.store(0, std::memory_order_relaxed); }
  // Statistics of the main arena; false while it does not exist.
  bool MainInfo(MemArenaInfo* info);
  void PrintMainStats(FILE* out);

 private:
  class Guard;
  void CreateArenas();
  MemArena* ArenaOf(const void* block) const;

  size_t mainSize_;
  size_t largeSize_;
  RegionSource source_;
  std::atomic<bool> lockEnabled_{false};
  std::mutex lock_;
  bool created_ = false;
  MemArena* main_ = nullptr;
  MemArena* large_ = nullptr;
  std::atomic<long> allocCount_{0};
};
