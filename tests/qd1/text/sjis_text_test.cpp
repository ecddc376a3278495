/*
 * Checks the Shift-JIS helpers that step through a text, skip blanks and copy one line.
 * NextSjisChar moves the pointer it is given and returns the character as a 16-bit value, with a
 * lead byte in the upper half. CopyTextLine has to keep the same character borders when it cuts a
 * line to the size of a buffer.
 */
#include "game/text/sjis_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "texttable/sjis.h"

namespace {

using texttable::SjisToUtf8;
using texttable::Utf8ToSjis;

// Also checks that the walk lands exactly on the terminator, so a step beyond the end fails the
// test.
std::vector<uint16_t> Walk(const std::string& s) {
  std::vector<uint16_t> chars;
  const char* p = s.c_str();
  while (*p) chars.push_back(NextSjisChar(p));
  EXPECT_EQ(p, s.c_str() + s.size());
  return chars;
}

TEST(SjisText, NextCharStepsOneOrTwoBytes) {
  EXPECT_EQ(Walk("\x81\x40"), std::vector<uint16_t>{0x8140});
  EXPECT_EQ(Walk("\xA0"), std::vector<uint16_t>{0xA0});
  // 0x80 is no lead byte, so the A after it stays a character of its own.
  EXPECT_EQ(Walk("\x80" "A"), (std::vector<uint16_t>{0x80, 'A'}));
  // The second byte of ソ is 0x5C, the code of a backslash; reading byte by byte would mistake it
  // for one.
  EXPECT_EQ(Walk(Utf8ToSjis("aｱソ\xEE\x80\x80")), (std::vector<uint16_t>{'a', 0xB1, 0x835C, 0xF040}));
  EXPECT_EQ(Walk("\xFC\x40\xFD"), (std::vector<uint16_t>{0xFC40, 0xFD}));
  // A lead byte before the end is a character of its own; the walk stops at
  // the terminator.
  EXPECT_EQ(Walk("x\x88"), (std::vector<uint16_t>{'x', 0x88}));
  const char* end = "";
  EXPECT_EQ(NextSjisChar(end), 0);
  EXPECT_EQ(*end, '\0');
}

TEST(SjisText, SkipSpacesStopsAtTheFirstOtherCharacter) {
  const char* text = " \t \x81\x40x";
  // The two blanks and the tab are skipped, but the full-width space 0x8140 is not.
  EXPECT_EQ(SkipSpaces(text), text + 3);
  EXPECT_EQ(SkipSpaces("x "), std::string("x "));
}

TEST(SjisText, CopyTextLineStopsAtBreaksAndNeverSplitsACharacter) {
  struct Case {
    std::string utf8;
    size_t size;
    bool stop;
    std::string copied;  // UTF-8
    size_t consumedChars;  // Shift-JIS bytes consumed
  };
  const std::string jp = Utf8ToSjis("あいう");  // 6 bytes
  // Text that does not fit is still consumed, so the caller goes on with the next line: "abc~d"
  // with size 1 copies nothing but uses 4 bytes, including the break. Of "\r\n" only the first
  // byte is used, 7 in that row, and the next call starts at the '\n'.
  const Case cases[] = {
      {"あいう\nえ", 32, true, "あいう", jp.size() + 1},
      {"あいう~え", 32, true, "あいう", jp.size() + 1},
      {"あいう\r\nえ", 32, true, "あいう", jp.size() + 1},
      {"あいう\nえ", 32, false, "あいう\nえ", jp.size() + 3},
      {"あいう", 6, false, "あい", jp.size()},       // room for 5 bytes: the third is dropped whole
      {"あいうx", 6, false, "あい", jp.size() + 1},  // and so is everything after it
      {"あいう", 7, false, "あいう", jp.size()},
      {"abc~d", 1, true, "", 4},
  };
  for (const Case& c : cases) {
    const std::string in = Utf8ToSjis(c.utf8);
    char out[40];
    std::memset(out, 'Z', sizeof out);
    const char* rest = CopyTextLine(out, c.size, in.c_str(), c.stop);
    EXPECT_EQ(SjisToUtf8(out), c.copied) << c.utf8 << " size " << c.size;
    EXPECT_EQ(static_cast<size_t>(rest - in.c_str()), c.consumedChars) << c.utf8;
    for (size_t i = c.size; i < sizeof out; ++i) ASSERT_EQ(out[i], 'Z') << "wrote past " << c.size;
  }
}

}  // namespace
