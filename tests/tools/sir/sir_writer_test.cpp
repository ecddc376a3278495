// The relocatable-block writer, its text form and the two command-line tools.
// Relocation of what it writes is tested with the reader (tests/qd1/file).
#include "sir/sir_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "sir/sir_source.h"
#include "support/test_env.h"
#include "texttable/sjis.h"
#include "texttable/text_table.h"

namespace {

using sirtool::SirFormat;
using sirtool::SirWriter;

// Builds blocks through SirWriter and checks them byte by byte, then uses the same writer as the
// yardstick for the text assembler, and the libraries in turn as the yardstick for the
// command-line tools. A writer keeps its labels unresolved until Finish, so one writer can be
// finished several times in different formats. Misuse of the writer throws std::logic_error, while
// a bad source text throws std::runtime_error with its line. The text table tests at the end cover
// Shift-JIS output and line endings.
uint32_t U32(const std::string& s, size_t at) {
  uint32_t v;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

// Header, data, list and padding of both formats, with a null field (4 bytes
// stored in SIR1, 8 in SIR0) before a pointer so the offsets differ.
TEST(SirWriter, LaysOutHeaderDataListAndPadding) {
  SirWriter w;
  auto root = w.Here();
  w.U32(0x01020304);
  w.Null();
  auto tail = w.NewLabel();
  // The label is used before it is bound, so the field's value can only be filled in by Finish.
  w.Ptr(tail);
  w.Bind(tail);
  w.U8(9);
  w.Root(root);

  const std::string one = w.Finish(SirFormat::kSir1);
  EXPECT_EQ(one.substr(0, 4), "SIR1");
  // Offsets count from the start of the file: the root is the first data byte, right behind the
  // 16-byte header.
  EXPECT_EQ(U32(one, 4), 16u);
  EXPECT_EQ(U32(one, 8), 0u);
  EXPECT_EQ(U32(one, 12), 32u);  // 13 data bytes aligned to 16
  EXPECT_EQ(U32(one, 16), 0x01020304u);
  EXPECT_EQ(U32(one, 20), 0u);
  // 16 + 4 (number) + 4 (null) + 4 (pointer) = 28, where the tail was bound.
  EXPECT_EQ(U32(one, 24), 28u);
  EXPECT_EQ(one[28], 9);
  // Fields 4, 12, 24: distances 4, 8, 12; then 0; then alignment.
  EXPECT_EQ(one.substr(32), std::string("\x04\x08\x0C\x00", 4));

  const std::string zero = w.Finish(SirFormat::kSir0);
  EXPECT_EQ(zero.substr(0, 4), "SIR0");
  EXPECT_EQ(U32(zero, 4), 16u);
  // The data ends at 16 + 4 + 8 + 4 + 1 = 33, and the list starts at the next multiple of 4. The
  // list offset sits at 8 here, but at 12 in SIR1.
  EXPECT_EQ(U32(zero, 8), 36u);
  EXPECT_EQ(U32(zero, 20), 0u);
  EXPECT_EQ(U32(zero, 24), 0u);  // the null is 8 bytes wide
  EXPECT_EQ(U32(zero, 28), 32u);
  EXPECT_EQ(zero[32], 9);
  // Fields 4, 8, 28; padded to 36 + 3 x 4.
  EXPECT_EQ(zero.substr(36, 4), std::string("\x04\x04\x14\x00", 4));
  EXPECT_EQ(zero.size(), 48u);
  // Without the final padding the file ends right after the 4 list bytes, 36 + 4.
  EXPECT_EQ(w.Finish(SirFormat::kSir0, false).size(), 40u);
}

TEST(SirWriter, RefusesUnboundLabelsAndTargetsOutsideTheData) {
  {
    SirWriter w;
    w.Ptr(w.NewLabel());
    EXPECT_THROW(w.Finish(SirFormat::kSir1), std::logic_error);
  }
  {
    SirWriter w;
    auto l = w.Here();
    w.U32(0);
    // The data is 8 bytes long, so an offset of 100 from its start points past the end.
    w.Ptr(l, 100);
    EXPECT_THROW(w.Finish(SirFormat::kSir0), std::logic_error);
  }
  {
    SirWriter w;
    w.U32(0);
    // The position counts from the start of the file and the header fills bytes 0 to 15. This is
    // refused at once, without waiting for Finish.
    EXPECT_THROW(w.PtrAt(8, w.Here()), std::logic_error);  // inside the header
  }
}

// The text form gives the same bytes as the same block written through the
// library.
TEST(SirSource, AssemblesWhatTheLibraryWrites) {
  const std::string source = R"(# a table of two items
root table
table:  u32 2
        ptr items
items:  u32 10
        ptr name1   # first name
        ptr items+12
        u16 0xFFFB 7
        u32 20
        ptr name2
        null
        i32 -1
        f32 1.5
        bytes 00 ff
        align 4
name1:  str "k\x41\"y\n"
name2:  sjis "鍵ソ"
        zero 3
)";
  // The calls below must follow the source line by line, since any change of order or width shifts
  // the later offsets.
  SirWriter w;
  auto table = w.NewLabel(), items = w.NewLabel(), name1 = w.NewLabel(), name2 = w.NewLabel();
  w.Root(table);
  w.Bind(table);
  w.U32(2);
  w.Ptr(items);
  w.Bind(items);
  w.U32(10);
  w.Ptr(name1);
  // 12 bytes into items lie past one number and two pointers, at the 0xFFFB field.
  w.Ptr(items, 12);
  w.U16(0xFFFB);
  w.U16(7);
  w.U32(20);
  w.Ptr(name2);
  w.Null();
  w.I32(-1);
  w.F32(1.5f);
  w.U8(0);
  w.U8(0xFF);
  w.Align(4);
  w.Bind(name1);
  w.Str("kA\"y\n");
  w.Bind(name2);
  // The second byte of ソ in Shift-JIS is 0x5C, a backslash, so converted text must not be searched
  // for escapes again.
  w.Str(texttable::Utf8ToSjis("鍵ソ"));
  w.Zero(3);
  for (SirFormat f : {SirFormat::kSir0, SirFormat::kSir1}) {
    EXPECT_EQ(sirtool::AssembleSirBlock(source, f), w.Finish(f));
  }
  EXPECT_EQ(sirtool::AssembleSirBlock(source, SirFormat::kSir0, false), w.Finish(SirFormat::kSir0, false));
}

TEST(SirSource, ReportsTheLineOfAnError) {
  struct Case {
    const char* source;
    const char* message;
  };
  const Case cases[] = {
      {"u32 1\nfrob 2\n", "line 2: unknown directive 'frob'"},
      {"u8 256\n", "line 1: bad number '256'"},
      {"a:\na:\n", "line 2: label 'a' bound twice"},
      {"u32 0\nptr nowhere\n", "line 2: label 'nowhere' is never bound"},
      {"str \"open\n", "line 1: unterminated string"},
      {"str \"\\q\"\n", "line 1: unknown escape \\q"},
      {"bytes 0g\n", "line 1: bad byte '0g'"},
      {"root\n", "line 1: 'root' takes a label"},
      {"sjis \"\xF0\x9F\x98\x80\"\n", "line 1: text cannot be converted"},
  };
  for (const Case& c : cases) {
    try {
      sirtool::AssembleSirBlock(c.source, SirFormat::kSir1);
      ADD_FAILURE() << "accepted: " << c.source;
    } catch (const std::runtime_error& e) {
      // Only the start of the message is compared, so the tool may add detail after it. A label
      // that is never bound is reported at the line using it.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

int RunTool(const std::string& command) { return std::system(command.c_str()); }

TEST(SirTools, CommandLineToolsWriteWhatTheLibrariesBuild) {
  const std::string dir = qdtest::MakeTempDir("sirtools");
  const std::string source = "root t\nt: u32 5\nptr s\ns: sjis \"表\"\n";
  qdtest::WriteFile(dir + "/in.txt", source);
  ASSERT_EQ(RunTool(std::string(SIR_BUILD_EXE) + " --sir1 " + dir + "/in.txt " + dir + "/out1.bin"), 0);
  EXPECT_EQ(qdtest::ReadFile(dir + "/out1.bin"), sirtool::AssembleSirBlock(source, SirFormat::kSir1));
  // With no format option the tool writes SIR0.
  ASSERT_EQ(RunTool(std::string(SIR_BUILD_EXE) + " --unpadded " + dir + "/in.txt " + dir + "/out0.bin"), 0);
  EXPECT_EQ(qdtest::ReadFile(dir + "/out0.bin"), sirtool::AssembleSirBlock(source, SirFormat::kSir0, false));
  qdtest::WriteFile(dir + "/bad.txt", "ptr s\n");
  EXPECT_NE(RunTool(std::string(SIR_BUILD_EXE) + " " + dir + "/bad.txt " + dir + "/bad.bin 2>/dev/null"), 0);

  // The last line has no line end on purpose: the tool must add one before the end-of-file byte
  // 0x1A.
  qdtest::WriteFile(dir + "/text.txt", "# 注\nKEY = 値\nLAST,1");
  ASSERT_EQ(RunTool(std::string(TEXTTABLE_EXE) + " --eof " + dir + "/text.txt " + dir + "/text.ini"), 0);
  EXPECT_EQ(qdtest::ReadFile(dir + "/text.ini"),
            texttable::Utf8ToSjis("# 注\r\nKEY = 値\r\nLAST,1\r\n") + "\x1A");
}

TEST(TextTable, BuildsShiftJisLinesWithTheChosenLineEnding) {
  texttable::TextTable t;
  // Entry joins key and value with " = " unless a third argument gives another separator; End
  // writes the "$" line.
  t.Comment("rules").Entry("MES_TOP", "、。").Entry("PRICE", "120", ",").Blank().End();
  EXPECT_EQ(t.Build(), "# rules\r\nMES_TOP = \x81\x41\x81\x42\r\nPRICE,120\r\n\r\n$\r\n");
  texttable::TextTable lf(texttable::TextTable::LineEnd::kLf);
  // Line keeps leading spaces and adds the chosen line end, while Raw adds nothing.
  lf.Line("  ソ=1").Raw("\x1A");
  EXPECT_EQ(lf.Build(), "  \x83\x5C=1\n\x1A");
  // Each of these characters has 0x5C as its second Shift-JIS byte, which code working byte by
  // byte would take for a backslash.
  EXPECT_EQ(texttable::SjisToUtf8(texttable::Utf8ToSjis("能表予")), "能表予");
}

}  // namespace
