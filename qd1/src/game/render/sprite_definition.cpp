/*
 * Copies the fields bytewise, so `root` needs no alignment; on failure `out` stays untouched.
 */
#include "game/render/sprite_definition.h"

#include <cstring>

bool ParseSpriteDefinition(const void* root, std::size_t size, SpriteDefinition* out) {
  if (!root || size < sizeof(SpriteDefinition)) return false;
  std::memcpy(out, root, sizeof(SpriteDefinition));
  return true;
}
