// TrueType faces as FreeType rasterizes them for the glyph pages: each input
// is a font file that the glyph-cache builder opens in the face's
// rasterizing mode (a few characters, their kerning, the cache file
// written), and whose cache a font then reads, measures and draws into pages
// of the null driver.  Nothing may fault, leak or write outside a page.
#include <irrlicht.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "font/CGUITTFont.h"
#include "font/CGlyphCacheFace.h"
#include "glyphcache/glyph_cache_builder.h"

namespace {

std::filesystem::path g_folder;

void RemoveFolder() {
  std::error_code e;
  if (!g_folder.empty()) std::filesystem::remove_all(g_folder, e);
}

irr::IrrlichtDevice* Device() {
  static irr::IrrlichtDevice* device = [] {
    irr::IrrlichtDevice* d = irr::createDevice(irr::video::EDT_NULL);
    d->getLogger()->setLogLevel(irr::ELL_NONE);
    char folder[] = "/tmp/qdtruetypeXXXXXX";
    if (!mkdtemp(folder)) std::abort();
    g_folder = folder;
    std::atexit(RemoveFolder);
    return d;
  }();
  return device;
}

const char32_t kCharacters[] = U"ABCVg \u00E9\u3042\uFFFD";

// ---- a small TrueType font for the seeds ---------------------------------------

class Bytes {
 public:
  Bytes& u8(unsigned v) {
    s += static_cast<char>(v & 0xFF);
    return *this;
  }
  Bytes& u16(unsigned v) { return u8(v >> 8).u8(v); }
  Bytes& s16(int v) { return u16(static_cast<unsigned>(v) & 0xFFFF); }
  Bytes& u32(uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
  Bytes& raw(const std::string& b) {
    s += b;
    return *this;
  }
  std::string s;
};

// A closed outline of straight segments, with `instructions` for the
// glyph's hinting program.
std::string SimpleGlyph(const std::vector<std::pair<int, int>>& points, const std::string& instructions) {
  Bytes g;
  int xMin = 10000, yMin = 10000, xMax = -10000, yMax = -10000;
  for (auto [x, y] : points) {
    xMin = std::min(xMin, x), yMin = std::min(yMin, y), xMax = std::max(xMax, x), yMax = std::max(yMax, y);
  }
  g.s16(1).s16(xMin).s16(yMin).s16(xMax).s16(yMax);
  g.u16(static_cast<unsigned>(points.size() - 1));
  g.u16(static_cast<unsigned>(instructions.size())).raw(instructions);
  for (size_t i = 0; i < points.size(); ++i) g.u8(0x01);  // on the curve, 16-bit deltas
  int last = 0;
  for (auto p : points) g.s16(p.first - last), last = p.first;
  last = 0;
  for (auto p : points) g.s16(p.second - last), last = p.second;
  if (g.s.size() % 2) g.u8(0);
  return g.s;
}

// Glyphs 1 and 2 placed side by side.
std::string CompositeGlyph() {
  Bytes g;
  g.s16(-1).s16(0).s16(0).s16(1200).s16(700);
  g.u16(0x0001 | 0x0002 | 0x0020).u16(1).s16(0).s16(0);
  g.u16(0x0001 | 0x0002).u16(2).s16(600).s16(0);
  return g.s;
}

std::string TinyFont(bool kerning, const std::string& glyphProgram) {
  std::vector<std::string> glyphs = {
      std::string(),
      SimpleGlyph({{50, 0}, {50, 700}, {550, 700}, {550, 0}}, glyphProgram),
      SimpleGlyph({{0, 0}, {300, 700}, {600, 0}}, ""),
      CompositeGlyph(),
  };
  const unsigned n = static_cast<unsigned>(glyphs.size());
  Bytes glyf, loca, hmtx;
  for (const std::string& g : glyphs) {
    loca.u16(static_cast<unsigned>(glyf.s.size() / 2));
    glyf.raw(g);
    hmtx.u16(650).s16(50);
  }
  loca.u16(static_cast<unsigned>(glyf.s.size() / 2));
  Bytes head;
  head.u32(0x00010000).u32(0x00010000).u32(0).u32(0x5F0F3CF5).u16(0x000B).u16(1000);
  head.u32(0).u32(0).u32(0).u32(0);
  head.s16(0).s16(0).s16(1200).s16(700).u16(0).u16(8).s16(2).s16(0).s16(0);
  Bytes hhea;
  hhea.u32(0x00010000).s16(800).s16(-200).s16(0).u16(1250).s16(0).s16(0).s16(1200).s16(1).s16(0).s16(0);
  hhea.s16(0).s16(0).s16(0).s16(0).s16(0).u16(n);
  Bytes maxp;
  maxp.u32(0x00010000).u16(n).u16(8).u16(1).u16(8).u16(2).u16(2).u16(0).u16(4).u16(0).u16(0).u16(32).u16(64);
  maxp.u16(2).u16(1);
  // Characters 'A' to 'C' are glyphs 1 to 3.
  Bytes cmap;
  cmap.u16(0).u16(1).u16(3).u16(1).u32(12);
  cmap.u16(4).u16(32).u16(0).u16(4).u16(4).u16(1).u16(0);  // format, length, language, 2 segments
  cmap.u16(0x43).u16(0xFFFF).u16(0).u16(0x41).u16(0xFFFF);  // ends, pad, starts
  cmap.s16(1 - 0x41).s16(1).u16(0).u16(0);                  // deltas, range offsets
  Bytes kern;
  kern.u16(0).u16(1).u16(0).u16(6 + 8 + 2 * 6).u16(0x0001);
  kern.u16(2).u16(12).u16(1).u16(0).u16(1).u16(2).s16(-80).u16(2).u16(1).s16(-2000);
  Bytes prep;
  prep.u8(0xB0).u8(0x01).u8(0x21);  // PUSHB 1, POP
  std::vector<std::pair<std::string, std::string>> tables = {
      {"cmap", cmap.s}, {"glyf", glyf.s}, {"head", head.s}, {"hhea", hhea.s},
      {"hmtx", hmtx.s}, {"loca", loca.s}, {"maxp", maxp.s}, {"prep", prep.s}};
  if (kerning) tables.push_back({"kern", kern.s});
  std::sort(tables.begin(), tables.end());
  Bytes font;
  const unsigned count = static_cast<unsigned>(tables.size());
  unsigned power = 1, log2 = 0;
  while (power * 2 <= count) power *= 2, ++log2;
  font.u32(0x00010000).u16(count).u16(power * 16).u16(log2).u16(count * 16 - power * 16);
  uint32_t offset = 12 + 16 * count;
  for (auto& t : tables) {
    while (t.second.size() % 4) t.second += '\0';
    font.raw(t.first).u32(0).u32(offset).u32(static_cast<uint32_t>(t.second.size()));
    offset += static_cast<uint32_t>(t.second.size());
  }
  for (const auto& t : tables) font.raw(t.second);
  return font.s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  irr::IrrlichtDevice* device = Device();
  const std::string path = (g_folder / "face.ttf").string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const std::u32string chars(kCharacters);
  for (irr::u32 pixelSize : {12u, 40u}) {
    const std::string cache = CGlyphCacheFace::CachePathFor(path, pixelSize);
    if (!glyphcache::BuildGlyphCache(path, pixelSize, chars, cache).empty()) continue;
    CGUITTFont* font = CGUITTFont::create(device, path.c_str(), pixelSize, false);
    if (font) {
      std::u16string text;
      for (char32_t c : chars) {
        font->glyphFor(c);
        text += static_cast<char16_t>(c);
      }
      font->textSize(text);
      TextBatchList batches;
      font->appendText(batches, text, irr::core::rect<irr::f32>(0, 0, 0, 0), 0xFFFFFFFF, 1.f);
      for (const STextBatch& b : batches) {
        const auto* mb = b.mesh->GetMeshBuffer();
        for (irr::u32 i = 0; i < mb->getIndexCount(); ++i)
          if (mb->getIndices()[i] >= mb->getVertexCount()) __builtin_trap();
      }
      batches.clear();
      font->drop();
    }
    std::remove(cache.c_str());
  }
  device->getVideoDriver()->removeAllTextures();
  // Every input is a font of its own: its numbers start at 1.
  if (!GlyphCacheRestartNumbering()) __builtin_trap();
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  // PUSHB 2, PUSHB 0 .. MIAP and friends are left to the mutations; the
  // seeds carry a one-instruction program in glyph 1.
  const std::string program = std::string("\xB0\x00\x21", 3);  // PUSHB 0, POP
  return {TinyFont(true, program), TinyFont(false, ""), TinyFont(true, "")};
}
