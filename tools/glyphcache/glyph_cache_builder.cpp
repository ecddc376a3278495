/*
 * Collects the distinct characters of a text and drives a FreeType face over them to fill a glyph
 * cache file. The face does the work: it is opened, given its output path and size, asked for
 * glyphs and kerning, and finished last.
 */
#include "glyph_cache_builder.h"

#include <algorithm>

#include "CUnicodeString.h"
#include "font/CGlyphCacheFace.h"

namespace glyphcache {

std::u32string CharactersOf(const std::string& utf8) {
  const CUnicodeString s(utf8.data(), static_cast<std::uint32_t>(utf8.size()));
  std::u32string out;
  for (auto it = s.chars(); !it.atEnd(); ++it) {
    const char32_t c = *it;
    if (c == U'\n' || c == U'\r') continue;
    if (out.find(c) == std::u32string::npos) out += c;
  }
  return out;
}

std::string BuildGlyphCache(const std::string& fontFile, unsigned pixelSize, const std::u32string& characters,
                            const std::string& outPath) {
  if (pixelSize == 0) return "the pixel size must be above 0";
  CGlyphCacheFace* face = nullptr;
  if (CGlyphCacheFace::open(nullptr, fontFile, pixelSize, 1, face) != 0) {
    // `face` starts as null, so the delete is harmless when open has set nothing.
    delete face;
    return "FreeType cannot open " + fontFile;
  }
  face->cachePath = outPath;
  face->selectSize(pixelSize, 0);
  constexpr int kRender = 0x4;
  for (char32_t c : characters) face->loadGlyph(face->glyphNumber(c), kRender);
  if (face->faceFlags & kFaceHasKerning) {
    for (char32_t left : characters) {
      for (char32_t right : characters) {
        const bool latin = left < 0x100 && right < 0x100;
        // Both orders of a pair are asked, as kerning depends on which character comes first.
        // Pairs of different characters are skipped once either is U+0100 or above, which keeps
        // large character lists manageable.
        if (latin || left == right) face->kerningOf(face->glyphNumber(left), face->glyphNumber(right));
      }
    }
  }
  face->finish();
  delete face;
  return std::string();
}

}  // namespace glyphcache
