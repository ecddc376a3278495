/*
 * Writes small archives to disk, opens them with the reader and compares what comes back with the
 * bytes that went in. The fixture builds one archive for each test and keeps the source entries as
 * the expected values; the open tests build their own, with other keys, allocators, damage or a
 * layout set byte by byte. A read goes from a raw name through NormalizeName to FindEntry and then
 * ReadEntry, while ReadByName and GetEntrySize take the raw name. An archive must be open before
 * any of these finds something. Messages go to standard output, so the tests capture it round the
 * calls that may print.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/archive/ArchiveFormat.h"
#include "common/archive/ArchiveHash.h"
#include "common/archive/ArchiveKeys.h"
#include "common/archive/FileArchive.h"
#include "support/archive/archive_fixture.h"

namespace {

using qdtest::PatternBytes;
using qdtest::WriteTestArchive;

// Failures come back as marker texts, so a plain comparison with the expected bytes fails and
// shows which step went wrong. GetEntrySize gives -1 for a name it cannot find, which becomes
// "<missing>".
std::string ReadWhole(CFileArchiveWin32& a, const char* name) {
  const int size = a.GetEntrySize(name);
  if (size < 0) return "<missing>";
  // An empty entry has to return here: ReadEntry gives -1 even at position 0 of it, which would
  // otherwise be reported as a short read.
  if (size == 0) return "";
  std::string out(static_cast<size_t>(size), '\0');
  // FindEntry wants the normalized spelling, unlike GetEntrySize above, which takes the name as
  // given.
  char normalized[kArchiveNameBuffer];
  a.NormalizeName(name, normalized);
  const int got = a.ReadEntry(a.FindEntry(normalized), &out[0], out.size(), 0);
  if (got != size) return "<short read>";
  return out;
}

class ArchiveReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests depend on this list. entries_[0] must stay the 5000-byte image/bg/a.png, and the
    // folder counts expect two files each in the root and in image/bg. The name a.png occurs in
    // three folders, so a lookup that ignored the folder would return the wrong bytes. The sizes 3
    // and 70000 cover a tiny and a large entry.
    entries_ = {
        {"image/bg/a.png", PatternBytes(5000, 1), true, false},
        {"image/bg/b.png", PatternBytes(3, 2), true, false},
        {"image/chara/a.png", PatternBytes(777, 3), false, false},
        {"a.png", "root entry", true, false},
        {"script.zip", PatternBytes(70000, 4), true, false},
        {"sound/empty.ogg", "", true, false},
        {"movie/packed.avi", PatternBytes(100, 5), true, true},
    };
    path_ = WriteTestArchive("reader", entries_, Qd2ArchiveOptions());
    // A fatal failure here makes gtest skip the test body, so the tests can take an open archive
    // for granted.
    ASSERT_TRUE(archive_.Open(path_.c_str(), kQd2ArchiveKeyString));
  }

  std::vector<ArchiveWriterEntry> entries_;
  std::string path_;
  CFileArchiveWin32 archive_;
};

TEST_F(ArchiveReaderTest, EveryEntryReadsBackWhole) {
  EXPECT_EQ(archive_.EntryCount(), entries_.size());
  for (const ArchiveWriterEntry& e : entries_) {
    // The compressed entry counts in EntryCount but delivers no bytes, so it cannot be compared
    // here.
    if (e.compressed) continue;
    EXPECT_EQ(ReadWhole(archive_, e.name.c_str()), e.data) << e.name;
  }
}

TEST_F(ArchiveReaderTest, NameSpellingsFindTheSameEntry) {
  // Case, slash direction and a leading slash must all fold to one stored name.
  const char* spellings[] = {"Image\\BG\\a.PNG", "/image/bg/a.png", "image/bg/a.png", "IMAGE/bg\\A.png"};
  for (const char* s : spellings) {
    EXPECT_TRUE(archive_.Exists(s)) << s;
    EXPECT_EQ(archive_.GetEntrySize(s), 5000) << s;
    EXPECT_EQ(ReadWhole(archive_, s), entries_[0].data) << s;
  }
  // The root folder is "/".
  EXPECT_EQ(ReadWhole(archive_, "/a.png"), "root entry");
  // FindFolder takes the path of a file and looks up only its folder part: "image/bg/x" finds
  // image/bg although no x exists there.
  ASSERT_NE(archive_.FindFolder("/a.png"), nullptr);
  EXPECT_EQ(CFileArchiveWin32::FolderEntryCount(archive_.FindFolder("/a.png")), 2u);  // a.png, script.zip
  EXPECT_EQ(CFileArchiveWin32::FolderEntryCount(archive_.FindFolder("image/bg/x")), 2u);

  // Each name fails differently: no such file in a known folder, a file name known only in other
  // folders, an unknown folder, and two names with no file part.
  const char* missing[] = {"image/bg/c.png", "image/a.png", "nothing/a.png", "", "/"};
  for (const char* s : missing) {
    EXPECT_FALSE(archive_.Exists(s)) << s;
    EXPECT_EQ(archive_.GetEntrySize(s), -1) << s;
  }
  EXPECT_EQ(archive_.FindFolder("nothing/a.png"), nullptr);
}

// Bytes are unscrambled by their position in the entry, so a read that starts in the middle must
// give the same bytes as one that passes through. The piece sizes add up to square numbers, so
// reads start at 0, 1, 4, 9, 16 and so on. For the 5000-byte entry, 70 pieces reach 4900, and the
// next asks for 141 bytes and gets the last 100.
TEST_F(ArchiveReaderTest, OddPiecesEqualOneWholeRead) {
  for (const char* name : {"image/bg/a.png", "image/chara/a.png", "script.zip"}) {
    const std::string whole = ReadWhole(archive_, name);
    char normalized[kArchiveNameBuffer];
    archive_.NormalizeName(name, normalized);
    const ArchiveEntryRecord* e = archive_.FindEntry(normalized);
    std::string pieces;
    uint32_t pos = 0;
    for (size_t piece = 1; pos < whole.size(); piece += 2) {  // 1, 3, 5, ... bytes
      std::string buf(piece, '\0');
      const int got = archive_.ReadEntry(e, &buf[0], piece, pos);
      // Stops the test on 0 or -1. A 0 would leave pos where it is and the loop would never end; a
      // -1 would turn into a huge length in append.
      ASSERT_GT(got, 0);
      pieces.append(buf, 0, static_cast<size_t>(got));
      pos += static_cast<uint32_t>(got);
    }
    EXPECT_EQ(pieces, whole) << name;
  }
}

TEST_F(ArchiveReaderTest, ReadsAtTheEnd) {
  char normalized[kArchiveNameBuffer];
  archive_.NormalizeName("image/bg/a.png", normalized);
  const ArchiveEntryRecord* e = archive_.FindEntry(normalized);
  std::string buf(100, '\0');
  // A read across the end is shortened to what is left: from 4990 only 10 of the 100 bytes exist.
  EXPECT_EQ(archive_.ReadEntry(e, &buf[0], 100, 5000 - 10), 10);
  EXPECT_EQ(buf.substr(0, 10), entries_[0].data.substr(4990));
  // Starting exactly at the end is an error, not a read of 0 bytes.
  EXPECT_EQ(archive_.ReadEntry(e, &buf[0], 100, 5000), -1);
  // In 32 bits this position plus 100 wraps round to 99, so a bounds check on the sum alone would
  // let it through.
  EXPECT_EQ(archive_.ReadEntry(e, &buf[0], 100, 0xFFFFFFFFu), -1);
  EXPECT_EQ(archive_.ReadEntry(nullptr, &buf[0], 100, 0), -1);
  // An empty entry has no byte to read.
  archive_.NormalizeName("sound/empty.ogg", normalized);
  EXPECT_EQ(archive_.ReadEntry(archive_.FindEntry(normalized), &buf[0], 1, 0), -1);
  EXPECT_EQ(archive_.ReadByName("no/such.file", &buf[0], 1, 0), -1);
  // The entry has 3 bytes, so 2 remain from position 1.
  EXPECT_EQ(archive_.ReadByName("IMAGE/BG/B.PNG", &buf[0], 100, 1), 2);
}

TEST_F(ArchiveReaderTest, CompressedEntriesDeliverNothing) {
  // The filler shows that the caller's buffer is left untouched. The result is 0 here, which sets
  // this case apart from the -1 of a missing name.
  std::string buf(100, '#');
  testing::internal::CaptureStdout();
  EXPECT_EQ(archive_.ReadByName("movie/packed.avi", &buf[0], 100, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "not support lz4 compress.\n");
  EXPECT_EQ(buf, std::string(100, '#'));
  EXPECT_EQ(archive_.GetEntrySize("movie/packed.avi"), 100);
}

TEST(ArchiveReaderOpenTest, AFileCutAfterOpeningDeliversOnlyWhatIsThere) {
  const std::string whole = PatternBytes(70000, 9);
  const std::string path = WriteTestArchive("cut", {{"big.bin", whole, true, false}}, Qd2ArchiveOptions());
  CFileArchiveWin32 a;
  ASSERT_TRUE(a.Open(path.c_str(), kQd2ArchiveKeyString));
  // The entry's data ends the file; cut 1000 bytes off it.
  const std::string file = qdtest::ReadFile(path);
  // The index was read by Open, so the archive object still takes the entry to be 70000 bytes long
  // after the cut.
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(file.size() - 1000)), 0);
  std::string buf(70000, '\0');
  // The read runs into the new end of the file and reports the 70000 - 1000 = 69000 bytes it
  // really got.
  EXPECT_EQ(a.ReadByName("big.bin", &buf[0], buf.size(), 0), 69000);
  EXPECT_EQ(buf.substr(0, 69000), whole.substr(0, 69000));
  // Reopening sees the damage.
  a.Close();
  testing::internal::CaptureStdout();
  EXPECT_FALSE(a.Open(path.c_str(), kQd2ArchiveKeyString));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "archive damaged!  " + path + "\n");
}

// Lookups and reads on a closed archive answer as if nothing were found, and the same object can
// be opened again.
TEST_F(ArchiveReaderTest, CloseAndReopen) {
  archive_.Close();
  EXPECT_FALSE(archive_.IsOpen());
  EXPECT_FALSE(archive_.Exists("a.png"));
  char buf[4];
  EXPECT_EQ(archive_.ReadAt(buf, 4, 0), -1);
  EXPECT_EQ(archive_.ReadByName("a.png", buf, 4, 0), -1);
  ASSERT_TRUE(archive_.Open(path_.c_str(), kQd2ArchiveKeyString));
  EXPECT_EQ(ReadWhole(archive_, "a.png"), "root entry");
}

TEST(ArchiveReaderOpenTest, WrongKeyMissingFileAndKeyRules) {
  const std::string path = WriteTestArchive("keys", {{"a.txt", "hello", true, false}}, Qd2ArchiveOptions());
  CFileArchiveWin32 a;
  testing::internal::CaptureStdout();
  // A wrong key gives no message, while a file that cannot be read does; both leave the archive
  // closed.
  EXPECT_FALSE(a.Open(path.c_str(), "QuillbarOrvey"));  // tag check fails, silently
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(a.IsOpen());

  testing::internal::CaptureStdout();
  EXPECT_FALSE(a.Open((path + ".missing").c_str(), kQd2ArchiveKeyString));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "file read error!  " + path + ".missing\n");

  // The first program's rule: its own key, no tag check.
  ArchiveWriterOptions qd1 = Qd1ArchiveOptions();
  const std::string path1 = WriteTestArchive("keys1", {{"ETC/Global.ini", "x=1", true, false}}, qd1);
  // The same object, after two failed opens, now opens an archive with other rules. The name rule
  // must still fold case and slashes, as the lookup of etc\global.ini shows.
  ArchiveOpenOptions options;
  options.key = kQd1ArchiveKey;
  options.checkTag = false;
  options.names = ArchiveNameRule::kAsciiBytes;
  ASSERT_TRUE(a.Open(path1.c_str(), options));
  EXPECT_EQ(ReadWhole(a, "etc\\global.ini"), "x=1");
}

TEST(ArchiveReaderOpenTest, IndexComesFromTheGivenAllocator) {
  // Static, so that the two lambdas can count without capturing anything.
  static int allocs = 0, frees = 0;
  ArchiveOpenOptions options;
  // The options take the key as a number. For a key given as text that number is its name hash,
  // which is why this opens an archive that the other tests open with the string.
  options.key = ArchiveHashName(kQd2ArchiveKeyString);
  options.allocate = [](size_t n) -> void* { ++allocs; return std::malloc(n); };
  options.release = [](void* p) { ++frees; std::free(p); };
  const std::string path = WriteTestArchive("alloc", {{"a", "b", true, false}}, Qd2ArchiveOptions());
  {
    // The inner scope ends the reader's life before the last check: the index is a single block,
    // held while the archive is open and released by the destructor.
    CFileArchiveWin32 a;
    ASSERT_TRUE(a.Open(path.c_str(), options));
    EXPECT_EQ(allocs, 1);
    EXPECT_EQ(frees, 0);
  }
  EXPECT_EQ(frees, 1);
}

// Every kind of damage the writer can make: the open fails cleanly, with a
// message, and leaves the reader closed and usable.
TEST(ArchiveReaderOpenTest, DamagedArchivesFailToOpen) {
  const std::vector<ArchiveWriterEntry> entries = {
      {"a/x.bin", PatternBytes(300, 1), true, false},  {"a/y.bin", PatternBytes(20, 2), true, false},
      {"a/z.bin", PatternBytes(20, 3), true, false},   {"b/x.bin", PatternBytes(40, 4), false, false},
      {"c/d/e.bin", PatternBytes(50, 5), true, false},
  };
  for (const auto& kv : ArchiveDamageNames()) {
    // An undamaged archive would open, so this kind has no place in the loop.
    if (kv.second == ArchiveDamage::kNone) continue;
    ArchiveWriterOptions options = Qd2ArchiveOptions();
    options.damage = kv.second;
    const std::string path = WriteTestArchive("damage-" + kv.first, entries, options);
    CFileArchiveWin32 a;
    testing::internal::CaptureStdout();
    const bool opened = a.Open(path.c_str(), kQd2ArchiveKeyString);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(opened) << kv.first;
    EXPECT_FALSE(a.IsOpen()) << kv.first;
    // A bad tag looks the same as a wrong key, which fails without a message. The other kinds must
    // name the file.
    if (kv.second != ArchiveDamage::kBadTag) {
      EXPECT_NE(said.find(path), std::string::npos) << kv.first;
    }
    EXPECT_FALSE(a.Exists("a/x.bin")) << kv.first;
  }
}

// A hand-made archive: tables at odd offsets, one plain and one scrambled
// entry, written here byte by byte rather than by the writer.
TEST(ArchiveReaderOpenTest, HandMadeArchive) {
  using namespace archive_format;
  // Four different bytes, so a key applied in the wrong byte order or at the wrong phase cannot
  // pass.
  const uint32_t key = 0x01020304u;
  std::vector<unsigned char> f(200, 0);
  // Stores a number lowest byte first, at any offset: 33 becomes 21 00 00 00 in hex.
  auto u32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  // header
  f[0] = 'b', f[1] = 'i', f[2] = 'n', f[3] = '.';
  u32(4, 33);    // folder table (odd offset)
  u32(8, 69);    // file table
  // Entry offsets count from here, so offset 8 in a record means byte 168 of the file.
  u32(12, 160);  // data base
  // The index runs up to the end of the last file record: 69 + 24 + 2 * 32 = 157. Three unused
  // bytes follow before the data.
  u32(20, 157);  // index length
  // folder table at 33: records at +20, 1 folder, hash of "/"
  u32(33 + 0, 20);
  // A table has a 16-byte head, then one 4-byte hash for each item, then the records. With one
  // folder the records therefore start at 16 + 4 = 20, with two files at 16 + 8 = 24.
  u32(33 + 4, 1);
  u32(33 + 16, ArchiveHashName("/"));
  u32(33 + 20 + 4, 2);  // two entries
  u32(33 + 20 + 8, 0);  // from index 0
  // file table at 69: records at +24, 2 entries with sorted hashes
  uint32_t hp = ArchiveHashName("/p.txt"), hs = ArchiveHashName("/s.txt");
  // Which hash is smaller is found at run time, and the record must stand at the same index as its
  // hash. Swapping only one of the two would give each name the other's data.
  const bool pFirst = hp < hs;
  u32(69 + 0, 24);
  u32(69 + 4, 2);
  u32(69 + 16, pFirst ? hp : hs);
  u32(69 + 20, pFirst ? hs : hp);
  auto record = [&](int i, uint64_t offset, uint32_t entryKey, uint32_t size, unsigned char flags) {
    // Records are 32 bytes long, so the second one starts at 69 + 24 + 32 = 125 and ends at 157.
    const size_t r = 69 + 24 + 32 * static_cast<size_t>(i);
    u32(r, static_cast<uint32_t>(offset));
    u32(r + 8, entryKey);
    u32(r + 12, size);
    u32(r + 16, size);
    f[r + 26] = flags;
  };
  record(pFirst ? 0 : 1, 0, 0, 5, 0);            // "/p.txt": plain "plain"
  record(pFirst ? 1 : 0, 8, 0xAABBCCDDu, 7, 2);  // "/s.txt": scrambled "secret!"
  std::memcpy(&f[160], "plain", 5);
  const char secret[] = "secret!";
  // Each byte is mixed with one key byte, lowest first, and with its own position. The first is
  // 's' 0x73 ^ 0xDD ^ 0 = 0xAE; at position 4 the key starts again with 0xDD.
  for (uint32_t i = 0; i < 7; ++i)
    f[168 + i] = static_cast<unsigned char>(secret[i] ^ ((0xAABBCCDDu >> (8 * (i & 3))) & 0xFF) ^ i);
  f.resize(175);
  // Has to come after the tables are filled in, since it scrambles header and index together,
  // counting from the start of the file. The first byte is 'b' 0x62 ^ 0x04 ^ 0 = 0x66. The data
  // from 160 on is left alone.
  for (uint32_t p = 0; p < 157; ++p) f[p] ^= static_cast<unsigned char>(((key >> (8 * (p & 3))) & 0xFF) ^ p);

  const std::string path = qdtest::MakeTempDir("handmade") + "/data.bin";
  qdtest::WriteFile(path, std::string(f.begin(), f.end()));
  ArchiveOpenOptions options;
  options.key = key;
  CFileArchiveWin32 a;
  ASSERT_TRUE(a.Open(path.c_str(), options));
  EXPECT_EQ(ReadWhole(a, "P.TXT"), "plain");
  EXPECT_EQ(ReadWhole(a, "\\s.txt"), "secret!");  // a leading backslash is the root's "/"
  EXPECT_EQ(ReadWhole(a, "//s.txt"), "<missing>");   // another folder
  EXPECT_EQ(ReadWhole(a, "s.txt"), "secret!");
  std::string tail(3, '\0');
  // Starts at position 4 of the scrambled entry, so the reader must count key and position from
  // the start of the entry and not from the start of the read.
  EXPECT_EQ(a.ReadByName("s.txt", &tail[0], 3, 4), 3);
  EXPECT_EQ(tail, "et!");
}

}  // namespace
