// Builds the bitmap font files of qd1 ("etc/<name>.dat"): a relocatable
// "SIR1" block whose root holds the glyph count, the line-height base, the
// glyph pool and a sorted index of 16-bit-unit offsets into that pool.  Each
// glyph record carries an 8-bit letter bitmap and a larger outline bitmap
// (the letter dilated by two pixels, centred on it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fonttool {

struct Glyph {
  uint16_t code = 0;  // Shift-JIS value: lead x 256 + trail, or the byte
  int width = 0;      // advance and letter bitmap width
  int rows = 0;
  std::vector<uint8_t> letter;  // rows x width alpha bytes
  int outlineWidth = 0;
  int outlineRows = 0;
  std::vector<uint8_t> outline;  // outlineRows x outlineWidth alpha bytes
};

// Record layout offsets.
constexpr uint32_t kGlyphHeaderBytes = 10;
constexpr uint32_t kRootIndexOffset = 20;

// The letter dilated by `radius` pixels (a round brush): a bitmap
// `radius` x 2 larger each way whose pixel is the largest letter alpha within
// the brush around it.
std::vector<uint8_t> DilateLetter(const std::vector<uint8_t>& letter, int width, int rows, int radius);

// Fills the outline of `g` from its letter (radius 2).
void MakeOutline(Glyph& g);

// One glyph record as stored (padded to a 16-bit unit).
std::string GlyphRecord(const Glyph& g);

// The font block: glyphs sorted by code (a code given twice keeps its first
// glyph).  Throws std::invalid_argument for a size that does not fit a
// signed byte or bitmaps of the wrong size.
std::string WriteFontBlock(std::vector<Glyph> glyphs, uint32_t heightBase);

// The faces of the sample game's fonts unless a caller names others.
struct FaceFiles {
  std::string latin = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";         // one-byte characters
  std::string kana = "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf";  // two-byte characters
};

// Renders every character of `utf8` (each converted to its Shift-JIS code)
// at `pixelSize` with FreeType, plus the space and U+25A0.  Cells hold the
// face's ascender and descender with 2 rows to spare on each side (at least
// `pixelSize` + 4 rows), the baseline 2 rows below the ascender.
// Throws std::runtime_error when a face cannot be opened.
std::vector<Glyph> RenderGlyphs(const std::string& utf8, int pixelSize, const FaceFiles& faces);

// Line-height base written for `pixelSize` (the line height is base + 4).
inline uint32_t HeightBase(int pixelSize) { return static_cast<uint32_t>(pixelSize); }

}  // namespace fonttool
