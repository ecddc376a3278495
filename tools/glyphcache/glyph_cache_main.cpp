// qdglyphcache FONT PIXELSIZE CHARLIST OUTPUT
//   FONT      a TrueType or OpenType font file
//   PIXELSIZE the pixel size of the cache
//   CHARLIST  a UTF-8 text file of the characters to cache
//   OUTPUT    the cache file, named as scripts load it: <font name>.<NN>.dat
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "glyphcache/glyph_cache_builder.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: qdglyphcache FONT PIXELSIZE CHARLIST OUTPUT\n");
    return 2;
  }
  std::ifstream list(argv[3], std::ios::binary);
  if (!list) {
    std::fprintf(stderr, "qdglyphcache: cannot read %s\n", argv[3]);
    return 1;
  }
  std::ostringstream text;
  text << list.rdbuf();
  const long size = std::strtol(argv[2], nullptr, 10);
  const std::string error = glyphcache::BuildGlyphCache(argv[1], size > 0 ? unsigned(size) : 0,
                                                        glyphcache::CharactersOf(text.str()), argv[4]);
  if (!error.empty()) {
    std::fprintf(stderr, "qdglyphcache: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
