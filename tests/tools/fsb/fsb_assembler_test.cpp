/*
 * Assembles script text and checks the resulting binary byte by byte, both for single statements
 * and for the tables around the code, then turns binaries back into text and assembles them again.
 * The small readers at the top follow offsets through the file: the word at 4 leads to the root,
 * and the root leads to the label and symbol tables. Parameterised cases cover encodings and
 * refusals, where an error is recognised by a piece of its message. The command-line tool and the
 * message builder are checked last.
 */
#include "fsb/fsb_assembler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dorvane/fsb_format.h"
#include "support/test_env.h"
#include "texttable/sjis.h"

namespace {

using fsbtool::AssembleScript;
using fsbtool::DisassembleScript;

// Copies the word out because offsets into the string need not be aligned. The caller must keep at
// + 4 within the file; nothing is checked here.
uint32_t U32(const std::string& f, uint32_t at) {
  uint32_t v;
  std::memcpy(&v, f.data() + at, 4);
  return v;
}
std::string CStr(const std::string& f, uint32_t at) { return std::string(f.c_str() + at); }

// The code bytes of a one-label script (after the 16-byte header).
std::string CodeOf(const std::string& body) {
  // Puts the body under a single label so that its code can be found again. The first word of the
  // first label entry is where the code starts, and the code is taken to run up to the root, so
  // padding before the root is included.
  const std::string f = AssembleScript("label ~T.main\n" + body);
  const uint32_t labels = U32(f, U32(f, 4) + fsb::kRootLabelTable);
  const uint32_t start = U32(f, labels);
  return f.substr(start, U32(f, 4) - start);
}

// Writes three characters per byte, two digits and a space, which lets callers step through the
// result byte by byte. The unsigned loop variable keeps bytes above 7f from being sign-extended.
std::string Hex(const std::string& s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%02x ", c);
    out += buf;
  }
  return out;
}

struct EncodingCase {
  const char* name;
  const char* source;
  // Pushed numbers are scaled by 1024 unless marked raw, then zigzag-coded and cut into groups of
  // seven bits, lowest first. For example, 1.5 becomes 1536, zigzag makes it 3072, and that is
  // written as 80 18. With raw, -1 becomes 1 and is the single byte 01.
  const char* bytes;  // hex, without trailing alignment zeros
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

class FsbEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(FsbEncodingTest, EncodesCommand) {
  std::string code = Hex(CodeOf(GetParam().source));
  const std::string want = GetParam().bytes;
  // Checked first so that a result that is too short stops here with its bytes shown. Jump
  // operands in the cases count from the end of the jump: going back over a one-byte nop and the
  // three-byte jump gives -4, stored as fc ff.
  ASSERT_GE(code.size(), want.size()) << code;
  EXPECT_EQ(code.substr(0, want.size()), want);
  // What follows the expected bytes may only be zero padding, so an extra instruction is caught as
  // well.
  for (size_t i = want.size(); i < code.size(); i += 3) EXPECT_EQ(code.substr(i, 3), "00 ") << "alignment";
}

// Symbol operands count in byte order of the names: "" < "$a" < "?4" < "?S" < "Print".
INSTANTIATE_TEST_SUITE_P(
    Commands, FsbEncodingTest,
    ::testing::Values(
        EncodingCase{"FixedPoint", "push 1.5", "0d f0 80 18 "},
        EncodingCase{"FixedOne", "push 1", "0d f0 80 10 "},
        EncodingCase{"RawMinusOne", "push raw -1", "0d f0 01 "},
        EncodingCase{"MinusOnePoint", "push -1.0", "0d f0 ff 0f "},
        EncodingCase{"RawZero", "push raw 0", "0d f0 00 "},
        EncodingCase{"RawMinimum", "push raw -2147483648", "0d f0 ff ff ff ff 0f "},
        EncodingCase{"FlagNoMember", "push $a", "0d f4 01 00 00 00 "},
        EncodingCase{"ObjectMember", "push ?S Print\n", "0d f4 00 00 01 00 "},
        EncodingCase{"RefKinds", "push ref1 x\npush ref2 x", "0d f1 00 00 0d f2 00 00 "},
        EncodingCase{"ByteOperands", "nowait 3\nwaittext\nop41 255", "2b 03 2c 00 29 ff "},
        EncodingCase{"WordOperands", "line 258\nlmark 7", "2e 02 01 32 07 00 "},
        EncodingCase{"JumpForward", "jmp end\nnop\nend:", "36 01 00 2d "},
        EncodingCase{"JumpBack", "top:\nnop\njf top", "2d 38 fc ff "},
        EncodingCase{"RawJump", "jt -3", "37 fd ff "},
        EncodingCase{"CallMacro", "call ?S Print, 2, $a",
                     "0d f4 02 00 03 00 23 0d f0 80 20 0d f4 01 00 00 00 24 "},
        EncodingCase{"ReturnMacro", "return 1", "0d f4 01 00 00 00 0d f0 80 10 20 27 26 "},
        EncodingCase{"RawBytes", "bytes 39 ff", "39 ff "}),
    [](const ::testing::TestParamInfo<EncodingCase>& i) { return i.param.name; });

TEST(FsbAssemblerTest, WritesSortedSymbolsLabelPairsAndDataRange) {
  const std::string f = AssembleScript(
      "datarange 5 9\nsymbol \"b\"\nsymbol \"\xE3\x81\x82\"\nlabel @room.MapIn\n  frame\n  msg :hello\nlabel ~T.x\n  ret\n");
  ASSERT_EQ(f.substr(0, 4), "SIR1");
  const uint32_t root = U32(f, 4);
  EXPECT_EQ(U32(f, root + fsb::kRootDataStart), 5u);
  EXPECT_EQ(U32(f, root + fsb::kRootDataSize), 9u);
  // Both root fields point to the same table: the symbols are stored already sorted, so no second
  // copy is needed.
  EXPECT_EQ(U32(f, root + fsb::kRootSymbolTable), U32(f, root + fsb::kRootSortedSymbols));
  const uint32_t n = U32(f, root + fsb::kRootSymbolCount);
  std::vector<std::string> names;
  for (uint32_t i = 0; i < n; ++i) names.push_back(CStr(f, U32(f, U32(f, root + 20) + 8 * i)));
  // Byte order, unsigned: the Shift-JIS kana sorts after ASCII.
  EXPECT_EQ(names, (std::vector<std::string>{":hello", "b", texttable::Utf8ToSjis("\xE3\x81\x82")}));
  const uint32_t labels = U32(f, root + fsb::kRootLabelTable);
  std::vector<std::pair<uint32_t, std::string>> entries;
  // Label entries are 16 bytes, with the code offset first and the name's offset at 8; a zero code
  // offset ends the table. Zero cannot be a real entry because code starts after the 16-byte
  // header.
  for (uint32_t e = labels; U32(f, e); e += 16) entries.emplace_back(U32(f, e), CStr(f, U32(f, e + 8)));
  // Each label is written twice, once under its own name and once with lab_ in front, so two
  // labels give four entries.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0], std::make_pair(16u, std::string("@room.MapIn")));
  EXPECT_EQ(entries[1], std::make_pair(16u, std::string("lab_@room.MapIn")));
  EXPECT_EQ(entries[2], std::make_pair(20u, std::string("~T.x")));
  EXPECT_EQ(entries[3].second, "lab_~T.x");
}

struct BadSource {
  const char* name;
  const char* source;
  // Passed to the assembler as the script's name; it matters for the size limit, which is stricter
  // for ~Common.
  const char* scriptName;
  const char* error;
};

void PrintTo(const BadSource& c, std::ostream* os) { *os << c.name; }

class FsbRefusedTest : public ::testing::TestWithParam<BadSource> {};

TEST_P(FsbRefusedTest, Refuses) {
  try {
    AssembleScript(GetParam().source, GetParam().scriptName);
    FAIL() << "assembled";
  } catch (const std::runtime_error& e) {
    // Only a fragment of the message is compared, so wording around it may change without breaking
    // the cases.
    EXPECT_NE(std::string(e.what()).find(GetParam().error), std::string::npos) << e.what();
  }
}

std::string Repeat(const std::string& line, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line;
  return s;
}

// Jump distances are signed 16-bit. The filler is 4100 times 8 bytes, 32800 in all, just past the
// largest forward distance of 32767. These texts are namespace constants because the cases keep
// bare pointers to their characters.
const std::string kFarJump = "jmp far\n" + Repeat("bytes 2d 2d 2d 2d 2d 2d 2d 2d\n", 4100) + "far:\n";
// 1030 lines of 64 bytes make 65920 bytes of code, just over the 65535 a 16-bit offset can reach.
const std::string kBigCode = Repeat("bytes " + Repeat("2d ", 64) + "\n", 1030);
// 400 lines of 64 bytes are 25600 bytes: too much for ~Common, yet far below the general limit, so
// the refusal can only come from the script's name.
const std::string kCommonTooBig = Repeat("bytes " + Repeat("2d ", 64) + "\n", 400);
std::string ManySymbols() {
  std::string s;
  // Creates 16384 different names, one more than the 0x3FFF the error message speaks of.
  for (int i = 0; i < 0x4000; ++i) s += "symbol s" + std::to_string(i) + "\n";
  return s;
}
const std::string kManySymbols = ManySymbols();
// Names the script inside the source instead of by argument; the same limit must apply. It has to
// stay below kCommonTooBig, which must be initialised first.
const std::string kCommonByStatement = "script ~Common\n" + kCommonTooBig;

INSTANTIATE_TEST_SUITE_P(
    Sources, FsbRefusedTest,
    ::testing::Values(BadSource{"UnknownMnemonic", "label a.b\n  fly", "", "line 2: unknown statement"},
                      BadSource{"UnboundMark", "jmp nowhere", "", "never bound"},
                      BadSource{"MarkTwice", "a:\na:", "", "bound twice"},
                      BadSource{"JumpTooFar", kFarJump.c_str(), "", "too far"},
                      BadSource{"ByteRange", "nowait 256", "", "bad number"},
                      BadSource{"LiteralRange", "push 2097152.0", "", "out of range"},
                      BadSource{"CodePast64K", kBigCode.c_str(), "", "0xFFFF"},
                      BadSource{"CommonBuffer", kCommonTooBig.c_str(), "~Common", "exceeds its buffer"},
                      BadSource{"CommonByStatement", kCommonByStatement.c_str(), "",
                                "exceeds its buffer"},
                      BadSource{"TooManySymbols", kManySymbols.c_str(), "", "0x3FFF"},
                      BadSource{"NoShiftJis", "symbol \"\xF0\x9F\x98\x80\"", "", "line 1"}),
    [](const ::testing::TestParamInfo<BadSource>& i) { return i.param.name; });

TEST(FsbAssemblerTest, LocalBufferHoldsWhatCommonRefuses) {
  EXPECT_NO_THROW(AssembleScript(kCommonTooBig, "~A01"));
}

TEST(FsbDisassemblerTest, DumpThenAssembleIsByteIdentical) {
  const std::string source =
      "script ~T\n"
      "datarange 3 4\n"
      "symbol \"unused\"\n"
      "symbol \"tab\\there\"\n"
      "symbol \"\\x81\\xa5raw\"\n"
      "label ~T.main\n"
      "  frame\n"
      "  line 3\n"
      "  source \"main.txt\"\n"
      "  speaker &NOVEL\n"
      "  msg \":\xE3\x81\x82\xE3\x81\x84\"\n"
      "  push -2.5\n"
      "  push raw 123456789\n"
      "  push ref1 x\n"
      "top:\n"
      "  call ?S Print, 1.0, \"?0\"\n"
      "  jt top\n"
      "  jmp +1\n"
      "  bytes 00 39 0d f0 80 00\n"
      "entry odd\n"
      "  return 2.0\n"
      "label ~T.end\n";
  // The source mixes forms that are hard to write back: an unused symbol, escaped bytes, a jump by
  // plain distance and bytes that look like instructions. The jump by +1 lands on the 39 inside
  // the bytes statement, not at a statement's start.
  const std::string first = AssembleScript(source);
  const std::string dump = DisassembleScript(first);
  EXPECT_EQ(AssembleScript(dump), first) << dump;
  EXPECT_NE(dump.find("  msg \":\xE3\x81\x82\xE3\x81\x84\""), std::string::npos) << dump;
  // Mark names are not kept in the binary, so the dump has to invent its own starting with L.
  // Labels and entries do keep their names.
  EXPECT_NE(dump.find("jt L"), std::string::npos) << dump;
  EXPECT_NE(dump.find("entry \"odd\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("label \"~T.end\""), std::string::npos) << dump;
}

TEST(FsbDisassemblerTest, RefusesDamagedFiles) {
  const std::string good = AssembleScript("label a.b\n  ret\n");
  std::string badRoot = good;
  badRoot[4] = '\x7f';
  std::string badName = good;
  const uint32_t root = U32(good, 4);
  const uint32_t labels = U32(good, root + 8);
  // Spoils the low byte of the first label's name offset, while badRoot above does the same to the
  // root offset.
  badName[labels + 8] = '\xff';
  std::string unsorted = AssembleScript("symbol a1\nsymbol b1\n");
  const uint32_t r = U32(unsorted, 4);
  // Follows the symbol table to the first name and changes its first letter. The file stays well
  // formed except for the order, so only a check of the sorting can refuse it.
  unsorted[U32(unsorted, U32(unsorted, r + fsb::kRootSymbolTable))] = 'z';  // "z1" before "b1"
  for (const std::string& f : {std::string("SIR0"), std::string("junk bytes here!"), badRoot, badName,
                               good.substr(0, 20), unsorted}) {
    EXPECT_THROW(DisassembleScript(f), std::runtime_error) << Hex(f.substr(0, 16));
  }
}

// The command line: assemble, dump, assemble the dump; a bad source fails.
TEST(FsbCommandLineTest, AssemblesDumpsAndReportsErrors) {
  const std::string dir = qdtest::MakeTempDir("fsb_cli");
  qdtest::WriteFile(dir + "/a.txt", "label ~A.main\n  frame\n  call ?S Print, 1.5\n  return 2\n");
  qdtest::WriteFile(dir + "/bad.txt", "label ~A.main\n  fly\n");
  const std::string fsb = FSB_EXE;
  ASSERT_EQ(std::system((fsb + " asm " + dir + "/a.txt " + dir + "/a.fsb").c_str()), 0);
  ASSERT_EQ(std::system((fsb + " dump " + dir + "/a.fsb > " + dir + "/a.dump").c_str()), 0);
  ASSERT_EQ(std::system((fsb + " asm " + dir + "/a.dump " + dir + "/b.fsb").c_str()), 0);
  // The dump must carry enough to rebuild the same file, and the next check ties the tool's output
  // to that of the library call.
  EXPECT_EQ(qdtest::ReadFile(dir + "/a.fsb"), qdtest::ReadFile(dir + "/b.fsb"));
  EXPECT_EQ(qdtest::ReadFile(dir + "/a.fsb"), AssembleScript(qdtest::ReadFile(dir + "/a.txt")));
  EXPECT_NE(std::system((fsb + " asm " + dir + "/bad.txt " + dir + "/c.fsb 2>/dev/null").c_str()), 0);
  EXPECT_NE(std::system((fsb + " 2>/dev/null").c_str()), 0);
}

TEST(FsbMessagesTest, WritesExpandableRecords) {
  const std::string dat = fsbtool::BuildMessages(
      "# two messages\n"
      "message M001\n"
      "kind Talk\n"
      "speaker NAME\n"
      "text \xE3\x81\x82\n"
      "text second\n"
      "message M002\n");
  ASSERT_EQ(dat.substr(0, 4), "SIR0");
  // A field before the first message has no record to go into, and an unknown field name is
  // refused even inside one. A message without fields, such as M002 above, is accepted.
  EXPECT_THROW(fsbtool::BuildMessages("kind Talk\n"), std::runtime_error);
  EXPECT_THROW(fsbtool::BuildMessages("message A\nvoice x\n"), std::runtime_error);
}

}  // namespace
