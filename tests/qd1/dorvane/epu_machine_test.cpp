// The bytecode machine: one table of scripts, each computing a value that a
// recording built-in receives, with the errors the run reports.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "epu_rig.h"

namespace qdtest {
namespace {

// One script and what it should leave behind. The output is checked after Resolve, so a flag or
// member left on the stack counts by its content. Numbers are fixed point with 1024 for 1.0: "push
// 1.5" gives 1536, while "push raw 5" gives 5.
struct MachineCase {
  const char* name;
  std::string body;                    // code between "argmark" and "callf" of the output call
  uint32_t type;                       // of the output, resolved
  int64_t value;                       // number, or the wide value
  std::vector<std::string> errors;     // in order, without the "name[line]" prefix
  // Also stays empty for a joined name that has no symbol, where the empty name is the expected
  // result.
  std::string symbolName = "";         // strings: the name of the output's symbol
  std::map<std::string, uint16_t> flagsAfter = {};
  std::string extra = "";              // more source after the main label
};

// A run that stops on a machine fault: no output, the stack emptied.
struct FaultCase {
  const char* name;
  std::string body;
  const char* error;
};

// gtest finds this through the namespace of the argument and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const MachineCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Wraps the body in a call of ?Test Out. The body starts with the function and the argument mark
// on the stack and should leave one value above them, which callf hands over; the pop after it
// drops the call's result. The extra text follows ret, so execution does not run into it and it
// can hold symbol declarations.
std::string MainScript(const std::string& body, const std::string& extra) {
  return "script ~T\n"
         "label ~T.main\n"
         "  frame\n"
         "  push ?Test Out\n"
         "  argmark\n" +
         body +
         "\n"
         "  callf\n"
         "  pop\n"
         "  ret\n" +
         extra;
}

// Has no parameter of its own, so that the plain TEST_F cases further down can share the same
// start and the same outs with the two parameterised suites.
class MachineRig : public EpuTest {
 protected:
  // Assembles, loads and runs one script. Faulting scripts pass through here too: Run still
  // returns true, and the state ends idle with an empty stack. A failed ASSERT leaves only this
  // function and not the calling test, so the tests check outs themselves.
  void Start(const std::string& body, const std::string& extra = "") {
    Mount({ScriptFile("~T", MainScript(body, extra))});
    Make();
    // Makes the flag fake turn down $BADf, which the flag error case writes to.
    fakes.flags.refuse = "BAD";
    // The script reads this member with "push ?TL big". The 5 makes the halves uneven, so that the
    // remainder by 2 is 1 and not 0.
    fakes.timeline.members["?TL.big"] = EpuValue::Wide(3 * kWideUnit + 5);
    fakes.timeline.members["?TL.two"] = EpuValue::Wide(2);
    fakes.timeline.members["?TL.zero"] = EpuValue::Wide(0);
    fakes.builtins.onCall = [this](const EpuCall& c) {
      // The argument is resolved during the call, while its stack slot still holds it. A call
      // without arguments has no slot 0 to read.
      if (c.count > 0) outs.push_back(c.epu->Resolve(c.Arg(0)));
    };
    epu->LoadScriptByName("~T");
    ASSERT_TRUE(epu->HasLocalScript());
    ASSERT_TRUE(epu->Run("~T.main", 0, 0, CountFrame));
    EXPECT_EQ(epu->Data().runState, kRunIdle);
    EXPECT_EQ(epu->Data().regs.stackIndex, kStackEmpty);
  }
  std::vector<EpuValue> outs;
};

class MachineTest : public MachineRig, public ::testing::WithParamInterface<MachineCase> {};

TEST_P(MachineTest, ComputesValue) {
  const MachineCase& c = GetParam();
  Start(c.body, c.extra);
  // Has to stop the test, since outs[0] is read next. The messages are printed because a missing
  // output is usually explained by an error there.
  ASSERT_EQ(outs.size(), 1u) << ::testing::PrintToString(Messages());
  const EpuValue& v = outs[0];
  EXPECT_EQ(v.type, c.type);
  // The type decides which field carries the result, and only that one is compared.
  if (c.type == kValueWide) EXPECT_EQ(v.WideValue(), c.value);
  else if (c.type == kValueString) EXPECT_EQ(epu->SymbolName(v.Symbol()), c.symbolName);
  else EXPECT_EQ(v.number, c.value);
  // The full list is compared in order, so an unexpected error fails a case even when its value is
  // right.
  EXPECT_EQ(Messages(), c.errors);
  for (const auto& f : c.flagsAfter) EXPECT_EQ(fakes.flags.Get(f.first.c_str(), 0xFFFF), f.second) << f.first;
}

// The product is formed in 64 bits and cut to 32 only after the division: (2^31 - 1)^2 / 1024 is
// 2^52 - 2^22, whose low 32 bits read as -4194304.
const int32_t kMulWrapped = static_cast<int32_t>(int64_t{INT_MAX} * INT_MAX / 1024);

// Literal bytes carry seven bits each, lowest first, with the sign in the lowest bit: 80 10 is
// 2048, meaning 1024, and ff 0f is 2047, meaning -1024. Comparisons and the logical operators give
// 1024 for true, but "not" gives raw 1. Shift counts use the low five bits: 33 shifts by 1, and
// 1.0, being 1024, by 0. "mod" drops fractions first, so 7.9 and 2.5 become 7 and 2, and a divisor
// of 0.5 counts as zero. After a zero divisor the left operand stays as the result.
INSTANTIATE_TEST_SUITE_P(
    Numbers, MachineTest,
    ::testing::Values(
        MachineCase{"Literal1024", "bytes 0d f0 80 10", kValueNumber, 1024, {}},
        MachineCase{"LiteralMinusOne", "bytes 0d f0 01", kValueNumber, -1, {}},
        MachineCase{"LiteralMinus1024", "bytes 0d f0 ff 0f", kValueNumber, -1024, {}},
        MachineCase{"NotOfZeroIsRawOne", "push 0\nnot", kValueNumber, 1, {}},
        MachineCase{"NotOfNumber", "push 0.5\nnot", kValueNumber, 0, {}},
        MachineCase{"RawOneIsTrueForJump", "push 0\nnot\njt yes\npush raw 5\njmp end\nyes:\npush raw 7\nend:",
                    kValueNumber, 7, {}},
        MachineCase{"JumpIfNotOnZero", "push 0\njf yes\npush raw 5\njmp end\nyes:\npush raw 6\nend:",
                    kValueNumber, 6, {}},
        MachineCase{"ShiftByOnePointZeroIsZero", "push raw 8\npush 1.0\nshl", kValueNumber, 8, {}},
        MachineCase{"ShiftLeft", "push raw 3\npush raw 33\nshl", kValueNumber, 6, {}},
        MachineCase{"ShiftRightKeepsSign", "push raw -16\npush raw 2\nshr", kValueNumber, -4, {}},
        MachineCase{"RemainderSignOfDividend", "push -5.0\npush 3.0\nmod", kValueNumber, -2048, {}},
        MachineCase{"RemainderDropsFractions", "push 7.9\npush 2.5\nmod", kValueNumber, 1024, {}},
        MachineCase{"Add", "push 1.5\npush 2.25\nadd", kValueNumber, 3840, {}},
        MachineCase{"AddWraps", "push raw 2147483647\npush raw 1\nadd", kValueNumber, INT_MIN, {}},
        MachineCase{"Subtract", "push 1.5\npush 2.25\nsub", kValueNumber, -768, {}},
        MachineCase{"Multiply", "push 1.5\npush 2.0\nmul", kValueNumber, 3072, {}},
        MachineCase{"MultiplyTruncatesTowardZero", "push -1.5\npush raw 1\nmul", kValueNumber, -1, {}},
        MachineCase{"MultiplyWideProductWraps", "push raw 2147483647\npush raw 2147483647\nmul", kValueNumber,
                    kMulWrapped, {}},
        MachineCase{"Divide", "push 3.0\npush 2.0\ndiv", kValueNumber, 1536, {}},
        MachineCase{"DivideMinimumByMinusOne", "push raw -2147483648\npush -1.0\ndiv", kValueNumber, INT_MIN, {}},
        MachineCase{"DivideByZeroGivesLeft", "push 3.0\npush 0\ndiv", kValueNumber, 3072, {"invalid operator"}},
        MachineCase{"RemainderByZero", "push 3.0\npush 0\nmod", kValueNumber, 3072, {"invalid operator"}},
        MachineCase{"RemainderBelowOne", "push 5.0\npush 0.5\nmod", kValueNumber, 5120, {"invalid operator"}},
        MachineCase{"Equal", "push 2.0\npush 2.0\neq", kValueNumber, 1024, {}},
        MachineCase{"NotEqual", "push 2.0\npush 2.0\nne", kValueNumber, 0, {}},
        MachineCase{"LessOrEqual", "push 1.0\npush 2.0\nle", kValueNumber, 1024, {}},
        MachineCase{"GreaterOrEqual", "push 1.0\npush 2.0\nge", kValueNumber, 0, {}},
        MachineCase{"Less", "push 2.0\npush 2.0\nlt", kValueNumber, 0, {}},
        MachineCase{"Greater", "push 3.0\npush 2.0\ngt", kValueNumber, 1024, {}},
        MachineCase{"BitAnd", "push raw 12\npush raw 10\nband", kValueNumber, 8, {}},
        MachineCase{"BitOr", "push raw 12\npush raw 10\nbor", kValueNumber, 14, {}},
        MachineCase{"BitXor", "push raw 12\npush raw 10\nbxor", kValueNumber, 6, {}},
        MachineCase{"LogicalAnd", "push raw 3\npush raw 0\nand", kValueNumber, 0, {}},
        MachineCase{"LogicalOr", "push raw 3\npush raw 0\nor", kValueNumber, 1024, {}},
        MachineCase{"Negate", "push 1.5\nneg", kValueNumber, -1536, {}},
        MachineCase{"NegateMinimumWraps", "push raw -2147483648\nneg", kValueNumber, INT_MIN, {}},
        MachineCase{"Absolute", "push -2.0\nabs", kValueNumber, 2048, {}},
        MachineCase{"UnsupportedUnaryOnNumber", "push 2.0\nop2", kValueNumber, 1, {"invalid operator"}},
        MachineCase{"UnaryOnStringGivesRawField", "push :s\nop4\npush raw 65535\nband", kValueNumber, 0x4001, {},
                    "", {}, "symbol \":s\"\n"}),
    [](const ::testing::TestParamInfo<MachineCase>& i) { return i.param.name; });

// Flags hold whole numbers: 2.5 is stored as 2 and reads back as 2048, and 0 - 2 is stored as
// 0xFFFE and reads back as 65534 * 1024. "set" leaves its target on the stack, so a second "set"
// can follow without naming it again, and a "pop" is needed before unrelated code. $FILE_a holding
// 2 ignores a 1 without an error but takes a 3. A write to ?4 can be read back through ?3. "index"
// joins name and number, so $arr and 2.0 give $arr_2, which the extra source declares.
INSTANTIATE_TEST_SUITE_P(
    Variables, MachineTest,
    ::testing::Values(
        MachineCase{"FlagStoresWholePart", "push $v\npush 2.5\nset\npop\npush $v", kValueNumber, 2048, {}, "",
                    {{"$v", 2}}},
        MachineCase{"PreIncrementLeavesVariable", "push $v\npush 2.0\nset\npop\npush $v\npreinc", kValueNumber,
                    3072, {}, "", {{"$v", 3}}},
        MachineCase{"PostIncrementLeavesOldValue", "push $v\npush 2.0\nset\npop\npush $v\npostinc",
                    kValueNumber, 2048, {}, "", {{"$v", 3}}},
        MachineCase{"PreDecrement", "push $v\npush 2.0\nset\npop\npush $v\npredec", kValueNumber, 1024, {}, "",
                    {{"$v", 1}}},
        MachineCase{"PostDecrement", "push $v\npush 2.0\nset\npop\npush $v\npostdec", kValueNumber, 2048, {}, "",
                    {{"$v", 1}}},
        MachineCase{"AddAssign", "push $v\npush 2.0\nset\npop\npush $v\npush 3.0\naddset", kValueNumber, 5120, {},
                    "", {{"$v", 5}}},
        // Flags hold unsigned 16-bit values.
        MachineCase{"SubtractAssign", "push $v\npush 2.0\nsubset", kValueNumber, 0xFFFE * 1024, {}, "",
                    {{"$v", 0xFFFE}}},
        MachineCase{"FileFlagHoldingTwoKeepsIt", "push $FILE_a\npush 2.0\nset\npush 1.0\nset", kValueNumber, 2048,
                    {}, "", {{"$FILE_a", 2}}},
        MachineCase{"FileFlagTakesOtherValues", "push $FILE_a\npush 2.0\nset\npush 3.0\nset", kValueNumber, 3072,
                    {}, "", {{"$FILE_a", 3}}},
        MachineCase{"FlagErrorNamesFlag", "push $BADf\npush 1.0\nset", kValueNumber, 0, {"48:flag error $BADf"}},
        MachineCase{"FrameMemberWriteAndParameterCopy", "push ?4\npush 3.0\nset\npop\npush ?3", kValueNumber,
                    3072, {}},
        MachineCase{"FrameMemberRead", "push ?4\npush 3.0\nset\npop\npush ?4 x", kValueNumber, 3072, {}},
        MachineCase{"IndexFindsElement", "push $arr\npush 2.0\nindex\npush 4.0\nset", kValueNumber, 4096, {}, "",
                    {{"$arr_2", 4}}, "symbol \"$arr_2\"\n"}),
    [](const ::testing::TestParamInfo<MachineCase>& i) { return i.param.name; });

// Adding joins the names and looks the result up with a ? in front: :x and 3.0 find ?x3. Without
// such a symbol the result has an empty name and no error is reported. A negative number is
// reported but joined all the same, giving ?x-1. A member on the right is kept, as in ?ab.m. When
// the right side is ?s_sub1 it becomes the whole result and :a is dropped. Operators that do not
// suit strings report an error and leave the left operand, and after a failed assignment the
// script goes on.
INSTANTIATE_TEST_SUITE_P(
    Strings, MachineTest,
    ::testing::Values(
        MachineCase{"StringPlusNumber", "push :x\npush 3.0\nadd", kValueString, 0, {}, "?x3", {},
                    "symbol \"?x3\"\n"},
        MachineCase{"StringPlusMinusOneReports", "push :x\npush -1.0\nadd", kValueString, 0, {"iVal < 0"}, "?x-1",
                    {}, "symbol \"?x-1\"\n"},
        MachineCase{"StringPlusNumberMissing", "push :x\npush 9.0\nadd", kValueString, 0, {}, ""},
        MachineCase{"StringPlusString", "push :a\npush :b\nadd", kValueString, 0, {}, "?ab", {},
                    "symbol \"?ab\"\n"},
        MachineCase{"StringPlusStringMember", "push :a\npush :b m\nadd", kValueString, 0, {}, "?ab.m", {},
                    "symbol \"?ab.m\"\n"},
        MachineCase{"StringPlusSubName", "push :a\npush :s_sub\npush 1.0\nadd\nadd", kValueString, 0, {},
                    "?s_sub1", {}, "symbol \"?s_sub1\"\n"},
        MachineCase{"StringsEqual", "push :a\npush :a\neq", kValueNumber, 1024, {}},
        MachineCase{"StringsDiffer", "push :a\npush :b\nne", kValueNumber, 1024, {}},
        MachineCase{"StringEqualsNumber", "push :a\npush 1.0\neq", kValueString, 0, {"Type miss match"}, ":a"},
        MachineCase{"StringsMultiply", "push :a\npush :b\nmul", kValueString, 0, {"invalid operator"}, ":a"},
        MachineCase{"StringAssignedToFlag", "push $v\npush :s\nset\npop\npush 1.0", kValueNumber, 1024,
                    {"34:assign error"}},
        MachineCase{"CompoundWithString", "push $v\npush :s\naddset\npop\npush 1.0", kValueNumber, 1024,
                    {"cannot assign", "34:assign error"}}),
    [](const ::testing::TestParamInfo<MachineCase>& i) { return i.param.name; });

// A plain number meets a wide one by its whole part: 3 * kWideUnit + 5 minus 2.0 is 3 * kWideUnit
// + 3, with no factor of 1024. Arithmetic gives a wide result on whichever side the wide operand
// stands, while comparisons give a plain number, 1024 for true. "lt" and "add" have no wide form
// here; they report an error and leave the left operand, in these cases 2. A zero divisor, wide or
// plain, also leaves the left operand. Storing a wide value in a flag is reported and the script
// goes on.
INSTANTIATE_TEST_SUITE_P(
    Wide, MachineTest,
    ::testing::Values(
        MachineCase{"WideMinusNumber", "push ?TL big\npush 2.0\nsub", kValueWide, 3 * kWideUnit + 3, {}},
        MachineCase{"NumberMinusWide", "push 2.0\npush ?TL big\nsub", kValueWide, -(3 * kWideUnit + 3), {}},
        MachineCase{"WideTimesWide", "push ?TL big\npush ?TL two\nmul", kValueWide, 6 * kWideUnit + 10, {}},
        MachineCase{"WideDividedByNumber", "push ?TL big\npush 2.0\ndiv", kValueWide, (3 * kWideUnit + 5) / 2, {}},
        MachineCase{"WideRemainder", "push ?TL big\npush 2.0\nmod", kValueWide, 1, {}},
        MachineCase{"WideByZero", "push ?TL big\npush ?TL zero\ndiv", kValueWide, 3 * kWideUnit + 5,
                    {"invalid operator"}},
        MachineCase{"WideRemainderByZero", "push ?TL big\npush 0\nmod", kValueWide, 3 * kWideUnit + 5,
                    {"invalid operator"}},
        MachineCase{"WideGreater", "push ?TL big\npush 5.0\ngt", kValueNumber, 1024, {}},
        MachineCase{"NumberGreaterWide", "push 5.0\npush ?TL two\ngt", kValueNumber, 1024, {}},
        MachineCase{"WideEqual", "push ?TL two\npush 2.0\neq", kValueNumber, 1024, {}},
        MachineCase{"WideLessUnsupported", "push ?TL two\npush 5.0\nlt", kValueWide, 2, {"invalid operator"}},
        MachineCase{"WideAddUnsupported", "push ?TL two\npush 5.0\nadd", kValueWide, 2, {"invalid operator"}},
        MachineCase{"WideToFlag", "push $v\npush ?TL big\nset\npop\npush 1.0", kValueNumber, 1024,
                    {"33:asign error"}}),
    [](const ::testing::TestParamInfo<MachineCase>& i) { return i.param.name; });

// Numbered errors: the run goes on with the next command.
INSTANTIATE_TEST_SUITE_P(
    Errors, MachineTest,
    ::testing::Values(
        MachineCase{"IgnoredOperandsAndNop", "op41 3\nop42 4\nnop\nbrk 1\ntarget t\nline 9\npush 1.0",
                    kValueNumber, 1024, {}},
        MachineCase{"UndefinedCommand", "bytes 39\npush 1.0", kValueNumber, 1024, {"15:undefined command 39"}},
        MachineCase{"UndefinedCommandZero", "bytes 00\npush 1.0", kValueNumber, 1024, {"15:undefined command 0"}},
        MachineCase{"UndefinedObjectKind", "push %odd\npush 1.0", kValueNumber, 1024, {"17:undefined object d"}},
        MachineCase{"UndefinedPushForm", "bytes 0d f3\npush 1.0", kValueNumber, 1024, {"18:undefined object d"}},
        MachineCase{"UndefinedFunction", "push $f\nargmark\ncallf\npop\npush 1.0", kValueNumber, 1024,
                    {"21:undefined function $f"}},
        MachineCase{"InvalidConditionFollowsField",
                    "push :s\njf no\npush 1.0\njmp end\nno:\npush 2.0\nend:", kValueNumber, 1024,
                    {"29:invalid condition"}},
        MachineCase{"AssignToPlace", "push @room\npush 1.0\nset\npop\npush 1.0", kValueNumber, 1024,
                    {"33:assign error"}},
        MachineCase{"ObjectCopyError", "argmark\nneg\npop\npush 1.0", kValueNumber, 1024,
                    {"36:object copy error"}},
        MachineCase{"StackOverFlowReported", Repeat("push raw 1\n", 114), kValueNumber, 1,
                    {"3:stack over flow"}}),
    [](const ::testing::TestParamInfo<MachineCase>& i) { return i.param.name; });

// Separate from MachineTest because a fault ends the run, whereas a numbered error lets the next
// command execute.
class MachineFaultTest : public MachineRig, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(MachineFaultTest, StopsScript) {
  Start(GetParam().body);
  // The output call comes after the body, so a recorded value would mean that the script went on
  // past the fault.
  EXPECT_TRUE(outs.empty());
  EXPECT_EQ(epu->Data().inCall, 0);
  // Only a part of the text is looked for, unlike the exact lists in MachineTest.
  EXPECT_TRUE(HasError(GetParam().error)) << ::testing::PrintToString(Messages());
  EXPECT_EQ(epu->Data().regs.frameIndex, kStackEmpty);
}

// Each body breaks one limit before an output is made. 114 pushes are only reported, as the Errors
// suite shows, but 120 go below slot zero and stop the script. Twelve pops take more than the two
// entries the wrapper pushed. The long literal has five bytes with the continue bit set and so
// needs a sixth. In CallWithoutMark the first pop removes the argument mark and the second the
// function, so callf finds no mark.
INSTANTIATE_TEST_SUITE_P(
    Faults, MachineFaultTest,
    ::testing::Values(FaultCase{"PushBelowSlotZero", Repeat("push raw 1\n", 120), "stack over flow"},
                      FaultCase{"PopOfEmptyStack", Repeat("pop\n", 12), "stack under flow"},
                      FaultCase{"FrameSlotOutside", "push ?9\nneg", "frame slot"},
                      FaultCase{"CodeOutsideImage", "jmp +30000", "outside the script"},
                      FaultCase{"LiteralOverFiveBytes", "bytes 0d f0 80 80 80 80 80 01", "literal"},
                      FaultCase{"CallWithoutMark", "pop\npop\ncallf", "argument mark"}),
    [](const ::testing::TestParamInfo<FaultCase>& i) { return i.param.name; });

// Set up by hand because Start makes an interpreter with a timeline. The write to ?TL.x is dropped
// and ?TL.big reads as a plain 0, both without an error message.
TEST_F(MachineRig, MembersWithoutTimelineReadZeroAndDropWrites) {
  Mount({ScriptFile("~T", MainScript("push ?TL x\npush 2.0\nset\npop\npush ?TL big", ""))});
  Make(/*withTimeline=*/false);
  fakes.builtins.onCall = [this](const EpuCall& c) { outs.push_back(c.epu->Resolve(c.Arg(0))); };
  epu->LoadScriptByName("~T");
  ASSERT_TRUE(epu->Run("~T.main", 0, 0, CountFrame));
  ASSERT_EQ(outs.size(), 1u);
  EXPECT_EQ(outs[0].type, kValueNumber);
  EXPECT_EQ(outs[0].number, 0);
  EXPECT_TRUE(Messages().empty());
}

// Each kind of value reaches the timeline by its own call: a number in its raw form, 2.0 as 2048,
// a string as its symbol name with the prefix, and a wide value in full. The closing "push 0" only
// gives the output call its argument.
TEST_F(MachineRig, MemberWritesReachTimeline) {
  Start("push ?TL x\npush 2.0\nset\npop\npush ?TL y\npush :s\nset\npop\npush ?TL z\npush ?TL big\nset\npop\npush 0");
  EXPECT_EQ(fakes.timeline.log,
            (std::vector<std::string>{"number ?TL.x 2048", "text ?TL.y :s", "wide ?TL.z " +
                                                                              std::to_string(3 * kWideUnit + 5)}));
}

TEST_F(MachineRig, ErrorTextCarriesSourceNameAndLine) {
  Start("source \"main.fsa\"\nline 42\nbytes ff\npush 1.0");
  ASSERT_EQ(Errors().size(), 1u);
  // Errors() is read here because Messages() cuts off the very prefix under test. The command code
  // is printed in hexadecimal.
  EXPECT_EQ(Errors()[0], "main.fsa[42]15:undefined command ff");
}

// In automatic mode a read of this flag gives a whole number below 10 in place of the stored
// value. The stored 50 would resolve to 51200, which is over the limit of 10240, so passing it
// through would fail.
TEST_F(MachineRig, AutomaticModeRandomisesTheToiletCounter) {
  Mount({ScriptFile("~T", MainScript("push $_toiletSwitchCount", ""))});
  Make();
  fakes.busy.autoMode = true;
  fakes.flags.values["$_toiletSwitchCount"] = 50;
  fakes.builtins.onCall = [this](const EpuCall& c) { outs.push_back(c.epu->Resolve(c.Arg(0))); };
  epu->LoadScriptByName("~T");
  // Repeated because the value is random and a single run could land in the range by chance.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(epu->Run("~T.main", 0, 0, CountFrame));
  for (const EpuValue& v : outs) {
    EXPECT_EQ(v.number % 1024, 0);
    EXPECT_LT(v.number, 10 * 1024);
  }
}

// Puts a finished interpreter back to running with no position to run from. Resume still returns
// true, but it reports the fault and falls back to idle instead of reading code.
TEST_F(MachineRig, CodePositionNoneStopsResume) {
  Start("push 0");
  epu->Data().regs.codePos = kCodeNone;
  epu->Data().runState = kRunRunning;
  EXPECT_TRUE(epu->Resume(CountFrame));
  EXPECT_TRUE(HasError("no code position"));
  EXPECT_EQ(epu->Data().runState, kRunIdle);
}

}  // namespace
}  // namespace qdtest
