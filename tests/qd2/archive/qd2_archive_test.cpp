/*
 * Checks the archive's stdio-like calls against an archive written afresh for each test, comparing
 * what comes out with the bytes put in. The fixture opens the archive before each test and ends it
 * afterwards; the archive is one state shared by the whole program, so handles are valid only
 * between ArchiveInit and ArchiveTerm. The tests pin down where the calls differ from the C
 * runtime, then cover failed starts, the index's memory and reading from several threads.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/archive/ArchiveKeys.h"
#include "qd2/platform/archive/Archive.h"
#include "qd2/platform/memory/MemArena.h"
#include "qd2/platform/memory/SysMemory.h"
#include "support/archive/archive_fixture.h"

namespace {

using qdtest::PatternBytes;

// Reads the number an open archive handle carries in its fourth 32-bit word. Only for pointers
// ArchiveOpen returned: a runtime FILE has another layout, and null would be read through.
uint32_t HandleNumber(FILE* f) {
  uint32_t words[4];
  std::memcpy(words, f, sizeof words);  // our own block: 32 bytes
  return words[3];
}

// Holds the expected contents beside the archive: big_ is long enough for many reads at different
// places, small_ short enough to reach its end often. Tests may call ArchiveTerm themselves, since
// a second call in TearDown does nothing.
class Qd2ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    big_ = PatternBytes(300000, 21);
    small_ = PatternBytes(1000, 22);
    path_ = qdtest::WriteTestArchive("qd2",
                                     {{"image/bg/a.png", small_, true, false},
                                      {"movie/op.wmv", big_, true, false},
                                      {"a.png", "root", false, false}},
                                     Qd2ArchiveOptions());
    ASSERT_TRUE(ArchiveInit(path_.c_str(), kQd2ArchiveKeyString));
  }
  void TearDown() override { ArchiveTerm(); }

  std::string big_, small_, path_;
};

TEST_F(Qd2ArchiveTest, OpenReadAndNames) {
  // Case, backslashes and a leading slash make no difference: all three spellings must find the
  // same entry.
  for (const char* name : {"Image\\BG\\a.PNG", "/image/bg/a.png", "image/bg/a.png"}) {
    EXPECT_TRUE(ArchiveExists(name)) << name;
    EXPECT_EQ(ArchiveFileSize(name), 1000) << name;
    FILE* f = ArchiveOpen(name);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_TRUE(ArchiveIsHandle(f));
    std::string buf(1000, '\0');
    EXPECT_EQ(ArchiveRead(&buf[0], 10, 100, f), 1000);  // bytes, not items
    EXPECT_EQ(buf, small_);
    EXPECT_TRUE(ArchiveClose(f));
    EXPECT_FALSE(ArchiveIsHandle(f));
  }
  EXPECT_FALSE(ArchiveExists("image/bg/b.png"));
  EXPECT_EQ(ArchiveFileSize("image/bg/b.png"), -1);
  EXPECT_EQ(ArchiveOpen("image/bg/b.png"), nullptr);
  FILE* root = ArchiveOpen("/a.png");
  char four[4];
  EXPECT_EQ(ArchiveRead(four, 1, 4, root), 4);
  EXPECT_EQ(std::string(four, 4), "root");
}

// Seeking answers 0 even for places outside the file, and it is the next read that answers -1. At
// 990, asking for 100 bytes gives the 10 that are left; only a read that starts at the end gives
// -1.
TEST_F(Qd2ArchiveTest, EndOfFileAndSeeks) {
  FILE* f = ArchiveOpen("image/bg/a.png");
  ASSERT_NE(f, nullptr);
  std::string buf(100, '\0');
  ASSERT_EQ(ArchiveSeek(f, 1000 - 10, 0), 0);
  EXPECT_EQ(ArchiveRead(&buf[0], 1, 100, f), 10);
  EXPECT_EQ(ArchiveTell(f), 1000);
  EXPECT_EQ(ArchiveRead(&buf[0], 1, 100, f), -1);
  EXPECT_EQ(ArchiveTell(f), 1000);

  ASSERT_EQ(ArchiveSeek(f, -4, 2), 0);
  EXPECT_EQ(ArchiveRead(&buf[0], 1, 8, f), 4);
  EXPECT_EQ(buf.substr(0, 4), small_.substr(996));
  // The last read went from 996 to 1000, so 100 further on is 1100.
  EXPECT_EQ(ArchiveSeek(f, 100, 1), 0);  // past the end is allowed ...
  EXPECT_EQ(ArchiveTell(f), 1100);
  EXPECT_EQ(ArchiveRead(&buf[0], 1, 1, f), -1);  // ... and reads nothing
  // Before the start or past 2 GiB: answered as done and taken, so the next
  // read answers -1 as past the end; it never reads from the old place.
  for (const long offset : {-2000L, -1101L, 0x7FFFFFFFL, LONG_MAX, LONG_MIN}) {
    // Back to a valid place first, so that a refused seek would show as a position still at 10 and
    // a read that succeeds.
    ASSERT_EQ(ArchiveSeek(f, 10, 0), 0);
    EXPECT_EQ(ArchiveSeek(f, offset, 1), 0) << offset;
    EXPECT_NE(ArchiveTell(f), 10) << offset;
    EXPECT_EQ(ArchiveRead(&buf[0], 1, 1, f), -1) << offset;
  }
  ASSERT_EQ(ArchiveSeek(f, 10, 0), 0);
  EXPECT_EQ(ArchiveSeek(f, -1, 0), 0);
  EXPECT_EQ(ArchiveTell(f), -1);
  EXPECT_EQ(ArchiveRead(&buf[0], 1, 1, f), -1);
  // Origin 3 is none of start, current and end. It is answered with 0 too, and the position stays
  // at the -1 left by the seek before.
  EXPECT_EQ(ArchiveSeek(f, 5, 3), 0);
  EXPECT_EQ(ArchiveTell(f), -1) << "an unknown origin changes nothing";
}

TEST_F(Qd2ArchiveTest, HandleNumbersCountUp) {
  FILE* a = ArchiveOpen("a.png");
  FILE* b = ArchiveOpen("a.png");
  const uint32_t na = HandleNumber(a);
  EXPECT_EQ(na & 0xF0000000u, 0xA0000000u);
  EXPECT_EQ(HandleNumber(b), na + 1);
  ArchiveClose(a);
  // A failed open uses up no number, as the next handle shows: it gets na + 2.
  EXPECT_EQ(ArchiveOpen("nothing"), nullptr);
  FILE* c = ArchiveOpen("a.png");
  EXPECT_EQ(HandleNumber(c), na + 2);  // the closed number is not reused
  // Numbers go on across a new run of the archive.
  ArchiveTerm();
  ASSERT_TRUE(ArchiveInit(path_.c_str(), kQd2ArchiveKeyString));
  EXPECT_EQ(HandleNumber(ArchiveOpen("a.png")), na + 3);
}

// A FILE from the C runtime is recognised as foreign before anything is done with it. The failure
// answers differ by call: 0 for read and tell, -1 for seek, false for close.
TEST_F(Qd2ArchiveTest, CRuntimeFilesAreNotArchiveFiles) {
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(ArchiveIsHandle(f));
  char buf[8];
  testing::internal::CaptureStdout();
  EXPECT_EQ(ArchiveRead(buf, 1, 8, f), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "file not open.\n");
  EXPECT_EQ(ArchiveSeek(f, 0, 0), -1);
  EXPECT_EQ(ArchiveTell(f), 0);
  EXPECT_FALSE(ArchiveClose(f));
  // The runtime file is untouched and still works.
  EXPECT_EQ(std::fputs("ok", f), 1);
  std::fclose(f);
  EXPECT_FALSE(ArchiveIsHandle(nullptr));
}

TEST_F(Qd2ArchiveTest, TermInitAndFailures) {
  FILE* f = ArchiveOpen("a.png");
  EXPECT_FALSE(ArchiveInit(path_.c_str(), kQd2ArchiveKeyString));  // already open: untouched
  EXPECT_TRUE(ArchiveIsHandle(f));
  ArchiveTerm();
  EXPECT_FALSE(ArchiveIsOpen());
  EXPECT_FALSE(ArchiveIsHandle(f));
  // With no archive open the size is 0, whereas an unknown name in an open archive gives -1.
  EXPECT_EQ(ArchiveFileSize("a.png"), 0);
  EXPECT_FALSE(ArchiveExists("a.png"));
  EXPECT_EQ(ArchiveOpen("a.png"), nullptr);
  char buf[4];
  EXPECT_EQ(ArchiveRead(buf, 1, 4, f), 0);
  EXPECT_EQ(ArchiveSeek(f, 0, 0), -1);
  ArchiveTerm();  // twice is harmless

  EXPECT_FALSE(ArchiveInit(path_.c_str(), "WrongKey"));
  EXPECT_FALSE(ArchiveIsOpen());
  testing::internal::CaptureStdout();
  EXPECT_FALSE(ArchiveInit("/nonexistent.bin", kQd2ArchiveKeyString));
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(ArchiveIsOpen());
  ASSERT_TRUE(ArchiveInit(path_.c_str(), kQd2ArchiveKeyString));
  EXPECT_EQ(ArchiveFileSize("a.png"), 4);
}

TEST_F(Qd2ArchiveTest, IndexLivesInTheProgramAllocator) {
  // The index came from SysMemAlloc: the main arena holds at least it.
  MemArenaInfo info;
  ASSERT_TRUE(SysMemMainInfo(&info));
  EXPECT_GT(info.uordblks, 0u);
  const long count = SysMemAllocCount();
  ArchiveTerm();
  // Exactly one block fewer: the index is a single allocation.
  EXPECT_EQ(SysMemAllocCount(), count - 1);  // given back through SysMemFree
}

// Four threads read their own files of one archive at the same time, in
// pieces of changing sizes with seeks in between; every byte must be right.
TEST_F(Qd2ArchiveTest, FourThreadsReadTheirOwnFiles) {
  std::vector<std::thread> threads;
  // One slot per thread, so the counts need no lock; they are compared after all threads have
  // joined.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      const bool bigOne = t % 2 == 0;
      const std::string& want = bigOne ? big_ : small_;
      FILE* f = ArchiveOpen(bigOne ? "movie/op.wmv" : "image/bg/a.png");
      if (!f) {
        ++failures[t];
        return;
      }
      uint32_t seed = 77u + static_cast<uint32_t>(t);
      std::string buf;
      for (int round = 0; round < 300; ++round) {
        seed = seed * 1664525u + 1013904223u;
        // The position is below the size, so at least one byte is left and -1 cannot occur.
        // Lengths run from 1 to 4099, so reads of the 1000-byte file often cross its end and must
        // come back shortened.
        const long pos = static_cast<long>((seed >> 8) % want.size());
        const size_t n = 1 + (seed >> 4) % 4099;
        if (ArchiveSeek(f, pos, 0) != 0) ++failures[t];
        buf.assign(n, '\0');
        const int got = ArchiveRead(&buf[0], 1, n, f);
        const size_t expect = std::min(n, want.size() - static_cast<size_t>(pos));
        if (got != static_cast<int>(expect) || buf.compare(0, expect, want, static_cast<size_t>(pos), expect) != 0 ||
            ArchiveTell(f) != pos + got)
          ++failures[t];
      }
      ArchiveClose(f);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
