#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/archive/ArchiveHash.h"
#include "common/archive/ArchiveName.h"

namespace {

TEST(ArchiveHashTest, KnownValues) {
  const struct {
    const char* text;
    uint32_t hash;
  } cases[] = {
      {"", 0}, {"/", 0xFF}, {"a", 0x411}, {"A", 0x411}, {"abc", 0x1127526},
  };
  for (const auto& c : cases) EXPECT_EQ(ArchiveHashName(c.text), c.hash) << '"' << c.text << '"';
}

TEST(ArchiveHashTest, LettersHashAlikeInEitherCaseAndBit31IsNeverSet) {
  const char* pairs[][2] = {{"/image/bg/a.png", "/IMAGE/BG/A.PNG"}, {"/Sound/Voice01.ogg", "/sound/voice01.OGG"}};
  for (const auto& p : pairs) EXPECT_EQ(ArchiveHashName(p[0]), ArchiveHashName(p[1])) << p[0];
  // Long names keep bit 31 clear.
  std::string s;
  for (int i = 0; i < 300; ++i) {
    s.push_back(static_cast<char>(0x80 + i % 120));
    EXPECT_EQ(ArchiveHashName(s.c_str()) & 0x80000000u, 0u) << i;
  }
}

// The scramble of byte i with start p: in ^ key byte ((p + i) & 3) ^ ((p + i) & 0xFF).
std::vector<unsigned char> ScrambleByHand(const std::vector<unsigned char>& in, uint32_t key, uint32_t start) {
  std::vector<unsigned char> out(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    const uint32_t p = start + static_cast<uint32_t>(i);
    out[i] = static_cast<unsigned char>(in[i] ^ ((key >> (8 * (p & 3))) & 0xFF) ^ (p & 0xFF));
  }
  return out;
}

TEST(ArchiveScrambleTest, MatchesTheByteRuleAtEveryStartAndLength) {
  std::vector<unsigned char> data(3000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + 3);
  const uint32_t key = 0xC0FFEE42u;
  // Starts around multiples of 4 and across the 0xFF/0x100 position wrap,
  // lengths around the word size.
  for (uint32_t start : {0u, 1u, 2u, 3u, 4u, 5u, 250u, 253u, 256u, 0xFFFFFFFEu}) {
    for (size_t length : {0u, 1u, 3u, 4u, 5u, 8u, 31u, 32u, 33u, 700u, 1024u, 3000u}) {
      std::vector<unsigned char> in(data.begin(), data.begin() + static_cast<long>(length));
      std::vector<unsigned char> out(length);
      ArchiveScramble(out.data(), in.data(), length, key, start);
      EXPECT_EQ(out, ScrambleByHand(in, key, start)) << "start " << start << " length " << length;
      // Its own inverse, in place.
      ArchiveScramble(out.data(), out.data(), length, key, start);
      EXPECT_EQ(out, in);
    }
  }
}

TEST(ArchiveScrambleTest, RunFromFiveEqualsTheTailOfARunFromZero) {
  std::vector<unsigned char> data(100, 0x11);
  std::vector<unsigned char> whole(100), tail(95);
  ArchiveScramble(whole.data(), data.data(), 100, 0x12345678u, 0);
  ArchiveScramble(tail.data(), data.data() + 5, 95, 0x12345678u, 5);
  EXPECT_EQ(std::vector<unsigned char>(whole.begin() + 5, whole.end()), tail);
}

struct NameCase {
  ArchiveNameRule rule;
  std::string in;
  std::string out;
};

TEST(ArchiveNameTest, NormalisedForms) {
  const std::vector<NameCase> cases = {
      {ArchiveNameRule::kCodePage932, "Image\\BG\\a.PNG", "/image/bg/a.png"},
      {ArchiveNameRule::kCodePage932, "/image/bg/a.png", "/image/bg/a.png"},
      {ArchiveNameRule::kCodePage932, "image/bg/a.png", "/image/bg/a.png"},
      {ArchiveNameRule::kAsciiBytes, "bg\\ROOM\\a.dat", "/bg/room/a.dat"},
      {ArchiveNameRule::kAsciiBytes, "BG/Room/A.DAT", "/bg/room/a.dat"},
      // A leading backslash gets a "/" in front of it like any other first
      // character: it does not name the same entry as "/a".
      {ArchiveNameRule::kAsciiBytes, "\\a", "//a"},
      // The second program's Windows paths: there it is the leading separator.
      {ArchiveNameRule::kCodePage932, "\\image\\a.png", "/image/a.png"},
      {ArchiveNameRule::kCodePage932, "\\a", "/a"},
      // Code page 932: the trail byte of a double-byte character is kept
      // (0x83 0x41 is a katakana); byte-wise lowering changes it.
      {ArchiveNameRule::kCodePage932, "X\x83\x41Y", "/x\x83\x41y"},
      {ArchiveNameRule::kAsciiBytes, "X\x83\x41Y", "/x\x83\x61y"},
      {ArchiveNameRule::kCodePage932, "", "/"},
  };
  for (const NameCase& c : cases) {
    char out[kArchiveNameBuffer];
    const size_t n = ArchiveNormalizeName(c.in.c_str(), c.rule, out);
    EXPECT_EQ(std::string(out, n), c.out) << c.in;
    EXPECT_EQ(n, std::strlen(out));
  }
}

TEST(ArchiveNameTest, LongNamesAreCutTo255Characters) {
  char out[kArchiveNameBuffer];
  const std::string with(400, 'A');
  EXPECT_EQ(ArchiveNormalizeName(("/" + with).c_str(), ArchiveNameRule::kAsciiBytes, out), 255u);
  EXPECT_EQ(std::string(out), "/" + std::string(254, 'a'));
  EXPECT_EQ(ArchiveNormalizeName(with.c_str(), ArchiveNameRule::kCodePage932, out), 255u);
  EXPECT_EQ(std::string(out), "/" + std::string(254, 'a'));
}

TEST(ArchiveNameTest, FolderPart) {
  const struct {
    const char* name;
    const char* folder;
  } cases[] = {{"/a.png", "/"}, {"/image/bg/a.png", "/image/bg"}, {"/image/a", "/image"}, {"/", "/"}};
  for (const auto& c : cases)
    EXPECT_EQ(ArchiveFolderHash(c.name, std::strlen(c.name)), ArchiveHashName(c.folder)) << c.name;
}

}  // namespace
