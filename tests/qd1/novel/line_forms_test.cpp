/*
 * Checks byte for byte the control text that the line builders write for the backlog, the window,
 * direct lines, narration and composed pages. Two tests walk tables of FormCase rows, whose
 * function makes the text that is compared with the wanted literal. The backlog entry test carries
 * one continuation flag from step to step, so its rows depend on their order. The last test cuts
 * long Shift-JIS text to small buffers and looks for split characters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/novel/line_forms.h"

namespace {

// Control prefix, page-wait mark, brackets of direct lines.
#define C "\x87\x53"
// Hex escapes are read before adjacent literals are joined, so text that follows C or W in a case
// cannot run into the macro's last escape.
#define W "\x81\xA5"

// Brackets and name are fixed, so cases differ in the place in the line, the name width and the
// language. The width is given, not measured: 40 puts the name at 104 - 40 = 64, and 120 gives 0
// rather than a negative place.
LineStyle Style(bool atStart, std::int32_t width = 40, bool english = false) {
  LineStyle s;
  s.atLineStart = atStart;
  s.english = english;
  s.open = "[";
  s.close = "]";
  s.name = "Anna";
  s.nameWidth = width;
  return s;
}

// make is a plain function pointer, so the lambdas in the tables capture nothing. It returns a
// std::string by value because the buffers they fill are local.
struct FormCase {
  const char* name;
  std::string (*make)();
  const char* want;
};

std::string Backlog(const char* text, bool speaker, bool hasN, const LineStyle& style) {
  // Room enough for the short cases; the 6000-byte text of the bounds test is cut here too.
  char out[4096];
  BuildBacklogForm(out, sizeof out, text, speaker, hasN, style);
  return out;
}

TEST(LineFormsTest, TalkLineFormsAreByteExact) {
  const FormCase cases[] = {
      {"speaker at line start", [] { return Backlog("Hi", true, false, Style(true)); },
       C "x64Anna" C "z128" C "x116[Hi]" W},
      {"name wider than 104 pixels", [] { return Backlog("Hi", true, false, Style(true, 120)); },
       C "x0Anna" C "z128" C "x116[Hi]" W},
      {"speaker within a line", [] { return Backlog("Hi", true, false, Style(false)); }, C "z128" C "gHi]" W},
      {"no speaker at line start", [] { return Backlog("Hi", false, false, Style(true)); }, C "z128" C "x128Hi" W},
      {"no speaker within a line", [] { return Backlog("Hi", false, false, Style(false)); }, C "z128Hi" W},
      {"leading D in English", [] { return Backlog("\x82\x63Hi", true, false, Style(true, 40, true)); },
       C "x64Anna" C "z128" C "x116\x82\x63Hi]" W},
      {"leading D in Japanese", [] { return Backlog("\x82\x63Hi", true, false, Style(true, 40, false)); },
       C "x64Anna" C "z128" C "x116[\x82\x63Hi]" W},
      {"trailing D in English", [] { return Backlog("Hi\x82\x63", true, false, Style(false, 40, true)); },
       C "z128" C "gHi\x82\x63" W},
      {"D's trail byte after a lead byte is no D", [] {
         // 0x82 0x82 is one character and 0x63 a letter of its own, so a plain byte search would
         // find a D here where there is none.
         return Backlog("\x82\x82\x63", true, false, Style(false, 40, true)); },
       C "z128" C "g\x82\x82\x63]" W},
      {"N code drops both marks", [] { return Backlog("Hi", true, true, Style(true)); },
       C "x64Anna" C "z128" C "x116Hi" W},
      {"window form", [] {
         char out[64];
         BuildWindowForm(out, sizeof out, "Hi");
         return std::string(out); },
       "Hi" W},
      {"direct line at line start", [] {
         char out[256];
         // The style holds [ and ], yet the wanted text has the quotes 0x81 0x75 and 0x81 0x76: a
         // direct line does not take its marks from the style.
         BuildDirectLine(out, sizeof out, "Hi", "Anna", Style(true));
         return std::string(out); },
       C "x64Anna" C "z128" C "x116\x81\x75Hi\x81\x76" W},
      {"direct line within a line", [] {
         char out[256];
         BuildDirectLine(out, sizeof out, "Hi", "Anna", Style(false));
         return std::string(out); },
       "Hi\x81\x76" W},
      {"direct line without speaker", [] {
         char out[256];
         // The empty speaker outweighs the line start: no controls, no quotes, and a newline in
         // place of the page-wait mark.
         BuildDirectLine(out, sizeof out, "Hi", "", Style(true));
         return std::string(out); },
       "Hi\n"},
      {"narration at line start", [] {
         char out[256];
         BuildNarration(out, sizeof out, "Hi", true);
         return std::string(out); },
       C "z128" C "x128" C "gHi" W},
      {"narration within a line", [] {
         char out[256];
         BuildNarration(out, sizeof out, "Hi", false);
         return std::string(out); },
       C "z128" C "gHi" W},
  };
  for (const FormCase& c : cases) EXPECT_EQ(c.make(), c.want) << c.name;
}

std::string Compose(const char* text, bool speaker, const LineStyle& style) {
  char out[4096];
  ComposeMessage(out, sizeof out, text, speaker, style);
  return out;
}

// The composed page differs from the backlog form within a line: spoken text follows "z128"
// directly, without the "g" control. The final full stop is dropped from speech only.
TEST(LineFormsTest, ComposedPageMessagesAreByteExact) {
  const FormCase cases[] = {
      {"speaker at line start, final full stop dropped", [] { return Compose("Hi\x81\x42", true, Style(true)); },
       C "x64Anna" C "z128" C "x116[Hi]" W},
      {"speaker within a line", [] { return Compose("Hi", true, Style(false)); }, C "z128Hi]" W},
      {"N code: no closing mark", [] { return Compose("Hi" C "N", true, Style(false)); }, C "z128Hi" C "N" W},
      {"leading and trailing D", [] { return Compose("\x82\x63Hi\x82\x63", true, Style(true)); },
       C "x64Anna" C "z128" C "x116\x82\x63Hi\x82\x63" W},
      {"narration keeps its full stop", [] { return Compose("Hi\x81\x42", false, Style(true)); },
       C "z128" C "x128" C "gHi\x81\x42" W},
      {"narration within a line", [] { return Compose("Hi", false, Style(false)); }, C "z128" C "gHi" W},
  };
  for (const FormCase& c : cases) EXPECT_EQ(c.make(), c.want) << c.name;
}

TEST(LineFormsTest, BacklogEntriesFollowTheContinuationFlag) {
  struct Step {
    const char* text;
    bool speaker;
    const char* want;
    bool continuationAfter;
  };
  // An N code ends a speech block early: the next entry has no name and no
  // opening mark; narration starts indented.
  const Step steps[] = {
      {"Hi" C "N", true, C "z128" C "x64Anna" C "x116" C "g[Hi" C "N" W, false},
      {"Yo\x81\x42", true, C "z128" C "gYo]" W, true},
      {"Far", false, C "z128" C "x128" C "gFar" W, true},
      {"On", false, C "z128" C "x128" C "gOn" W, true},
  };
  // True lets the first spoken entry open a block with name and bracket. The flag then passes from
  // each entry to the next.
  bool continuation = true;
  for (const Step& s : steps) {
    char out[512];
    // The style says line start at each step, yet the second entry gets no name: the flag left by
    // the entry before decides.
    FormatBacklogEntry(out, sizeof out, s.text, s.speaker, &continuation, Style(true));
    // Without the std::string two char pointers would be compared by address.
    EXPECT_EQ(std::string(out), s.want) << s.text;
    EXPECT_EQ(continuation, s.continuationAfter) << s.text;
  }
  bool cont = true;
  char out[512];
  // A width of 200 exceeds 104 and gives x0. In English the D marks at both ends stand in place of
  // the brackets.
  FormatBacklogEntry(out, sizeof out, "\x82\x63Hi\x82\x63", true, &cont, Style(true, 200, true));
  EXPECT_EQ(std::string(out), C "z128" C "x0Anna" C "x116" C "g\x82\x63Hi\x82\x63" W);
}

TEST(LineFormsTest, FormsAreBoundedOnCharacterBoundaries) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "\x82\xA0";
  // Controls and bracket take 22 bytes before the text. Size 512 leaves 511 - 22 = 489 bytes,
  // which would split a pair; 513 leaves 490, which ends on a boundary; 17 ends inside the third
  // control prefix, which starts after 15 bytes.
  for (std::size_t size : {512u, 513u, 17u}) {
    char out[4096];
    BuildBacklogForm(out, size, text.c_str(), true, false, Style(true));
    const std::string full = Backlog(text.c_str(), true, false, Style(true));
    const std::size_t n = std::strlen(out);
    ASSERT_LT(n, size);
    EXPECT_EQ(full.compare(0, n, out), 0);
    // The cut never leaves a lead byte without its trail byte.
    std::size_t i = 0;
    while (i < n) i += (static_cast<unsigned char>(out[i]) >= 0x81) ? 2 : 1;
    // A lead byte left alone at the end would carry i to n + 1.
    EXPECT_EQ(i, n) << size;
  }
  char key[16];
  // 17 bytes go into room for 15: the & and seven pairs, 1 + 14, fill it exactly.
  CopySjisBounded(key, sizeof key, "&\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0");
  EXPECT_EQ(std::strlen(key), 15u);
}

}  // namespace
