// FileBuffer and the text pool's Load over writer-made archives.
#include "game/text/file_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/file/sir_ptr.h"
#include "game/text/def_text.h"
#include "game/text/text_pool.h"
#include "qd1/src/framework/archive/Archive.h"
#include "ruz/tagged_heap.h"
#include "sir/sir_writer.h"
#include "support/archive/archive_fixture.h"
#include "texttable/sjis.h"
#include "texttable/text_table.h"

namespace {

using sirtool::SirFormat;
using texttable::TextTable;

// Mirrors what Chain writes for each record, a number and then two pointers. The order of the
// fields and the order of the writer calls must change together.
struct Record {
  uint32_t id;
  SirPtr<Record> next;
  SirPtr<const char> name;
};

// A chain of `n` records, each pointing at the next and at its name.
std::string Chain(int n, bool padded) {
  sirtool::SirWriter w;
  // The labels are made before anything is written, because a record points forward to the next
  // record and to a name that is bound after the last record.
  std::vector<sirtool::SirWriter::Label> recs, names;
  for (int i = 0; i < n; ++i) {
    recs.push_back(w.NewLabel());
    names.push_back(w.NewLabel());
  }
  for (int i = 0; i < n; ++i) {
    w.Bind(recs[i]);
    w.U32(static_cast<uint32_t>(i));
    // The last record gets a null pointer, which is what ends a walk along the chain.
    if (i + 1 < n) w.Ptr(recs[i + 1]);
    else w.Null();
    w.Ptr(names[i]);
  }
  for (int i = 0; i < n; ++i) {
    w.Bind(names[i]);
    w.Str("n" + std::to_string(i));
  }
  // The root is the first record, so n has to be at least 1.
  w.Root(recs[0]);
  return w.Finish(SirFormat::kSir0, padded);
}

class FileBufferTest : public ::testing::Test {
 protected:
  // The archive is opened once for the suite, since the tests only read from it. Two names also
  // exist below "us/", with different content, so a test can tell which copy it was given.
  static void SetUpTestSuite() {
    const std::vector<ArchiveWriterEntry> entries = {
        {"etc/chain.dat", Chain(40, false)},
        {"etc/padded.dat", Chain(3, true)},
        {"etc/plain.txt", "plain bytes"},
        {"us/etc/plain.txt", "english bytes"},
        // A text that fills its pool units exactly and ends without a line end.
        {"etc/exact.ini", "A=1\nB=2\nCC=33\nDD=44\nE=5\nNAME=abc"},
        {"etc/game_val.ini", TextTable().Comment("values").Entry("PRICE", "120").Entry("NAME", "鍵").Build()},
        {"etc/game_text.ini", TextTable().Entry("MES_TOP", "、。").Entry("TEXT_OPEN", "「").Build()},
        {"us/etc/game_text.ini", TextTable().Entry("TEXT_OPEN", "\"").Build()},
    };
    ASSERT_TRUE(ArchiveOpen(qdtest::WriteTestArchive("file_buffer", entries, Qd1ArchiveOptions()).c_str()));
  }
  static void TearDownTestSuite() { ArchiveClose(); }
  void SetUp() override {
    TaggedHeapStartUp();
    // With 1 the names are read as they stand; with 0 the tests below receive the copy under
    // "us/". The setting is a global, so TearDown puts it back for later tests.
    g_TextLanguage = 1;
  }
  void TearDown() override { g_TextLanguage = 1; }
};

TEST_F(FileBufferTest, UnpaddedExpandingBlockGetsARoomierBlock) {
  // Counted outside the inner scope, so the destructors of both buffers have run before the
  // comparison. A block that was kept would raise the number.
  const size_t before = TaggedHeapBlocks().size();
  {
    FileBuffer file("etc/chain.dat");
    const Record* r = static_cast<const Record*>(file.Data());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(TaggedHeapTagOf(file.Block()), kTagFile);
    int n = 0;
    // Each id must equal its position and each name must match it, which tests both pointers of a
    // record. The final count catches a chain that ends early.
    for (; r; r = r->next.get(), ++n) {
      EXPECT_EQ(r->id, static_cast<uint32_t>(n));
      EXPECT_EQ(std::string(r->name.get()), "n" + std::to_string(n));
    }
    EXPECT_EQ(n, 40);
    FileBuffer padded("etc/padded.dat");
    ASSERT_NE(padded.Data(), nullptr);
    EXPECT_EQ(static_cast<const Record*>(padded.Data())->next->id, 1u);
  }
  // Both blocks (and the smaller first attempt) went back to the pool.
  EXPECT_EQ(TaggedHeapBlocks().size(), before);
}

TEST_F(FileBufferTest, LoadsPlainFilesInTheTextLanguageAndReleasesThem) {
  const size_t before = TaggedHeapBlocks().size();
  FileBuffer file;
  g_TextLanguage = 0;
  // The archive holds this name in lower case; the lookup finds it in spite of the capitals.
  ASSERT_NE(file.Load("ETC/plain.txt"), nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(file.Data()), file.Size()), "english bytes");
  // A plain file is used right where it was loaded, so its data begins at the start of the block.
  EXPECT_EQ(file.Data(), file.Block());
  g_TextLanguage = 1;
  ASSERT_NE(file.Load("etc/plain.txt"), nullptr);  // the first block goes back
  EXPECT_EQ(std::string(static_cast<const char*>(file.Data()), file.Size()), "plain bytes");
  // One block more than before, after two loads: the second load released the first block.
  EXPECT_EQ(TaggedHeapBlocks().size(), before + 1);
  // A failed load releases the old block as well, so a pointer taken from Data() must not be used
  // after another Load, whatever its result.
  EXPECT_EQ(file.Load("etc/missing.txt"), nullptr);
  EXPECT_EQ(file.Size(), 0u);
  EXPECT_EQ(TaggedHeapBlocks().size(), before);
}

TEST_F(FileBufferTest, DefinitionTextFromTheArchive) {
  FileBuffer file("etc/game_val.ini");
  ASSERT_NE(file.Data(), nullptr);
  // The reader wants a terminated text: copy it out with its terminator.
  const std::string text(static_cast<const char*>(file.Data()), file.Size());
  EXPECT_EQ(DefTextGetInt(text.c_str(), "PRICE"), 120);
  // DefTextFind adds no terminator to a value that fills the buffer. This one takes two bytes in
  // Shift-JIS, so the remaining six stay zero and end it.
  char name[8] = {};
  ASSERT_TRUE(DefTextFind(text.c_str(), "NAME", name, sizeof name));
  EXPECT_EQ(texttable::SjisToUtf8(name), "鍵");
}

TEST_F(FileBufferTest, TextsEndWithATerminatorTheDefinitionReaderStopsAt) {
  FileBuffer file("etc/exact.ini");
  // The lines take 4 + 4 + 6 + 6 + 4 + 8 = 32 bytes. No slack remains in the last unit where a
  // zero might stand by chance.
  ASSERT_EQ(file.Size(), 32u);
  const char* text = static_cast<const char*>(file.Data());
  ASSERT_NE(text, nullptr);
  // This byte lies just past the file's content, so the buffer has to reserve room for it beyond
  // Size().
  EXPECT_EQ(text[file.Size()], '\0');
  char value[16];
  ASSERT_TRUE(DefTextFind(text, "NAME", value, sizeof value));
  EXPECT_STREQ(value, "abc");
  // A missing key makes the reader go through the last line, which has no line end, and stop at
  // the terminator.
  EXPECT_EQ(DefTextGetInt(text, "MISSING"), 0);
  EXPECT_EQ(DefTextGetInt(text, "DD"), 44);
}

TEST_F(FileBufferTest, TextPoolLoadsTheGameTextFileInTheTextLanguage) {
  ITextPool* pool = ITextPool::Create();
  ASSERT_NE(pool, nullptr);
  // The pool gets room for 20 entries and 1024 bytes of text.
  ASSERT_TRUE(pool->Load(20, 1024, "etc/game_text.ini", 0));
  EXPECT_EQ(texttable::SjisToUtf8(pool->Get("TEXT_OPEN")), "「");
  // The same name now loads the copy under "us/", which defines TEXT_OPEN but not MES_TOP.
  g_TextLanguage = 0;
  ASSERT_TRUE(pool->Load(20, 1024, "etc/game_text.ini", 0));
  EXPECT_STREQ(pool->Get("TEXT_OPEN"), "\"");
  EXPECT_STREQ(pool->Get("MES_TOP"), "MES_TOP");  // the English file replaced the content
  // A missing file leaves the pool loaded but empty.
  EXPECT_FALSE(pool->Load(20, 1024, "etc/none.ini", 0));
  // Getting the key back means that the entry is missing. A pool that was never loaded would
  // answer "-".
  EXPECT_STREQ(pool->Get("TEXT_OPEN"), "TEXT_OPEN");
  // The pool lives on the tagged heap and goes back through it by class name, not through delete.
  TaggedHeapDestroy(pool, "CTextPool");
}

}  // namespace
