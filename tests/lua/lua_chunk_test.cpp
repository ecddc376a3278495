// Precompiled chunks of the game's Lua: the opcode numbering inside them,
// 32-bit size fields written and 4- or 8-byte ones read, round trips of code
// with GOTO, and damaged code that the code check or the VM must refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/lua/chunk.h"
#include "support/lua/lua_fixture.h"

namespace {

using qdtest::Chunk;
using qdtest::ChunkFunction;
using qdtest::LuaFixtureState;

// The game's opcode numbering, written out independently of the library.
const std::map<std::string, int> kOpcodes = {
    {"MOVE", 0},     {"LOADK", 1},    {"LOADBOOL", 2}, {"LOADNIL", 3},   {"GETUPVAL", 4},
    {"GETGLOBAL", 5}, {"GETTABLE", 6}, {"SETGLOBAL", 7}, {"SETUPVAL", 8}, {"SETTABLE", 9},
    {"NEWTABLE", 10}, {"SELF", 11},    {"ADD", 12},      {"SUB", 13},     {"MUL", 14},
    {"DIV", 15},     {"MOD", 16},     {"POW", 17},      {"UNM", 18},     {"NOT", 19},
    {"LEN", 20},     {"CONCAT", 21},  {"JMP", 22},      {"LABEL", 23},   {"GOTO", 24},
    {"EQ", 25},      {"LT", 26},      {"LE", 27},       {"TEST", 28},    {"TESTSET", 29},
    {"CALL", 30},    {"TAILCALL", 31}, {"RETURN", 32},  {"FORLOOP", 33}, {"FORPREP", 34},
    {"TFORLOOP", 35}, {"SETLIST", 36}, {"CLOSE", 37},   {"CLOSURE", 38}, {"VARARG", 39},
};

// Compiles `source` and returns string.dump of it.
std::string Dump(LuaFixtureState& lua, const std::string& source) {
  lua_State* L = lua.L();
  EXPECT_EQ(luaL_loadstring(L, source.c_str()), 0) << source;
  lua_getglobal(L, "string");
  lua_getfield(L, -1, "dump");
  lua_pushvalue(L, -3);
  EXPECT_EQ(lua_pcall(L, 1, 1, 0), 0);
  size_t n = 0;
  const char* p = lua_tolstring(L, -1, &n);
  std::string out(p ? p : "", n);
  lua_pop(L, 3);
  return out;
}

// Loads `chunk` and runs it; returns its results as text or the error
// ("load: ..." for a refused chunk, "run: ..." for a runtime error).
std::string LoadAndRun(LuaFixtureState& lua, const std::string& chunk) {
  lua_State* L = lua.L();
  if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=patched") != 0) {
    std::string err = std::string("load: ") + lua_tostring(L, -1);
    lua_pop(L, 1);
    return err;
  }
  lua_setglobal(L, "loaded_chunk");
  std::string r = lua.Eval("return pcall(loaded_chunk)");
  return r.rfind("true", 0) == 0 ? r.substr(r.size() > 4 ? 5 : 4) : "run: " + r.substr(6);
}

Chunk Parse(const std::string& bytes) {
  Chunk c;
  std::string err;
  EXPECT_TRUE(qdtest::ParseChunk(bytes, &c, &err)) << err;
  return c;
}

// Opcode names of a function and the functions it defines, in pre-order;
// one line per function.
void Names(const ChunkFunction& f, std::string& out) {
  std::map<int, std::string> names;
  for (const auto& [name, number] : kOpcodes) names[number] = name;
  for (size_t i = 0; i < f.code.size(); ++i) {
    int op = qdtest::OpOf(f.code[i]);
    out += names.count(op) ? names[op] : "?" + std::to_string(op);
    out += ' ';
  }
  out += '\n';
  for (const auto& p : f.protos) Names(p, out);
}

TEST(ChunkFormat, HeaderKeepsThirtyTwoBitSizes) {
  LuaFixtureState lua;
  std::string bytes = Dump(lua, "return 1");
  ASSERT_GE(bytes.size(), 12u);
  EXPECT_EQ(bytes.substr(0, 12), std::string("\x1bLua\x51\x00\x01\x04\x04\x04\x08\x00", 12));
  Chunk c = Parse(bytes);
  EXPECT_EQ(c.size_width, 4);
}

TEST(ChunkFormat, OpcodeNumbersFollowTheGamesTable) {
  struct Case {
    const char* source;
    const char* ops;
  };
  const Case cases[] = {
      {"local a, b = ... return a + b - a * b / a % b ^ a",
       "VARARG ADD MUL DIV POW MOD SUB RETURN RETURN \n"},
      {"local t = {1, 2} t.x = #t return t",
       "NEWTABLE LOADK LOADK SETLIST LEN SETTABLE RETURN RETURN \n"},
      {"local a = ... if a == 1 then a = 2 elseif a < 3 then a = 4 elseif a <= 5 then a = nil end "
       "return -a, not a",
       "VARARG EQ JMP LOADK JMP LT JMP LOADK JMP LE JMP LOADNIL UNM NOT RETURN RETURN \n"},
      {"local a, b = ... return a and b", "VARARG TESTSET JMP MOVE RETURN RETURN \n"},
      {"x = 1 local a = ... if not a then a = 1 end",
       "LOADK SETGLOBAL VARARG TEST JMP LOADK RETURN \n"},
      {"local s = 0 for i = 1, 3 do s = s .. i end for k, v in pairs(s) do end",
       "LOADK LOADK LOADK LOADK FORPREP MOVE MOVE CONCAT FORLOOP GETGLOBAL MOVE CALL JMP "
       "TFORLOOP JMP RETURN \n"},
      {"local u = 1 local function f() u = u + 1 return u end return f",
       "LOADK CLOSURE MOVE RETURN RETURN \nGETUPVAL ADD SETUPVAL GETUPVAL RETURN RETURN \n"},
      {"local x = y goto x label z", "GETGLOBAL GOTO RETURN \n"},
      {"local t = {} t:m(1) return t.k", "NEWTABLE SELF LOADK CALL GETTABLE RETURN RETURN \n"},
      {"local a = ... return f(a)", "VARARG GETGLOBAL MOVE TAILCALL RETURN RETURN \n"},
      {"do local x = 1 local g = function() return x end end",
       "LOADK CLOSURE MOVE CLOSE RETURN \nGETUPVAL RETURN RETURN \n"},
  };
  LuaFixtureState lua;
  for (const auto& c : cases) {
    std::string got;
    Names(Parse(Dump(lua, c.source)).main, got);
    EXPECT_EQ(got, c.ops) << c.source;
  }
}

TEST(ChunkFormat, GotoOperandsAsCompiled) {
  // goto 5 at instruction 1: B holds 1 (the instruction count), C holds 5,
  // both as constants; A is 0.
  LuaFixtureState lua;
  Chunk c = Parse(Dump(lua, "local a = 0 goto 5 a = 1"));
  const auto& f = c.main;
  ASSERT_GE(f.code.size(), 2u);
  uint32_t g = f.code[1];
  ASSERT_EQ(qdtest::OpOf(g), 24);
  EXPECT_EQ(qdtest::ArgA(g), 0);
  ASSERT_TRUE(qdtest::ArgB(g) & qdtest::kConstantBit);
  ASSERT_TRUE(qdtest::ArgC(g) & qdtest::kConstantBit);
  EXPECT_EQ(f.constants.at(qdtest::ArgB(g) & 0xFF).number, 1.0);
  EXPECT_EQ(f.constants.at(qdtest::ArgC(g) & 0xFF).number, 5.0);
}

// A function with gotos, written by string.dump and read by loadstring,
// passes the code check and jumps the same way.
TEST(ChunkFormat, DumpedGotoRunsIdentically) {
  const char* functions[] = {
      "function subject() local n = 0 label top n = n + 1 if n < 7 then goto top end return n end",
      "function subject() local a = 0 goto 5 a = a + 1 a = a + 10 a = a + 100 a = a + 1000 "
      "return a end",
      "function subject(k) local s = '' label again s = s .. k k = k - 1 if k > 0 then goto "
      "again end return s end",
  };
  for (const char* def : functions) {
    LuaFixtureState lua;
    ASSERT_EQ(lua.Run(def), "");
    std::string direct = lua.Eval("return subject(4)");
    std::string reloaded = lua.Eval(
        "local f = assert(loadstring(string.dump(subject))) return f(4)");
    EXPECT_EQ(direct, reloaded) << def;
    EXPECT_EQ(direct.find("error"), std::string::npos) << direct;
  }
}

TEST(ChunkFormat, ReadsEightByteSizeFields) {
  LuaFixtureState lua;
  const char* src = "local s = 'sized' function g() label L return s .. '!' end return g(), L";
  Chunk c = Parse(Dump(lua, src));
  std::string wide = qdtest::WriteChunk(c, 8);
  EXPECT_EQ(wide[8], 8);
  Chunk again = Parse(wide);
  EXPECT_EQ(again.main.constants.size(), c.main.constants.size());
  EXPECT_EQ(LoadAndRun(lua, wide), "sized!,0");
  EXPECT_EQ(LoadAndRun(lua, qdtest::WriteChunk(c, 4)), "sized!,0");
  // Other widths are refused.
  std::string odd = wide;
  odd[8] = 2;
  EXPECT_EQ(LoadAndRun(lua, odd), "load: patched: bad header in precompiled chunk");
}

// The same small function written by hand, with 4- and 8-byte size fields:
// LOADK 0 K0; RETURN 0 2; RETURN 0 1 with K0 = 7, source "=hand".
std::string HandChunk(int width, bool big_size, uint32_t constants = 1) {
  std::string b("\x1bLua\x51\x00\x01\x04", 8);
  b += static_cast<char>(width);
  b += std::string("\x04\x08\x00", 3);
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i));
  };
  auto size = [&](uint32_t v) {
    u32(v);
    if (width == 8) u32(big_size ? 1 : 0);
  };
  size(6);
  b += std::string("=hand\0", 6);
  u32(0);  // line defined
  u32(0);  // last line
  b += std::string("\x00\x00\x02\x02", 4);  // upvalues, params, vararg, stack
  u32(3);
  u32(1);                   // LOADK 0 0
  u32(32u | 2u << 23);      // RETURN 0 2
  u32(32u | 1u << 23);      // RETURN 0 1
  u32(constants);           // one constant
  b += '\x03';
  double seven = 7;
  char d[8];
  std::memcpy(d, &seven, 8);
  b.append(d, 8);
  u32(0);  // functions
  u32(0);  // lines
  u32(0);  // locals
  u32(0);  // upvalue names
  return b;
}

TEST(ChunkFormat, HandMadeChunksOfBothWidths) {
  LuaFixtureState lua;
  EXPECT_EQ(LoadAndRun(lua, HandChunk(4, false)), "7");
  EXPECT_EQ(LoadAndRun(lua, HandChunk(8, false)), "7");
  EXPECT_EQ(LoadAndRun(lua, HandChunk(8, true)),
            "load: patched: bad string size in precompiled chunk");
  // Counts beyond what any compiled function holds are refused before the
  // loader asks for memory.
  EXPECT_EQ(LoadAndRun(lua, HandChunk(4, false, 0x40000000)),
            "load: patched: bad count in precompiled chunk");
  EXPECT_EQ(LoadAndRun(lua, HandChunk(4, false, 2)),
            "load: patched: unexpected end in precompiled chunk");
  // Our model reads the hand-made bytes the same way the library does.
  Chunk c = Parse(HandChunk(8, false));
  ASSERT_TRUE(c.main.source.has_value());
  EXPECT_EQ(*c.main.source, "=hand");
  EXPECT_EQ(c.main.code.size(), 3u);
}

// Damaged code: each patch of a compiled function and what loading and
// running it gives.
struct Patch {
  const char* name;
  std::function<void(ChunkFunction&)> apply;
  const char* expected;
};

TEST(ChunkFormat, DamagedCodeFailsCleanly) {
  using qdtest::MakeABC;
  const int K = qdtest::kConstantBit;
  // The main function's code: 0 LOADK 0 K0; 1 GOTO 0 K2 K1 (goto 5: continue
  // at 4); 2..5 ADD 0 0 K (+1, +10, +100, +1000); 6 RETURN 0 2; 7 RETURN 0 1.
  // Constants: 0 5 1 10 100 1000.
  const char* source =
      "local a = 0 goto 5 a = a + 1 a = a + 10 a = a + 100 a = a + 1000 return a";
  const Patch patches[] = {
      {"Unchanged", [](ChunkFunction&) {}, "1100"},
      {"LabelIsANoOp", [](ChunkFunction& f) { f.code[4] = MakeABC(23, 0, 0, 0); }, "1000"},
      {"LabelWithB", [](ChunkFunction& f) { f.code[4] = MakeABC(23, 0, 1, 0); },
       "load: patched: bad code in precompiled chunk"},
      {"LabelWithC", [](ChunkFunction& f) { f.code[4] = MakeABC(23, 0, 0, 3); },
       "load: patched: bad code in precompiled chunk"},
      {"LabelWithRegisterAOutsideStack",
       [](ChunkFunction& f) { f.code[4] = MakeABC(23, 200, 0, 0); },
       "load: patched: bad code in precompiled chunk"},
      {"GotoConstantOutsideTable",
       [K](ChunkFunction& f) { f.code[1] = MakeABC(24, 0, K | 2, K | 40); },
       "load: patched: bad code in precompiled chunk"},
      {"GotoRegisterOutsideStack",
       [K](ChunkFunction& f) { f.code[1] = MakeABC(24, 0, K | 2, 100); },
       "load: patched: bad code in precompiled chunk"},
      {"OpcodeBeyondTheTable", [](ChunkFunction& f) { f.code[4] = MakeABC(40, 0, 0, 0); },
       "load: patched: bad code in precompiled chunk"},
      // Valid operands, targets outside the code.
      {"GotoPastTheEnd", [](ChunkFunction& f) { f.constants[1].number = 1e6; },
       "run: patched:0: invalid goto target"},
      {"GotoOnePastTheEnd", [](ChunkFunction& f) { f.constants[1].number = 9; },
       "run: patched:0: invalid goto target"},
      {"GotoToTheLastInstruction", [](ChunkFunction& f) { f.constants[1].number = 8; }, ""},
      {"GotoBeforeTheStart", [](ChunkFunction& f) { f.constants[1].number = -3; },
       "run: patched:0: invalid goto target"},
      // goto 5 now lands on the count word of a SETLIST with C = 0.
      {"GotoIntoSetlistCount",
       [](ChunkFunction& f) {
         f.code[3] = MakeABC(36, 0, 1, 0);
         f.code[4] = 1;
       },
       "run: patched:0: invalid goto target"},
  };
  LuaFixtureState lua;
  Chunk base = Parse(Dump(lua, source));
  ASSERT_EQ(base.main.code.size(), 8u);
  ASSERT_EQ(qdtest::OpOf(base.main.code[1]), 24);
  for (const auto& p : patches) {
    Chunk c = base;
    c.main.lineinfo.assign(c.main.code.size(), 0);
    c.main.source = "=patched";
    p.apply(c.main);
    EXPECT_EQ(LoadAndRun(lua, qdtest::WriteChunk(c, 4)), p.expected) << p.name;
  }
}

}  // namespace
