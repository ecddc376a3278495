// Input: a sprite definition file (a relocatable block).  It is relocated in
// a tagged-pool block as the file buffer does, and its fields are read only
// when the root leaves room for them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/render/sprite_definition.h"
#include "picture/sprite_def.h"
#include "relocated_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WithRelocatedBlock(data, size, [](const uint8_t* root, size_t bytes) {
    SpriteDefinition d;
    if (ParseSpriteDefinition(root, bytes, &d)) {
      volatile uint32_t sum = uint32_t(d.x) + uint32_t(d.y) + uint32_t(d.width) + uint32_t(d.height) +
                              uint32_t(d.sourceWidth) + uint32_t(d.sourceHeight);
      (void)sum;
    }
  });
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  return {picturetool::WriteSpriteDefinition({10, 20, 30, 40, 50, 60}),
          picturetool::WriteSpriteDefinition({1, 2, 3, 4, 5, 6}, sirtool::SirFormat::kSir0)};
}
