/*
 * Joins control codes, a speaker name, quotation marks, message text and the page-wait mark in a
 * std::string, then copies the result into the caller's bounded buffer. The pieces depend mainly
 * on whether there is a speaker and whether the printing box is at a line start, where the name
 * and indents go in. Forms that convert their text share one static buffer, so two threads must
 * not build them at once. FormatBacklogEntry also carries a flag from one entry to the next, so
 * entries must be formatted in reading order.
 */
#include "game/novel/line_forms.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "game/text/sjis_text.h"
#include "game/window/text.h"

namespace {

constexpr std::size_t kConvertBytes = 4096;

// The control prefix, the page-wait mark and the brackets of a direct line.
const char kCode[] = "\x87\x53";
const char kWait[] = "\x81\xA5";
const char kOpenBracket[] = "\x81\x75";
const char kCloseBracket[] = "\x81\x76";

// Code('x', 64) gives the two prefix bytes and then x64; the longest 32-bit number takes 11
// characters, so 24 bytes are enough.
std::string Code(char letter, std::int32_t value) {
  char b[24];
  std::snprintf(b, sizeof b, "%s%c%d", kCode, letter, value);
  return b;
}
std::string Code(char letter) { return std::string(kCode) + letter; }

// Indent and name together make 104: a name 40 wide gets 64, one of 104 or more gets 0.
std::int32_t NameIndent(std::int32_t width) { return width < 104 ? 104 - width : 0; }

// A form too long for the buffer loses its end, so the page-wait mark is the first thing cut.
void Finish(char* out, std::size_t size, const std::string& s) { CopySjisBounded(out, size, s.c_str()); }

// The next call overwrites the static buffer, so the text is returned as a std::string copy.
// `hasN` may be null when the caller does not need it.
std::string Converted(const char* text, bool dropFullStop, bool* hasN) {
  static char buffer[kConvertBytes];
  std::uint8_t n = 0;
  TextTrimLastChar(text, buffer, sizeof buffer, &n, dropFullStop);
  if (hasN) *hasN = n != 0;
  return buffer;
}

}  // namespace

void CopySjisBounded(char* out, std::size_t size, const char* text) {
  if (size == 0) return;
  std::size_t i = 0;
  while (text[i]) {
    // A lead byte right before the terminator counts as one byte, so the walk cannot step over the
    // end. With size 4 and two two-byte characters, the second would need bytes 2 and 3 plus a
    // terminator, so only the first is copied.
    const std::size_t step = IsSjisLead(static_cast<std::uint8_t>(text[i])) && text[i + 1] ? 2 : 1;
    if (i + step > size - 1) break;
    i += step;
  }
  std::memcpy(out, text, i);
  out[i] = 0;
}

bool BeginsWithWideD(const char* text) { return text[0] == '\x82' && text[1] == '\x63'; }

// Walks from the front because the last two bytes alone can mislead: in 0x83 0x82 0x63 the first
// two bytes are one character and the last is a plain c, so the answer is false. An empty text
// also gives false.
bool EndsWithWideD(const char* text) {
  const char* last = nullptr;
  for (const char* p = text; *p;) {
    last = p;
    p += IsSjisLead(static_cast<std::uint8_t>(*p)) && p[1] ? 2 : 1;
  }
  return last && BeginsWithWideD(last);
}

void BuildBacklogForm(char* out, std::size_t size, const char* text, bool speaker, bool hasN,
                      const LineStyle& style) {
  std::string s;
  if (speaker) {
    // An N code drops both marks here; otherwise a mark is left out only in English, on the side
    // where the text has its own wide D.
    const char* open = hasN || (style.english && BeginsWithWideD(text)) ? "" : style.open;
    const char* close = hasN || (style.english && EndsWithWideD(text)) ? "" : style.close;
    if (style.atLineStart) {
      s = Code('x', NameIndent(style.nameWidth)) + style.name + Code('z', 128) + Code('x', 116) + open + text + close +
          kWait;
    } else {
      s = Code('z', 128) + Code('g') + text + close + kWait;
    }
  } else if (style.atLineStart) {
    s = Code('z', 128) + Code('x', 128) + text + kWait;
  } else {
    s = Code('z', 128) + text + kWait;
  }
  Finish(out, size, s);
}

void BuildWindowForm(char* out, std::size_t size, const char* text) { Finish(out, size, std::string(text) + kWait); }

void BuildDirectLine(char* out, std::size_t size, const char* text, const char* speakerName,
                     const LineStyle& style) {
  std::string s;
  if (!speakerName || !*speakerName) {
    s = std::string(text) + "\n";
  } else if (style.atLineStart) {
    s = Code('x', NameIndent(style.nameWidth)) + speakerName + Code('z', 128) + Code('x', 116) + kOpenBracket + text +
        kCloseBracket + kWait;
  } else {
    s = std::string(text) + kCloseBracket + kWait;
  }
  Finish(out, size, s);
}

void BuildNarration(char* out, std::size_t size, const char* text, bool atLineStart) {
  const std::string s = atLineStart ? Code('z', 128) + Code('x', 128) + Code('g') + text + kWait
                                    : Code('z', 128) + Code('g') + text + kWait;
  Finish(out, size, s);
}

void ComposeMessage(char* out, std::size_t size, const char* text, bool speaker, const LineStyle& style) {
  bool hasN = false;
  if (!speaker) {
    const std::string converted = Converted(text, false, &hasN);
    BuildNarration(out, size, converted.c_str(), style.atLineStart);
    return;
  }
  const std::string converted = Converted(text, true, &hasN);
  // Unlike the backlog forms, the wide D test applies in every language and looks at the converted
  // text, and an N code drops only the closing mark.
  const char* open = BeginsWithWideD(converted.c_str()) ? "" : style.open;
  const char* close = hasN || EndsWithWideD(converted.c_str()) ? "" : style.close;
  std::string s;
  if (style.atLineStart) {
    s = Code('x', NameIndent(style.nameWidth)) + style.name + Code('z', 128) + Code('x', 116) + open + converted +
        close + kWait;
  } else {
    s = Code('z', 128) + converted + close + kWait;
  }
  Finish(out, size, s);
}

// Reads `continuation` before updating it. An entry with an N code clears the flag, so the next
// speaker entry is built without name, indent or opening mark; an entry without the code sets it
// again.
void FormatBacklogEntry(char* out, std::size_t size, const char* text, bool speaker, bool* continuation,
                        const LineStyle& style) {
  bool hasN = false;
  std::string s;
  if (!speaker) {
    // Called only to learn `hasN`; narration is printed from the original text.
    Converted(text, false, &hasN);
    s = *continuation ? Code('z', 128) + Code('x', 128) + Code('g') + text + kWait
                      : Code('z', 128) + Code('g') + text + kWait;
  } else {
    const std::string converted = Converted(text, true, &hasN);
    const char* close = hasN || (style.english && EndsWithWideD(text)) ? "" : style.close;
    if (*continuation) {
      const char* open = style.english && BeginsWithWideD(text) ? "" : style.open;
      s = Code('z', 128) + Code('x', NameIndent(style.nameWidth)) + style.name + Code('x', 116) + Code('g') + open +
          converted + close + kWait;
    } else {
      s = Code('z', 128) + Code('g') + converted + close + kWait;
    }
  }
  *continuation = !hasN;
  Finish(out, size, s);
}

void VoiceNameOf(const char* label, char* out, std::size_t size) {
  if (size == 0) return;
  out[0] = 0;
  if (!label) return;
  // Labels are names of script symbols; their last two characters number
  // the line within its voice file.
  std::size_t ends[128];
  std::size_t n = 0;
  for (std::size_t i = 0; label[i] && n < 128;) {
    i += IsSjisLead(static_cast<std::uint8_t>(label[i])) && label[i + 1] ? 2 : 1;
    ends[n++] = i;
  }
  if (n < 3) return;
  // The byte length of all but the last two characters: ab_0112 has seven, ends[4] is 5, and the
  // result is ab_01. A prefix that is too long gives an empty name, not a cut one, which also
  // covers labels where the walk stopped at 128 characters.
  const std::size_t bytes = ends[n - 3];
  if (bytes >= size || bytes > 95) return;
  std::memcpy(out, label, bytes);
  out[bytes] = 0;
}
