#include "qd2/platform/memory/SysArenas.h"

#include <cstdlib>
#include <utility>

class SysArenaPair::Guard {
 public:
  explicit Guard(SysArenaPair& pair)
      : lock_(pair.lockEnabled_.load(std::memory_order_acquire) ? &pair.lock_ : nullptr) {
    if (lock_) lock_->lock();
  }
  ~Guard() {
    if (lock_) lock_->unlock();
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  std::mutex* lock_;
};

void SysArenaPair::CreateArenas() {
  created_ = true;
  RegionSource source = source_ ? source_ : &std::malloc;
  // Main region first.  A region the source cannot give, or one the arena
  // cannot manage, leaves that arena out; allocations then use the other.
  void* mainRegion = source(mainSize_);
  void* largeRegion = source(largeSize_);
  main_ = MemArena::Create(mainRegion, mainSize_);
  large_ = MemArena::Create(largeRegion, largeSize_);
}

MemArena* SysArenaPair::ArenaOf(const void* block) const {
  if (main_ && main_->Contains(block)) return main_;
  if (large_ && large_->Contains(block)) return large_;
  return nullptr;
}

void* SysArenaPair::Alloc(size_t bytes) {
  allocCount_.fetch_add(1, std::memory_order_relaxed);
  Guard guard(*this);
  if (!created_) CreateArenas();
  MemArena* first = main_;
  MemArena* second = large_;
  if (bytes >= LargeBlockThreshold()) std::swap(first, second);
  void* block = first ? first->Allocate(bytes) : nullptr;
  if (!block && second) block = second->Allocate(bytes);
  return block;
}

void SysArenaPair::Free(void* block) {
  if (!block) return;
  allocCount_.fetch_sub(1, std::memory_order_relaxed);
  {
    Guard guard(*this);
    if (MemArena* arena = ArenaOf(block)) {
      arena->Free(block);
      return;
    }
  }
  // Not ours (allocated by the C heap before or beside us): give it back there.
  std::free(block);
}

void* SysArenaPair::Realloc(void* block, size_t bytes) {
  if (!block) return Alloc(bytes);
  {
    Guard guard(*this);
    if (MemArena* arena = ArenaOf(block)) return arena->Resize(block, bytes);
  }
  return std::realloc(block, bytes ? bytes : 1);
}

SysArenaPair::Owner SysArenaPair::OwnerOf(const void* block) const {
  // The regions never move once made, so no lock is needed to compare.
  if (main_ && main_->Contains(block)) return Owner::kMain;
  if (large_ && large_->Contains(block)) return Owner::kLarge;
  return Owner::kNone;
}

bool SysArenaPair::MainInfo(MemArenaInfo* info) {
  Guard guard(*this);
  if (!main_) return false;
  *info = main_->Info();
  return true;
}

void SysArenaPair::PrintMainStats(FILE* out) {
  Guard guard(*this);
  if (main_) main_->PrintStats(out);
}
