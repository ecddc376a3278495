/*
 * Draws the characters of a UTF-8 text with FreeType and packs them into a relocatable font block.
 * RenderGlyphs turns each character into its Shift-JIS code and has RenderOne draw the letter,
 * from which MakeOutline derives a wider outline bitmap. WriteFontBlock sorts the glyphs by code,
 * serialises them with GlyphRecord and puts a table of offsets in front of the records.
 */
#include "font/font_block.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>

#include "sir/sir_writer.h"
#include "texttable/sjis.h"

namespace fonttool {

// Each output pixel takes the brightest letter pixel in a roughly round neighbourhood. The result
// is larger than the letter by radius on every side.
std::vector<uint8_t> DilateLetter(const std::vector<uint8_t>& letter, int width, int rows, int radius) {
  const int ow = width + 2 * radius, oh = rows + 2 * radius;
  std::vector<uint8_t> out(static_cast<size_t>(std::max(0, ow * oh)), 0);
  for (int y = 0; y < oh; ++y) {
    for (int x = 0; x < ow; ++x) {
      uint8_t best = 0;
      for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
          // The extra 1 rounds the shape: for radius 2 the limit is 5, so the offset (2, 1) counts
          // and the corner (2, 2), at 8, does not.
          if (dx * dx + dy * dy > radius * radius + 1) continue;
          const int sx = x - radius + dx, sy = y - radius + dy;
          if (sx < 0 || sy < 0 || sx >= width || sy >= rows) continue;
          best = std::max(best, letter[static_cast<size_t>(sy * width + sx)]);
        }
      }
      out[static_cast<size_t>(y * ow + x)] = best;
    }
  }
  return out;
}

void MakeOutline(Glyph& g) {
  // The letter, its width and its rows must be set before this call. A radius of 2 on both sides
  // gives the 4 added below.
  g.outline = DilateLetter(g.letter, g.width, g.rows, 2);
  g.outlineWidth = g.width + 4;
  g.outlineRows = g.rows + 4;
}

namespace {

// Sizes are stored in one byte each and stay within the range of a signed one.
void CheckByte(int v, const char* what) {
  if (v < 0 || v > 127) throw std::invalid_argument(std::string("font glyph ") + what + " out of range");
}

}  // namespace

std::string GlyphRecord(const Glyph& g) {
  CheckByte(g.width, "width");
  CheckByte(g.rows, "rows");
  CheckByte(g.outlineWidth, "outline width");
  CheckByte(g.outlineRows, "outline rows");
  if (g.letter.size() != static_cast<size_t>(g.width * g.rows) ||
      g.outline.size() != static_cast<size_t>(g.outlineWidth * g.outlineRows)) {
    throw std::invalid_argument("font glyph bitmap size");
  }
  std::string r;
  // The record starts with ten bytes: the code, low byte first, four zeros and the four sizes. The
  // two bitmaps follow.
  r += static_cast<char>(g.code & 0xFF);
  r += static_cast<char>(g.code >> 8);
  r.append(4, '\0');
  r += static_cast<char>(g.width);
  r += static_cast<char>(g.rows);
  r += static_cast<char>(g.outlineWidth);
  r += static_cast<char>(g.outlineRows);
  r.append(g.letter.begin(), g.letter.end());
  r.append(g.outline.begin(), g.outline.end());
  // Records need an even length because WriteFontBlock counts offsets in units of two bytes.
  if (r.size() % 2) r += '\0';
  return r;
}

std::string WriteFontBlock(std::vector<Glyph> glyphs, uint32_t heightBase) {
  // The sort is stable, so of several glyphs with one code the first in the input survives the
  // unique step.
  std::stable_sort(glyphs.begin(), glyphs.end(), [](const Glyph& a, const Glyph& b) { return a.code < b.code; });
  glyphs.erase(std::unique(glyphs.begin(), glyphs.end(), [](const Glyph& a, const Glyph& b) { return a.code == b.code; }),
               glyphs.end());
  std::string pool;
  std::vector<uint32_t> offsets;
  for (const Glyph& g : glyphs) {
    // Counted from the start of the pool: a 1x1 letter with its 5x5 outline takes 10 + 1 + 25 = 36
    // bytes, so the next record is at 18.
    offsets.push_back(static_cast<uint32_t>(pool.size() / 2));
    pool += GlyphRecord(g);
  }
  sirtool::SirWriter w;
  const auto root = w.Here();
  const auto poolLabel = w.NewLabel();
  w.U32(static_cast<uint32_t>(glyphs.size()));
  w.U32(0);
  w.U32(heightBase);
  w.Ptr(poolLabel);
  w.U32(0);
  for (uint32_t o : offsets) w.U32(o);
  w.Align(4);
  w.Bind(poolLabel);
  w.Bytes(pool);
  w.Align(4);
  w.Root(root);
  return w.Finish(sirtool::SirFormat::kSir1);
}

namespace {

// The code points of a UTF-8 text with the bytes of each.
std::vector<std::pair<uint32_t, std::string>> SplitUtf8(const std::string& s) {
  std::vector<std::pair<uint32_t, std::string>> out;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<uint8_t>(s[i]);
    // The lead byte tells the length of the sequence: C3 A9 has two bytes and gives (3 << 6) |
    // 0x29 = 0xE9.
    const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (i + n > s.size()) throw std::runtime_error("font: damaged UTF-8 in the character list");
    uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
    out.emplace_back(cp, s.substr(i, n));
    i += n;
  }
  return out;
}

struct FtLibrary {
  FT_Library lib = nullptr;
  FtLibrary() {
    if (FT_Init_FreeType(&lib)) throw std::runtime_error("font: FreeType could not start");
  }
  ~FtLibrary() { FT_Done_FreeType(lib); }
};

struct FtFace {
  FT_Face face = nullptr;
  FtFace(FT_Library lib, const std::string& path, int pixelSize) {
    if (FT_New_Face(lib, path.c_str(), 0, &face)) throw std::runtime_error("font: cannot open the face " + path);
    // A width of 0 tells FreeType to use the same value as the height.
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
  }
  ~FtFace() { FT_Done_Face(face); }
};

Glyph RenderOne(FT_Face face, uint32_t cp, uint16_t code, int pixelSize) {
  Glyph g;
  g.code = code;
  // The baseline sits 2 rows below the face's ascender; the cell reaches 2
  // rows below its descender, so that "g" and "y" keep their tails.
  const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
  // FreeType gives the descender as a negative number in 1/64 pixel.
  const int descender = static_cast<int>(-(face->size->metrics.descender >> 6));
  // With pixel size 20, ascender 18 and descender 6, the cell gets max(24, 28) = 28 rows.
  g.rows = std::max(pixelSize + 4, ascender + std::max(descender, 0) + 4);
  if (FT_Load_Char(face, cp, FT_LOAD_RENDER) == 0) {
    const FT_GlyphSlot slot = face->glyph;
    // Adding 32, half a pixel in 1/64 units, rounds to the nearest: an advance of 680 gives 11.
    g.width = std::min(127, std::max(1, static_cast<int>((slot->advance.x + 32) >> 6)));
    g.letter.assign(static_cast<size_t>(g.width * g.rows), 0);
    const FT_Bitmap& bm = slot->bitmap;
    // bitmap_top counts up from the baseline: with ascender 18 and a top of 14 the bitmap starts
    // in row 6.
    const int top = ascender - slot->bitmap_top + 2;
    for (int r = 0; r < static_cast<int>(bm.rows); ++r) {
      for (int c = 0; c < static_cast<int>(bm.width); ++c) {
        const int x = slot->bitmap_left + c, y = top + r;
        // Parts that overhang the cell are cut off; bitmap_left can be negative.
        if (x < 0 || y < 0 || x >= g.width || y >= g.rows) continue;
        // Rows are stepped by pitch, which may differ from the bitmap's width.
        g.letter[static_cast<size_t>(y * g.width + x)] = bm.buffer[r * bm.pitch + c];
      }
    }
  } else {
    // A character that fails to load gets a blank cell of half the pixel size, so its code still
    // has a record.
    g.width = pixelSize / 2;
    g.letter.assign(static_cast<size_t>(g.width * g.rows), 0);
  }
  MakeOutline(g);
  return g;
}

}  // namespace

std::vector<Glyph> RenderGlyphs(const std::string& utf8, int pixelSize, const FaceFiles& faces) {
  // Declared before the faces so that it is destroyed after them; closing the library first would
  // free the faces under their destructors.
  FtLibrary lib;
  FtFace latin(lib.lib, faces.latin, pixelSize);
  FtFace kana(lib.lib, faces.kana, pixelSize);
  std::map<uint16_t, Glyph> out;
  // The space and U+25A0 are put in front, so they are present even for an empty text.
  for (const auto& [cp, bytes] : SplitUtf8(" \u25A0" + utf8)) {
    if (cp == '\n' || cp == '\r' || cp == '\t') continue;
    const std::string sjis = texttable::Utf8ToSjis(bytes);
    uint16_t code = static_cast<uint8_t>(sjis[0]);
    // The first byte goes on top: 82 A0 becomes 0x82A0. One-byte codes use the Latin face below,
    // two-byte codes the kana face.
    if (sjis.size() == 2) code = static_cast<uint16_t>(code << 8 | static_cast<uint8_t>(sjis[1]));
    if (out.count(code)) continue;
    out[code] = RenderOne(sjis.size() == 1 ? latin.face : kana.face, cp, code, pixelSize);
  }
  std::vector<Glyph> v;
  // The map hands the glyphs over in ascending order of code.
  for (auto& [code, g] : out) v.push_back(std::move(g));
  return v;
}

}  // namespace fonttool
