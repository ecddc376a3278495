/*
 * Manages one fixed region as a row of chunks that touch each other, with the free ones also
 * listed in bins by size. Allocate takes a chunk from the bins and SplitTail returns the surplus;
 * Free and SplitTail both end in ReleaseChunk, which merges neighbours and files the result. A
 * bitmap with one bit per bin lets the search skip empty bins. Each chunk's flags, its successor's
 * kPrevInUse and the byte counters must change together, which is what CheckConsistency verifies.
 */
#include "qd2/platform/memory/MemArena.h"

#include <cstdlib>
#include <cstring>
#include <new>

// Every chunk starts with a 16-byte header: the size of the previous chunk
// (valid only while that chunk is free) and this chunk's size with two flag
// bits.  Free chunks keep their list links in the payload.  A zero-sized
// in-use sentinel closes the region, so the last real chunk always has a
// neighbour.  No two free chunks are ever adjacent.
struct MemArena::Chunk {
  size_t prevSize;
  size_t head;
  Chunk* next;  // free chunks only
  Chunk* prev;  // free chunks only
};

namespace {

constexpr size_t kInUse = 1;
constexpr size_t kPrevInUse = 2;
// Chunk sizes are multiples of 16, so the low four bits of head are free for flags.
constexpr size_t kFlags = 15;
constexpr size_t kHeader = 16;
// Room for the header and the two list links a free chunk needs.
constexpr size_t kMinChunk = 32;

[[noreturn]] void ArenaFault(const char* what, const void* p) {
  std::fprintf(stderr, "memory arena: %s (%p)\n", what, p);
  std::abort();
}

}  // namespace

size_t MemArena::SizeOf(const Chunk* c) { return c->head & ~kFlags; }

MemArena::Chunk* MemArena::At(const Chunk* base, ptrdiff_t offset) {
  return reinterpret_cast<Chunk*>(const_cast<char*>(reinterpret_cast<const char*>(base)) + offset);
}

MemArena* MemArena::Create(void* base, size_t size) {
  if (!base || size <= kMinRegion) return nullptr;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(base);
  if (begin > UINTPTR_MAX - size) return nullptr;  // wraps the address space
  const uintptr_t end = begin + size;

  const uintptr_t self = (begin + kAlignment - 1) & ~uintptr_t{kAlignment - 1};
  const uintptr_t chunks = (self + sizeof(MemArena) + kAlignment - 1) & ~uintptr_t{kAlignment - 1};
  const uintptr_t sentinel = (end & ~uintptr_t{kAlignment - 1}) - kHeader;
  // The first test keeps the subtraction from wrapping. Regions somewhat above kMinRegion still
  // fail here, since the bin table alone takes over 2000 bytes.
  if (sentinel < chunks || sentinel - chunks < kMinChunk) return nullptr;

  MemArena* arena = new (reinterpret_cast<void*>(self)) MemArena();
  arena->regionBegin_ = begin;
  arena->regionEnd_ = end;
  arena->first_ = reinterpret_cast<Chunk*>(chunks);
  arena->sentinel_ = reinterpret_cast<Chunk*>(sentinel);
  const size_t firstSize = sentinel - chunks;
  arena->first_->prevSize = 0;
  // The first chunk claims a predecessor in use, so ReleaseChunk never looks before the region;
  // the sentinel's kInUse stops merging at the other end.
  arena->first_->head = firstSize | kPrevInUse;
  arena->sentinel_->prevSize = firstSize;
  arena->sentinel_->head = kInUse;
  arena->InsertFree(arena->first_);
  return arena;
}

// Below 1024 each size has its own bin: 32 gives 0 and 1008 gives 61. Above, each power of two is
// cut in four by the two bits after the top one: 1024 gives 62, and 1536 (k = 10, sub = 2) gives
// 64.
int MemArena::BinIndex(size_t chunkSize) {
  if (chunkSize < 1024) return static_cast<int>(chunkSize >> 4) - 2;
  const int k = 63 - __builtin_clzll(static_cast<unsigned long long>(chunkSize));
  const int sub = static_cast<int>((chunkSize >> (k - 2)) & 3);
  return kSmallBins + (k - 10) * 4 + sub;
}

// Adds the header and rounds up to 16: 100 bytes need a chunk of 128, and 0 bytes still get the
// minimum of 32. A result of 0 means the request is too large to round without wrapping.
size_t MemArena::ChunkSizeFor(size_t bytes) {
  if (bytes > SIZE_MAX - 64) return 0;
  const size_t s = (bytes + kHeader + kAlignment - 1) & ~(kAlignment - 1);
  return s < kMinChunk ? kMinChunk : s;
}

void MemArena::InsertFree(Chunk* c) {
  const size_t size = SizeOf(c);
  const int bin = BinIndex(size);
  c->prev = nullptr;
  c->next = bins_[bin];
  if (c->next) c->next->prev = c;
  bins_[bin] = c;
  bitmap_[bin >> 6] |= uint64_t{1} << (bin & 63);
  freeBytes_ += size;
  ++freeCount_;
}

// Finds the bin from the chunk's size, so it must run before head is changed.
void MemArena::Unlink(Chunk* c) {
  const size_t size = SizeOf(c);
  const int bin = BinIndex(size);
  if (c->prev) c->prev->next = c->next;
  else bins_[bin] = c->next;
  if (c->next) c->next->prev = c->prev;
  if (!bins_[bin]) bitmap_[bin >> 6] &= ~(uint64_t{1} << (bin & 63));
  freeBytes_ -= size;
  --freeCount_;
}

MemArena::Chunk* MemArena::TakeFit(size_t chunkSize) {
  int bin = BinIndex(chunkSize);
  if (bin >= kBinCount) return nullptr;
  // Small bins hold one size each; a large bin spans sizes, so look for a
  // chunk big enough in it first.
  for (Chunk* c = bins_[bin]; c; c = c->next) {
    if (SizeOf(c) >= chunkSize) {
      Unlink(c);
      return c;
    }
  }
  // Any chunk of a higher bin fits.
  for (int b = bin + 1; b < kBinCount;) {
    // Shifting drops the bins below b, so the count of trailing zeros is the distance to the next
    // filled bin. An empty word moves b to the start of the next one, for example from 70 to 128.
    const uint64_t word = bitmap_[b >> 6] >> (b & 63);
    if (word) {
      b += __builtin_ctzll(word);
      Chunk* c = bins_[b];
      Unlink(c);
      return c;
    }
    b = (b | 63) + 1;
  }
  return nullptr;
}

// Frees a chunk: merges it with free neighbours and files it in its bin.
void MemArena::ReleaseChunk(Chunk* c) {
  size_t size = SizeOf(c);
  // prevSize may be read only when this flag is clear; otherwise it is not kept up to date.
  if (!(c->head & kPrevInUse)) {
    Chunk* p = At(c, -static_cast<ptrdiff_t>(c->prevSize));
    Unlink(p);
    size += SizeOf(p);
    c = p;
  }
  Chunk* n = At(c, size);
  if (!(n->head & kInUse)) {
    Unlink(n);
    size += SizeOf(n);
    n = At(c, size);
  }
  c->head = size | kPrevInUse;  // a free chunk's predecessor is always in use
  n->prevSize = size;
  n->head &= ~kPrevInUse;
  InsertFree(c);
}

// Cuts `c` (in use or about to be) down to chunkSize and frees the tail when
// it is big enough to be a chunk of its own.
void MemArena::SplitTail(Chunk* c, size_t chunkSize) {
  const size_t size = SizeOf(c);
  // A remainder under 32 bytes cannot hold the list links, so it stays with the block: 112 cut to
  // 96 remains 112.
  if (size - chunkSize < kMinChunk) return;
  Chunk* tail = At(c, chunkSize);
  // Marking c as in use keeps ReleaseChunk from merging the tail straight back into it. A free
  // chunk behind the tail is still merged.
  tail->head = (size - chunkSize) | kPrevInUse;
  c->head = chunkSize | (c->head & kFlags);
  ReleaseChunk(tail);
}

// Steps back from a block to its header, and aborts the program when the address or header cannot
// belong to a block in use.
MemArena::Chunk* MemArena::ChunkOf(const void* block) const {
  const uintptr_t a = reinterpret_cast<uintptr_t>(block);
  if (a % kAlignment != 0 || a < reinterpret_cast<uintptr_t>(first_) + kHeader ||
      a > reinterpret_cast<uintptr_t>(sentinel_))
    ArenaFault("block outside the arena", block);
  Chunk* c = reinterpret_cast<Chunk*>(a - kHeader);
  if (!(c->head & kInUse) || SizeOf(c) < kMinChunk) ArenaFault("block not in use", block);
  return c;
}

void* MemArena::Allocate(size_t bytes) {
  const size_t chunkSize = ChunkSizeFor(bytes);
  if (chunkSize == 0) return nullptr;
  Chunk* c = TakeFit(chunkSize);
  if (!c) return nullptr;
  SplitTail(c, chunkSize);
  c->head |= kInUse;
  const size_t size = SizeOf(c);
  At(c, size)->head |= kPrevInUse;
  // Counts the real chunk size, surplus included, because Free subtracts the same figure.
  inUse_ += size;
  if (inUse_ > peak_) peak_ = inUse_;
  return reinterpret_cast<char*>(c) + kHeader;
}

void MemArena::Free(void* block) {
  if (!block) return;
  Chunk* c = ChunkOf(block);
  inUse_ -= SizeOf(c);
  At(c, SizeOf(c))->head &= ~kPrevInUse;
  // If the chunk merges into its predecessor, this old header stays behind in free space; the
  // cleared bit lets ChunkOf refuse a second free while the header is intact.
  c->head &= ~kInUse;
  ReleaseChunk(c);
}

// The block must not be null, as ChunkOf would abort; SysArenaPair::Realloc turns that case into
// an allocation. Zero bytes shrinks the block to the smallest chunk and keeps it.
void* MemArena::Resize(void* block, size_t bytes) {
  const size_t chunkSize = ChunkSizeFor(bytes);
  if (chunkSize == 0) return nullptr;
  Chunk* c = ChunkOf(block);
  const size_t old = SizeOf(c);
  if (chunkSize <= old) {
    SplitTail(c, chunkSize);
    inUse_ -= old - SizeOf(c);
    return block;
  }
  Chunk* n = At(c, old);
  // Grows into a free successor. The sentinel counts as in use, so it is never absorbed.
  if (!(n->head & kInUse) && old + SizeOf(n) >= chunkSize) {
    const size_t grown = old + SizeOf(n);
    Unlink(n);
    c->head = grown | (c->head & kFlags);
    // The chunk after the absorbed one had a free predecessor until now; SplitTail clears the flag
    // again if it leaves a tail.
    At(c, grown)->head |= kPrevInUse;
    SplitTail(c, chunkSize);
    inUse_ += SizeOf(c) - old;
    if (inUse_ > peak_) peak_ = inUse_;
    return block;
  }
  void* moved = Allocate(bytes);
  if (!moved) return nullptr;
  // Copies the whole old payload, which fits because this path is reached only when the new chunk
  // is larger. The old block is freed last, so a failed Allocate leaves it intact.
  std::memcpy(moved, block, old - kHeader);
  Free(block);
  return moved;
}

size_t MemArena::UsableSize(const void* block) const { return SizeOf(ChunkOf(block)) - kHeader; }

MemArenaInfo MemArena::Info() const {
  MemArenaInfo info;
  info.arena = regionEnd_ - regionBegin_;
  info.ordblks = freeCount_;
  info.usmblks = peak_;
  info.uordblks = inUse_;
  info.fordblks = freeBytes_;
  // The sentinel's prevSize holds a valid size only while the last chunk is free.
  info.keepcost = (sentinel_->head & kPrevInUse) ? 0 : sentinel_->prevSize;
  return info;
}

void MemArena::PrintStats(FILE* out) const {
  std::fprintf(out, "max system bytes = %10zu\n", regionEnd_ - regionBegin_);
  std::fprintf(out, "system bytes     = %10zu\n", regionEnd_ - regionBegin_);
  std::fprintf(out, "in use bytes     = %10zu\n", inUse_);
  std::fprintf(out, "peak use bytes   = %10zu\n", peak_);
  std::fprintf(out, "free blocks      = %10zu\n", freeCount_);
}

// Walks the chunks by address and compares the totals with the counters; the bin lists and the
// bitmap are not checked.
bool MemArena::CheckConsistency() const {
  size_t used = 0, freeBytes = 0, freeCount = 0;
  bool prevInUse = true;
  const Chunk* c = first_;
  while (c != sentinel_) {
    const size_t size = SizeOf(c);
    if (size < kMinChunk || size % kAlignment != 0) return false;
    // Keeps a damaged size from leading the walk past the sentinel.
    if (reinterpret_cast<uintptr_t>(c) + size > reinterpret_cast<uintptr_t>(sentinel_)) return false;
    if (((c->head & kPrevInUse) != 0) != prevInUse) return false;
    const bool inUse = (c->head & kInUse) != 0;
    const Chunk* n = reinterpret_cast<const Chunk*>(reinterpret_cast<const char*>(c) + size);
    if (inUse) {
      used += size;
    } else {
      if (!prevInUse) return false;  // two free neighbours
      if (n->prevSize != size) return false;
      freeBytes += size;
      ++freeCount;
    }
    prevInUse = inUse;
    c = n;
  }
  if (((sentinel_->head & kPrevInUse) != 0) != prevInUse) return false;
  return used == inUse_ && freeBytes == freeBytes_ && freeCount == freeCount_;
}
