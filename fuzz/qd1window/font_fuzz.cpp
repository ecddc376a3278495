// Input: a font file.  It is relocated and checked like a loaded font; a font
// that passes is asked for glyphs, widths and drawings into small layers.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "window_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  windowfuzz::SharedFont();
  CKanji font;
  bool ok = false;
  uint8_t* mem = windowfuzz::AdoptBlock(std::string(reinterpret_cast<const char*>(data), size), &font, &ok);
  static uint32_t text[24 * 24], shadow[28 * 28];
  GlyphTarget t;
  t.text = {reinterpret_cast<uint8_t*>(text), 24 * 4, int(size % 24), 24};
  t.shadow = {reinterpret_cast<uint8_t*>(shadow), 28 * 4, int(size % 28), 28};
  t.clipWidth = 24;
  t.clipHeight = 24;
  t.colourIndex = int(size % 20);
  const uint16_t codes[] = {0x20, 'A', 0x8263, 0x81A1, 0x84A0, 0xB1, 0x82A0, 0xFFFF, 0};
  int x = -30;
  for (uint16_t c : codes) {
    (void)font.FindGlyph(c);
    (void)font.CharWidth(c);
    x = font.DrawGlyph(c, x % 40, int(c % 30) - 10, t);
  }
  (void)font.TextWidth("A\x82\xA0 B");
  if (!ok && (font.FindGlyph('A') || font.CharWidth('A') != 0)) std::abort();
  TaggedHeapFree(mem);
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  using windowfuzz::Solid;
  return {
      fonttool::WriteFontBlock({Solid(' ', 5, 4), Solid('A', 3, 2), Solid(0x8263, 4, 4), Solid(0x81A1, 6, 3)}, 22),
      fonttool::WriteFontBlock({Solid('"', 2, 2), Solid(0x82A0, 7, 5)}, 10),
      fonttool::WriteFontBlock({}, 0),
  };
}
