// Input: a sprite definition file (a relocatable block).  It is relocated in
// a tagged-pool block as the file buffer does, and its fields are read only
// when the root leaves room for them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/file/sir_block.h"
#include "game/render/sprite_definition.h"
#include "picture/sprite_def.h"
#include "ruz/tagged_heap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (TaggedHeapStartUp(), true);
  (void)started;
  const size_t capacity = SirRelocatedSize(data, size);
  if (capacity == 0 || capacity > (1u << 20)) return 0;
  auto* block = static_cast<uint8_t*>(TaggedHeapAlloc(capacity, kTagFile, "fuzz"));
  if (!block) std::abort();
  std::memcpy(block, data, size);
  const auto* root = static_cast<const uint8_t*>(RelocateSirBlock(block, size, capacity));
  if (root) {
    if (root < block || root > block + capacity) std::abort();
    SpriteDefinition d;
    if (ParseSpriteDefinition(root, capacity - static_cast<size_t>(root - block), &d)) {
      volatile uint32_t sum = uint32_t(d.x) + uint32_t(d.y) + uint32_t(d.width) + uint32_t(d.height) +
                              uint32_t(d.sourceWidth) + uint32_t(d.sourceHeight);
      (void)sum;
    }
  }
  TaggedHeapFree(block);
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  return {picturetool::WriteSpriteDefinition({10, 20, 30, 40, 50, 60}),
          picturetool::WriteSpriteDefinition({1, 2, 3, 4, 5, 6}, sirtool::SirFormat::kSir0)};
}
