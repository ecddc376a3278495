/*
 * Checks how FileReader finds an archive entry, reads it into the caller's buffer and lets go of
 * it again. One test archive is written and opened for the whole suite, while heap start-up and
 * the language setting are redone before each test. A plain entry comes back as the buffer itself,
 * but a SIR block is relocated there and its root record returned. Lookups depend on the global
 * g_TextLanguage, so a test sets it before opening a name.
 */
#include "framework/file/file_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/file/sir_ptr.h"
#include "qd1/src/framework/archive/Archive.h"
#include "ruz/tagged_heap.h"
#include "sir/sir_writer.h"
#include "support/archive/archive_fixture.h"
#include "texttable/sjis.h"

namespace {

using sirtool::SirFormat;
using texttable::Utf8ToSjis;

// Root record of an expanding block after relocation: name is then eight bytes wide and follows a
// with no gap, so SirPtr must not ask for more than 4-byte alignment.
struct Pair {
  uint32_t a;
  SirPtr<const char> name;
};

// The name label is used before it is bound, so the pointer refers forward to the string right
// behind it.
std::string PairBlock(SirFormat format, bool padded) {
  sirtool::SirWriter w;
  auto root = w.Here();
  auto name = w.NewLabel();
  w.U32(77);
  w.Ptr(name);
  w.Bind(name);
  w.Str("relocated");
  w.Root(root);
  return w.Finish(format, padded);
}

class FileReaderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ArchiveWriterOptions options = Qd1ArchiveOptions();
    // ソ, 十 and 表 in the kanji entry have 0x5C, a backslash, as their second Shift-JIS byte, so
    // that entry shows whether names are handled by character and not by byte.
    options.mapYenTrailBytes = true;
    std::string damaged = PairBlock(SirFormat::kSir1, true);
    damaged[12] = 100;  // list offset past the end
    const std::vector<ArchiveWriterEntry> entries = {
        {"bg/room/pic.dat", "japanese"},
        {"us/bg/room/pic.dat", "english"},
        {"bg/room/only.dat", "plain only"},
        {"a.dat", "at the root"},
        {Utf8ToSjis("bg/ソ十/表.dat"), "kanji name"},
        {"etc/sir0.dat", PairBlock(SirFormat::kSir0, true)},
        {"etc/sir0_unpadded.dat", PairBlock(SirFormat::kSir0, false)},
        {"etc/sir1.dat", PairBlock(SirFormat::kSir1, true)},
        {"etc/damaged.dat", damaged},
        {"etc/empty.dat", ""},
        {"etc/packed.dat", "compressed bytes", true, true},
    };
    ASSERT_TRUE(ArchiveOpen(qdtest::WriteTestArchive("file_reader", entries, options).c_str()));
  }
  static void TearDownTestSuite() { ArchiveClose(); }

  void SetUp() override {
    TaggedHeapStartUp();
    // Language 1 reads plain names, while 0 tries the us folder first; tests that set 0 must not
    // pass it on to the next one.
    g_TextLanguage = 1;
  }
  void TearDown() override { g_TextLanguage = 1; }

  // Opens and reads a whole plain entry; "<none>" when it cannot.
  static std::string ReadAll(const char* name) {
    FileReader reader;
    if (!reader.Open(name)) return "<none>";
    // The size is taken while the entry is still open, because Read closes it.
    std::string buf(reader.Size(), '\0');
    void* data = reader.Read(&buf[0], reader.Size());
    EXPECT_FALSE(reader.IsOpen());
    return data == buf.data() ? buf : "<unread>";
  }
};

TEST_F(FileReaderTest, EnglishDataUnderUsComesFirstOnlyInEnglish) {
  struct Case {
    uint8_t language;
    const char* name;
    std::string want;
  };
  // In language 0 a lookup tries us/ plus the name, then the name alone: only.dat has no English
  // copy and falls back. In language 1 the us folder counts only when the caller writes it. The
  // last case finds neither us/us/a.dat nor us/a.dat.
  const Case cases[] = {
      {0, "bg/room/pic.dat", "english"},
      {0, "BG/Room/Only.dat", "plain only"},
      {0, "bg\\room\\pic.dat", "english"},
      {1, "bg/room/pic.dat", "japanese"},
      {1, "us/bg/room/pic.dat", "english"},
      {1, "BG/ROOM/ONLY.DAT", "plain only"},
      {1, "a.dat", "at the root"},
      {1, "bg/room/missing.dat", "<none>"},
      {0, "us/a.dat", "<none>"},
  };
  for (const Case& c : cases) {
    g_TextLanguage = c.language;
    EXPECT_EQ(ReadAll(c.name), c.want) << c.name << " in language " << int{c.language};
  }
  g_TextLanguage = 1;
  EXPECT_EQ(ReadAll(Utf8ToSjis("Bg/ソ十/表.DAT").c_str()), "kanji name");
}

TEST_F(FileReaderTest, ExistsIgnoresTheLanguageFolder) {
  g_TextLanguage = 0;
  EXPECT_TRUE(FileExists("BG/room/pic.dat"));
  EXPECT_FALSE(FileExists("room/pic.dat"));
  EXPECT_TRUE(FileExists("us/bg/room/pic.dat"));
  // Only the plain entry exists, and a us name does not fall back to it.
  EXPECT_FALSE(FileExists("us/bg/room/only.dat"));
  EXPECT_FALSE(FileExists(std::string(300, 'a').c_str()));
}

TEST_F(FileReaderTest, ReadRelocatesBlocksIntoABufferThatHoldsThem) {
  struct Case {
    const char* name;
    size_t extra;  // room beyond the entry size
    bool relocated;
  };
  // The damaged block gets 64 spare bytes, so lack of room cannot be what makes it fail.
  const Case cases[] = {
      {"etc/sir0.dat", 0, true},           // padded to its expanded size
      {"etc/sir1.dat", 0, true},
      {"etc/sir0_unpadded.dat", 0, false},  // would overrun: refused
      {"etc/sir0_unpadded.dat", 8, true},   // two fields of 4 more bytes
      {"etc/damaged.dat", 64, false},
  };
  for (const Case& c : cases) {
    FileReader reader;
    ASSERT_TRUE(reader.Open(c.name)) << c.name;
    const uint32_t capacity = reader.Size() + static_cast<uint32_t>(c.extra);
    // The buffer comes from the tagged pool because a SIR1 block keeps 32-bit address fields,
    // which cannot hold an address above 4 GiB.
    void* buf = TaggedHeapAlloc(capacity, kTagFile, c.name);
    void* root = reader.Read(buf, capacity);
    EXPECT_FALSE(reader.IsOpen());
    if (!c.relocated) {
      EXPECT_EQ(root, nullptr) << c.name;
    } else if (std::strcmp(c.name, "etc/sir1.dat") == 0) {
      // SIR1 fields keep their four bytes. Read through Pair, the upper half of name would be
      // taken from the string behind it.
      struct Pair1 {
        uint32_t a;
        SirPtr32<const char> name;
      };
      ASSERT_NE(root, nullptr);
      EXPECT_EQ(static_cast<Pair1*>(root)->a, 77u);
      EXPECT_STREQ(static_cast<Pair1*>(root)->name.get(), "relocated");
    } else {
      ASSERT_NE(root, nullptr) << c.name;
      EXPECT_EQ(static_cast<Pair*>(root)->a, 77u);
      EXPECT_STREQ(static_cast<Pair*>(root)->name.get(), "relocated");
    }
    TaggedHeapFree(buf);
  }
}

TEST_F(FileReaderTest, FailedReadsReturnNull) {
  char buf[64];
  {
    FileReader reader;
    EXPECT_EQ(reader.Read(buf, sizeof buf), nullptr);  // never opened
    EXPECT_EQ(reader.Size(), 0u);
  }
  for (const char* name : {"etc/empty.dat", "etc/packed.dat", "no/such.dat"}) {
    FileReader reader;
    // The result of Open is left aside: whichever of the two calls gives up on an entry, Read must
    // end in null.
    reader.Open(name);
    EXPECT_EQ(reader.Read(buf, sizeof buf), nullptr) << name;
  }
  FileReader reader;
  EXPECT_FALSE(reader.Open(std::string(300, 'a').c_str()));
}

// Every way a reader ends closes its entry: read or not, failed or not,
// reopened or destroyed.
TEST_F(FileReaderTest, NoEndLeavesTheEntryOpen) {
  char buf[64];
  struct Case {
    const char* what;
    void (*end)(FileReader&, char*);
  };
  const Case cases[] = {
      {"read", [](FileReader& r, char* b) { r.Read(b, 64); }},
      {"failed read (no room)", [](FileReader& r, char* b) { r.Read(b, 0); }},
      {"reopened on another name", [](FileReader& r, char*) { r.Open("bg/room/only.dat"); }},
      {"reopened on a missing name", [](FileReader& r, char*) { r.Open("missing.dat"); }},
      {"closed", [](FileReader& r, char*) { r.Close(); }},
  };
  for (const Case& c : cases) {
    FileReader reader;
    ASSERT_TRUE(reader.Open("a.dat"));
    ArchiveFile* file = reader.File();
    // The record that File points to can still be asked for its handle after the reader lets go,
    // so a changed handle means this opening has ended.
    const uint32_t handle = ArchiveFileHandle(file);
    ASSERT_NE(handle, 0u);
    ArchiveFile* reopened = nullptr;
    c.end(reader, buf);
    if (reader.IsOpen()) reopened = reader.File();
    // Compared with the old handle and not with zero, because a reader reopened on another name
    // may be given the same record under a new handle.
    EXPECT_NE(ArchiveFileHandle(file), handle) << c.what;
    reader.Close();
    // A case that left the reader open is checked again after Close, when the handle must be 0.
    if (reopened) {
      EXPECT_EQ(ArchiveFileHandle(reopened), 0u) << c.what;
    }
  }
  // Kept outside the inner scope so that the handle can be compared after the destructor has run.
  ArchiveFile* file;
  uint32_t handle;
  {
    FileReader reader;
    ASSERT_TRUE(reader.Open("a.dat"));
    file = reader.File();
    handle = ArchiveFileHandle(file);
  }
  EXPECT_NE(ArchiveFileHandle(file), handle) << "destroyed";
}

}  // namespace
