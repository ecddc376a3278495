// Sprite definition files (".dat" beside a picture) as relocatable blocks:
// the root record is x, y, width, height, source width, source height (i32)
// and the pointer to the hit-area table (null without areas).
//
// A hit-area table is an i32 count and 16-byte entries {name pointer at 0,
// shape pointer at 8}; a shape is an i16 path count and 4-byte aligned paths
// {u16 kind, u16 n, points}.  Points are written as zigzag-coded deltas from
// the previous point of the area, in the smallest of three encodings unless
// a path asks for one.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "sir/sir_writer.h"

namespace picturetool {

// Encodings of one point: a nibble pair in one byte, 0xFF and two bytes,
// 0xFF 0xFF and two u16.
enum class PointEncoding { kSmallest = -1, kNibbles = 0, kBytes = 1, kWords = 2 };

inline std::uint32_t ZigzagCode(std::int32_t v) {
  return v >= 0 ? static_cast<std::uint32_t>(v) * 2 : static_cast<std::uint32_t>(-(v + 1)) * 2 + 1;
}

// One point of delta (dx, dy).  Throws std::invalid_argument when the
// encoding asked for cannot hold it.
inline std::string EncodeAreaPoint(std::int32_t dx, std::int32_t dy,
                                   PointEncoding encoding = PointEncoding::kSmallest) {
  const std::uint32_t cx = ZigzagCode(dx), cy = ZigzagCode(dy);
  const bool nibbles = cx < 16 && cy < 16 && !(cx == 15 && cy == 15);
  const bool bytes = cx < 0xFF && cy <= 0xFF;
  const bool words = cx <= 0xFFFF && cy <= 0xFFFF;
  if (encoding == PointEncoding::kSmallest) {
    encoding = nibbles ? PointEncoding::kNibbles : bytes ? PointEncoding::kBytes : PointEncoding::kWords;
  }
  std::string out;
  switch (encoding) {
    case PointEncoding::kNibbles:
      if (!nibbles) throw std::invalid_argument("point does not fit one byte");
      out.push_back(static_cast<char>(cx | (cy << 4)));
      break;
    case PointEncoding::kBytes:
      if (!bytes) throw std::invalid_argument("point does not fit two bytes");
      out = {'\xFF', static_cast<char>(cx), static_cast<char>(cy)};
      break;
    default:
      if (!words) throw std::invalid_argument("point does not fit two words");
      out = {'\xFF', '\xFF', static_cast<char>(cx & 0xFF), static_cast<char>(cx >> 8), static_cast<char>(cy & 0xFF),
             static_cast<char>(cy >> 8)};
      break;
  }
  return out;
}

struct AreaPathSource {
  std::uint16_t kind = 1;  // 0 move, 1 lines, 2 curves (groups of three)
  std::vector<std::pair<std::int32_t, std::int32_t>> points;  // absolute
  PointEncoding encoding = PointEncoding::kSmallest;
  // The n word written; -1 writes the number of points.
  std::int32_t countOverride = -1;
};

struct HitAreaSource {
  std::string name;
  std::vector<AreaPathSource> paths;
};

// A closed rectangle as one area: a move to (x, y), then lines round it.
inline HitAreaSource RectangleArea(const std::string& name, std::int32_t x, std::int32_t y, std::int32_t w,
                                   std::int32_t h) {
  return {name, {{0, {{x, y}}}, {1, {{x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}}}}};
}

// The shape bytes of an area (path count and paths, aligned as stored from a
// 4-byte boundary).
inline void WriteAreaShape(sirtool::SirWriter& w, const HitAreaSource& area) {
  w.U16(static_cast<std::uint16_t>(area.paths.size()));
  std::int32_t cx = 0, cy = 0;
  for (const AreaPathSource& path : area.paths) {
    w.Align(4);
    w.U16(path.kind);
    w.U16(static_cast<std::uint16_t>(path.countOverride >= 0 ? path.countOverride
                                                               : static_cast<std::int32_t>(path.points.size())));
    for (const auto& p : path.points) {
      w.Bytes(EncodeAreaPoint(p.first - cx, p.second - cy, path.encoding));
      cx = p.first;
      cy = p.second;
    }
  }
}

// Writes the table; `at` is bound to its start.
inline void WriteHitAreaTable(sirtool::SirWriter& w, sirtool::SirWriter::Label at,
                              const std::vector<HitAreaSource>& areas, sirtool::SirFormat format) {
  std::vector<sirtool::SirWriter::Label> names, shapes;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    names.push_back(w.NewLabel());
    shapes.push_back(w.NewLabel());
  }
  w.Align(4);
  w.Bind(at);
  w.I32(static_cast<std::int32_t>(areas.size()));
  for (std::size_t i = 0; i < areas.size(); ++i) {
    // Pointer fields are 8 bytes once a "SIR0" block is relocated.
    w.Ptr(names[i]);
    if (format == sirtool::SirFormat::kSir1) w.U32(0);
    w.Ptr(shapes[i]);
    if (format == sirtool::SirFormat::kSir1) w.U32(0);
  }
  for (std::size_t i = 0; i < areas.size(); ++i) {
    w.Bind(names[i]);
    w.Str(areas[i].name);
  }
  for (std::size_t i = 0; i < areas.size(); ++i) {
    w.Align(4);
    w.Bind(shapes[i]);
    WriteAreaShape(w, areas[i]);
  }
}

struct SpriteDefinitionSource {
  std::int32_t x = 0, y = 0, width = 0, height = 0, sourceWidth = 0, sourceHeight = 0;
  std::vector<HitAreaSource> areas;  // none: a null table pointer
};

inline std::string WriteSpriteDefinition(const SpriteDefinitionSource& d,
                                         sirtool::SirFormat format = sirtool::SirFormat::kSir1, bool padded = true) {
  sirtool::SirWriter w;
  const sirtool::SirWriter::Label root = w.Here();
  for (std::int32_t v : {d.x, d.y, d.width, d.height, d.sourceWidth, d.sourceHeight}) w.I32(v);
  if (d.areas.empty()) {
    w.Null();
  } else {
    const sirtool::SirWriter::Label table = w.NewLabel();
    w.Ptr(table);
    WriteHitAreaTable(w, table, d.areas, format);
  }
  w.Root(root);
  return w.Finish(format, padded);
}

}  // namespace picturetool
