// Fonts: the first use of a glyph read from its cache (one LZMA decode)
// against FreeType rendering the same glyph, and appendText of an
// 80-character line with every glyph already on its page.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <unistd.h>

#include <cstdio>
#include <string>

#include "font/CGUITTFont.h"
#include "font/CGlyphCacheFace.h"
#include "glyphcache/glyph_cache_builder.h"

namespace {

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Gives the 94 characters 0x21 to 0x7E; the space is left out.
std::u32string Chars() {
  std::u32string s;
  for (char32_t c = 0x21; c < 0x7F; ++c) s += c;
  return s;
}

// A cache of DejaVu Sans 26 for the printable ASCII characters, built once.
const std::string& CacheFont() {
  static const std::string font = [] {
    char pattern[] = "/tmp/qdfontbenchXXXXXX";
    // mkdtemp replaces the X's in place, which is why pattern is a writable array and not a
    // pointer to a literal.
    const std::string folder = mkdtemp(pattern);
    const std::string path = folder + "/DejaVuSans.ttf";
    // The font itself is not copied to path. That path serves to derive the cache file's name, so
    // later opens must use the same path and the same size, 26.
    glyphcache::BuildGlyphCache(kFont, 26, Chars(), CGlyphCacheFace::CachePathFor(path, 26));
    return path;
  }();
  return font;
}

irr::IrrlichtDevice* NullDevice() {
  static irr::IrrlichtDevice* device = [] {
    irr::IrrlichtDevice* d = irr::createDevice(irr::video::EDT_NULL);
    d->getLogger()->setLogLevel(irr::ELL_NONE);
    return d;
  }();
  return device;
}

void BM_GlyphFromCache(benchmark::State& state) {
  CGlyphCacheFace* face = nullptr;
  CGlyphCacheFace::open(NullDevice()->getFileSystem(), CacheFont(), 26, 0, face);
  face->selectSize(26, 0);
  const std::u32string chars = Chars();
  std::size_t i = 0;
  for (auto _ : state) {
    // The index wraps after 94 characters, so the time is an average over the whole set. Mapping
    // character to glyph is timed here, as it is within FT_Load_Char below.
    face->loadGlyph(face->glyphNumber(chars[i++ % chars.size()]), 0x4);
    benchmark::DoNotOptimize(face->glyph.bitmap.data());
  }
  delete face;
}
BENCHMARK(BM_GlyphFromCache);

void BM_GlyphFromFreeType(benchmark::State& state) {
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FT_Face face;
  FT_New_Face(lib, kFont, 0, &face);
  // A height of 0 means the same as the width, so glyphs are rendered at 26 by 26 pixels per em.
  FT_Set_Pixel_Sizes(face, 26, 0);
  const std::u32string chars = Chars();
  std::size_t i = 0;
  for (auto _ : state) {
    FT_Load_Char(face, chars[i++ % chars.size()], FT_LOAD_RENDER);
    benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
  }
  // The face goes first, because FT_Done_FreeType also destroys faces still open and would leave
  // this one dangling.
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}
BENCHMARK(BM_GlyphFromFreeType);

void BM_AppendText80(benchmark::State& state) {
  CGUITTFont* font = CGUITTFont::create(NullDevice(), CacheFont().c_str(), 26, false);
  std::u16string line;
  // 7 and 94 share no factor, so the 80 characters are all different and lie within the cached
  // range: i = 14 gives 98 % 94 = 4, the character '%'.
  for (int i = 0; i < 80; ++i) line += static_cast<char16_t>(u'!' + (i * 7) % 94);
  {
    // This untimed call puts the line's glyphs on their page; without it the first iteration would
    // also pay for loading them.
    TextBatchList warm;
    font->appendText(warm, line, irr::core::rect<irr::f32>(0, 0, 0, 0), 0xFFFFFFFF, 1.f);
  }
  for (auto _ : state) {
    // A new list each time keeps batches from piling up across iterations.
    TextBatchList batches;
    font->appendText(batches, line, irr::core::rect<irr::f32>(0, 0, 0, 0), 0xFFFFFFFF, 1.f);
    benchmark::DoNotOptimize(batches.data());
  }
  font->drop();
}
BENCHMARK(BM_AppendText80)->Unit(benchmark::kMicrosecond);

}  // namespace
