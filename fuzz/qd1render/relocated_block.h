// Fuzz inputs that are relocatable blocks: copied into a tagged-pool block
// large enough for their relocated form and relocated, as the file buffer
// does; `use(root, bytes from root to the block's end)` runs when that works.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "framework/file/sir_block.h"
#include "ruz/tagged_heap.h"

template <class Use>
void WithRelocatedBlock(const uint8_t* data, size_t size, Use use) {
  static const bool started = (TaggedHeapStartUp(), true);
  (void)started;
  const size_t capacity = SirRelocatedSize(data, size);
  if (capacity == 0 || capacity > (1u << 20)) return;
  auto* block = static_cast<uint8_t*>(TaggedHeapAlloc(capacity, kTagFile, "fuzz"));
  if (!block) std::abort();
  std::memcpy(block, data, size);
  const auto* root = static_cast<const uint8_t*>(RelocateSirBlock(block, size, capacity));
  if (root && root >= block && root <= block + capacity) use(root, capacity - static_cast<size_t>(root - block));
  TaggedHeapFree(block);
}
