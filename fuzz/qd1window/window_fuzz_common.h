// Shared set-up of the message-window fuzz targets: the tagged pool, a text
// pool with the rule strings and a small font made by the font builder.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "font/font_block.h"
#include "framework/display/display_settings.h"
#include "framework/file/sir_block.h"
#include "game/text/text_pool.h"
#include "game/window/kanji.h"
#include "game/window/text_rules.h"
#include "ruz/tagged_heap.h"
#include "texttable/sjis.h"
#include "texttable/text_table.h"

namespace windowfuzz {

inline fonttool::Glyph Solid(uint16_t code, int w, int rows) {
  fonttool::Glyph g;
  g.code = code;
  g.width = w;
  g.rows = rows;
  g.letter.assign(size_t(w * rows), 180);
  fonttool::MakeOutline(g);
  return g;
}

// Copies `block` into the pool, relocates it and hands it to `font`; the
// returned memory must outlive the font.
inline uint8_t* AdoptBlock(const std::string& block, CKanji* font, bool* ok) {
  const size_t bytes = block.size() + 64;
  auto* mem = static_cast<uint8_t*>(TaggedHeapAlloc(bytes, 1, "fuzz font"));
  if (!mem) std::abort();
  std::memset(mem, 0, bytes);
  std::memcpy(mem, block.data(), block.size());
  auto* root = static_cast<uint8_t*>(RelocateSirBlock(mem, block.size(), bytes));
  *ok = font->Adopt(root, mem, mem + bytes);
  return mem;
}

// Started once: pool, rules (Japanese text) and a font with ASCII and a few
// two-byte glyphs.
inline CKanji& SharedFont() {
  static CKanji* font = [] {
    TaggedHeapStartUp();
    g_DisplaySettings.direct3d = 1;  // pictures stay in memory: no device
    static CTextPool pool;
    texttable::TextTable t;
    t.Entry("MES_TOP", "。、」ー").Entry("MES_TAIL", "「").Entry("MES_STOP", "…").Entry("NoMouthAnime", "…―。、");
    t.Entry("hanKana", "｡｢｣ｱｲ").Entry("zenKana", "。「」アイ").End();
    const std::string ini = t.Build();
    pool.LoadText(64, 4096, ini.data(), ini.size());
    g_pTextPool = &pool;
    std::vector<fonttool::Glyph> glyphs;
    for (int c = 0x20; c < 0x7F; ++c) glyphs.push_back(Solid(uint16_t(c), 9, 12));
    for (const char* k : {"あ", "い", "。", "「", "―", "■", "ア"}) {
      const std::string s = texttable::Utf8ToSjis(k);
      glyphs.push_back(Solid(uint16_t(uint8_t(s[0]) << 8 | uint8_t(s[1])), 20, 22));
    }
    static CKanji k;
    bool ok = false;
    AdoptBlock(fonttool::WriteFontBlock(glyphs, 22), &k, &ok);
    if (!ok) std::abort();
    RegisterFont("kanji", &k);
    return &k;
  }();
  return *font;
}

}  // namespace windowfuzz
