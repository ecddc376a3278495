/*
 * Builds small archives with ArchiveWriter or the command-line packer, then checks them by
 * decoding the raw bytes or by opening them with CFileArchiveWin32. Writer and reader have to
 * agree on the key and the name rule: archives for qd1 are opened with its key, the tag check off
 * and ASCII-byte names, those for qd2 with its key string alone. The packer tests exist only when
 * QD_ARCHIVE_BUILD gives the tool's path, and the sample test only when QD_ARCHIVE_SAMPLE names an
 * archive that is already packed.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "common/archive/ArchiveFormat.h"
#include "common/archive/ArchiveHash.h"
#include "common/archive/ArchiveKeys.h"
#include "common/archive/FileArchive.h"
#include "support/archive/archive_fixture.h"
#include "tools/archive/ArchiveWriter.h"

namespace {

// '0' and 0x10 differ only in bit 5, which the hash masks off, and their sum
// differs by 32, which the low four bits do not see: the names collide.
TEST(ArchiveWriterTest, CollidingNamesAndFoldersAreRefused) {
  ArchiveWriter w(Qd2ArchiveOptions());
  std::string error;
  ASSERT_TRUE(w.Add("d/a0.bin", "x", true, &error)) << error;
  EXPECT_FALSE(w.Add("d/a\x10.bin", "y", true, &error));
  EXPECT_NE(error.find("hash collision"), std::string::npos) << error;
  // Case and slash direction are folded before names are compared, so this is the same name as
  // d/a0.bin and is reported as a duplicate, not as a hash collision.
  EXPECT_FALSE(w.Add("D\\A0.BIN", "z", true, &error));
  EXPECT_NE(error.find("duplicate entry"), std::string::npos) << error;
  // Same entry hash in another folder is fine.
  EXPECT_TRUE(w.Add("e/a\x10.bin", "y", true, &error)) << error;
  // A folder whose hash equals another folder's is refused.
  ASSERT_TRUE(w.Add("f0/x.bin", "x", true, &error)) << error;
  EXPECT_FALSE(w.Add("f\x10/y.bin", "y", true, &error));
  EXPECT_NE(error.find("folder hash collision"), std::string::npos) << error;
  // The three refused calls leave nothing behind: only d/a0.bin, the entry in e and f0/x.bin
  // count.
  EXPECT_EQ(w.EntryCount(), 3u);
}

TEST(ArchiveWriterTest, LayoutIsSortedAndEntriesAligned) {
  ArchiveWriter w(Qd2ArchiveOptions());
  // Each name doubles as its own three-byte content, so without padding the entries could not all
  // start on multiples of 16. The names are given out of order to make the sorting visible.
  for (const char* n : {"z/1", "a/2", "m/3", "a/4", "top", "a/5"}) ASSERT_TRUE(w.Add(n, n, true));
  std::string bytes = w.Build();
  const uint32_t key = ArchiveHashName(kQd2ArchiveKeyString);
  using namespace archive_format;
  auto* b = reinterpret_cast<unsigned char*>(&bytes[0]);
  // The index length sits inside the scrambled header, so the header alone is decoded first.
  // Scrambling again with the same key restores the stored bytes, and the whole index is then
  // decoded in one pass from its start. Without the second call the header would be scrambled once
  // more by the third and come out unreadable.
  ArchiveScramble(b, b, kHeaderSize, key, 0);
  const uint32_t length = LoadU32(b + kHeaderIndexLength);
  ArchiveScramble(b, b, kHeaderSize, key, 0);
  ArchiveScramble(b, b, length, key, 0);
  EXPECT_EQ(std::string(bytes, 0, 4), "bin.");
  EXPECT_EQ(LoadU32(b + kHeaderDataBase) % 16, 0u);
  const unsigned char* folders = b + LoadU32(b + kHeaderFolderTable);
  ASSERT_EQ(LoadU32(folders + kTableCount), 4u);  // /, /a, /m, /z
  // The words compared start 16 bytes into the table, four bytes per folder. Strictly rising
  // values show both the order and that no two are equal.
  for (int i = 1; i < 4; ++i) EXPECT_LT(LoadU32(folders + 16 + 4 * (i - 1)), LoadU32(folders + 16 + 4 * i));
  const unsigned char* files = b + LoadU32(b + kHeaderFileTable);
  // The record offset is relative to the file table, not to the start of the archive. Records are
  // 32 bytes each, one for each of the six names.
  const unsigned char* records = files + LoadU32(files + kTableRecordOffset);
  for (uint32_t i = 0; i < 6; ++i)
    EXPECT_EQ(LoadU64(records + 32 * i + kEntryDataOffset) % 16, 0u) << i;
}

TEST(ArchiveWriterTest, FirstProgramNamesMapYenTrailBytes) {
  // A two-byte character whose second byte is 0x5C is replaced as a whole: 83 5C becomes 83 C4 and
  // 97 5C becomes 83 C0. The literals are split because a following b would otherwise be read as
  // part of the hex escape.
  EXPECT_EQ(ArchiveMapYenTrailBytes("a\x83\x5C" "b\x97\x5C"), "a\x83\xC4" "b\x83\xC0");
  // 83 41 is already a complete character, so the mapping has to walk the text by lead and trail
  // byte instead of replacing each 0x5C it meets.
  EXPECT_EQ(ArchiveMapYenTrailBytes("\x83\x41\x5C"), "\x83\x41\x5C");  // 0x5C here is a real backslash
  const std::string path = qdtest::WriteTestArchive(
      "yen", {{"voice/\x83\x5C" "a.ogg", "sound", true, false}}, Qd1ArchiveOptions());
  ArchiveOpenOptions options;
  options.key = kQd1ArchiveKey;
  // The same three settings are used wherever an archive made for qd1 is opened here.
  options.checkTag = false;
  options.names = ArchiveNameRule::kAsciiBytes;
  CFileArchiveWin32 a;
  ASSERT_TRUE(a.Open(path.c_str(), options));
  // The first program's file reader asks with the character already mapped.
  EXPECT_EQ(a.GetEntrySize("voice/\x83\xC4" "a.ogg"), 5);
}

#ifdef QD_ARCHIVE_BUILD
int RunTool(const std::string& args) {
  // std::system returns a wait status, not the exit code, so the code is unpacked here and -1
  // stands for a tool that did not exit normally. The arguments reach the shell unquoted, so paths
  // must hold no spaces.
  const int status = std::system((std::string(QD_ARCHIVE_BUILD) + " " + args + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ArchiveBuildToolTest, PacksAFolderForEitherProgram) {
  const std::string dir = qdtest::MakeTempDir("tool");
  std::filesystem::create_directories(dir + "/in/Etc/sub");
  qdtest::WriteFile(dir + "/in/Etc/global.ini", "[global]\n");
  qdtest::WriteFile(dir + "/in/Etc/sub/data.bin", qdtest::PatternBytes(3000, 5));
  qdtest::WriteFile(dir + "/in/readme.txt", "plain");
  ASSERT_EQ(RunTool("--program qd1 --plain .txt " + dir + "/in " + dir + "/one.bin"), 0);
  // Without --program the tool packs for qd2, which is why this archive opens with the qd2 key
  // string below.
  ASSERT_EQ(RunTool(dir + "/in " + dir + "/two.bin"), 0);

  ArchiveOpenOptions qd1;
  qd1.key = kQd1ArchiveKey;
  qd1.checkTag = false;
  qd1.names = ArchiveNameRule::kAsciiBytes;
  CFileArchiveWin32 one, two;
  ASSERT_TRUE(one.Open((dir + "/one.bin").c_str(), qd1));
  ASSERT_TRUE(two.Open((dir + "/two.bin").c_str(), kQd2ArchiveKeyString));
  for (CFileArchiveWin32* a : {&one, &two}) {
    EXPECT_EQ(a->EntryCount(), 3u);
    std::string buf(3000, '\0');
    // The folder on disk is Etc/sub; asking for etc/SUB shows that lookup ignores case in both
    // archives.
    EXPECT_EQ(a->ReadByName("etc/SUB/data.bin", &buf[0], 3000, 0), 3000);
    EXPECT_EQ(buf, qdtest::PatternBytes(3000, 5));
  }
  // Only the first run was given --plain .txt, so the same file is stored unscrambled in one
  // archive and scrambled in the other.
  EXPECT_EQ(CFileArchiveWin32::EntryFlags(one.Find("/readme.txt")), 0);
  EXPECT_EQ(CFileArchiveWin32::EntryFlags(two.Find("/readme.txt")), archive_format::kFlagScrambled);
  // The raw file holds the plain entry's bytes as they are.
  EXPECT_NE(qdtest::ReadFile(dir + "/one.bin").find("plain"), std::string::npos);
}

// A test archive is the sample's folder with a few entries changed or added:
// --add and --add-list put files over the folder's entries of the same name
// (the last one given wins) without copying the folder first.
TEST(ArchiveBuildToolTest, AddedFilesOverlayTheFolder) {
  const std::string dir = qdtest::MakeTempDir("tool-overlay");
  std::filesystem::create_directories(dir + "/in/scr");
  qdtest::WriteFile(dir + "/in/scr/START.fsb", "sample start");
  qdtest::WriteFile(dir + "/in/scr/A11.fsb", "sample room");
  qdtest::WriteFile(dir + "/in/notes.txt", "sample notes");
  qdtest::WriteFile(dir + "/first.fsb", "first start");
  qdtest::WriteFile(dir + "/start.fsb", "test start");
  qdtest::WriteFile(dir + "/flow.dat", "test flow");
  qdtest::WriteFile(dir + "/notes.txt", "test notes");
  // The list holds one name=path pair per line, and the blank line in the middle must be skipped.
  qdtest::WriteFile(dir + "/list.txt", "scr/START.fsb=" + dir + "/start.fsb\n\netc/flow_data.dat=" + dir +
                                           "/flow.dat\n");
  // START.fsb is given twice, first by --add and then in the list, so the list's file has to win.
  // The options apply in the order they are written, whichever form they take.
  ASSERT_EQ(RunTool("--program qd1 --plain .txt --add scr/START.fsb=" + dir + "/first.fsb --add-list " + dir +
                    "/list.txt --add notes.txt=" + dir + "/notes.txt " + dir + "/in " + dir + "/out.bin"),
            0);

  ArchiveOpenOptions qd1;
  qd1.key = kQd1ArchiveKey;
  qd1.checkTag = false;
  qd1.names = ArchiveNameRule::kAsciiBytes;
  CFileArchiveWin32 a;
  ASSERT_TRUE(a.Open((dir + "/out.bin").c_str(), qd1));
  // Three entries come from the folder and two of them are replaced in place; only
  // etc/flow_data.dat is new, which makes four.
  EXPECT_EQ(a.EntryCount(), 4u);
  const std::pair<const char*, std::string> want[] = {{"scr/START.fsb", "test start"},
                                                      {"scr/A11.fsb", "sample room"},
                                                      {"etc/flow_data.dat", "test flow"},
                                                      {"notes.txt", "test notes"}};
  for (const auto& [name, bytes] : want) {
    std::string got(bytes.size(), '\0');
    EXPECT_EQ(a.ReadByName(name, &got[0], got.size(), 0), static_cast<int>(bytes.size())) << name;
    EXPECT_EQ(got, bytes) << name;
  }
  // An added entry takes the suffix rules as a folder's entry does.
  EXPECT_EQ(CFileArchiveWin32::EntryFlags(a.Find("/notes.txt")), 0);

  // Exit code 2 means the command line itself is malformed, 1 that an input could not be used. A
  // missing equals sign is therefore 2 in --add but 1 inside a list file.
  EXPECT_EQ(RunTool("--add noequals " + dir + "/in " + dir + "/x.bin"), 2);
  EXPECT_EQ(RunTool("--add a.bin= " + dir + "/in " + dir + "/x.bin"), 2);
  EXPECT_EQ(RunTool("--add a.bin=" + dir + "/missing " + dir + "/in " + dir + "/x.bin"), 1);
  EXPECT_EQ(RunTool("--add-list " + dir + "/missing.txt " + dir + "/in " + dir + "/x.bin"), 1);
  qdtest::WriteFile(dir + "/bad.txt", "no separator\n");
  EXPECT_EQ(RunTool("--add-list " + dir + "/bad.txt " + dir + "/in " + dir + "/x.bin"), 1);
}

TEST(ArchiveBuildToolTest, DamageOptionsAndErrors) {
  const std::string dir = qdtest::MakeTempDir("tool-errors");
  std::filesystem::create_directories(dir + "/in");
  qdtest::WriteFile(dir + "/in/a0.bin", "x");
  // Damaging the archive on purpose still counts as success for the tool; it is the reader that
  // has to refuse the result.
  ASSERT_EQ(RunTool("--damage bad-tag " + dir + "/in " + dir + "/bad.bin"), 0);
  CFileArchiveWin32 a;
  EXPECT_FALSE(a.Open((dir + "/bad.bin").c_str(), kQd2ArchiveKeyString));
  ASSERT_EQ(RunTool("--key-string Other " + dir + "/in " + dir + "/other.bin"), 0);
  // An archive packed under another key string must fail with the usual one and open with its own.
  // The same reader object is reused after the failed calls, so a refusal must leave it able to
  // open a file.
  EXPECT_FALSE(a.Open((dir + "/other.bin").c_str(), kQd2ArchiveKeyString));
  EXPECT_TRUE(a.Open((dir + "/other.bin").c_str(), "Other"));

  EXPECT_EQ(RunTool("--damage no-such-kind " + dir + "/in " + dir + "/x.bin"), 2);
  EXPECT_EQ(RunTool(dir + "/in"), 2);
  EXPECT_EQ(RunTool(dir + "/missing " + dir + "/x.bin"), 1);
  // This file goes in last because from here on the folder can no longer be packed.
  qdtest::WriteFile(dir + "/in/a\x10.bin", "y");  // collides with a0.bin
  EXPECT_EQ(RunTool(dir + "/in " + dir + "/x.bin"), 1);
}
#endif

}  // namespace

#ifdef QD_ARCHIVE_SAMPLE
namespace {

TEST(ArchiveBuildStepTest, SampleFolderIsPackedAtBuildTime) {
  ArchiveOpenOptions qd1;
  qd1.key = kQd1ArchiveKey;
  qd1.checkTag = false;
  qd1.names = ArchiveNameRule::kAsciiBytes;
  CFileArchiveWin32 a;
  ASSERT_TRUE(a.Open(QD_ARCHIVE_SAMPLE, qd1));
  EXPECT_EQ(a.EntryCount(), 3u);
  for (const char* name : {"Etc/Global.ini", "bg/room1/view.txt", "readme.txt"}) {
    // The name serves both as a path below the source folder and as the archive name, so its case
    // has to match the file on disk.
    const std::string want = qdtest::ReadFile(std::string(QD_ARCHIVE_SAMPLE_SOURCE) + "/" + name);
    std::string got(want.size(), '\0');
    EXPECT_EQ(a.ReadByName(name, &got[0], got.size(), 0), static_cast<int>(want.size())) << name;
    EXPECT_EQ(got, want) << name;
  }
  EXPECT_EQ(CFileArchiveWin32::EntryFlags(a.Find("/readme.txt")), 0);
  EXPECT_EQ(CFileArchiveWin32::EntryFlags(a.Find("/etc/global.ini")), archive_format::kFlagScrambled);
}

}  // namespace
#endif
