/*
 * Holds the single rule table, fills it from script globals and keeps its mode in step with the
 * script's KINSOKU_MODE.
 */
#include "CKinsokuRule.h"

#include <memory>

#include "CScript.h"

namespace {

std::unique_ptr<CKinsokuRule>& Table() {
  static std::unique_ptr<CKinsokuRule> table = std::make_unique<CKinsokuRule>();
  return table;
}

}  // namespace

CKinsokuRule& CKinsokuRule::Global() { return *Table(); }

// Destroys the old table, so references taken from Global() before this dangle. Until Read() runs,
// mode and langJapanese are both 0 and Japanese() is true.
void CKinsokuRule::ResetGlobal() { Table() = std::make_unique<CKinsokuRule>(); }

void CKinsokuRule::Read() {
  struct Entry {
    const char* name;
    CUnicodeString CKinsokuRule::*cls;
  };
  static const Entry kClasses[] = {
      {"C_JA_GYOUTOU", &CKinsokuRule::jaGyoutou},     {"C_JA_GYOUMATU", &CKinsokuRule::jaGyoumatu},
      {"C_JA_ALPHA", &CKinsokuRule::jaAlpha},         {"C_JA_SYNC_SLIP", &CKinsokuRule::jaSyncSlip},
      {"C_JA_NO_VOICE", &CKinsokuRule::jaNoVoice},    {"C_EN_GYOUTOU", &CKinsokuRule::enGyoutou},
      {"C_EN_GYOUMATU", &CKinsokuRule::enGyoumatu},   {"C_EN_BURASAGE", &CKinsokuRule::enBurasage},
      {"C_EN_WORD", &CKinsokuRule::enWord},           {"C_EN_QUOTE", &CKinsokuRule::enQuote},
      {"C_EN_WHITESPACE", &CKinsokuRule::enWhitespace}, {"C_EN_SYNC_SLIP", &CKinsokuRule::enSyncSlip},
      {"C_EN_NO_VOICE", &CKinsokuRule::enNoVoice},
  };
  // The first failed conversion ends the read, leaving later classes and both language values as
  // they were.
  for (const Entry& e : kClasses)
    if (!CScript::GetGlobal(e.name, this->*e.cls)) return;
  if (!CScript::GetGlobal("LANG_JAPANESE", langJapanese)) return;
  CScript::GetGlobal("LANG_ENGLISH_US", langEnglishUS);
}

// Compares single UTF-16 units, so a character outside the basic plane cannot be matched as a
// whole.
bool CKinsokuRule::In(const CUnicodeString& cls, std::uint16_t c) {
  const std::uint16_t* units = cls.c_str();
  for (std::uint32_t i = 0; i < cls.size(); ++i)
    if (units[i] == c) return true;
  return false;
}

// Sets both copies, as the layouts go by the table's mode and not the script global.
void SetKinsoku(std::int32_t mode) {
  CScript::SetGlobal("KINSOKU_MODE", static_cast<int>(mode));
  CKinsokuRule::Global().mode = mode;
}
