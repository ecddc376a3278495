// Sprite definition files (".dat" beside a picture) as relocatable blocks:
// the root record is x, y, width, height, source width, source height (i32)
// and the pointer to the hit-area block (null here).
#pragma once

#include <cstdint>
#include <string>

#include "sir/sir_writer.h"

namespace picturetool {

struct SpriteDefinitionSource {
  std::int32_t x = 0, y = 0, width = 0, height = 0, sourceWidth = 0, sourceHeight = 0;
};

inline std::string WriteSpriteDefinition(const SpriteDefinitionSource& d,
                                         sirtool::SirFormat format = sirtool::SirFormat::kSir1, bool padded = true) {
  sirtool::SirWriter w;
  const sirtool::SirWriter::Label root = w.Here();
  for (std::int32_t v : {d.x, d.y, d.width, d.height, d.sourceWidth, d.sourceHeight}) w.I32(v);
  w.Null();
  w.Root(root);
  return w.Finish(format, padded);
}

}  // namespace picturetool
