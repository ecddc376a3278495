// Shared pieces of the message-box tests: fonts made by the font builder from
// hand-made glyphs and held in the tagged pool, the rule strings of a text
// pool built by the text-table builder, and Shift-JIS texts written in UTF-8.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "font/font_block.h"
#include "framework/app/options.h"
#include "framework/file/sir_block.h"
#include "game/text/text_pool.h"
#include "game/window/kanji.h"
#include "game/window/text_rules.h"
#include "ruz/tagged_heap.h"
#include "texttable/sjis.h"
#include "texttable/text_table.h"

namespace wintest {

inline std::string Sjis(const std::string& utf8) { return texttable::Utf8ToSjis(utf8); }

// The Shift-JIS code of one character given in UTF-8.
inline uint16_t Code(const std::string& utf8) {
  const std::string s = Sjis(utf8);
  return s.size() == 1 ? uint16_t(uint8_t(s[0])) : uint16_t(uint8_t(s[0]) << 8 | uint8_t(s[1]));
}

// A glyph whose letter is a solid w x rows block of `alpha` (outline made by
// the builder).
inline fonttool::Glyph SolidGlyph(uint16_t code, int w, int rows, uint8_t alpha = 200) {
  fonttool::Glyph g;
  g.code = code;
  g.width = w;
  g.rows = rows;
  g.letter.assign(size_t(w * rows), alpha);
  fonttool::MakeOutline(g);
  return g;
}

// A font block relocated in the tagged pool and adopted by a CKanji.
class MemoryFont {
 public:
  explicit MemoryFont(const std::string& block) {
    bytes_ = block.size() + 64;
    mem_ = static_cast<uint8_t*>(TaggedHeapAlloc(bytes_, 1, "test font"));
    std::memcpy(mem_, block.data(), block.size());
    root_ = static_cast<uint8_t*>(RelocateSirBlock(mem_, block.size(), bytes_));
    ok_ = font_.Adopt(root_, mem_, mem_ + bytes_);
  }
  ~MemoryFont() { TaggedHeapFree(mem_); }
  CKanji& font() { return font_; }
  bool ok() const { return ok_; }
  uint8_t* root() { return root_; }
  uint8_t* begin() { return mem_; }
  uint8_t* end() { return mem_ + bytes_; }

 private:
  size_t bytes_ = 0;
  uint8_t* mem_ = nullptr;
  uint8_t* root_ = nullptr;
  bool ok_ = false;
  CKanji font_;
};

// Widths used by the layout tests: one-byte characters 10, two-byte 20,
// rows 8.
inline std::vector<fonttool::Glyph> LayoutGlyphs() {
  std::vector<fonttool::Glyph> v;
  for (int c = 0x20; c < 0x7F; ++c) v.push_back(SolidGlyph(uint16_t(c), 10, 8));
  for (const char* k : {"あ", "い", "う", "え", "お", "か", "き", "く", "け", "こ", "。", "、", "「", "」", "―",
                        "■", "Ａ", "ア", "…", "！", "？"}) {
    v.push_back(SolidGlyph(Code(k), 20, 8));
  }
  return v;
}

// The text pool with the rule strings, made through the text-table builder
// like "etc/game_text.ini".
inline std::string GameTextIni() {
  texttable::TextTable t;
  t.Entry("MES_TOP", "。、」ー")
      .Entry("MES_TAIL", "「")
      .Entry("MES_STOP", "…")
      .Entry("NoMouthAnime", "…―。、！？")
      .Entry("hanKana", "｡｢｣ｱｲ")
      .Entry("zenKana", "。「」アイ")
      .Entry("TEXT_OPEN", "「")
      .Entry("TEXT_CLOSE", "」")
      .End();
  return t.Build();
}

class RulesScope {
 public:
  explicit RulesScope(uint8_t language) {
    savedLanguage_ = g_TextLanguage;
    g_TextLanguage = language;
    const std::string ini = GameTextIni();
    pool_.LoadText(64, 4096, ini.data(), ini.size());
    g_pTextPool = &pool_;
    ResetTextRules();
  }
  ~RulesScope() {
    g_pTextPool = nullptr;
    ResetTextRules();
    g_TextLanguage = savedLanguage_;
  }

 private:
  CTextPool pool_;
  uint8_t savedLanguage_;
};

}  // namespace wintest
