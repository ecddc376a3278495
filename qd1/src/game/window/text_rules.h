// Shared pieces of the message text code: the text language, the rule
// strings of the text pool (line-breaking sets, kana tables, the characters
// that do not move a mouth) and the Shift-JIS text walker.
#pragma once

#include <cstddef>
#include <cstdint>

class ITextPool;

// The text pool the rule strings come from (null: every rule is "-").
extern ITextPool* g_pTextPool;

// True while the text language is English.
bool TextIsEnglish();

// Rule strings, fetched from the pool on first use and kept until
// ResetTextRules (a missing key yields the key text itself).
enum class TextRule { kTop, kTail, kStop, kNoMouth, kHanKana, kZenKana, kCount };
const char* GetTextRule(TextRule rule);
// Whether character `c` occurs in the rule string (walked in Shift-JIS).
bool TextRuleHas(TextRule rule, uint16_t c);
// Forgets the fetched strings (the next use fetches them again).
void ResetTextRules();

// The message window's bracket strings, the quotation marks put around
// spoken text: copies of the text pool's "TEXT_OPEN" and "TEXT_CLOSE" that
// CopyTextBrackets takes at every start-up (empty without a pool).
extern char g_TextOpen[64];
extern char g_TextClose[64];
void CopyTextBrackets();

// Word characters: in English every character but the space (and the end of
// the text); in Japanese full-width Latin letters, the full-width full stop,
// A-Z, a-z and '.'.
bool IsWordChar(uint16_t c);

// Reads the character at `p` and steps over it.  0 at the end of the text;
// a lead byte cut off by the end is the end too (p stays on the 0 byte).
uint16_t ReadTextChar(const char*& p);
inline uint16_t PeekTextChar(const char* p) { return ReadTextChar(p); }
// The character after the one at `p`.
inline uint16_t PeekNextTextChar(const char* p) {
  ReadTextChar(p);
  return ReadTextChar(p);
}

// Message characters with their own meaning.
enum : uint16_t {
  kCharCr = 0x0D,
  kCharSpace = 0x20,
  kCharIdeoSpace = 0x8140,
  kCharNewLine = 0x81A0,     // forced new line
  kCharWaitHere = 0x81A4,    // key wait, the line goes on
  kCharWaitEnd = 0x81A5,     // key wait, end of the text
  kCharWaitAlt = 0x8188,     // treated like kCharWaitHere
  kCharWaitLine = 0x8752,    // key wait, new line when the line is used up
  kCharCode = 0x8753,        // control code prefix
  kCharBlackSquare = 0x81A1,
};
