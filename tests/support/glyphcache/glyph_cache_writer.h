// Writes glyph-cache file bytes by hand, without the face's code, so tests
// and fuzz seeds can make odd records, fixed-metric fonts and damaged files.
// Layout: u32 face flags, u32 glyph count, family and style (u32 length and
// bytes), the char map (u32 count; u32 code point, u32 glyph number), the
// sizes (u32 count; u32 pixel size, u32 ascender, u32 record count and per
// record u8 rows, u8 width, u8 pitch, u16 D, D bytes, u16 grays, u8 pixel
// mode, s32 advance x, s32 advance y, s8 left, s8 top; u32 pair count and
// per pair u32 left, u32 right, s32 x, s32 y).  All little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace qdtest {

struct HandGlyph {
  std::uint8_t rows = 0, width = 0, pitch = 0;
  std::string data;  // the stored bytes (packed bitmap, or "\0" for none)
  std::uint16_t numGrays = 256;
  std::uint8_t pixelMode = 2;
  std::int32_t advanceX = 0, advanceY = 0;
  std::int8_t left = 0, top = 0;
};

struct HandSize {
  std::uint32_t pixelSize = 0;
  std::int32_t ascender = 0;
  std::vector<HandGlyph> glyphs;  // by glyph number, element 0 unused
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::int32_t, std::int32_t>> kerning;
};

struct HandCache {
  std::uint32_t faceFlags = 0x01;
  std::uint32_t glyphCount = 0;  // 0: the longest glyph list
  std::string family = "Hand", style = "Made";
  std::vector<std::pair<std::uint32_t, std::uint32_t>> charMap;
  std::vector<HandSize> sizes;
};

std::string WriteGlyphCache(const HandCache& cache);

// `bitmap` packed as the cache stores it, by liblzma's raw LZMA1 encoder
// (64 KiB dictionary, end marker) behind the 5 property bytes.
std::string PackWithLiblzma(const std::string& bitmap);

// A glyph of a filled box (one byte a pixel, every pixel 0xFF), packed.
HandGlyph BoxGlyph(std::uint8_t width, std::uint8_t rows, std::int32_t advancePixels, std::int8_t left,
                   std::int8_t top);

// A fixed-metric font at one size: every character of `chars` gets glyph
// number index + 1, a box of `boxWidth` x `boxRows` pixels with its top on
// the ascender line, and an advance of `advance` pixels.  No kerning.
HandCache FixedMetricCache(std::uint32_t pixelSize, const std::u32string& chars, std::uint8_t boxWidth,
                           std::uint8_t boxRows, std::int32_t advance);

}  // namespace qdtest
