// Glyph-cache files over arbitrary bytes: a font reads the input as its
// cache at every size the input names (a few), measures and draws every
// character of its char map, loading each glyph into pages of the null
// driver.  Nothing may fault, leak or write outside a page.
#include <irrlicht.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "font/CGUITTFont.h"
#include "font/CGlyphCacheFace.h"
#include "glyphcache/glyph_cache_builder.h"
#include "support/glyphcache/glyph_cache_writer.h"

namespace {

std::string g_input;

irr::IrrlichtDevice* Device() {
  static irr::IrrlichtDevice* device = [] {
    irr::IrrlichtDevice* d = irr::createDevice(irr::video::EDT_NULL);
    d->getLogger()->setLogLevel(irr::ELL_NONE);
    // Every file the font opens is the input.
    irr::io::setFileHooks(
        [](const irr::io::path& name) -> irr::io::IReadFile* {
          static char none = 0;
          return Device()->getFileSystem()->createMemoryReadFile(g_input.empty() ? &none : &g_input[0],
                                                                 irr::s32(g_input.size()), name, false);
        },
        [](const irr::io::path&) { return true; });
    return d;
  }();
  return device;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_input.assign(reinterpret_cast<const char*>(data), size);
  irr::IrrlichtDevice* device = Device();
  // The sizes the input names, then a fixed one.
  std::vector<irr::u32> sizes;
  {
    CGlyphCacheFace* face = nullptr;
    CGlyphCacheFace::open(device->getFileSystem(), "fuzz/font.ttf", 20, 0, face);
    for (const auto& kv : face->sizes)
      if (sizes.size() < 3 && kv.first > 0 && kv.first < 200) sizes.push_back(kv.first);
    delete face;
  }
  sizes.push_back(20);
  for (irr::u32 pixelSize : sizes) {
    CGUITTFont* font = CGUITTFont::create(device, "fuzz/font.ttf", pixelSize, false);
    if (!font) continue;
    std::u16string text;
    std::vector<irr::u32> chars;
    for (const auto& kv : font->getCacheFace()->charMap)
      if (chars.size() < 600) chars.push_back(kv.first);
    for (irr::u32 c : chars) {
      font->glyphFor(c);
      if (c < 0x10000) text += static_cast<char16_t>(c);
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
  device->getVideoDriver()->removeAllTextures();
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  std::vector<std::string> seeds;
  qdtest::HandCache c = qdtest::FixedMetricCache(20, U"Ab \u3042", 3, 4, 6);
  c.faceFlags = 0x41;
  c.sizes[0].kerning = {std::make_tuple(1u, 2u, -64, 0)};
  seeds.push_back(qdtest::WriteGlyphCache(c));
  qdtest::HandGlyph& mono = c.sizes[0].glyphs[2];
  mono.pixelMode = 1;
  mono.pitch = 1;
  seeds.push_back(qdtest::WriteGlyphCache(c));
  // Damaged metrics: a negative ascender and a kerning far off any screen.
  c.sizes[0].ascender = -40 * 64;
  c.sizes[0].kerning = {std::make_tuple(1u, 1u, 0x7FFFFF00, 0), std::make_tuple(1u, 2u, -0x7FFFFF00, 0)};
  seeds.push_back(qdtest::WriteGlyphCache(c));
  // The builder's own output for a few characters of DejaVu Sans.
  char folder[] = "/tmp/qdglyphfuzzXXXXXX";
  if (mkdtemp(folder)) {
    const std::string out = std::string(folder) + "/seed.dat";
    if (glyphcache::BuildGlyphCache("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12, U"AVg \u00E9", out)
            .empty()) {
      std::ifstream in(out, std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      seeds.push_back(s.str());
    }
    std::remove(out.c_str());
    rmdir(folder);
  }
  seeds.push_back(std::string());
  return seeds;
}
