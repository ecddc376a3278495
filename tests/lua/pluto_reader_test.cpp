// The reader of persisted data on damaged and hand-made streams: every
// fault is a clean Lua error, the collector runs again afterwards, and
// threads whose frames do not fit their stack or code are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pluto_helpers.h"
#include "support/lua/lua_fixture.h"
#include "support/lua/pluto_stream.h"

extern "C" {
#include <lobject.h>
#include <lstate.h>
}

namespace {

using plutotest::Persist;
using plutotest::UnpersistError;
using plutotest::WithStream;
using qdtest::LuaFixtureState;
using S = qdtest::PlutoStream;

// Feeds hand-built and damaged streams to pluto.unpersist and checks the exact error. Proto,
// Function and Thread encode a small function and a coroutine from field structs whose defaults
// are valid; With and WithThread change a few fields, so a case names only what is wrong with it.
// BadStreams pairs such streams with their messages, and the tests pass them on through
// UnpersistError or WithStream. The last two tests start from streams the library itself wrote and
// cut them short or patch single fields.
constexpr uint32_t kReturn = 32u | 1u << 23;  // RETURN 0 1 0

// The fields of a prototype stream, by default those of `function() end`.
struct ProtoFields {
  // Each entry is already encoded, so a case can put in a kind of value that a prototype may not
  // hold, such as a table.
  std::vector<std::string> constants;  // encoded values
  // The marker is -2 and not -1 because -1 is itself a count under test, in NegativeCount.
  int32_t sizek = -2;                  // -2: the number of constants
  // A single RETURN: the opcode sits in the low six bits and operand B starts at bit 23. B = 1
  // means B - 1 = 0 results.
  std::vector<uint32_t> code = {kReturn};
  int32_t sizecode = -2;
  std::string source = S().String("=g").bytes();
  // One line number per instruction. A case with two instructions must also set two lines,
  // otherwise it would get the same "bad code" message from the line check and prove nothing about
  // its instruction.
  std::vector<int32_t> lines = {1};
  int32_t sizelines = -2;
  uint8_t nups = 0, params = 0, vararg = 0, maxstack = 2;
};

// Writes the fields in the order the reader takes them. The counts are written separately from the
// elements, so a count can claim more than follows: sizek = 0x7FFFFFFF is followed by no constant
// at all.
std::string Proto(const ProtoFields& f) {
  S s;
  s.Byte(S::kProto).Int(f.sizek == -2 ? static_cast<int32_t>(f.constants.size()) : f.sizek);
  for (const auto& k : f.constants) s.Raw(k);
  s.Int(0);  // inner prototypes
  s.Int(f.sizecode == -2 ? static_cast<int32_t>(f.code.size()) : f.sizecode);
  for (uint32_t w : f.code) s.U32(w);
  s.Int(0).Int(0);  // upvalue names, locals
  s.Raw(f.source);
  s.Int(f.sizelines == -2 ? static_cast<int32_t>(f.lines.size()) : f.sizelines);
  for (int32_t l : f.lines) s.Int(l);
  s.Int(1).Int(1).Byte(f.nups).Byte(f.params).Byte(f.vararg).Byte(f.maxstack);
  return s.bytes();
}

// `n` is the upvalue count of the closure, while f.nups is that of its prototype. The two must
// agree, and `upvalues` must hold `n` encoded values; UpvalueCountMismatch sets nups to 1 and
// leaves `n` at 0. A nil environment stands for the globals of the reading state.
std::string Function(const ProtoFields& f, uint8_t n = 0, const std::string& upvalues = "",
                     const std::string& env = S().Nil().bytes()) {
  return S().Byte(S::kFunction).Byte(n).Raw(Proto(f)).Raw(upvalues).Raw(env).bytes();
}

// A coroutine not started, its function from the permanents under "f".
struct ThreadFields {
  // Number of stack slots written: the nil at the bottom and the function, which makes 2.
  int32_t s = 2;
  int32_t frames = 1;
  // Slot indexes counted from the bottom of the stack. `base` has to lie above `func`, and `top`
  // not below `base`. 21 is base 1 plus the 20 slots Lua guarantees a call, so it may lie beyond
  // the two slots written.
  int32_t base = 1, func = 0, top = 21, nresults = 0;
  // 0 is a coroutine that has not yielded and 1 is Lua's yield status, which needs more than the
  // single frame given here.
  uint8_t status = 0;
  // The limits are tbase <= ttop <= s. TopPastSlots breaks the second with 3 over 2, BaseAboveTop
  // the first with 2 over 1. An errfunc of 0 means no error function.
  int32_t tbase = 1, ttop = 2, errfunc = 0;
  std::string upvalues;  // open upvalue entries before the closing nil
};

std::string Thread(const ThreadFields& t) {
  S s;
  s.Byte(S::kThread).Int(t.s).Nil().Permanent().String("f").Int(t.frames);
  // Writes one frame at most: none when `frames` is 0, and a single one for a higher count. The
  // last of its five integers is the code position, 0 for a frame that runs no Lua code yet.
  for (int i = 0; i < 1 && t.frames > 0; ++i)
    s.Int(t.base).Int(t.func).Int(t.top).Int(t.nresults).Int(0);
  s.Byte(t.status).Int(t.tbase).Int(t.ttop).Int(t.errfunc).Raw(t.upvalues).Nil();
  return s.bytes();
}

// `change` receives the default fields by reference and edits them in place, so what it leaves
// alone stays valid.
template <typename F>
ProtoFields With(F change) {
  ProtoFields f;
  change(f);
  return f;
}

template <typename F>
ThreadFields WithThread(F change) {
  ThreadFields t;
  change(t);
  return t;
}

struct BadStream {
  const char* name;
  std::string bytes;
  const char* error;  // expected error message
};

// Back references count the values of the stream from 1, and nils get no number. In
// PrototypeByBackReference the outer table is 1, the key 2, the function 3 and its prototype 4, so
// Ref(4) tries to hand the prototype out as a table value.
std::vector<BadStream> BadStreams() {
  std::string deep;
  // Each table is the value under key 1 of the one before. None is closed, so the depth check has
  // to stop the reader before the data runs out; otherwise the message would be "unexpected end".
  for (int i = 0; i < 2001; ++i) deep += S().Table().Nil().Number(1).bytes();
  std::string box_nil = S().Byte(S::kUpvalue).Nil().bytes();
  // Varints carry seven bits per byte, low bits first. FF FF FF FF 1F gives 4 * 7 = 28 bits plus
  // five more, 33 in all, one too many. C8 01 is 72 + 128 = 200, the tag of TagTwoHundred. In
  // GotoConstantOutOfRange the operand 0x1FF has the constant bit 256 set and so names constant
  // 255 of a function that has none.
  return {
      {"Empty", "", "Corrupt persisted data (unexpected end)"},
      {"LongVarint", S().Byte(S::kRef).Raw("\x80\x80\x80\x80\x80\x01").bytes(),
       "Corrupt persisted data (bad varint)"},
      {"VarintOver32Bits", S().Byte(S::kRef).Raw("\xFF\xFF\xFF\xFF\x1F").bytes(),
       "Corrupt persisted data (bad varint)"},
      {"StringPastTheEnd", S().Byte(S::kString).Varint(5).Raw("a").bytes(),
       "Corrupt persisted data (string past the end)"},
      {"TagZero", std::string(1, '\0'), "Corrupt persisted data (bad tag)"},
      {"TagEleven", "\x0b", "Corrupt persisted data (bad tag)"},
      {"TagHundred", "\x64", "Corrupt persisted data (bad tag)"},
      {"TagTwoHundred", "\xC8\x01", "Corrupt persisted data (bad tag)"},
      {"MetatableNumber", S().Table().Number(1).End().bytes(),
       "Corrupt persisted data (metatable is not a table)"},
      {"NaNKey", S().Table().Nil().Number(std::nan("")).Bool(true).End().bytes(),
       "table index is NaN"},
      {"TableNeverEnds", S().Table().Nil().Number(1).Number(2).bytes(),
       "Corrupt persisted data (unexpected end)"},
      {"ProtoExpected", S().Byte(S::kFunction).Byte(0).Table().Nil().End().Nil().bytes(),
       "Corrupt persisted data (prototype expected)"},
      {"UpvalueCountMismatch", Function(With([](ProtoFields& f) { f.nups = 1; })),
       "Corrupt persisted data (wrong number of upvalues)"},
      {"OpcodeOutOfRange", Function(With([](ProtoFields& f) { f.code = {40u, kReturn}; f.lines = {1, 1}; })),
       "Corrupt persisted data (bad code)"},
      {"NoFinalReturn", Function(With([](ProtoFields& f) { f.code = {1u << 6}; })),
       "Corrupt persisted data (bad code)"},
      {"GotoConstantOutOfRange",
       Function(With([](ProtoFields& f) { f.code = {24u | 0x1FFu << 14, kReturn}; f.lines = {1, 1}; })),
       "Corrupt persisted data (bad code)"},
      {"LinesDoNotMatchCode", Function(With([](ProtoFields& f) { f.lines = {1, 1}; })),
       "Corrupt persisted data (bad code)"},
      {"NoCode", Function(With([](ProtoFields& f) { f.code.clear(); })),
       "Corrupt persisted data (no code)"},
      {"StackTooLarge", Function(With([](ProtoFields& f) { f.maxstack = 251; })),
       "Corrupt persisted data (bad code)"},
      {"TableConstant",
       Function(With([](ProtoFields& f) { f.constants = {S().Table().Nil().End().bytes()}; })),
       "Corrupt persisted data (bad constant)"},
      {"NegativeCount", Function(With([](ProtoFields& f) { f.sizek = -1; })),
       "Corrupt persisted data (bad count)"},
      {"HugeCount", Function(With([](ProtoFields& f) { f.sizek = 0x7FFFFFFF; })),
       "Corrupt persisted data (bad count)"},
      {"HugeCodeCount", Function(With([](ProtoFields& f) { f.sizecode = 1 << 28; })),
       "Corrupt persisted data (bad count)"},
      {"SourceNotAString", Function(With([](ProtoFields& f) { f.source = S().Number(1).bytes(); })),
       "Corrupt persisted data (name expected)"},
      {"UpvalueNotABox",
       Function(With([](ProtoFields& f) { f.nups = 1; }), 1, S().Table().Nil().End().bytes()),
       "Corrupt persisted data (upvalue expected)"},
      {"UpvalueIsAnotherFunction",
       Function(With([](ProtoFields& f) { f.nups = 1; }), 1, S().Ref(1).bytes()),
       "Corrupt persisted data (upvalue expected)"},
      {"EnvironmentNumber", Function(ProtoFields(), 0, "", S().Number(3).bytes()),
       "Corrupt persisted data (environment is not a table)"},
      {"NestedTooDeeply", deep, "Corrupt persisted data (nested too deeply)"},
      // Prototypes are internal objects: never a value scripts could touch.
      {"PrototypeAtTheRoot", Proto(ProtoFields()), "Corrupt persisted data (misplaced prototype)"},
      {"PrototypeAsTableValue", S().Table().Nil().Number(1).Raw(Proto(ProtoFields())).End().bytes(),
       "Corrupt persisted data (misplaced prototype)"},
      {"PrototypeAsRebuildFunction", S().Byte(S::kTable).Int(1).Raw(Proto(ProtoFields())).bytes(),
       "Corrupt persisted data (misplaced prototype)"},
      {"PrototypeByBackReference",
       S().Table().Nil().Number(1).Raw(Function(ProtoFields())).Number(2).Ref(4).End().bytes(),
       "Corrupt persisted data (misplaced prototype)"},
      {"UserdataPastTheEnd", S().Byte(S::kUserdata).Int(0).Int(255).bytes(),
       "Corrupt persisted data (bad count)"},
      {"UserdataMetatableNumber",
       S().Byte(S::kUserdata).Int(0).Int(0).Number(1).bytes(),
       "Corrupt persisted data (metatable is not a table)"},
      {"UserdataEnvironmentNumber",
       S().Byte(S::kUserdata).Int(0).Int(0).Nil().Number(1).bytes(),
       "Corrupt persisted data (environment is not a table)"},
      {"SpecialTableNotCallable", S().Byte(S::kTable).Int(1).Number(1).bytes(),
       "attempt to call a number value"},
      {"SpecialTableFailing",
       S().Byte(S::kTable).Int(1).Permanent().String("fails").bytes(), "rebuild failed"},
      // Threads (a coroutine not started, with changed fields).
      {"ThreadSlotsPastTheEnd", Thread(WithThread([](ThreadFields& t) { t.s = 1000; })),
       "Corrupt persisted data (bad count)"},
      {"ThreadNoFrames", Thread(WithThread([](ThreadFields& t) { t.frames = 0; })),
       "Corrupt persisted data (bad frame count)"},
      {"FrameFunctionOutsideStack", Thread(WithThread([](ThreadFields& t) { t.func = 5; })),
       "Corrupt persisted data (bad frame)"},
      {"FrameBaseAtFunction", Thread(WithThread([](ThreadFields& t) { t.base = 0; })),
       "Corrupt persisted data (bad frame)"},
      {"FrameTopBelowBase", Thread(WithThread([](ThreadFields& t) { t.top = 0; })),
       "Corrupt persisted data (bad frame)"},
      {"FrameTopFarAway", Thread(WithThread([](ThreadFields& t) { t.top = 1 << 30; })),
       "Corrupt persisted data (bad frame)"},
      {"ThreadStatusSeven", Thread(WithThread([](ThreadFields& t) { t.status = 7; })),
       "Corrupt persisted data (bad thread status)"},
      {"YieldedWithoutFrames", Thread(WithThread([](ThreadFields& t) { t.status = 1; })),
       "Corrupt persisted data (bad frame)"},
      {"TopPastSlots", Thread(WithThread([](ThreadFields& t) { t.ttop = 3; })),
       "Corrupt persisted data (bad stack top)"},
      {"BaseAboveTop", Thread(WithThread([](ThreadFields& t) { t.tbase = 2; t.ttop = 1; })),
       "Corrupt persisted data (bad stack top)"},
      {"ErrorFunctionMisaligned", Thread(WithThread([](ThreadFields& t) { t.errfunc = 3; })),
       "Corrupt persisted data (bad error function)"},
      {"OpenUpvalueNotABox",
       Thread(WithThread([](ThreadFields& t) { t.upvalues = S().Number(1).Int(0).bytes(); })),
       "Corrupt persisted data (upvalue expected)"},
      {"OpenUpvalueAboveTop",
       Thread(WithThread([&](ThreadFields& t) { t.upvalues = box_nil + S().Int(2).bytes(); })),
       "Corrupt persisted data (bad open upvalue)"},
      {"OpenUpvaluesNotDescending",
       Thread(WithThread([&](ThreadFields& t) {
         // Entries must run from higher to lower slots. Slot 0 followed by slot 1 climbs and is
         // refused.
         t.upvalues = box_nil + S().Int(0).bytes() + box_nil + S().Int(1).bytes();
       })),
       "Corrupt persisted data (bad open upvalue)"},
      {"OpenUpvalueTwice",
       Thread(WithThread([&](ThreadFields& t) {
         // the box is value 4 of the stream (thread, permanent, "f", box)
         t.upvalues = box_nil + S().Int(1).Ref(4).Int(0).bytes();
       })),
       "Corrupt persisted data (upvalue opened twice)"},
  };
}

// Stopping the collector in Lua 5.1 sets its threshold to MAX_LUMEM, so a different value means it
// is running.
bool CollectorRuns(lua_State* L) { return G(L)->GCthreshold != MAX_LUMEM; }

TEST(PlutoReader, DamagedStreamsFailCleanly) {
  for (const auto& b : BadStreams()) {
    // A new state per stream keeps whatever a failed read leaves behind from affecting the next
    // case.
    LuaFixtureState lua;
    // The collector is stopped beforehand, so the check below shows that the reader restarts it
    // even after an error. Level 0 in `fails` keeps a position out of the message.
    ASSERT_EQ(lua.Run("function fails() error('rebuild failed', 0) end collectgarbage('stop')"),
              "");
    int top = lua_gettop(lua.L());
    // The permanents serve two groups of cases: `f` is the function of the Thread streams, `fails`
    // the rebuild function of SpecialTableFailing.
    EXPECT_EQ(UnpersistError(lua, b.bytes, "{f = function() end, fails = fails}"), b.error)
        << b.name;
    EXPECT_EQ(lua_gettop(lua.L()), top) << b.name;
    EXPECT_TRUE(CollectorRuns(lua.L())) << b.name << ": the collector must run again";
  }
}

// Proves the defaults of ThreadFields valid. If they were not, the thread cases above could fail
// for a reason other than the field they change.
TEST(PlutoReader, HandMadeThreadIsValid) {
  LuaFixtureState lua;
  EXPECT_EQ(WithStream(lua, Thread(ThreadFields()),
                       "local co = pluto.unpersist({f = function(a) return a, 'ran' end}, stream) "
                       "return coroutine.resume(co, 'x')"),
            "true,x,ran");
  // An open upvalue on a live slot of it.
  std::string with_upvalue =
      Thread(WithThread([](ThreadFields& t) { t.upvalues = S().Byte(S::kUpvalue).Nil().Int(1).bytes(); }));
  // The box sits on slot 1, the highest live slot with a stack top of 2; slot 2 is what
  // OpenUpvalueAboveTop gets refused for.
  EXPECT_EQ(UnpersistError(lua, with_upvalue, "{f = function() end}"), "");
}

// Every proper prefix of a stream with all kinds of values is refused.
TEST(PlutoReader, EveryTruncationFails) {
  LuaFixtureState lua;
  ASSERT_EQ(lua.Run("perms = {[coroutine.yield] = 'y'}\n"
                    "local function gen(n) local acc = 0 for i = 1, n do acc = acc + i "
                    "coroutine.yield(acc) end return acc end\n"
                    "local co = coroutine.create(gen) coroutine.resume(co, 5)\n"
                    "local shared = {1, 2, 'three', [true] = false}\n"
                    "graph = {shared, shared, co, gen, function() return shared end, 1.5, 'str', "
                    "setmetatable({}, {__index = shared})}"),
            "");
  std::string full = Persist(lua, "graph", "perms");
  ASSERT_GT(full.size(), 200u);
  // The whole stream must read without error first, so that the failures in the loop come from the
  // cut alone.
  EXPECT_EQ(UnpersistError(lua, full, "{y = coroutine.yield}"), "");
  // Starts with the empty prefix and stops one byte short of the full stream.
  for (size_t n = 0; n < full.size(); ++n) {
    std::string err = UnpersistError(lua, full.substr(0, n), "{y = coroutine.yield}");
    // rfind with position 0 looks only at the start of the message. The part in brackets is left
    // open because it depends on which field the cut hits.
    ASSERT_EQ(err.rfind("Corrupt persisted data", 0), 0u) << "prefix " << n << ": " << err;
  }
}

// A yielded coroutine written by the library, with one field of its frames
// changed: frames are found by their bytes, built from the live thread.
TEST(PlutoReader, YieldedThreadFramesAreChecked) {
  LuaFixtureState lua;
  ASSERT_EQ(lua.Run("perms = {[coroutine.yield] = 'y'}\n"
                    "function gen(n) local acc = 0 for i = 1, n do acc = acc + i "
                    "coroutine.yield(acc) end return acc end\n"
                    "co = coroutine.create(gen) coroutine.resume(co, 5)"),
            "");
  std::string stream = Persist(lua, "co", "perms");
  lua_getglobal(lua.L(), "co");
  lua_State* T = lua_tothread(lua.L(), -1);
  // The thread stays alive after the pop because the global `co` still refers to it.
  lua_pop(lua.L(), 1);
  ASSERT_EQ(T->ci - T->base_ci, 2) << "base, gen, yield";
  auto record = [&](int i) {
    CallInfo* ci = T->base_ci + i;
    // Only frame 1 runs Lua code, so only its position is computed, as the distance of savedpc
    // from the first instruction. The base frame and the C function yield are written with 0.
    long pc = i == 1 ? ci->savedpc - ci_func(ci)->l.p->code : 0;
    return S().Int(static_cast<int32_t>(ci->base - T->stack))
        .Int(static_cast<int32_t>(ci->func - T->stack))
        .Int(static_cast<int32_t>(ci->top - T->stack))
        .Int(ci->nresults)
        .Int(static_cast<int32_t>(pc))
        .bytes();
  };
  std::string frames = record(0) + record(1) + record(2);
  size_t at = stream.find(frames);
  ASSERT_NE(at, std::string::npos);
  // A record is five 32-bit integers, 20 bytes, so the frames start at +0, +20 and +40 and the
  // status byte follows at +60. Inside a record base is at 0, func at 4, top at 8, nresults at 12
  // and the code position at 16.
  size_t lua_frame = at + 20, yield_frame = at + 40, status = at + 60;
  auto patched = [&](size_t offset, int32_t value) {
    std::string s = stream;
    // Low byte first, as the stream stores integers: 1000 becomes E8 03 00 00.
    for (int i = 0; i < 4; ++i) s[offset + i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
    return s;
  };
  auto error = [&](const std::string& s) {
    return UnpersistError(lua, s, "{y = coroutine.yield}");
  };
  EXPECT_EQ(error(stream), "");
  // The original has yielded 1. The copy goes on with i = 2 and i = 3 and yields 1 + 2 = 3 and 3 +
  // 3 = 6.
  EXPECT_EQ(WithStream(lua, stream,
                       "local c = pluto.unpersist({y = coroutine.yield}, stream) "
                       "return select(2, coroutine.resume(c)), select(2, coroutine.resume(c))"),
            "3,6");
  const char* bad = "Corrupt persisted data (bad frame)";
  EXPECT_EQ(error(patched(lua_frame + 16, 1000)), bad) << "pc past the code";
  EXPECT_EQ(error(patched(lua_frame + 16, 0)), bad) << "pc not after a call";
  EXPECT_EQ(error(patched(lua_frame + 8, 1000)), bad) << "top is not base + stack size";
  EXPECT_EQ(error(patched(yield_frame + 12, 100000)), bad) << "results past the caller";
  EXPECT_EQ(error(patched(yield_frame + 4, 0)), bad) << "function slot below the caller";
  // Slot 0 is the initial slot at the bottom of the stack and holds nil.
  EXPECT_EQ(error(patched(lua_frame + 4, 0)), bad) << "function slot is not a function";
  std::string dead = stream;
  // 2 is Lua's status for a runtime error. The reader accepts it, but the coroutine is dead and
  // can only be asked for its status.
  dead[status] = 2;
  EXPECT_EQ(WithStream(lua, dead,
                       "local c = pluto.unpersist({y = coroutine.yield}, stream) "
                       "return coroutine.status(c), coroutine.resume(c)"),
            "dead,false,cannot resume dead coroutine");
}

}  // namespace
