// The program's allocator (SysMemory.h) on the C heap for the bindings fuzz
// target, so that the address sanitizer sees every block the scripts' Lua
// state and image buffers use (the arenas hide them inside one region).  The
// total the arenas would hold is the budget: past it an allocation fails as
// it does in the program when the arenas are full.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qd2/platform/memory/SysMemory.h"

namespace {

constexpr size_t kBudget = kSysMainArenaSize + kSysLargeArenaSize;
constexpr size_t kHeader = 16;  // the block's size, keeping the alignment
std::atomic<size_t> g_used{0};
std::atomic<long> g_count{0};

size_t SizeOf(void* block) {
  size_t n;
  std::memcpy(&n, static_cast<char*>(block) - kHeader, sizeof n);
  return n;
}

bool Reserve(size_t bytes) {
  size_t used = g_used.load();
  do {
    if (bytes > kBudget - used) return false;
  } while (!g_used.compare_exchange_weak(used, used + bytes));
  return true;
}

void* Wrap(void* raw, size_t bytes) {
  std::memcpy(raw, &bytes, sizeof bytes);
  return static_cast<char*>(raw) + kHeader;
}

}  // namespace

void SysAllocatorLockInit() {}

void* SysMemAlloc(size_t bytes) {
  if (bytes > kBudget || !Reserve(bytes)) return nullptr;
  void* raw = std::malloc(bytes + kHeader);
  if (!raw) {
    g_used -= bytes;
    return nullptr;
  }
  ++g_count;
  return Wrap(raw, bytes);
}

void SysMemFree(void* block) {
  if (!block) return;
  g_used -= SizeOf(block);
  --g_count;
  std::free(static_cast<char*>(block) - kHeader);
}

void* SysMemRealloc(void* block, size_t bytes) {
  if (!block) return SysMemAlloc(bytes);
  const size_t old = SizeOf(block);
  if (bytes > old && (bytes > kBudget || !Reserve(bytes - old))) return nullptr;
  void* raw = std::realloc(static_cast<char*>(block) - kHeader, bytes + kHeader);
  if (!raw) {
    if (bytes > old) g_used -= bytes - old;
    return nullptr;
  }
  if (bytes < old) g_used -= old - bytes;
  return Wrap(raw, bytes);
}

bool SysMemOwns(const void* block) { return block != nullptr; }
long SysMemAllocCount() { return g_count.load(); }
void SysResetMemAllocCount() { g_count = 0; }
bool SysMemMainInfo(MemArenaInfo*) { return false; }
void SysMemPrintMainStats(FILE*) {}
