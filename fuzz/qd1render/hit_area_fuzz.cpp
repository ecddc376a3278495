// Input: a sprite definition file (a relocatable block) with a hit-area
// table.  It is relocated as the file buffer does; a table that passes the
// load checks is then tested with points, centred and listed.
#include <cstdint>
#include <string>
#include <vector>

#include "game/render/hit_area.h"
#include "picture/sprite_def.h"
#include "relocated_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WithRelocatedBlock(data, size, [](const uint8_t* root, size_t bytes) {
    const void* table = SpriteDefinitionHitAreas(root, bytes, root, root + bytes);
    if (!table) return;
    volatile std::uint32_t sink = 0;  // wraps: only keeps the reads alive
    for (const AreaPoint p : {AreaPoint{0, 0}, AreaPoint{5, 5}, AreaPoint{-3, 40}, AreaPoint{32767, -32768}}) {
      const char* name = HitTestAreas(table, p, 4);
      sink = sink + static_cast<std::uint32_t>(name ? name[0] : 0);
    }
    sink = sink + static_cast<std::uint32_t>(AreaCentre(table, true).x) +
           static_cast<std::uint32_t>(AreaCentre(table, false).y);
    std::vector<const char*> names(static_cast<std::size_t>(ListAreaNames(table, nullptr)));
    ListAreaNames(table, names.data());
    for (const char* n : names) sink = sink + static_cast<std::uint32_t>(n[0]);
    (void)sink;
  });
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  using picturetool::AreaPathSource;
  using picturetool::HitAreaSource;
  using picturetool::PointEncoding;
  picturetool::SpriteDefinitionSource d{0, 0, 32, 32, 32, 32};
  d.areas = {picturetool::RectangleArea("door", 1, 2, 20, 10),
             HitAreaSource{"curve", {{0, {{5, 5}}}, {2, {{90, 5}, {-400, 8}, {5, 30}}, PointEncoding::kWords}}},
             HitAreaSource{"empty", {}}};
  picturetool::SpriteDefinitionSource bytes = d;
  bytes.areas[0].paths[1].encoding = PointEncoding::kBytes;
  return {picturetool::WriteSpriteDefinition(d), picturetool::WriteSpriteDefinition(d, sirtool::SirFormat::kSir0),
          picturetool::WriteSpriteDefinition(bytes)};
}
