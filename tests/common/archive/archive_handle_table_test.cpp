/*
 * Pins down how the archive handle table numbers, recognises and positions open files. The first
 * three tests need no archive, because inserting a record, numbering it and looking it up never
 * read its data. The last one writes a real archive of 200 known bytes and runs seeks and reads
 * against it. Its steps build on each other, since each handle keeps its position from one check
 * to the next.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <utility>

#include "common/archive/ArchiveHandleTable.h"
#include "common/archive/ArchiveKeys.h"
#include "support/archive/archive_fixture.h"

namespace {

TEST(ArchiveHandleTableTest, NumbersCountUpAndAreNotReusedBeforeTheWrap) {
  ArchiveEntryRecord entry{};
  ArchiveHandleTable table;
  ArchiveFileBlock* a = table.Insert(&entry);
  ArchiveFileBlock* b = table.Insert(&entry);
  // The fourth word holds the number: 0xA in the top four bits and the counter, raised before use,
  // in the lower 28.
  EXPECT_EQ(a->words[3], 0xA0000001u);
  EXPECT_EQ(b->words[3], 0xA0000002u);
  EXPECT_EQ(table.Number(a), 0xA0000001u);
  EXPECT_TRUE(table.Remove(a));
  EXPECT_FALSE(table.Remove(a));
  // Number 1 is free again after the Remove, yet the counter moves on to 3, so a stale number does
  // not soon name a new file.
  EXPECT_EQ(table.Insert(&entry)->words[3], 0xA0000003u);
  table.Clear();
  EXPECT_EQ(table.Size(), 0u);
  EXPECT_EQ(table.Insert(&entry)->words[3], 0xA0000004u);  // Clear keeps the counter
}

TEST(ArchiveHandleTableTest, CounterWrapsWithin28BitsAndSkipsOpenNumbers) {
  ArchiveEntryRecord entry{};
  // The counter starts one below the first number given out: 0x0FFFFFFD leads to 0xAFFFFFFE.
  ArchiveHandleTable table(0x0FFFFFFDu);
  EXPECT_EQ(table.Insert(&entry)->words[3], 0xAFFFFFFEu);
  EXPECT_EQ(table.Insert(&entry)->words[3], 0xAFFFFFFFu);
  // The step past 0x0FFFFFFF returns to 0 and leaves the top four bits alone.
  EXPECT_EQ(table.Insert(&entry)->words[3], 0xA0000000u);
  EXPECT_EQ(table.Insert(&entry)->words[3], 0xA0000001u);


  // Numbers still open are skipped when the counter comes round again.
  ArchiveHandleTable round;
  ArchiveFileBlock* first = round.Insert(&entry);   // 0xA0000001, stays open
  round.Insert(&entry);                              // 0xA0000002, stays open
  round.SetCounter(0x0FFFFFFFu);
  EXPECT_EQ(round.Insert(&entry)->words[3], 0xA0000000u);
  // The counter reaches 1 and then 2, both still open, and settles on 3.
  EXPECT_EQ(round.Insert(&entry)->words[3], 0xA0000003u);
  EXPECT_EQ(round.Number(first), 0xA0000001u);
}

TEST(ArchiveHandleTableTest, ForeignAndStaleBlocksAreUnknown) {
  ArchiveEntryRecord entry{};
  ArchiveHandleTable table;
  ArchiveFileBlock* a = table.Insert(&entry);
  // A block that only looks like ours (right number in the fourth word).
  ArchiveFileBlock lookalike{};
  // Copying the number is not enough, because a block is known by its address.
  lookalike.words[3] = a->words[3];
  EXPECT_FALSE(table.Contains(&lookalike));
  EXPECT_EQ(table.Seek(&lookalike, 0, 0), -1);
  EXPECT_EQ(table.Tell(&lookalike), 0);
  EXPECT_FALSE(table.Remove(&lookalike));
  // A C runtime FILE is never read, only compared by address.
  FILE* f = std::tmpfile();
  EXPECT_FALSE(table.Contains(f));
  std::fclose(f);
  EXPECT_TRUE(table.Contains(a));
}

TEST(ArchiveHandleTableTest, SeekRulesAndPositions) {
  const std::string data = qdtest::PatternBytes(200, 3);
  const std::string path =
      qdtest::WriteTestArchive("table-seek", {{"e.bin", data, true, false}}, Qd2ArchiveOptions());
  CFileArchiveWin32 archive;
  ASSERT_TRUE(archive.Open(path.c_str(), kQd2ArchiveKeyString));
  ArchiveHandleTable table;
  const ArchiveEntryRecord* e = archive.Find("/e.bin");
  ASSERT_NE(e, nullptr);
  ArchiveFileBlock* f = table.Insert(e);
  ArchiveFileBlock* g = table.Insert(e);
  ArchiveFileBlock stranger0{};

  // The rows run in order on one handle, each starting where the last one left it: 10, then 5
  // further to 15, then 4 before the end of 200 to 196. From there -197 would give -1, so it is
  // refused and the position stays. Seeking past the end to 300 is allowed; the limit is
  // 0x7FFFFFFF.
  const struct {
    long offset;
    int origin;
    int result;
    int position;
  } seeks[] = {
      {10, 0, 0, 10},   {5, 1, 0, 15},   {-4, 2, 0, 196}, {7, 9, 0, 196},  // unknown origin: unchanged
      {-1, 0, -1, 196}, {-197, 1, -1, 196}, {-201, 2, -1, 196},          // negative: refused
      {300, 0, 0, 300}, {0x7FFFFFFFL, 0, 0, 0x7FFFFFFF}, {1, 1, -1, 0x7FFFFFFF},
      {LONG_MAX, 1, -1, 0x7FFFFFFF}, {LONG_MAX, 2, -1, 0x7FFFFFFF},  // no wrap-around
      {LONG_MIN, 1, -1, 0x7FFFFFFF},
  };
  for (const auto& s : seeks) {
    EXPECT_EQ(table.Seek(f, s.offset, s.origin), s.result) << s.offset << "/" << s.origin;
    EXPECT_EQ(table.Tell(f), s.position) << s.offset << "/" << s.origin;
  }
  EXPECT_EQ(table.Tell(g), 0);  // positions are per file

  // Taken where the caller asks so: answered as done, and the next read
  // answers -1 as at the end, never reading from the old place.
  using Range = ArchiveHandleTable::OutOfRange;
  std::string one(1, '\0');
  // With kTake the position is stored even when it is out of range, clamped to what an int can
  // tell: 50 - 51 gives -1, and 50 + 0x7FFFFFFF gives INT_MAX. The last row needs a 64-bit long.
  const struct {
    long offset;
    int origin;
    int told;
  } outside[] = {{-1, 0, -1},        {-51, 1, -1},           {-201, 2, -1},     {0x7FFFFFFFL, 1, INT_MAX},
                 {LONG_MAX, 2, INT_MAX}, {LONG_MIN, 1, INT_MIN}, {0x100000000L, 0, INT_MAX}};
  for (const auto& s : outside) {
    // Puts each row back at 50, so the relative seeks start from a known place and not from the
    // previous row's result.
    ASSERT_EQ(table.Seek(g, 50, 0, Range::kTake), 0);
    EXPECT_EQ(table.Seek(g, s.offset, s.origin, Range::kTake), 0) << s.offset << "/" << s.origin;
    EXPECT_EQ(table.Tell(g), s.told) << s.offset << "/" << s.origin;
    EXPECT_EQ(table.Read(archive, &one[0], 1, 1, g), -1) << s.offset << "/" << s.origin;
  }
  ASSERT_EQ(table.Seek(g, 50, 0, Range::kTake), 0);
  EXPECT_EQ(table.Read(archive, &one[0], 1, 1, g), 1) << "a seek back inside reads again";
  EXPECT_EQ(one, data.substr(50, 1));
  EXPECT_EQ(table.Seek(&stranger0, 0, 0, Range::kTake), -1) << "an unknown file is still refused";

  std::string buf(8, '\0');
  ASSERT_EQ(table.Seek(f, -4, 2), 0);
  // Only 4 of the 8 bytes asked for are left, so the read is short but succeeds; the next one
  // starts at the end, answers -1 and does not move.
  EXPECT_EQ(table.Read(archive, &buf[0], 1, 8, f), 4);
  EXPECT_EQ(buf.substr(0, 4), data.substr(196));
  EXPECT_EQ(table.Tell(f), 200);
  EXPECT_EQ(table.Read(archive, &buf[0], 1, 8, f), -1);
  EXPECT_EQ(table.Tell(f), 200);
  // size x count that overflows is capped by what is left, not wrapped.
  ASSERT_EQ(table.Seek(f, 190, 0), 0);
  std::string big(10, '\0');
  // From 190 there are 10 bytes left, exactly what the buffer holds, so a wrong cap would write
  // past it.
  EXPECT_EQ(table.Read(archive, &big[0], SIZE_MAX / 2, 4, f), 10);
  EXPECT_EQ(big, data.substr(190));

  ArchiveFileBlock stranger{};
  // An unknown file answers 0, unlike the -1 at the end of an entry, and prints a message, which
  // is why the output is captured.
  testing::internal::CaptureStdout();
  EXPECT_EQ(table.Read(archive, &buf[0], 1, 8, &stranger), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "file not open.\n");
}

}  // namespace
