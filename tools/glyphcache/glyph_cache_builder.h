// The glyph-cache builder: runs qd2's own rasterizing face (FreeType) for one
// font file and pixel size over a list of characters and writes the cache
// file the game reads.  It asks every listed character and, when the face
// has kerning, every ordered pair of listed characters below U+0100 and each
// character with itself.  Glyph numbers are handed out process-wide, so a
// process builds one file.
#pragma once

#include <string>

namespace glyphcache {

// The characters of a UTF-8 list, line breaks left out, each once, in order.
std::u32string CharactersOf(const std::string& utf8);

// Writes the cache to `outPath`; empty result on success, else the error.
std::string BuildGlyphCache(const std::string& fontFile, unsigned pixelSize, const std::u32string& characters,
                            const std::string& outPath);

}  // namespace glyphcache
