// The line-break rule table: the one process-wide set of character classes
// (UTF-16 strings the scripts define) that the message layouts break lines
// by, and the mode that chooses the Japanese or the English markup and
// layout.  Read() fills it from the script globals; a nil class is empty.
#pragma once

#include <cstdint>

#include "CUnicodeString.h"

class CKinsokuRule {
 public:
  // The table every message uses; it lives for the whole program run.
  static CKinsokuRule& Global();
  // A fresh table (the game object's start-up); `mode` starts at 0.
  static void ResetGlobal();

  // Reads the thirteen classes and the two language values from their
  // script globals, in table order.  A class that is neither a string nor
  // nil, or a language value that is not a number, is a failed conversion
  // (the run ends); what was read before it is kept.
  void Read();
  void Reload() { Read(); }

  bool Japanese() const { return mode == langJapanese; }
  // Whether `c` is one of the class string's units (an empty class holds
  // nothing).
  static bool In(const CUnicodeString& cls, std::uint16_t c);

  std::int32_t mode = 0;
  CUnicodeString jaGyoutou;    // may not begin a line
  CUnicodeString jaGyoumatu;   // may not end a line
  CUnicodeString jaAlpha;      // alphanumeric runs, not split
  CUnicodeString jaSyncSlip;   // glyphs that wait for the voice unseen
  CUnicodeString jaNoVoice;    // glyphs without "onPut"
  CUnicodeString enGyoutou;    // kept; no layout reads it
  CUnicodeString enGyoumatu;   // kept; no layout reads it
  CUnicodeString enBurasage;   // hanging punctuation moved with a quoted word
  CUnicodeString enWord;       // word characters
  CUnicodeString enQuote;      // quotation marks (one character opens and closes)
  CUnicodeString enWhitespace; // never starts a new line
  CUnicodeString enSyncSlip;
  CUnicodeString enNoVoice;
  std::int32_t langJapanese = 0;
  std::int32_t langEnglishUS = 0;
};

// Script "setKinsoku": the global KINSOKU_MODE and the table's mode.
void SetKinsoku(std::int32_t mode);
