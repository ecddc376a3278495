/*
 * Pins down how a definition text, made of lines with a key, a separator and a value, is searched,
 * and how numbers are read from it. DefTextFind copies the rest of the matching line as raw
 * Shift-JIS bytes, while DefTextGetInt turns it into a number and answers 0 for a missing key as
 * well as for a value that does not start like a number. ParseInt is tested on its own at the end.
 */
#include "game/text/def_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "texttable/sjis.h"
#include "texttable/text_table.h"

namespace {

using texttable::TextTable;

TEST(DefText, SeparatorsBlanksAndWholeKeys) {
  struct Case {
    const char* text;
    const char* key;
    int32_t value;
  };
  // CR, LF and CRLF each end a line, keys match whole and by case, and the first definition wins.
  // In these rows a blank after the separator is skipped where one also stands before it: "PRICE =
  // 120" gives 120, but "PRICE= 120" gives 0.
  const Case cases[] = {
      {"PRICE = 120\n", "PRICE", 120},
      {"PRICE,120\n", "PRICE", 120},
      {"PRICE=120", "PRICE", 120},
      {"PRICE\t,\t120\r\n", "PRICE", 120},
      {"PRICE= 120\n", "PRICE", 0},  // the value begins with a blank
      {"  \tPRICE=120\n", "PRICE", 120},
      {"PRICE = 120\n", "PRI", 0},
      {"PRICES = 5\nPRICE = 7\n", "PRICE", 7},
      {"PRICE 120\nPRICE = 8\n", "PRICE", 8},  // no separator: not a definition
      {"price = 1\nPRICE = 2\n", "PRICE", 2},
      {"A = 1\rPRICE = 3\rB = 4", "PRICE", 3},
      {"\r\n\r\nPRICE = -45\r\n", "PRICE", -45},
      {"PRICE = 1\nPRICE = 2\n", "PRICE", 1},
      {"", "PRICE", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(DefTextGetInt(c.text, c.key), c.value) << c.text;
  EXPECT_EQ(DefTextGetInt(nullptr, "PRICE"), 0);
}

TEST(DefText, CommentsAndTheEndMarker) {
  const std::string text = TextTable()
                               .Comment("PRICE = 1")
                               .Line("  // PRICE = 2")
                               .Line("/PRICE = 3")
                               .Entry("COUNT", "4")
                               .End('$')
                               .Entry("PRICE", "5")
                               .Build();
  // None of the definitions of PRICE counts: three stand on comment lines, for which a single
  // slash is enough, and the last follows the '$' line.
  EXPECT_EQ(DefTextGetInt(text.c_str(), "PRICE"), 0);
  EXPECT_EQ(DefTextGetInt(text.c_str(), "COUNT"), 4);
  // The literal is split because B is a hex digit and would otherwise become part of the \x1A
  // escape.
  const std::string eof = TextTable().Entry("A", "1").Raw("\x1A" "B = 2\r\n").Build();
  EXPECT_EQ(DefTextGetInt(eof.c_str(), "A"), 1);
  EXPECT_EQ(DefTextGetInt(eof.c_str(), "B"), 0);
  // '$' after blanks does not end the text.
  EXPECT_EQ(DefTextGetInt("  $X = 1\nB = 2\n", "B"), 2);
}

TEST(DefText, FindCopiesLikeStrncpy) {
  const std::string text = TextTable().Entry("NAME", "鍵の部屋 // x").Entry("LONG", "abcdef").Build();
  char out[32];
  std::memset(out, 'Z', sizeof out);
  ASSERT_TRUE(DefTextFind(text.c_str(), "NAME", out, sizeof out));
  EXPECT_EQ(texttable::SjisToUtf8(out), "鍵の部屋 // x");  // the rest of the line, as it is
  // As with strncpy, the rest of the buffer is filled with zeros, not just the byte after the
  // text.
  for (size_t i = std::strlen(out); i < sizeof out; ++i) EXPECT_EQ(out[i], 0) << i;

  std::memset(out, 'Z', sizeof out);
  ASSERT_TRUE(DefTextFind(text.c_str(), "LONG", out, 4));
  EXPECT_EQ(std::string(out, 5), "abcdZ");  // not terminated, nothing past 4 bytes

  std::memset(out, 'Z', sizeof out);
  EXPECT_FALSE(DefTextFind(text.c_str(), "MISSING", out, sizeof out));
  // A missing key leaves the buffer untouched, so callers must check the result before reading it.
  EXPECT_EQ(out[0], 'Z');
}

TEST(DefText, LinesCountOnlyTheirFirst299Characters) {
  // A value cut at character 299 of its line.
  const std::string line = "V=" + std::string(296, '1') + "23456";
  std::string value(400, 'Z');
  ASSERT_TRUE(DefTextFind(line.c_str(), "V", &value[0], value.size()));
  // "V=" and 296 ones make 298 characters, so one more fits: the 2. The value is then 297
  // characters long.
  EXPECT_EQ(std::strlen(value.c_str()), 297u);
  // The rest of a long line is not read as a line of its own.
  const std::string hidden = "X=" + std::string(297, 'y') + "K=5\nL=6\n";
  // "X=" and 297 y's fill the 299 exactly, so "K=5" starts right at the cut and would be found if
  // the rest counted as a new line.
  EXPECT_EQ(DefTextGetInt(hidden.c_str(), "K"), 0);
  EXPECT_EQ(DefTextGetInt(hidden.c_str(), "L"), 6);
  // Integer values are read from their first 99 characters, terminated.
  const std::string digits = "N=" + std::string(98, '0') + "12";
  // The 98 zeros and the 1 fill the 99 characters; the 2 is dropped, giving 1 and not 12.
  EXPECT_EQ(DefTextGetInt(digits.c_str(), "N"), 1);
}

TEST(ParseInt, DigitsMinusAndRest) {
  struct Case {
    const char* text;
    int32_t value;
    size_t restAt;
  };
  // A minus sign counts wherever it stands and does not toggle: "1-2" is -12 and "--5" is -5.
  // Leading blanks are not skipped, and too large a number wraps to 32 bits, so 4294967295 becomes
  // -1.
  const Case cases[] = {
      {"1-2", -12, 3},   {"12.5", 12, 3}, {"-7", -7, 2},     {"42abc", 42, 2},
      {" 3", 0, 0},      {"", 0, 0},      {"8..", 8, 2},     {"--5", -5, 3},
      {"2147483647", 2147483647, 10},     {"4294967295", -1, 10},
  };
  for (const Case& c : cases) {
    const char* rest = nullptr;
    EXPECT_EQ(ParseInt(c.text, &rest), c.value) << c.text;
    EXPECT_EQ(static_cast<size_t>(rest - c.text), c.restAt) << c.text;
  }
}

}  // namespace
