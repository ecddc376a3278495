// The UTF-16 string: decoding of UTF-8, UTF-16 and UTF-32 bytes (with the
// marks, damaged sequences and limits), validation, iteration, search and
// the conversions back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CUnicodeString.h"

namespace {

using Units = std::vector<std::uint16_t>;

// Copies size() units and does not stop at a zero, so a wrong size or a stray zero inside the
// string shows up in the comparison.
Units UnitsOf(const CUnicodeString& s) { return Units(s.c_str(), s.c_str() + s.size()); }

// One case: bytes handed to the encoded-bytes constructor (the way script
// strings of unknown encoding arrive) and the units they must give.
struct ByteCase {
  // Also becomes the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  std::string bytes;
  Units units;
};

// Takes ints because a value such as 0xEF may not fit a char in a braced list. Building byte by
// byte also keeps zero bytes, at which a plain literal would be cut short.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

class EncodedBytes : public testing::TestWithParam<ByteCase> {};

TEST_P(EncodedBytes, DecodeToUnits) {
  const ByteCase& c = GetParam();
  // One byte in front so the text starts at an odd address.
  std::string shifted = "x" + c.bytes;
  const CUnicodeString s(shifted.data() + 1, static_cast<std::uint32_t>(c.bytes.size()));
  EXPECT_EQ(UnitsOf(s), c.units);
  // The terminator has to follow the last unit, also for results that are empty.
  EXPECT_EQ(s.c_str()[s.size()], 0);
}

// U+1F600 shows how a pair is made: less 0x10000 it is 0xF600, whose upper ten bits 0x3D give
// 0xD83D and lower ten bits 0x200 give 0xDE00. A broken sequence becomes one 0xFFFD and the byte
// that broke it is read again, so E3 41 42 keeps both letters. C0 80 gives two marks because C0 is
// no valid lead byte, while a complete but invalid four-byte form gives one.
const ByteCase kByteCases[] = {
    {"Ascii", "Hi", {0x48, 0x69}},
    {"Utf8MarkSkipped", B({0xEF, 0xBB, 0xBF, 0x41}), {0x41}},
    {"ThreeByte", B({0xE3, 0x80, 0x80}), {0x3000}},
    {"FourBytePair", B({0xF0, 0x9F, 0x98, 0x80}), {0xD83D, 0xDE00}},
    {"ThreeByteBrokenByAscii", B({0xE3, 0x41, 0x42}), {0xFFFD, 0x41, 0x42}},
    {"FourByteBrokenByAscii", B({0xF0, 0x9F, 0x41, 0x42}), {0xFFFD, 0x41, 0x42}},
    {"StrayContinuation", B({0x80, 0x41}), {0xFFFD, 0x41}},
    {"OverlongC0", B({0xC0, 0x80}), {0xFFFD, 0xFFFD}},
    {"CutAtEnd", B({0x41, 0xE3, 0x81}), {0x41, 0xFFFD}},
    {"NoncharacterFDD0", B({0xEF, 0xB7, 0x90}), {0xFFFD}},
    {"LoneHighSurrogate", B({0xED, 0xA0, 0x80, 0x41}), {0xFFFD, 0x41}},
    {"LeadF8", B({0xF8, 0x41}), {0xFFFD, 0x41}},
    {"AboveUnicodeRange", B({0xF4, 0x90, 0x80, 0x80}), {0xFFFD}},
    {"OverlongFourByte", B({0xF0, 0x80, 0x80, 0x80}), {0xFFFD}},
    {"LastValidCodePoint", B({0xF4, 0x8F, 0xBF, 0xBF}), {0xDBFF, 0xDFFF}},
    {"StopsAtNul", B({0x41, 0x00, 0x42}), {0x41}},
    {"Utf16LittleMark", B({0xFF, 0xFE, 0x41, 0x00, 0x42, 0x30}), {0x41, 0x3042}},
    {"Utf16BigMark", B({0xFE, 0xFF, 0x00, 0x41, 0x30, 0x42}), {0x41, 0x3042}},
    {"Utf16OddCountDropsLastByte", B({0xFF, 0xFE, 0x41, 0x00, 0x42}), {0x41}},
    {"Utf16UnpairedLow", B({0xFF, 0xFE, 0x00, 0xDC, 0x41, 0x00}), {0xFFFD, 0x41}},
    {"Utf32BigMark", B({0x00, 0x00, 0xFE, 0xFF, 0x00, 0x01, 0xF6, 0x00}), {0xD83D, 0xDE00}},
    {"Utf16MarkBeforeNulPair", B({0xFF, 0xFE, 0x00, 0x00}), {}},
    {"LoneMarkByteIsUtf8", B({0xFF}), {0xFFFD}},
    {"ShortUtf32MarkIsUtf8", B({0x00, 0x00, 0xFE}), {}},
    {"Utf8MarkOnly", B({0xEF, 0xBB}), {0xFFFD}},
};

INSTANTIATE_TEST_SUITE_P(Cases, EncodedBytes, testing::ValuesIn(kByteCases),
                         [](const testing::TestParamInfo<ByteCase>& i) { return std::string(i.param.name); });

// The limit counts elements of the source: bytes, 16-bit units or 32-bit values. The two values of
// the last append therefore add three units, as 0x1F600 needs a pair.
TEST(UnicodeString, AppendsReadOnlyInsideTheirLimit) {
  // No terminator anywhere: each append must stop at its limit.
  const char utf8[3] = {'a', 'b', 'c'};
  CUnicodeString s;
  s.appendUTF8(utf8, 2);
  EXPECT_EQ(UnitsOf(s), (Units{'a', 'b'}));
  const std::uint16_t wide[2] = {0xFEFF, 'x'};
  s.appendUTF16(wide, 1);  // the mark alone
  s.appendUTF16(wide + 1, 1);
  const std::uint32_t values[2] = {0x1F600, 'y'};
  s.appendUTF32(values, 2);
  EXPECT_EQ(UnitsOf(s), (Units{'a', 'b', 'x', 0xD83D, 0xDE00, 'y'}));
}

TEST(UnicodeString, Utf16AndUtf32Marks) {
  CUnicodeString s;
  // A first unit of 0xFFFE means the rest is byte-swapped, so 0x4100 is read as 0x41. The swap
  // must not carry over to the next append, and neither mark is stored.
  const std::uint16_t swapped[] = {0xFFFE, 0x4100, 0};
  s.appendUTF16(swapped);
  const std::uint16_t marked[] = {0xFEFF, 0x42, 0};
  s.appendUTF16(marked);
  // A lone surrogate and a value above 0x10FFFF are each replaced by 0xFFFD.
  const std::uint32_t values[] = {0x1F600, 0xD800, 0x110000, 0};
  s.appendUTF32(values);
  EXPECT_EQ(UnitsOf(s), (Units{0x41, 0x42, 0xD83D, 0xDE00, 0xFFFD, 0xFFFD}));
}

TEST(UnicodeString, IterationFindAndAssignment) {
  // The literal is split because a hex escape takes every hex digit after it, and the final "A"
  // would be read as part of \x80.
  CUnicodeString s("A\xF0\x9F\x98\x80" "A");
  std::vector<std::uint32_t> seen;
  for (auto it = s.chars(); !it.atEnd(); ++it) seen.push_back(*it);
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{0x41, 0x1F600, 0x41}));
  EXPECT_EQ(s.findChar(0x41), 0);
  EXPECT_EQ(s.findChar(0x1F600), 1);
  EXPECT_EQ(s.findChar(0x42), -1);
  CUnicodeString copy;
  copy = s;
  EXPECT_EQ(UnitsOf(copy), UnitsOf(s));
  EXPECT_EQ(copy.toWideString(), u"A\U0001F600A");
  // The terminator is not part of the searched text, so looking for 0 in an empty string finds
  // nothing.
  EXPECT_EQ(CUnicodeString().findChar(0), -1);
}

TEST(UnicodeString, ToUtf8WithAndWithoutMark) {
  const CUnicodeString s("\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80z");
  EXPECT_EQ(s.toUTF8(false), "\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80z");
  EXPECT_EQ(s.toUTF8(true), "\xEF\xBB\xBF\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80z");
  // The broken lead byte was already replaced while decoding, so writing back gives EF BF BD, the
  // UTF-8 form of 0xFFFD, and not the original byte.
  EXPECT_EQ(CUnicodeString("\xE3\x41").toUTF8(), "\xEF\xBF\xBD" "A");
}

// Each round adds two units, 400 in all, to make the buffer grow repeatedly while keeping its
// contents.
TEST(UnicodeString, RepeatedAppendsKeepEveryUnit) {
  CUnicodeString s;
  std::u16string expected;
  for (int i = 0; i < 200; ++i) {
    s.appendUTF8("\xE3\x81\x82x");
    expected += u"\u3042x";
  }
  EXPECT_EQ(s.toWideString(), expected);
  // The capacity includes room for the terminator, so at least 401 units are needed here.
  EXPECT_GE(s.capacity(), s.size() + 1);
}

}  // namespace
