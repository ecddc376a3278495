/*
 * Checks the archive reader against small archives written for the purpose. The reader keeps one
 * open archive for the whole program: the fixture opens it before a test and closes it afterwards,
 * and the calls name an entry or pass the ArchiveFile that ArchiveFileOpen returned. Sizes,
 * positions, result codes and some printed messages are compared exactly, since missing entries,
 * closed files and a closed archive give different values. The last test works without the
 * fixture, because it needs to start with no archive open.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qd1/src/framework/archive/Archive.h"
#include "support/archive/archive_fixture.h"

namespace {

using qdtest::PatternBytes;

class Qd1ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = PatternBytes(1000, 11);
    // The last flag marks an entry as compressed; only movie/op.avi has it, and
    // CompressedEntriesDeliverNothing relies on that.
    path_ = qdtest::WriteTestArchive("qd1",
                                     {{"bg/room/a.dat", data_, true, false},
                                      {"a.dat", "in the root", true, false},
                                      {"etc/global.ini", "plain text", false, false},
                                      {"movie/op.avi", PatternBytes(64, 1), true, true}},
                                     Qd1ArchiveOptions());
    // A failed ASSERT here skips the test body, but TearDown still runs. That close matters,
    // because ArchiveOpen refuses while an archive is open and the next test's SetUp would fail.
    ASSERT_TRUE(ArchiveOpen(path_.c_str()));
  }
  void TearDown() override { ArchiveClose(); }

  std::string data_;
  std::string path_;
};

TEST_F(Qd1ArchiveTest, NamesInAnySpellingOpenTheSameEntry) {
  for (const char* name : {"bg\\ROOM\\a.dat", "/bg/room/a.dat", "BG/Room/A.DAT"}) {
    EXPECT_TRUE(ArchiveFileExists(name)) << name;
    EXPECT_EQ(ArchiveFileSize(name), 1000) << name;
    ArchiveFile* f = ArchiveFileOpen(name);
    ASSERT_NE(f, nullptr) << name;
    std::string buf(1000, '\0');
    EXPECT_EQ(ArchiveFileRead(&buf[0], 1, 1000, f), 1000);
    EXPECT_EQ(buf, data_);
    EXPECT_TRUE(ArchiveFileClose(f));
  }
  std::string root(11, '\0');
  // The limit of 100 is larger than the buffer. This works because the entry's 11 bytes end the
  // read first, and the result is the count delivered.
  EXPECT_EQ(ArchiveReadFile("/a.dat", &root[0], 100), 11);
  EXPECT_EQ(root, "in the root");
  std::string plain(10, '\0');
  EXPECT_EQ(ArchiveReadFile("ETC\\GLOBAL.INI", &plain[0], 10), 10);
  EXPECT_EQ(plain, "plain text");
  // -1 means the open archive has no such entry; with no archive open the same call gives 0.
  EXPECT_EQ(ArchiveFileSize("bg/room/b.dat"), -1);
  EXPECT_FALSE(ArchiveFileExists("bg/room/b.dat"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(ArchiveReadFile("bg/room/b.dat", &plain[0], 10), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "not found.  \"bg/room/b.dat\"\n");
}

TEST_F(Qd1ArchiveTest, ReadsSeeksAndTheEnd) {
  ArchiveFile* f = ArchiveFileOpen("bg/room/a.dat");
  ASSERT_NE(f, nullptr);
  std::string buf(100, '\0');
  // Origins 0, 1 and 2 count from the start, the current position and the end. From 990 only 10 of
  // the 100 bytes asked for are left; the next read, starting at the end, gives -1 and not 0.
  ASSERT_EQ(ArchiveFileSeek(f, 1000 - 10, 0), 0);
  EXPECT_EQ(ArchiveFileRead(&buf[0], 1, 100, f), 10);
  EXPECT_EQ(buf.substr(0, 10), data_.substr(990));
  EXPECT_EQ(ArchiveFileTell(f), 1000);
  EXPECT_EQ(ArchiveFileRead(&buf[0], 1, 100, f), -1);
  EXPECT_EQ(ArchiveFileTell(f), 1000);

  ASSERT_EQ(ArchiveFileSeek(f, -4, 2), 0);
  EXPECT_EQ(ArchiveFileTell(f), 996);
  EXPECT_EQ(ArchiveFileSeek(f, 3, 7), 0);  // unknown origin: unchanged
  EXPECT_EQ(ArchiveFileTell(f), 996);
  // 996 - 1000 = -4 lies before the start, so the position must stay at 996.
  EXPECT_EQ(ArchiveFileSeek(f, -1000, 1), -1);  // before the start: refused
  EXPECT_EQ(ArchiveFileTell(f), 996);

  // Two calls (bytes 0-9, then 10-99) give what one read of 0-99 gives.
  ASSERT_EQ(ArchiveFileSeek(f, 0, 0), 0);
  std::string two(100, '\0');
  EXPECT_EQ(ArchiveFileRead(&two[0], 1, 10, f), 10);
  // The result counts bytes, not items as fread does: 10 items of 9 bytes give 90.
  EXPECT_EQ(ArchiveFileRead(&two[10], 9, 10, f), 90);  // size x count = 90 bytes
  EXPECT_EQ(two, data_.substr(0, 100));
  EXPECT_TRUE(ArchiveFileClose(f));
}

TEST_F(Qd1ArchiveTest, HandlesNumberAndPositionsAreIndependent) {
  ArchiveFile* a = ArchiveFileOpen("bg/room/a.dat");
  EXPECT_EQ(ArchiveFileOpen("bg/room/none.dat"), nullptr);  // does not use a number
  ArchiveFile* b = ArchiveFileOpen("bg/room/a.dat");
  ASSERT_TRUE(a && b);
  const uint32_t na = ArchiveFileHandle(a);
  EXPECT_EQ(na & 0xF0000000u, 0xA0000000u);
  // The failed open between a and b took no number, so b's follows a's directly.
  EXPECT_EQ(ArchiveFileHandle(b), na + 1);

  std::string x(10, '\0'), y(10, '\0');
  ArchiveFileRead(&x[0], 1, 10, a);
  // The second read overwrites the first, so x ends with bytes 10-19 while b still starts at byte
  // 0.
  ArchiveFileRead(&x[0], 1, 10, a);
  ArchiveFileRead(&y[0], 1, 10, b);
  EXPECT_EQ(ArchiveFileTell(a), 20);
  EXPECT_EQ(ArchiveFileTell(b), 10);
  EXPECT_EQ(x, data_.substr(10, 10));
  EXPECT_EQ(y, data_.substr(0, 10));

  // A closed file is unknown from then on; its number is not handed out again.
  EXPECT_TRUE(ArchiveFileClose(a));
  EXPECT_FALSE(ArchiveFileClose(a));
  testing::internal::CaptureStdout();
  EXPECT_EQ(ArchiveFileRead(&x[0], 1, 10, a), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "file not open.\n");
  EXPECT_EQ(ArchiveFileTell(a), 0);
  EXPECT_EQ(ArchiveFileSeek(a, 0, 0), -1);
  ArchiveFile* c = ArchiveFileOpen("a.dat");
  // b and c stay open here; ArchiveClose in TearDown invalidates them.
  EXPECT_EQ(ArchiveFileHandle(c), na + 2);
}

TEST_F(Qd1ArchiveTest, CompressedEntriesDeliverNothing) {
  ArchiveFile* f = ArchiveFileOpen("movie/op.avi");
  ASSERT_NE(f, nullptr);
  std::string buf(64, '#');
  // Captured only to keep the message out of the test log; its text is not checked.
  testing::internal::CaptureStdout();
  EXPECT_EQ(ArchiveFileRead(&buf[0], 1, 64, f), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(buf, std::string(64, '#'));
  EXPECT_EQ(ArchiveFileTell(f), 0);
}

TEST_F(Qd1ArchiveTest, ClosedArchiveAnswersAndReopens) {
  ArchiveFile* f = ArchiveFileOpen("a.dat");
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(ArchiveOpen(path_.c_str()));  // already open
  EXPECT_TRUE(ArchiveFileExists("a.dat"));
  ArchiveClose();
  EXPECT_FALSE(ArchiveIsOpen());
  char buf[4];
  EXPECT_FALSE(ArchiveFileExists("a.dat"));
  EXPECT_EQ(ArchiveFileSize("a.dat"), 0);
  EXPECT_EQ(ArchiveReadFile("a.dat", buf, 4), 0);
  EXPECT_EQ(ArchiveFileOpen("a.dat"), nullptr);
  EXPECT_EQ(ArchiveFileRead(buf, 1, 4, f), 0);
  EXPECT_EQ(ArchiveFileSeek(f, 0, 0), -1);
  EXPECT_EQ(ArchiveFileTell(f), 0);
  EXPECT_FALSE(ArchiveFileClose(f));
  ASSERT_TRUE(ArchiveOpen(path_.c_str()));
  EXPECT_EQ(ArchiveFileRead(buf, 1, 4, f), 0);  // files of the old run stay invalid
}

// Each failed open must leave the archive closed. Otherwise the next ArchiveOpen would return
// false just because one is already open, and its own cause would go untested.
TEST(Qd1ArchiveOpenTest, MissingWrongKeyAndDamagedArchivesDoNotOpen) {
  testing::internal::CaptureStdout();
  EXPECT_FALSE(ArchiveOpen("/nonexistent/qd1_data.bin"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "file read error!  /nonexistent/qd1_data.bin\n");
  EXPECT_FALSE(ArchiveIsOpen());

  // The second program's archive: another key, so the index reads as noise.
  const std::string other =
      qdtest::WriteTestArchive("qd1-other", {{"a.dat", "x", true, false}}, Qd2ArchiveOptions());
  testing::internal::CaptureStdout();
  EXPECT_FALSE(ArchiveOpen(other.c_str()));
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(ArchiveIsOpen());

  ArchiveWriterOptions damaged = Qd1ArchiveOptions();
  // Written with the right key, so the refusal comes from the damage and not from an unreadable
  // index.
  damaged.damage = ArchiveDamage::kFolderSliceOutside;
  const std::string bad = qdtest::WriteTestArchive("qd1-bad", {{"a.dat", "x", true, false}}, damaged);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(ArchiveOpen(bad.c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "archive damaged!  " + bad + "\n");
  EXPECT_FALSE(ArchiveIsOpen());
}

}  // namespace
