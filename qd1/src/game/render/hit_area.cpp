/*
 * Hit-tests, measures and validates tables of named outline shapes held in a relocated memory
 * block. HitTestAreas, AreaCentre and CheckHitAreaTable send their shapes through WalkShape, which
 * decodes the point stream and hands points and edges to the caller's lambdas. With an end pointer
 * the walk is strict and bounded; with null it reads without limit, so a table has to pass
 * CheckHitAreaTable before the query functions see it. Results are name pointers into the block
 * and stay valid only as long as it does.
 */
#include "game/render/hit_area.h"

#include <cstring>
#include <limits>
#include <vector>

#include "framework/system/log.h"

namespace {

using hitarea::Unzigzag;

constexpr std::size_t kEntryBytes = 16;

// memcpy lets the value sit at any alignment, which a plain pointer cast would not allow.
std::uint32_t Low32(const std::uint8_t* at) {
  std::uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}
// The stored address is 32 bits wide and is zero-extended, so on a 64-bit build the block must lie
// below 4 GiB.
const std::uint8_t* PointerAt(const std::uint8_t* at) {
  return reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(Low32(at)));
}
std::int32_t AreaCount(const void* table) {
  std::int32_t n;
  std::memcpy(&n, table, 4);
  return n;
}
// Skips the 4-byte count first: entry 2 starts at byte 4 + 2 * 16 = 36. The index is not checked
// here.
const std::uint8_t* Entry(const void* table, std::int32_t i) {
  return static_cast<const std::uint8_t*>(table) + 4 + static_cast<std::size_t>(i) * kEntryBytes;
}
const char* NameOf(const void* table, std::int32_t i) { return reinterpret_cast<const char*>(PointerAt(Entry(table, i))); }
const std::uint8_t* ShapeOf(const void* table, std::int32_t i) { return PointerAt(Entry(table, i) + 8); }

// Reads a shape's bytes, stopping at `end` (no limit when null).
struct Stream {
  const std::uint8_t* p;
  const std::uint8_t* end;
  // Once false it stays false: later reads return 0 and do not advance, so loops need to test it
  // only once per round.
  bool ok = true;
  bool Has(std::size_t n) {
    // Align4 can step past `end`, so that case is tested before the subtraction, whose negative
    // result would turn into a huge size.
    if (end && (p > end || static_cast<std::size_t>(end - p) < n)) ok = false;
    return ok;
  }
  std::uint8_t U8() {
    if (!Has(1)) return 0;
    return *p++;
  }
  std::uint16_t U16() {
    if (!Has(2)) return 0;
    const std::uint16_t v = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    p += 2;
    return v;
  }
  // Aligns the absolute address, not the offset within the shape, so the block must be loaded at
  // an address that keeps the file's 4-byte alignment.
  void Align4() {
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p);
    p += (4 - (a & 3)) & 3;
  }
};

// Decodes one point relative to `cur` (16-bit, wrapping).
void ReadPoint(Stream& s, std::int16_t cur[2]) {
  std::uint32_t dx, dy;
  // Three encodings, shortest first. One byte holds the x code in its low and the y code in its
  // high four bits: 0x21 gives codes 1 and 2, a step of (-1, +1). 0xFF is the escape to one byte
  // per code, and a second 0xFF the escape to 16 bits per code. So the code pair 15, 15 needs the
  // second form, and an x code of 255 the third.
  const std::uint8_t first = s.U8();
  if (first != 0xFF) {
    dx = first & 0x0F;
    dy = first >> 4;
  } else {
    const std::uint8_t second = s.U8();
    if (second != 0xFF) {
      dx = second;
      dy = s.U8();
    } else {
      dx = s.U16();
      dy = s.U16();
    }
  }
  cur[0] = static_cast<std::int16_t>(cur[0] + Unzigzag(dx));
  cur[1] = static_cast<std::int16_t>(cur[1] + Unzigzag(dy));
}

// Walks every path of a shape: `point(x, y)` for each move, line and curve
// end point, `edge(x0, y0, x1, y1)` for each line and curve edge.  False when
// the stream runs past `end` or holds a path it cannot read.
template <class OnPoint, class OnEdge>
bool WalkShape(const std::uint8_t* shape, const std::uint8_t* end, OnPoint point, OnEdge edge) {
  Stream s{shape, end};
  const std::int16_t paths = static_cast<std::int16_t>(s.U16());
  // The current point carries over from path to path, so even a move is relative to where the
  // previous path ended.
  std::int16_t cur[2] = {0, 0};
  for (std::int32_t i = 0; i < paths && s.ok; ++i) {
    s.Align4();
    const std::uint16_t kind = s.U16();
    const std::uint16_t n = s.U16();
    if (!s.ok) break;
    // A move reads exactly one point, whatever `n` says.
    if (kind == 0) {
      ReadPoint(s, cur);
      point(cur[0], cur[1]);
    } else if (kind == 1) {
      for (std::uint32_t k = 0; k < n && s.ok; ++k) {
        const std::int16_t from[2] = {cur[0], cur[1]};
        ReadPoint(s, cur);
        edge(from[0], from[1], cur[0], cur[1]);
        point(cur[0], cur[1]);
      }
    } else if (kind == 2) {
      // `n` counts points, three to a curve. The loop below reads whole groups, so n = 4 would
      // consume six points; a checked walk refuses that.
      if (end && n % 3 != 0) return false;
      for (std::uint32_t k = 0; k < n && s.ok; k += 3) {
        const std::int16_t from[2] = {cur[0], cur[1]};
        // Each of the three points is a delta from the one before it. Only the last is kept, so a
        // curve counts as the straight line between its ends.
        std::int16_t control[2] = {cur[0], cur[1]};
        ReadPoint(s, control);
        ReadPoint(s, control);
        ReadPoint(s, control);
        cur[0] = control[0];
        cur[1] = control[1];
        edge(from[0], from[1], cur[0], cur[1]);
        point(cur[0], cur[1]);
      }
    } else if (end) {
      return false;
    }
  }
  return s.ok;
}

bool Excluded(const char* name, const char* const* excluded) {
  if (!excluded) return false;
  for (; *excluded; ++excluded) {
    if (std::strcmp(*excluded, name) == 0) return true;
  }
  return false;
}

// Tells by the sign of the cross product on which side of the line a-b the point p lies, 0 when on
// it. For the line (0,0)-(10,0), the point (5,3) gives 30, so 1, and (5,-3) gives -1. Returning
// only the sign keeps the products in Crosses small.
std::int64_t Side(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by, std::int64_t px,
                  std::int64_t py) {
  const std::int64_t c = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
  return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

// Both ends of each segment strictly on opposite sides of the other's line.
bool Crosses(const std::int64_t a[4], const std::int64_t b[4]) {
  return Side(a[0], a[1], a[2], a[3], b[0], b[1]) * Side(a[0], a[1], a[2], a[3], b[2], b[3]) < 0 &&
         Side(b[0], b[1], b[2], b[3], a[0], a[1]) * Side(b[0], b[1], b[2], b[3], a[2], a[3]) < 0;
}

}  // namespace

// Even-odd test: counts the edges that a ray from the point towards greater x crosses; an odd
// count means inside. Areas are tried in table order and the first that contains the point or is
// touched ends the search.
const char* HitTestAreas(const void* table, AreaPoint pt, std::int32_t r, const char*** names,
                         const char* const* excluded) {
  if (!table) return nullptr;
  const std::int64_t x = pt.x, y = pt.y;
  const std::int64_t sides[4][4] = {{x - r, y - r, x + r, y - r},
                                    {x + r, y - r, x + r, y + r},
                                    {x + r, y + r, x - r, y + r},
                                    {x - r, y + r, x - r, y - r}};
  const char* touched = nullptr;
  const std::int32_t count = AreaCount(table);
  for (std::int32_t i = 0; i < count; ++i) {
    const char* name = NameOf(table, i);
    if (Excluded(name, excluded)) continue;
    // Written before the test, so the list includes the area that is hit but no excluded ones. No
    // terminator is added: the caller compares its cursor with the start, and needs room for every
    // area.
    if (names && *names) *(*names)++ = name;
    int crossings = 0;
    WalkShape(
        ShapeOf(table, i), nullptr, [](std::int32_t, std::int32_t) {},
        [&](std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
          // The y range includes the lower end and leaves out the upper, so a corner shared by two
          // edges is not counted twice, and horizontal edges never count. For the edge
          // (0,0)-(10,10) at y = 4 the crossing is at (0 * 6 + 10 * 4) / 10 = 4, which counts for
          // x = 3 but not for x = 4.
          if (y0 < y1) {
            if (y0 <= y && y < y1 && (x0 * (y1 - y) + x1 * (y - y0)) / (y1 - y0) > x) ++crossings;
          } else if (y1 <= y && y < y0) {
            if ((x1 * (y0 - y) + x0 * (y - y1)) / (y0 - y1) > x) ++crossings;
          }
          // A square of no size has no sides that could cross an edge.
          if (!touched && r > 0) {
            const std::int64_t e[4] = {x0, y0, x1, y1};
            for (const auto& side : sides) {
              if (Crosses(e, side)) {
                touched = name;
                break;
              }
            }
          }
        });
    // Tested after the whole shape is walked, since parity means nothing before the last edge.
    if (crossings & 1) return name;
    if (touched) return touched;
  }
  return touched;
}

// Points of all areas go into one list, so the polygon case treats them as a single ring closed
// from last to first.
AreaPoint AreaCentre(const void* table, bool polygon) {
  AreaPoint out;
  if (!table) return out;
  std::vector<AreaPoint> points;
  const std::int32_t count = AreaCount(table);
  for (std::int32_t i = 0; i < count; ++i) {
    WalkShape(
        ShapeOf(table, i), nullptr, [&](std::int32_t px, std::int32_t py) { points.push_back({px, py}); },
        [](std::int32_t, std::int32_t, std::int32_t, std::int32_t) {});
  }
  if (points.empty()) return out;
  if (polygon) {
    // Shoelace sums: `sum` is twice the signed area. The square (0,0), (10,0), (10,10), (0,10)
    // gives sum 200, area 100 and cx 3000, so x = 3000 / 600 = 5. The winding direction cancels
    // out in the division.
    float sum = 0, cx = 0, cy = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const AreaPoint& a = points[i];
      const AreaPoint& b = points[(i + 1) % points.size()];
      const float f = static_cast<float>(a.x) * static_cast<float>(b.y) - static_cast<float>(b.x) * static_cast<float>(a.y);
      sum += f;
      cx += static_cast<float>(a.x + b.x) * f;
      cy += static_cast<float>(a.y + b.y) * f;
    }
    const float area = sum / 2;
    if (area == 0.0f) return out;
    // Far-off or degenerate shapes can put the centre outside the integer
    // range: it is held at the range's ends.
    auto toInt = [](float v) {
      // NaN is the one value unequal to itself. It and out-of-range values are caught because
      // converting them to an integer is undefined.
      if (!(v == v)) return std::int32_t{0};
      if (v >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
      if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
      return static_cast<std::int32_t>(v);
    };
    out.x = toInt(cx / (6 * area));
    out.y = toInt(cy / (6 * area));
    return out;
  }
  std::int64_t sx = 0, sy = 0;
  for (const AreaPoint& p : points) {
    sx += p.x;
    sy += p.y;
  }
  out.x = static_cast<std::int32_t>(static_cast<float>(sx) / static_cast<float>(points.size()));
  out.y = static_cast<std::int32_t>(static_cast<float>(sy) / static_cast<float>(points.size()));
  return out;
}

// With a null `out` only the count is returned, so a caller can size its array first.
std::int32_t ListAreaNames(const void* table, const char** out) {
  if (!table) return 0;
  const std::int32_t count = AreaCount(table);
  for (std::int32_t i = 0; out && i < count; ++i) out[i] = NameOf(table, i);
  return count;
}

bool CheckHitAreaTable(const void* table, const void* beginPtr, const void* endPtr) {
  const auto* begin = static_cast<const std::uint8_t*>(beginPtr);
  const auto* end = static_cast<const std::uint8_t*>(endPtr);
  const auto* t = static_cast<const std::uint8_t*>(table);
  auto inside = [&](const std::uint8_t* p, std::size_t n) {
    return p >= begin && p <= end && static_cast<std::size_t>(end - p) >= n;
  };
  if (!t || !inside(t, 4)) return false;
  const std::int32_t count = AreaCount(table);
  // Dividing the remaining bytes avoids an overflow in count * 16: 36 bytes after the count allow
  // two entries.
  if (count < 0 || static_cast<std::size_t>(count) > static_cast<std::size_t>(end - t - 4) / kEntryBytes) return false;
  for (std::int32_t i = 0; i < count; ++i) {
    const auto* name = reinterpret_cast<const std::uint8_t*>(NameOf(table, i));
    // The terminator must come before `end`, or strcmp in the hit test would read beyond the
    // block.
    if (!inside(name, 1) || !std::memchr(name, 0, static_cast<std::size_t>(end - name))) return false;
    const std::uint8_t* shape = ShapeOf(table, i);
    if (!inside(shape, 2)) return false;
    std::int16_t paths;
    std::memcpy(&paths, shape, 2);
    // WalkShape would take a negative count for an empty shape, so it is refused here.
    if (paths < 0) return false;
    if (!WalkShape(
            shape, end, [](std::int32_t, std::int32_t) {}, [](std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}))
      return false;
  }
  return true;
}

// The table's address is the 4-byte field at offset 24 of the definition, hence the minimum of 28
// bytes. A null address means no table and is not logged, unlike a failed check.
const void* SpriteDefinitionHitAreas(const void* root, std::size_t size, const void* begin, const void* end) {
  constexpr std::size_t kPointerAt = 24;
  if (!root || size < kPointerAt + 4) return nullptr;
  const std::uint8_t* table = PointerAt(static_cast<const std::uint8_t*>(root) + kPointerAt);
  if (!table) return nullptr;
  if (!CheckHitAreaTable(table, begin, end)) {
    LogPrint("Hit-area table does not fit its file: no hit areas.\n");
    return nullptr;
  }
  return table;
}
