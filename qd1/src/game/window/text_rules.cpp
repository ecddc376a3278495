/*
 * Caches the text pool's rule strings and tests characters against them. GetTextRule fills one
 * slot on first use, TextRuleHas walks that string with ReadTextChar, and ResetTextRules empties
 * every slot, which a change of pool needs before its strings are seen.
 */
#include "game/window/text_rules.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "framework/app/options.h"
#include "game/text/sjis_text.h"
#include "game/text/text_pool.h"

ITextPool* g_pTextPool = nullptr;
char g_TextOpen[64] = {};
char g_TextClose[64] = {};

namespace {

constexpr const char* kRuleKeys[] = {"MES_TOP", "MES_TAIL", "MES_STOP", "NoMouthAnime", "hanKana", "zenKana"};
constexpr int kRuleCount = static_cast<int>(TextRule::kCount);

struct Rules {
  bool fetched[kRuleCount] = {};
  std::string text[kRuleCount];
};

Rules& TheRules() {
  static Rules r;
  return r;
}

}  // namespace

bool TextIsEnglish() { return g_TextLanguage == 0; }

const char* GetTextRule(TextRule rule) {
  Rules& r = TheRules();
  const int i = static_cast<int>(rule);
  if (!r.fetched[i]) {
    // The "-" used without a pool is cached like a real string, so a pool set later is not asked
    // until ResetTextRules. The pointer returned below refers to this slot and must not be kept
    // across that reset.
    r.text[i] = g_pTextPool ? g_pTextPool->Get(kRuleKeys[i]) : "-";
    r.fetched[i] = true;
  }
  return r.text[i].c_str();
}

bool TextRuleHas(TextRule rule, uint16_t c) {
  if (c == 0) return false;
  const char* p = GetTextRule(rule);
  while (*p) {
    if (ReadTextChar(p) == c) return true;
  }
  return false;
}

void ResetTextRules() { TheRules() = Rules{}; }

void CopyTextBrackets() {
  for (auto [out, key] : {std::pair<char*, const char*>{g_TextOpen, "TEXT_OPEN"}, {g_TextClose, "TEXT_CLOSE"}}) {
    const char* text = g_pTextPool ? g_pTextPool->Get(key) : nullptr;
    std::snprintf(out, sizeof g_TextOpen, "%s", text ? text : "");
  }
}

bool IsWordChar(uint16_t c) {
  if (c == 0) return false;
  if (TextIsEnglish()) return c != kCharSpace;
  // The first range spans both full-width alphabets, 0x8260-0x8279 and 0x8281-0x829A, and the
  // codes between them.
  return (c >= 0x8260 && c <= 0x829A) || c == 0x8144 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         c == '.';
}

uint16_t ReadTextChar(const char*& p) {
  const auto b = static_cast<uint8_t>(*p);
  if (b == 0) return 0;
  if (IsSjisLead(b)) {
    const auto t = static_cast<uint8_t>(p[1]);
    if (t == 0) {
      ++p;
      return 0;
    }
    p += 2;
    // The lead byte is the high one: bytes 0x81 0x44 give 0x8144.
    return static_cast<uint16_t>(b << 8 | t);
  }
  ++p;
  return b;
}
