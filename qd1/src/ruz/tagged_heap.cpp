#include "ruz/tagged_heap.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define QD_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QD_POOL_ASAN 1
#endif
#endif

#ifdef QD_POOL_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
// Under the address sanitizer every byte of the arena that is not handed out
// (headers, free space, the slack after a request) is poisoned, so a read or
// write past a pool buffer is reported like one past a heap buffer.  The
// pool's own header accesses go through the unchecked helpers below.
#define QD_POOL_UNCHECKED __attribute__((no_sanitize("address")))
#define QD_POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define QD_POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
// The arena is mapped, not allocated: the leak checker would not look in it
// and would report every heap object only a pool object points to.
#define QD_POOL_LEAK_ROOT(p, n) __lsan_register_root_region((p), (n))
#else
#define QD_POOL_UNCHECKED
#define QD_POOL_POISON(p, n) ((void)(p), (void)(n))
#define QD_POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#define QD_POOL_LEAK_ROOT(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr size_t kArenaBytes = size_t{kTaggedHeapUnits} * kTaggedHeapUnit;

// The header unit of a block: magic, length in units, tag.
struct Header {
  uint32_t magic;
  uint32_t units;
  uint8_t tag;
};

// Maps the arena below 4 GiB.  MAP_32BIT places it in the low 2 GiB on
// x86-64; elsewhere a low hint is tried and the result checked.
uint8_t* MapArena() {
  void* p = MAP_FAILED;
#ifdef MAP_32BIT
  p = mmap(nullptr, kArenaBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT,
           -1, 0);
#endif
  if (p == MAP_FAILED) {
    p = mmap(reinterpret_cast<void*>(uintptr_t{0x40000000}), kArenaBytes, PROT_READ | PROT_WRITE,
             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  }
  if (p == MAP_FAILED ||
      reinterpret_cast<uintptr_t>(p) + kArenaBytes > uintptr_t{0xFFFFFFFF}) {
    std::fprintf(stderr, "tagged pool: cannot map %zu bytes below 4 GiB\n", kArenaBytes);
    std::abort();
  }
  return static_cast<uint8_t*>(p);
}

uint8_t* Arena() {
  static uint8_t* const arena = [] {
    uint8_t* a = MapArena();
    QD_POOL_POISON(a, kArenaBytes);
    QD_POOL_LEAK_ROOT(a, kArenaBytes);
    return a;
  }();
  return arena;
}

// Guards every walk and change of the arena; constant-initialised, so it
// exists before any static constructor could allocate.
std::mutex g_lock;

// Header words are aligned, so they are read and written as whole words
// (plain stores: library calls would go through the sanitizer's checks).
typedef uint32_t __attribute__((may_alias)) HeaderWord;

QD_POOL_UNCHECKED HeaderWord* HeaderAt(uint32_t unit) {
  return reinterpret_cast<HeaderWord*>(Arena() + size_t{unit} * kTaggedHeapUnit);
}

QD_POOL_UNCHECKED Header ReadHeader(uint32_t unit) {
  const HeaderWord* w = HeaderAt(unit);
  return Header{w[0], w[1], static_cast<uint8_t>(w[2] & 0xFF)};
}

// The tag is the byte at offset 8 (the low byte of the third word, which
// the header keeps zero otherwise).
QD_POOL_UNCHECKED void WriteHeader(uint32_t unit, uint32_t magic, uint32_t units, uint8_t tag) {
  HeaderWord* w = HeaderAt(unit);
  w[0] = magic;
  w[1] = units;
  w[2] = tag;
}

QD_POOL_UNCHECKED void ClearMagicAndTag(uint32_t unit) {
  HeaderWord* w = HeaderAt(unit);
  w[0] = 0;
  w[2] = 0;
}

uint8_t* DataOf(uint32_t unit) { return Arena() + (size_t{unit} + 1) * kTaggedHeapUnit; }

// The unit of the header in front of `p`, or false when `p` is not the data
// address of a block inside the arena.
bool UnitOf(const void* p, uint32_t* unit) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  uintptr_t base = reinterpret_cast<uintptr_t>(Arena());
  if (a < base + kTaggedHeapUnit || a >= base + kArenaBytes || (a - base) % kTaggedHeapUnit) {
    return false;
  }
  *unit = static_cast<uint32_t>((a - base) / kTaggedHeapUnit) - 1;
  return true;
}

// One step of a walk: a block with a known magic whose length keeps it
// inside the arena.  A zero or overlong length counts as damage too, so no
// walk can loop or leave the arena.
bool ValidBlock(uint32_t unit, const Header& h) {
  if (h.magic != kTaggedHeapFreeMagic && h.magic != kTaggedHeapUsedMagic) return false;
  return h.units >= 1 && h.units <= kTaggedHeapUnits - unit;
}

// Whether a walk from unit 0 reaches `unit`: a block's data that merely looks
// like a header is not a block.
bool IsBlockStart(uint32_t unit) {
  uint32_t u = 0;
  while (u < unit) {
    Header b = ReadHeader(u);
    if (!ValidBlock(u, b)) return false;
    u += b.units;
  }
  return u == unit;
}

}  // namespace

void TaggedHeapStartUp() {
  std::lock_guard<std::mutex> lock(g_lock);
  QD_POOL_POISON(Arena(), kArenaBytes);
  WriteHeader(0, kTaggedHeapFreeMagic, kTaggedHeapUnits, 0);
}

void* TaggedHeapAlloc(size_t size, uint8_t tag, const char* /*label*/) {
  if (size > kArenaBytes) return nullptr;
  const uint32_t n = static_cast<uint32_t>((size + kTaggedHeapUnit - 1) / kTaggedHeapUnit);
  std::lock_guard<std::mutex> lock(g_lock);
  uint32_t unit = 0;
  while (unit < kTaggedHeapUnits) {
    Header h = ReadHeader(unit);
    if (!ValidBlock(unit, h)) return nullptr;
    if (h.magic == kTaggedHeapFreeMagic && h.units >= n + 1) {
      if (h.units > n + 1) WriteHeader(unit + n + 1, kTaggedHeapFreeMagic, h.units - n - 1, 0);
      WriteHeader(unit, kTaggedHeapUsedMagic, n + 1, tag);
      uint8_t* data = DataOf(unit);
      QD_POOL_UNPOISON(data, size);
      return data;
    }
    unit += h.units;
  }
  return nullptr;
}

void TaggedHeapFree(void* p) {
  uint32_t unit;
  if (!UnitOf(p, &unit)) return;
  std::lock_guard<std::mutex> lock(g_lock);
  Header h = ReadHeader(unit);
  if (h.magic != kTaggedHeapUsedMagic || !ValidBlock(unit, h) || !IsBlockStart(unit)) return;
  WriteHeader(unit, kTaggedHeapFreeMagic, h.units, 0);
  QD_POOL_POISON(DataOf(unit), size_t{h.units - 1} * kTaggedHeapUnit);

  // Merge every run of neighbouring free blocks in the arena.
  bool inRun = false;
  uint32_t runStart = 0;
  uint32_t runUnits = 0;
  for (uint32_t u = 0; u < kTaggedHeapUnits;) {
    Header b = ReadHeader(u);
    if (!ValidBlock(u, b)) break;
    if (b.magic == kTaggedHeapFreeMagic) {
      if (!inRun) {
        inRun = true;
        runStart = u;
        runUnits = b.units;
      } else {
        runUnits += b.units;
        WriteHeader(runStart, kTaggedHeapFreeMagic, runUnits, 0);
        ClearMagicAndTag(u);
      }
    } else {
      inRun = false;
    }
    u += b.units;
  }
}

void* TaggedHeapNew(size_t size, const char* label) { return TaggedHeapAlloc(size, kTagObject, label); }

void TaggedHeapDelete(void* p, const char* /*label*/) {
  if (p) TaggedHeapFree(p);
}

std::vector<TaggedHeapBlockInfo> TaggedHeapBlocks(bool* intact) {
  std::vector<TaggedHeapBlockInfo> blocks;
  std::lock_guard<std::mutex> lock(g_lock);
  uint32_t unit = 0;
  while (unit < kTaggedHeapUnits) {
    Header h = ReadHeader(unit);
    if (!ValidBlock(unit, h)) break;
    blocks.push_back({unit, h.units, h.magic == kTaggedHeapUsedMagic, h.tag});
    unit += h.units;
  }
  if (intact) *intact = unit == kTaggedHeapUnits;
  return blocks;
}

const void* TaggedHeapArena() { return Arena(); }

size_t TaggedHeapArenaBytes() { return kArenaBytes; }

int TaggedHeapTagOf(const void* p) {
  uint32_t unit;
  if (!UnitOf(p, &unit)) return -1;
  std::lock_guard<std::mutex> lock(g_lock);
  Header h = ReadHeader(unit);
  return h.magic == kTaggedHeapUsedMagic ? h.tag : -1;
}
