// The leading fields of a sprite definition file (".dat" beside a picture,
// a relocatable block), little-endian i32s: x, y, width, height, source
// width, source height; then the hit-area pointer, read by hit_area.h.
#pragma once

#include <cstddef>
#include <cstdint>

struct SpriteDefinition {
  std::int32_t x, y, width, height, sourceWidth, sourceHeight;
};

// The fields of a definition block in memory (`size` bytes from `root`);
// false when the block is too short for them.
bool ParseSpriteDefinition(const void* root, std::size_t size, SpriteDefinition* out);
