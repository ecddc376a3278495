// Device-side buffers: plain C heap blocks with counts.
#include "qd2/platform/memory/SysMemory.h"

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<long> g_devBuffers{0};
std::atomic<long> g_devTouches{0};
std::atomic<SysDebugCounter> g_debugCounter{nullptr};

void ReportDev(int delta) {
  // Loads the pointer once, so the test and the call use the same counter even if another thread
  // replaces it. The acquire pairs with the release in SysSetDebugCounter.
  if (SysDebugCounter counter = g_debugCounter.load(std::memory_order_acquire)) counter("Dev", delta);
}

}  // namespace

void* SysDevAlloc(size_t bytes) {
  // A zero size yields null and, like a failed malloc, is neither counted nor reported.
  if (bytes == 0) return nullptr;
  void* block = std::malloc(bytes);
  if (!block) return nullptr;
  g_devBuffers.fetch_add(1, std::memory_order_relaxed);
  ReportDev(+1);
  return block;
}

void SysDevFree(void* block) {
  if (!block) return;
  std::free(block);
  g_devBuffers.fetch_sub(1, std::memory_order_relaxed);
  ReportDev(-1);
}

void SysDevTouch(void*) { g_devTouches.fetch_add(1, std::memory_order_relaxed); }

void SysSetDebugCounter(SysDebugCounter counter) {
  g_debugCounter.store(counter, std::memory_order_release);
}

long SysDevBufferCount() { return g_devBuffers.load(std::memory_order_relaxed); }

void SysResetStatCounter(int index) {
  switch (index) {
    // Buffers still held are forgotten by the count, so freeing them later takes it below zero.
    case 0: g_devBuffers.store(0, std::memory_order_relaxed); break;
    case 1: SysResetMemAllocCount(); break;
    case 3: g_devTouches.store(0, std::memory_order_relaxed); break;
    // Other indexes, 2 among them, are ignored.
    default: break;
  }
}
long SysDevTouchCount() { return g_devTouches.load(std::memory_order_relaxed); }
