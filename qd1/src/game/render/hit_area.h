// Hit-area tables: named vector shapes inside sprite and room files that say
// which part of a picture a point falls into.  A table lives in a loaded,
// relocated block: i32 area count, then 16-byte entries {name pointer at 0,
// shape pointer at 8}.  A shape is an i16 path count, then 4-byte aligned
// paths {u16 kind, u16 n, encoded points} (kind 0 move, 1 lines, 2 curves in
// groups of three).  Points are zigzag-coded deltas from the current point.
//
// The operations trust their table: check it once with CheckHitAreaTable
// when the file is loaded and use none when the check fails.
#pragma once

#include <cstddef>
#include <cstdint>

struct AreaPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// The name of the area that the point {x, y} falls into, or that a square of
// half size `r` around it touches (only when no earlier area contains it);
// null when none.  `names`, when given, is a cursor that receives the name of
// every area tested; `excluded`, when given, a null-terminated list of names
// to skip.
const char* HitTestAreas(const void* table, AreaPoint point, std::int32_t r, const char*** names = nullptr,
                         const char* const* excluded = nullptr);
// The centroid (with `polygon`) or the mean of all points of all areas,
// truncated; (0, 0) without points or for a polygon of no area.
AreaPoint AreaCentre(const void* table, bool polygon);
// Copies the name pointers of all areas to `out` (when given); the count.
std::int32_t ListAreaNames(const void* table, const char** out);

// True when the table at `table` lies wholly within [begin, end): entry and
// name storage, shape pointers, path headers, point streams and curve groups
// (a group count that is not a multiple of three runs past its points).
bool CheckHitAreaTable(const void* table, const void* begin, const void* end);

// The hit-area table of a relocated sprite definition (`size` bytes from its
// root), checked against the block [begin, end); null when it has none or
// the check fails (logged).
const void* SpriteDefinitionHitAreas(const void* root, std::size_t size, const void* begin, const void* end);

namespace hitarea {
// One zigzag code: 0, 1, 2, 3 -> 0, -1, 1, -2.
inline std::int32_t Unzigzag(std::uint32_t v) {
  return (v & 1) ? -static_cast<std::int32_t>((v + 1) / 2) : static_cast<std::int32_t>(v / 2);
}
}  // namespace hitarea
