/*
 * Serialises a hand-built font model into the bytes of a glyph cache, and builds simple models out
 * of solid boxes. FixedMetricCache calls BoxGlyph for each character, BoxGlyph packs its pixels
 * with PackWithLiblzma, and WriteGlyphCache writes whatever the model holds. It does not check
 * that pitch, glyph count or packed data agree, so a test can alter a field between building and
 * writing.
 */
#include "glyph_cache_writer.h"

#include <lzma.h>

#include <algorithm>

namespace qdtest {

namespace {

template <class T>
void Put(std::string& out, T v) {
  // Shifting, rather than copying memory, gives the same byte order on any host. Negative values
  // are sign-extended first, so an int32 of -64 comes out as C0 FF FF FF.
  for (size_t i = 0; i < sizeof(T); ++i) out += static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * i)) & 0xFF);
}

void PutString(std::string& out, const std::string& s) {
  Put<std::uint32_t>(out, static_cast<std::uint32_t>(s.size()));
  out += s;
}

}  // namespace

std::string WriteGlyphCache(const HandCache& cache) {
  std::uint32_t count = cache.glyphCount;
  // Zero asks for the longest glyph list, but at least 1: lists of 1 and 4 glyphs give 4. Any
  // other count is written as given, even if the lists disagree.
  if (count == 0) {
    count = 1;
    for (const HandSize& s : cache.sizes) count = std::max<std::uint32_t>(count, std::uint32_t(s.glyphs.size()));
  }
  std::string out;
  Put<std::uint32_t>(out, cache.faceFlags);
  Put<std::uint32_t>(out, count);
  PutString(out, cache.family);
  PutString(out, cache.style);
  Put<std::uint32_t>(out, std::uint32_t(cache.charMap.size()));
  for (const auto& e : cache.charMap) {
    Put<std::uint32_t>(out, e.first);
    Put<std::uint32_t>(out, e.second);
  }
  Put<std::uint32_t>(out, std::uint32_t(cache.sizes.size()));
  for (const HandSize& s : cache.sizes) {
    Put<std::uint32_t>(out, s.pixelSize);
    Put<std::int32_t>(out, s.ascender);
    Put<std::uint32_t>(out, std::uint32_t(s.glyphs.size()));
    for (const HandGlyph& g : s.glyphs) {
      Put<std::uint8_t>(out, g.rows);
      Put<std::uint8_t>(out, g.width);
      Put<std::uint8_t>(out, g.pitch);
      // The length field has 16 bits, so it matches the bytes after it only up to 65535 of them.
      Put<std::uint16_t>(out, std::uint16_t(g.data.size()));
      out += g.data;
      Put<std::uint16_t>(out, g.numGrays);
      Put<std::uint8_t>(out, g.pixelMode);
      Put<std::int32_t>(out, g.advanceX);
      Put<std::int32_t>(out, g.advanceY);
      Put<std::int8_t>(out, g.left);
      Put<std::int8_t>(out, g.top);
    }
    Put<std::uint32_t>(out, std::uint32_t(s.kerning.size()));
    for (const auto& k : s.kerning) {
      Put<std::uint32_t>(out, std::get<0>(k));
      Put<std::uint32_t>(out, std::get<1>(k));
      Put<std::int32_t>(out, std::get<2>(k));
      Put<std::int32_t>(out, std::get<3>(k));
    }
  }
  return out;
}

std::string PackWithLiblzma(const std::string& bitmap) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 5);
  options.dict_size = 65536;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::string out(bitmap.size() * 2 + 256, '\0');
  size_t written = 0;
  if (lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const std::uint8_t*>(bitmap.data()), bitmap.size(),
                             reinterpret_cast<std::uint8_t*>(&out[0]), &written, out.size()) != LZMA_OK)
    return std::string();
  out.resize(written);
  std::string props;
  // The raw encoder emits no header, so it is built here. Preset 5 leaves pb 2, lp 0 and lc 3,
  // giving (2 * 5 + 0) * 9 + 3 = 93.
  props += static_cast<char>((options.pb * 5 + options.lp) * 9 + options.lc);
  Put<std::uint32_t>(props, options.dict_size);
  return props + out;
}

HandGlyph BoxGlyph(std::uint8_t width, std::uint8_t rows, std::int32_t advancePixels, std::int8_t left,
                   std::int8_t top) {
  HandGlyph g;
  g.width = width;
  g.rows = rows;
  g.pitch = width;
  g.pixelMode = 2;
  // Advances are stored in 64ths of a pixel: 10 pixels become 640.
  g.advanceX = advancePixels * 64;
  g.left = left;
  g.top = top;
  const std::string bitmap(std::size_t(rows) * width, '\xFF');
  g.data = bitmap.empty() ? std::string(1, '\0') : PackWithLiblzma(bitmap);
  return g;
}

HandCache FixedMetricCache(std::uint32_t pixelSize, const std::u32string& chars, std::uint8_t boxWidth,
                           std::uint8_t boxRows, std::int32_t advance) {
  HandCache cache;
  HandSize size;
  size.pixelSize = pixelSize;
  size.ascender = std::int32_t(pixelSize) * 64;
  // Fills element 0 so that glyph numbers index the list directly: for "AB", A is glyph 1, B is
  // glyph 2 and the list has three elements.
  size.glyphs.emplace_back();
  for (std::size_t i = 0; i < chars.size(); ++i) {
    cache.charMap.emplace_back(std::uint32_t(chars[i]), std::uint32_t(i + 1));
    size.glyphs.push_back(BoxGlyph(boxWidth, boxRows, advance, 0, static_cast<std::int8_t>(pixelSize)));
  }
  cache.sizes.push_back(size);
  return cache;
}

}  // namespace qdtest
