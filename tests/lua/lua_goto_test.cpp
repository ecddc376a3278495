// The label and computed goto statements: where execution continues, how
// labels become variables, the syntax they take and how bad targets fail.
#include <gtest/gtest.h>

#include <string>

#include "support/lua/lua_fixture.h"

namespace {

using qdtest::LuaFixtureState;

// A function body of 300 string constants, so later constants of the
// function no longer fit an instruction operand.
std::string ManyConstants() {
  std::string s = "local big = {";
  for (int i = 0; i < 300; ++i) s += "'s" + std::to_string(i) + "',";
  return s + "}\n";
}

struct GotoCase {
  const char* name;
  std::string script;
  const char* expected;  // results of the chunk, joined by ","
};

class GotoRuns : public testing::TestWithParam<GotoCase> {};

TEST_P(GotoRuns, GivesExpectedResults) {
  LuaFixtureState lua;
  EXPECT_EQ(lua.Eval(GetParam().script), GetParam().expected) << GetParam().script;
}

const GotoCase kGotoCases[] = {
    {"BackwardLoop",
     "count = 0\n"
     "function f()\n"
     "  label top\n"
     "  count = count + 1\n"
     "  if count < 10 then goto top end\n"
     "  return count\n"
     "end\n"
     "return f(), top",
     "10,0"},
    {"ForwardSkipsStatements",
     "function g()\n"
     "  local s = 'a'\n"
     "  goto past\n"
     "  s = s .. 'b'\n"
     "  label past\n"
     "  return s .. 'c'\n"
     "end\n"
     "return g()",
     "ac"},
    {"UnassignedLabelFallsThrough",
     "local function early()\n"
     "  local s = 'a'\n"
     "  goto later\n"
     "  s = s .. 'b'\n"
     "  return s\n"
     "end\n"
     "local first = early()\n"
     "function assign() label later end\n"
     "return first, later",
     "ab,0"},
    // goto 5 written at instruction 1: continues at instruction 4 (+100).
    {"NumberLiteralTarget",
     "function f()\n"
     "  local a = 0\n"
     "  goto 5\n"
     "  a = a + 1\n"
     "  a = a + 10\n"
     "  a = a + 100\n"
     "  a = a + 1000\n"
     "  return a\n"
     "end\n"
     "return f()",
     "1100"},
    {"FractionTruncatedTowardZero",
     "function f()\n"
     "  local a = 0\n"
     "  goto 4.7\n"
     "  a = a + 1\n"
     "  a = a + 10\n"
     "  a = a + 100\n"
     "  a = a + 1000\n"
     "  return a\n"
     "end\n"
     "return f()",
     "1110"},
    {"NonNumbersDoNotJump",
     "local function f(target)\n"
     "  local a = 0\n"
     "  goto target\n"
     "  a = a + 1\n"
     "  return a\n"
     "end\n"
     "return f('1'), f(nil), f({}), f(true)",
     "1,1,1,1"},
    {"TargetComputedAtRunTime",
     "function pick(which)\n"
     "  local out = ''\n"
     "  target = (which == 1) and one or two\n"
     "  goto target\n"
     "  out = out .. '?'\n"
     "  label one\n"
     "  out = out .. 'one'\n"
     "  label two\n"
     "  out = out .. 'two'\n"
     "  return out\n"
     "end\n"
     "return pick(1), pick(2)",
     "onetwo,two"},
    // A local holding the index: no instruction loads it, so execution goes
    // on one instruction before the label (the increment of n runs again).
    {"LocalTargetLandsOneBefore",
     "local L\n"
     "local n = 0\n"
     "local trail = ''\n"
     "n = n + 1\n"
     "label L\n"
     "trail = trail .. 'x'\n"
     "function dummy() end\n"
     "if n < 3 then goto L end\n"
     "return n, trail, L",
     "3,xxx,3"},
    // With 256 constants or more the goto loads its own index with an extra
    // LOADK: execution goes on one instruction after the label (a = b is
    // skipped on every jump).
    {"ManyConstantsLandsOneAfter",
     "function f()\n" + ManyConstants() +
         "  local a, b = 0, 0\n"
         "  label top\n"
         "  a = b\n"
         "  b = b + 1\n"
         "  if b < 3 then goto top end\n"
         "  return a, b\n"
         "end\n"
         "return f()",
     "0,3"},
    // A label in a nested function statement is assigned to the enclosing
    // function's local of that name, which the nested body sees as an upvalue.
    {"LabelAssignedToEnclosingLocal",
     "function outer()\n"
     "  local spot\n"
     "  function inner(k)\n"
     "    local acc = 0\n"
     "    label spot\n"
     "    acc = acc + k\n"
     "    k = k - 1\n"
     "    if k > 0 then goto spot end\n"
     "    return acc\n"
     "  end\n"
     "  return inner(4), spot, rawget(_G, 'spot')\n"
     "end\n"
     "return outer()",
     "10,1,nil"},
    {"LabelInFunctionExpressionWaitsForNextFunctionStatement",
     "local log = {}\n"
     "local helper = function(n)\n"
     "  label again\n"
     "  n = n - 1\n"
     "  log[#log + 1] = n\n"
     "  if n > 0 then goto again end\n"
     "  return table.concat(log, ',')\n"
     "end\n"
     "local before = again\n"
     "function assign() end\n"
     "return helper(3), before, again",
     "2,1,0,nil,0"},
    {"LabelInLocalFunctionWaitsForNextFunctionStatement",
     "local function lf() label lfl return 1 end\n"
     "local a = lfl\n"
     "function later() end\n"
     "return a, lfl",
     "nil,0"},
    {"LabelInMainChunk",
     "local s = 0\n"
     "label M\n"
     "s = s + 1\n"
     "function dummy() end\n"
     "return M",
     "1"},
    {"LaterDuplicateWins",
     "function twice()\n"
     "  label X\n"
     "  local a = 1\n"
     "  label X\n"
     "  return a\n"
     "end\n"
     "return X",
     "1"},
    {"LocalFunctionStatementDoesNotAssign",
     "local function lf() label notyet end\n"
     "return notyet",
     "nil"},
    {"FieldNamedByStringKey",
     "local t = {}\n"
     "t['goto'] = 1\n"
     "t['label'] = 2\n"
     "return t['goto'] + t['label']",
     "3"},
    {"StatementsTakeSemicolons",
     "function f() local n = 0; label top; n = n + 1; if n < 2 then goto top; end; return n end\n"
     "return f()",
     "2"},
    {"JumpOutOfNumericLoop",
     "function f()\n"
     "  local s = 0\n"
     "  for i = 1, 100 do\n"
     "    s = s + i\n"
     "    if i == 4 then goto done end\n"
     "  end\n"
     "  s = -1\n"
     "  label done\n"
     "  return s\n"
     "end\n"
     "return f()",
     "10"},
    {"GotoInsideCoroutine",
     "function gen()\n"
     "  local i = 0\n"
     "  label again\n"
     "  i = i + 1\n"
     "  coroutine.yield(i)\n"
     "  if i < 3 then goto again end\n"
     "  return 'end'\n"
     "end\n"
     "local co = coroutine.wrap(gen)\n"
     "return co(), co(), co(), co()",
     "1,2,3,end"},
};

INSTANTIATE_TEST_SUITE_P(Scripts, GotoRuns, testing::ValuesIn(kGotoCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SyntaxCase {
  const char* script;
  const char* error;  // "" when the script compiles
};

TEST(GotoSyntax, ErrorsReadAsLuaWordsThem) {
  const SyntaxCase cases[] = {
      {"label 5", "test:1: '<name>' expected near '5'"},
      {"label", "test:1: '<name>' expected near '<eof>'"},
      {"local goto = 1", "test:1: '<name>' expected near 'goto'"},
      {"local t = {}\nt.label = 1", "test:2: '<name>' expected near 'label'"},
      {"local t = {}\nt:goto()", "test:2: '<name>' expected near 'goto'"},
      {"function label() end", "test:1: '<name>' expected near 'label'"},
      {"local function f(goto) end", "test:1: <name> or '...' expected near 'goto'"},
      {"goto", "test:1: unexpected symbol near '<eof>'"},
      {"goto = 1", "test:1: unexpected symbol near '='"},
      {"label = 1", "test:1: '<name>' expected near '='"},
      {"local t = {label = 1}", "test:1: unexpected symbol near 'label'"},
      {"t = {} t['goto'] = 1 t['label'] = t['goto']", ""},
      {"label a label b goto a goto b", ""},
      {"goto x + 1 * y", ""},
  };
  LuaFixtureState lua;
  for (const auto& c : cases) EXPECT_EQ(lua.Compile(c.script), c.error) << c.script;
}

TEST(GotoTargets, OutsideTheFunctionRaiseAnError) {
  const char* targets[] = {"1000", "-5", "2 - 2", "0/0", "1e300", "-1e300", "2^31", "-(2^31) - 1"};
  LuaFixtureState lua;
  for (const char* t : targets) {
    std::string script = "local function f() local a = 1 goto " + std::string(t) +
                         " return a end\n"
                         "local ok, err = pcall(f) return ok, err";
    EXPECT_EQ(lua.Eval(script), "false,test:1: invalid goto target") << t;
  }
  // The first and the last instruction of a function are valid targets; one
  // past the last is not.  (goto 1 continues at instruction 0.)
  EXPECT_EQ(lua.Eval("local function f(n) n = n + 1 if n < 3 then goto 1 end return n end "
                     "return f(0)"),
            "3");
  EXPECT_EQ(lua.Eval("local function f() goto 4 return 5 end return select('#', f())"), "0");
  EXPECT_EQ(lua.Eval("local function f() goto 2 return 5 end return f()"), "5");
  EXPECT_EQ(lua.Eval("local function f() goto 5 return 5 end return pcall(f)"),
            "false,test:1: invalid goto target");
}

// Labels are per parse: one left pending at the end of a chunk (or of a
// failed parse) is never assigned by a function statement of a later chunk.
TEST(PendingLabels, BelongToOneParse) {
  LuaFixtureState lua;
  EXPECT_EQ(lua.Run("label leftover local x = 1"), "");
  EXPECT_NE(lua.Compile("label broken local = 1"), "");
  EXPECT_EQ(lua.Eval("function f() end return leftover, broken"), "nil,nil");
  // A second state after the first one is closed starts clean as well.
  {
    LuaFixtureState other;
    EXPECT_EQ(other.Run("label stale"), "");
  }
  LuaFixtureState fresh;
  EXPECT_EQ(fresh.Eval("function g() end return stale"), "nil");
}

TEST(PendingLabels, AtMost512WaitForAFunctionStatement) {
  auto labels = [](int n, const char* prefix) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "label " + std::string(prefix) + std::to_string(i) + "\n";
    return s;
  };
  LuaFixtureState lua;
  EXPECT_EQ(lua.Compile(labels(512, "a") + "function f() end\n" + labels(512, "b") +
                        "function g() end"),
            "");
  EXPECT_EQ(lua.Compile(labels(513, "a")),
            "test:513: main function has more than 512 pending labels");
  // All 512 become variables.
  EXPECT_EQ(lua.Eval(labels(512, "v") + "function f() end return v0, v511"), "0,0");
}

// The names of pending labels stay alive while the functions that read them
// are closed and the collector runs at every allocation.
TEST(PendingLabels, NamesSurviveCollectionDuringTheParse) {
  LuaFixtureState lua;
  ASSERT_EQ(lua.Run("collectgarbage('setpause', 1) collectgarbage('setstepmul', 100000)"), "");
  std::string script;
  for (int i = 0; i < 40; ++i) {
    std::string n = std::to_string(i);
    script += "local f" + n + " = function() label name_only_here_" + n +
              " local junk = {'garbage" + n + "', 'more" + n + "'} end\n";
  }
  script += "function assign() end\nreturn name_only_here_0, name_only_here_39";
  EXPECT_EQ(lua.Eval(script), "0,0");
}

}  // namespace
