#include "framework/file/archive_path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "texttable/sjis.h"

namespace {

using texttable::Utf8ToSjis;

std::string Normalize(const std::string& name, bool* fits = nullptr) {
  char out[kArchivePathBytes + 32];
  std::memset(out, 0x7E, sizeof out);
  bool ok = NormalizeArchivePath(out, name.c_str());
  if (fits) *fits = ok;
  for (size_t i = kArchivePathBytes; i < sizeof out; ++i) EXPECT_EQ(out[i], 0x7E) << "wrote past the output";
  EXPECT_NE(std::memchr(out, '\0', kArchivePathBytes), nullptr);
  return out;
}

TEST(NormalizeArchivePath, LowerCasesAndTurnsSlashesIntoBackslashes) {
  const std::pair<std::string, std::string> cases[] = {
      {"BG/Room/A.DAT", "bg\\room\\a.dat"},
      {"bg\\ROOM\\a.dat", "bg\\room\\a.dat"},
      {"/etc/Game_Text.ini", "\\etc\\game_text.ini"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Normalize(in), want) << in;
}

TEST(NormalizeArchivePath, TwoByteCharactersAreCopiedAsPairsWithTheSixBackslashTrailsReplaced) {
  const std::pair<std::string, std::string> cases[] = {
      {"ソ", "ζ"}, {"十", "ε"}, {"申", "γ"}, {"能", "δ"}, {"表", "α"}, {"予", "β"},
      {"bg/ソフト/ＡＢ.dat", "bg\\ζフト\\ＡＢ.dat"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Normalize(Utf8ToSjis(in)), Utf8ToSjis(want)) << want;

  // A trail byte in the letter range stays as it is; only single bytes are
  // lower-cased.  0xF0 is no lead byte in names.
  EXPECT_EQ(Normalize("\x82\x41/A"), "\x82\x41\\a");
  EXPECT_EQ(Normalize("\xF0\x41"), "\xF0\x61");
  // A trail byte that is '/' belongs to its character.
  EXPECT_EQ(Normalize("\x81\x2F"), "\x81\x2F");
}

TEST(NormalizeArchivePath, NeverWritesPastItsOutput) {
  bool fits = false;
  EXPECT_EQ(Normalize(std::string(255, 'A'), &fits), std::string(255, 'a'));
  EXPECT_TRUE(fits);

  EXPECT_EQ(Normalize(std::string(300, 'A'), &fits), std::string(255, 'a'));
  EXPECT_FALSE(fits);

  // A two-byte character that would straddle the last byte is left out whole.
  const std::string kana = Utf8ToSjis("ア");
  EXPECT_EQ(Normalize(std::string(254, 'x') + kana, &fits), std::string(254, 'x'));
  EXPECT_FALSE(fits);
  EXPECT_EQ(Normalize(std::string(253, 'x') + kana, &fits), std::string(253, 'x') + kana);
  EXPECT_TRUE(fits);

  // A lead byte directly before the end is copied alone, not paired with the
  // terminator.
  EXPECT_EQ(Normalize("ab\x83"), "ab\x83");
}

}  // namespace
