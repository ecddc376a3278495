// The persistence library: the stream byte for byte, identity kept by round
// trips, functions, upvalues and coroutines, userdata and the errors the
// writer raises.
#include <gtest/gtest.h>

#include <string>

#include "pluto_helpers.h"
#include "support/lua/lua_fixture.h"
#include "support/lua/pluto_stream.h"

namespace {

using plutotest::Persist;
using plutotest::WithStream;
using qdtest::LuaFixtureState;
using qdtest::PlutoStream;

// Checks the persistence library from both sides: what the writer produces for Lua expressions,
// and what the reader makes of those bytes. The golden streams are built by hand with PlutoStream
// and compared in hex in both directions; the later tests send values through persist and
// unpersist inside one state, or from one state to another, and look at behaviour such as
// identity, shared upvalues and resumed coroutines. A permanents table maps objects to keys for
// writing, and its inverse maps keys to objects for reading. Nearly all cases use a state of their
// own so that globals do not carry over.
std::string Hex(const std::string& s) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: a plain char may be signed, and a byte above 7F would then give a
  // negative index into the digits.
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
    // The space also follows the last byte, so expected strings must end with one.
    out += ' ';
  }
  return out;
}

struct Golden {
  const char* name;
  // Pasted as the second argument into a call of pluto.persist, so it must be a single expression;
  // cases that need statements wrap them in a function called on the spot.
  const char* value;  // Lua expression
  const char* perms;  // Lua expression
  std::string bytes;
  const char* read_back;  // what unpersist of the bytes gives, through `show`
};

// Renders a value read back, so the reader is checked on the same bytes.
const char* kShow =
    "function show(v)\n"
    "  if type(v) ~= 'table' then return tostring(v) end\n"
    "  local keys = {}\n"
    "  for k in pairs(v) do keys[#keys + 1] = k end\n"
    "  table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)\n"
    "  local out = {}\n"
    "  for _, k in ipairs(keys) do\n"
    "    local x = v[k]\n"
    "    out[#out + 1] = tostring(k) .. '=' .. (x == v and 'self' or show(x))\n"
    "  end\n"
    "  return '{' .. table.concat(out, ' ') .. (getmetatable(v) and ' meta' or '') .. '}'\n"
    "end\n";

// Values are numbered from 1 in the order they are written, and nils are skipped. In
// RepeatedString the table is 1, the key is 2 and "ab" is 3, so the second "ab" is Ref(3).
// SelfCycle holds Ref(1): a table gets its number before its contents are written, which is what
// lets it contain itself.
std::vector<Golden> GoldenStreams() {
  using S = PlutoStream;
  // The cases with permanents are read back with an empty table, so a permanent becomes nil, and a
  // table with nothing but permanents as values comes back empty.
  return {
      {"Nil", "nil", "{}", S().Nil().bytes(), "nil"},
      {"True", "true", "{}", S().Bool(true).bytes(), "true"},
      {"Number", "1.5", "{}", S().Number(1.5).bytes(), "1.5"},
      {"EmptyString", "''", "{}", S().String("").bytes(), ""},
      // The table of the string "ab" at 1 and 2: 31 bytes.
      {"RepeatedString", "{'ab', 'ab'}", "{}",
       S().Table().Nil().Number(1).String("ab").Number(2).Ref(3).End().bytes(), "{1=ab 2=ab}"},
      {"RepeatedNumber", "{7, 7}", "{}",
       S().Table().Nil().Number(1).Number(7).Number(2).Ref(3).End().bytes(), "{1=7 2=7}"},
      {"SharedTable", "(function() local t = {} return {t, t} end)()", "{}",
       S().Table().Nil().Number(1).Table().Nil().End().Number(2).Ref(3).End().bytes(),
       "{1={} 2={}}"},
      {"SelfCycle", "(function() local t = {} t[1] = t return t end)()", "{}",
       S().Table().Nil().Number(1).Ref(1).End().bytes(), "{1=self}"},
      {"Metatable", "setmetatable({}, {})", "{}",
       S().Table().Table().Nil().End().End().bytes(), "{ meta}"},
      {"Permanent", "print", "{[print] = 'p'}", S().Permanent().String("p").bytes(), "nil"},
      {"PermanentKeyRepeated", "{print, print}", "{[print] = 'p'}",
       S().Table().Nil().Number(1).Permanent().String("p").Number(2).Ref(3).End().bytes(),
       "{}"},
      // function() end, compiled in the chunk "=g": RETURN 0 1 0 at line 1.
      {"Function", "loadstring('return function() end', '=g')()", "{}",
       S().Byte(S::kFunction).Byte(0)
           .Byte(S::kProto).Int(0).Int(0).Int(1).U32(32u | 1u << 23).Int(0).Int(0)
           .String("=g").Int(1).Int(1).Int(1).Int(1).Byte(0).Byte(0).Byte(0).Byte(2)
           .Nil()
           .bytes(),
       "function"},
      // A coroutine not started: its initial slot, its function, one frame.
      {"FreshCoroutine", "coroutine.create(f)", "{[f] = 'f'}",
       S().Byte(S::kThread).Int(2).Nil().Permanent().String("f")
           .Int(1).Int(1).Int(0).Int(21).Int(0).Int(0)
           .Byte(0).Int(1).Int(2).Int(0).Nil()
           .bytes(),
       "thread"},
  };
}

TEST(PlutoStream, GoldenBytesBothWays) {
  for (const auto& g : GoldenStreams()) {
    LuaFixtureState lua;
    // `f` is defined for FreshCoroutine alone, which needs a function it can name both in the
    // value and in the permanents.
    ASSERT_EQ(lua.Run(std::string(kShow) + "function f() return 'ran' end"), "");
    EXPECT_EQ(Hex(Persist(lua, g.value, g.perms)), Hex(g.bytes)) << g.name;
    // Reads the hand-built bytes and not the writer's output, so an error made alike by writer and
    // reader cannot cancel out. Functions and threads are reduced to their type because tostring
    // would print an address.
    std::string shown = WithStream(lua, g.bytes,
                                   "local v = pluto.unpersist({}, stream) "
                                   "return type(v) == 'function' and 'function' or "
                                   "type(v) == 'thread' and 'thread' or show(v)");
    EXPECT_EQ(shown, g.read_back) << g.name;
  }
  LuaFixtureState lua;
  // States the size as a plain number, so it does not depend on the builder that also produced the
  // expected bytes.
  EXPECT_EQ(Persist(lua, "{'ab', 'ab'}").size(), 31u);
}

TEST(PlutoStream, PermanentsReadBackThroughTheInverseTable) {
  LuaFixtureState lua;
  ASSERT_EQ(lua.Run("function f() return 'ran' end"), "");
  // `print` occurs twice, once in a nested table, and both places must come back as the same
  // permanent.
  std::string s = Persist(lua, "{print, f, {print}}", "{[print] = 'p', [f] = 'f'}");
  EXPECT_EQ(WithStream(lua, s,
                       "local r = pluto.unpersist({p = print, f = f}, stream) "
                       "return r[1] == print, r[2] == f, r[3][1] == print"),
            "true,true,true");
  // Missing keys read as nil; the inverse table may answer through __index.
  EXPECT_EQ(WithStream(lua, s,
                       "local r = pluto.unpersist(setmetatable({}, {__index = function(t, k) "
                       "return k == 'f' and 'by index' or nil end}), stream) "
                       "return r[1], r[2], #r[3]"),
            "nil,by index,0");
}

TEST(PlutoRoundTrip, KeepsIdentityAndValues) {
  struct Case {
    const char* name;
    const char* code;  // may use `rt(v, perms, inverse)`
    const char* expected;
  };
  // In SharedUpvalue the original n is 1 when it is written; two calls on the copy raise the
  // copied n to 3 while the original stays 1. In SignOfZeroFollowsTheFirst 0 equals -0, so the
  // second item refers back to the first and both divide to -inf. In NumberStreamIsConverted 102
  // becomes the string "102", whose first byte, 49, is no tag.
  const Case cases[] = {
      {"CyclesAndSharing",
       "local a, b = {}, {} a.b = b b.a = a a.self = a local r = rt({a, b, a}) "
       "return r[1] == r[3], r[1].b == r[2], r[2].a == r[1], r[1].self == r[1]",
       "true,true,true,true"},
      {"Metatables",
       "local mt = {__index = function(t, k) return k .. '!' end} "
       "local r = rt({setmetatable({}, mt), setmetatable({}, mt)}) "
       "return r[1].x, getmetatable(r[1]) == getmetatable(r[2])",
       "x!,true"},
      {"MetatableWithPersistFieldIsLiteral",
       "local r = rt(setmetatable({v = 1}, {__persist = false})) "
       "return r.v, getmetatable(r).__persist",
       "1,false"},
      {"ScalarsAndKeys",
       "local r = rt({[true] = false, [1.25] = 'x', s = 'y', [''] = 0, n = -1e300, [3] = 4}) "
       "return r[true], r[1.25], r.s, r[''], r.n, r[3]",
       "false,x,y,0,-1e+300,4"},
      {"SignOfZeroFollowsTheFirst",
       "local z = 0 local nz = -z local r = rt({nz, z}) return 1 / r[1], 1 / r[2]",
       "-inf,-inf"},
      {"NaNPersists",
       "local nan = 0 / 0 local r = rt({nan, nan, x = nan}) "
       "return r[1] ~= r[1], r[2] ~= r[2], r.x ~= r.x",
       "true,true,true"},
      {"SharedUpvalue",
       "local function pair() local n = 0 "
       "return function() n = n + 1 return n end, function() return n end end "
       "local inc, get = pair() inc() local r = rt({inc, get}) "
       "r[1]() r[1]() return get(), r[2]()",
       "1,3"},
      {"RecursiveLocalFunction",
       "local function fact(n) if n <= 1 then return 1 end return n * fact(n - 1) end "
       "return rt(fact)(10)",
       "3628800"},
      {"ClosuresWithLabelsAndGoto",
       "function counter(k) local n = 0 label again n = n + 1 if n < k then goto again end "
       "return n end return rt(counter)(6)",
       "6"},
      {"FunctionEnvironments",
       "local f = loadstring('return x') local g = loadstring('return x') "
       "setfenv(g, {x = 'own'}) x = 'global' local r = rt({f, g}) "
       "return r[1](), r[2](), getfenv(r[1]) == _G",
       "global,own,true"},
      {"ExtraArgumentsIgnored",
       "return pluto.unpersist({}, pluto.persist({}, 'v', 'extra'), 'extra')", "v"},
      {"MissingValuePersistsNil", "return pluto.unpersist({}, pluto.persist({}))", "nil"},
      {"NumberStreamIsConverted", "return pcall(pluto.unpersist, {}, 102)",
       "false,Corrupt persisted data (bad tag)"},
  };
  for (const auto& c : cases) {
    LuaFixtureState lua;
    // Both tables are optional; a case that needs permanents passes the map for writing and its
    // inverse for reading.
    ASSERT_EQ(lua.Run("function rt(v, perms, inverse) "
                      "return pluto.unpersist(inverse or {}, pluto.persist(perms or {}, v)) end"),
              "");
    EXPECT_EQ(lua.Eval(c.code), c.expected) << c.name;
  }
}

TEST(PlutoRoundTrip, PrototypesAndStringsAreWrittenOnce) {
  LuaFixtureState lua;
  ASSERT_EQ(lua.Run("function make() return function(x) return x * 2 + 1 end end "
                    "a, b = make(), make() long = string.rep('z', 1000)"),
            "");
  size_t one = Persist(lua, "{a}").size();
  // `b` is a second closure of the same prototype, so the difference between both sizes is the
  // cost of one more closure.
  size_t two = Persist(lua, "{a, b}").size();
  // Makes sure the first closure is clearly larger than the 20 bytes allowed for the second, or
  // the comparison would say nothing.
  EXPECT_GT(one, 40u);
  EXPECT_LT(two - one, 20u) << "the second closure refers to the first's prototype";
  size_t strings = Persist(lua, "{long, long, long}").size();
  // One copy of the 1000 characters plus up to 60 bytes for the rest; writing the string out three
  // times would take over 3000.
  EXPECT_LT(strings, 1000u + 60u);
}

// What is read back is written again byte for byte: every field of tables,
// closures, prototypes (code, constants, locals, lines) and suspended
// coroutines (stack, frames, open upvalues) survives the round trip.
TEST(PlutoRoundTrip, ReadBackWritesTheSameBytes) {
  // The tables in these graphs have only small integer keys, so the order they are walked in does
  // not hang on the addresses of objects, which differ between the value and its copy.
  const char* graphs[] = {
      "{1, 'two', {3, {4}}, true, 0.25, -7}",
      "(function() local t = {} t[1] = t t[2] = {t} return t end)()",
      "(function() local up = {10} "
      "local function f(a, b, ...) local c = a + (b or 0) for i = 1, select('#', ...) do "
      "c = c + select(i, ...) end up[1] = c return c end "
      "return {f, f, function() return up end} end)()",
      "(function() function jump(k) local n = 0 label again n = n + 1 "
      "if n < k then goto again end return n end return jump end)()",
      "(function() local function gen(n) local acc = 0 local peek = function() return acc end "
      "for i = 1, n do acc = acc + i coroutine.yield(acc, peek) end return acc end "
      "local co = coroutine.create(gen) coroutine.resume(co, 3) "
      "return {co, coroutine.create(gen)} end)()",
  };
  for (const char* g : graphs) {
    LuaFixtureState lua;
    ASSERT_EQ(lua.Run("perms = {[coroutine.yield] = 'y'} inverse = {y = coroutine.yield}"), "");
    std::string first = Persist(lua, g, "perms");
    // Persist reports a failure as text in place of a stream, so that text has to be caught here
    // before it is read as data.
    ASSERT_EQ(first.rfind("error", 0), std::string::npos) << first;
    std::string again =
        WithStream(lua, first,
                   "local v = pluto.unpersist(inverse, stream) "
                   "local s = pluto.persist(perms, v) "
                   "return s == stream and 'same' or ('differs: ' .. #s .. ' vs ' .. #stream)");
    EXPECT_EQ(again, "same") << g;
  }
}

// A function whose environment is the writer's globals gets the reader's.
TEST(PlutoRoundTrip, GlobalsBelongToTheReadingState) {
  // The globals table is not copied: the writer stores nil for it, and the reader puts in its own.
  // `who` is looked up when f is called, so the reader's value shows.
  LuaFixtureState writer, reader;
  ASSERT_EQ(writer.Run("who = 'writer' function f() return who end"), "");
  ASSERT_EQ(reader.Run("who = 'reader'"), "");
  std::string s = Persist(writer, "f");
  EXPECT_EQ(WithStream(reader, s, "return pluto.unpersist({}, stream)()"), "reader");
}

TEST(PlutoCoroutines, YieldedCoroutineResumesWithItsLocals) {
  LuaFixtureState lua;
  // The suspended stack contains coroutine.yield, a C function, and C functions can only be
  // written as permanents.
  ASSERT_EQ(lua.Run("perms = {[coroutine.yield] = 'yield'} inverse = {yield = coroutine.yield}\n"
                    "function rt(v) return pluto.unpersist(inverse, pluto.persist(perms, v)) end\n"
                    "function body(a)\n"
                    "  local x, s = a * 2, 'local'\n"
                    "  local function deeper(k) return coroutine.yield(k + x) end\n"
                    "  local y = deeper(1)\n"
                    "  local z = coroutine.yield(x + y)\n"
                    "  return x + y + z, s\n"
                    "end\n"),
            "");
  // With a = 5, x is 10 and deeper(1) yields 1 + 10 = 11. The first copy receives y = 100 and
  // yields 10 + 100 = 110; the copy of that copy receives z = 1000 and returns 1110. The original
  // is never resumed again and so stays suspended.
  EXPECT_EQ(lua.Eval("local co = coroutine.create(body)\n"
                     "local _, first = coroutine.resume(co, 5)\n"
                     "local copy = rt(co)\n"
                     "local _, second = coroutine.resume(copy, 100)\n"
                     "local copy2 = rt(copy)\n"
                     "local ok, total, s = coroutine.resume(copy2, 1000)\n"
                     "return first, second, ok, total, s, coroutine.status(copy2), "
                     "coroutine.status(co)"),
            "11,110,true,1110,local,dead,suspended");
}

// Closures made inside a suspended coroutine share its live locals (open
// upvalues); after a round trip they still do.
TEST(PlutoCoroutines, OpenUpvaluesStaySharedWithTheStack) {
  LuaFixtureState lua;
  // `a` and `b` are live on the coroutine's stack when it yields, so both closures point into that
  // stack instead of holding values of their own.
  ASSERT_EQ(lua.Run("perms = {[coroutine.yield] = 'yield'} inverse = {yield = coroutine.yield}\n"
                    "function body()\n"
                    "  local a, b = 1, 10\n"
                    "  local geta = function() return a end\n"
                    "  local setb = function(v) b = v end\n"
                    "  coroutine.yield(geta, setb)\n"
                    "  a = a + 1\n"
                    "  coroutine.yield(b)\n"
                    "  return a + b\n"
                    "end\n"),
            "");
  // The coroutine and both closures go into one persist call, because sharing is only kept within
  // a stream. r[3](20) sets b in the copied stack, so the copy yields 20 after raising a to 2, and
  // the sum is 22. The original geta still gives 1.
  EXPECT_EQ(lua.Eval("local co = coroutine.create(body)\n"
                     "local _, geta, setb = coroutine.resume(co)\n"
                     "local r = pluto.unpersist(inverse, pluto.persist(perms, {co, geta, setb}))\n"
                     "r[3](20)\n"
                     "local _, b = coroutine.resume(r[1])\n"
                     "local after = r[2]()\n"
                     "local _, sum = coroutine.resume(r[1])\n"
                     "return b, after, sum, geta()"),
            "20,2,22,1");
}

TEST(PlutoCoroutines, StatesOtherThanSuspended) {
  LuaFixtureState lua;
  // Empty permanents are enough here, since none of these coroutines has a C function on its
  // stack.
  ASSERT_EQ(lua.Run("function rt(v) return pluto.unpersist({}, pluto.persist({}, v)) end"), "");
  // Not started: resumes from the beginning.
  EXPECT_EQ(lua.Eval("local co = rt(coroutine.create(function(a) return a + 1 end)) "
                     "return coroutine.status(co), coroutine.resume(co, 41)"),
            "suspended,true,42");
  // Finished, and died of an error: dead either way.
  EXPECT_EQ(lua.Eval("local done = coroutine.create(function() end) coroutine.resume(done) "
                     "local bad = coroutine.create(function() local t = nil return t.x end) "
                     "coroutine.resume(bad) "
                     "local a, b = rt(done), rt(bad) "
                     "return coroutine.status(a), coroutine.status(b), coroutine.resume(b)"),
            "dead,dead,false,cannot resume dead coroutine");
}

TEST(PlutoErrors, WriterRefusesWithTheseMessages) {
  struct Case {
    const char* value;
    const char* perms;
    const char* error;
  };
  // The third case fails although its body is plain Lua, because the suspended stack holds
  // coroutine.yield. ud_plain has no metatable, so the lookup of __persist itself raises the
  // error; the other userdata answer that lookup through __index.
  const Case cases[] = {
      {"print", "{}", "Attempt to persist a C function"},
      {"{1, {string.format}}", "{}", "Attempt to persist a C function"},
      {"(function() local co = coroutine.create(function() coroutine.yield() end) "
       "coroutine.resume(co) return co end)()",
       "{}", "Attempt to persist a C function"},
      {"ud_plain", "{}", "attempt to index a userdata value"},
      {"ud_none", "{}", "Type not literally persistable by default"},
      {"ud_forbid", "{}", "Metatable forbade persistence"},
      {"ud_number", "{}", "__persist not nil, boolean, or function"},
      {"ud_badfn", "{}", "__persist function did not return a function"},
      {"ud_deep", "{}", "Persisted data nested too deeply"},
  };
  for (const auto& c : cases) {
    LuaFixtureState lua;
    // `with` builds a userdata whose __persist is the given value, so each case differs in that
    // one field. ud_deep nests 3000 tables, beyond the limit; the 1500 of the last check are
    // within it.
    ASSERT_EQ(lua.Run("ud_plain = newproxy()\n"
                      "local function with(field) local u = newproxy(true) "
                      "getmetatable(u).__index = {__persist = field} return u end\n"
                      "ud_none = with(nil) ud_forbid = with(false) ud_number = with(5)\n"
                      "ud_badfn = with(function() return 5 end)\n"
                      "ud_deep = {} local t = ud_deep for i = 1, 3000 do t[1] = {} t = t[1] end"),
              "");
    // The prefix "error: " comes from the Persist helper and is not part of the library's message.
    EXPECT_EQ(Persist(lua, c.value, c.perms), std::string("error: ") + c.error) << c.value;
  }
  LuaFixtureState lua;
  // The coroutine passes itself to persist while it runs. The first `true` belongs to resume and
  // the `false` to pcall.
  EXPECT_EQ(lua.Eval("local co = coroutine.create(function() "
                     "return pcall(pluto.persist, {}, coroutine.running()) end) "
                     "return coroutine.resume(co)"),
            "true,false,Can't persist currently running thread");
  // The function is called by pcall and not by Lua code that names it, hence the '?' in place of a
  // name.
  EXPECT_EQ(lua.Eval("return pcall(pluto.persist, 1, 2)"),
            "false,bad argument #1 to '?' (table expected, got number)");
  EXPECT_EQ(lua.Eval("return pcall(pluto.unpersist, {}, {})"),
            "false,bad argument #2 to '?' (string expected, got table)");
  EXPECT_EQ(lua.Eval("return pcall(pluto.unpersist, nil, 'f')"),
            "false,bad argument #1 to '?' (table expected, got nil)");
  // A failed persist leaves the state usable and deep graphs within the
  // limit round-trip.
  EXPECT_EQ(lua.Eval("local top = {} local t = top for i = 1, 1500 do t[1] = {} t = t[1] end "
                     "local r = pluto.unpersist({}, pluto.persist({}, top)) "
                     "local n = 0 while r[1] do r = r[1] n = n + 1 end return n"),
            "1500");
}

TEST(PlutoUserdata, LiteralAndSpecialPersistence) {
  LuaFixtureState lua;
  lua_State* L = lua.L();
  // A userdata with three bytes, a metatable whose class answers __persist
  // with true, and an environment of its own.
  auto* bytes = static_cast<unsigned char*>(lua_newuserdata(L, 3));
  // Three different values, so that a lost or swapped byte shows up in the checks below.
  bytes[0] = 1, bytes[1] = 2, bytes[2] = 3;
  // The chunk leaves its table on the stack above the userdata, where lua_setmetatable takes it
  // and pops it again.
  ASSERT_EQ(luaL_dostring(L, "return {__index = {__persist = true}, kind = 'M'}"), 0);
  lua_setmetatable(L, -2);
  ASSERT_EQ(luaL_dostring(L, "return {envfield = 1}"), 0);
  lua_setfenv(L, -2);
  lua_setglobal(L, "ud");

  std::string s = Persist(lua, "ud");
  PlutoStream head;
  head.Byte(PlutoStream::kUserdata).Int(0).Int(3).Byte(1).Byte(2).Byte(3);
  // Compares only the start: tag, the 0 for literal persistence, the length 3 and the bytes. The
  // metatable and the environment follow and are checked by reading them back.
  ASSERT_EQ(s.substr(0, head.bytes().size()), head.bytes());
  EXPECT_EQ(WithStream(lua, s,
                       "local u = pluto.unpersist({}, stream) "
                       "return type(u), getmetatable(u).kind, debug.getfenv(u).envfield, u == ud"),
            "userdata,M,1,false");
  // The environment gets the metatable of the fresh userdata's environment
  // (here the globals table's).
  EXPECT_EQ(WithStream(lua, s,
                       "setmetatable(_G, {marker = 'G'}) local u = pluto.unpersist({}, stream) "
                       "local mt = getmetatable(debug.getfenv(u)) setmetatable(_G, nil) "
                       "return mt and mt.marker"),
            "G");
  // Eval returns results as text, which cannot show the content of a userdata, so unpersist is
  // called here through the C API.
  lua_pushlstring(L, s.data(), s.size());
  lua_setglobal(L, "stream");
  lua_getglobal(L, "pluto");
  lua_getfield(L, -1, "unpersist");
  lua_newtable(L);
  lua_getglobal(L, "stream");
  ASSERT_EQ(lua_pcall(L, 2, 1, 0), 0);
  // The size is asserted before the three bytes are read.
  ASSERT_EQ(lua_objlen(L, -1), 3u);
  auto* back = static_cast<unsigned char*>(lua_touserdata(L, -1));
  // 1 + 2 * 10 + 3 * 100 = 321; the weights make the sum depend on the order of the bytes as well.
  EXPECT_EQ(back[0] + back[1] * 10 + back[2] * 100, 321);
  // Removes the result and the `pluto` table; lua_pcall has already taken the function and both
  // arguments.
  lua_pop(L, 2);

  // Special: the function __persist returns is stored and rebuilds it.
  EXPECT_EQ(lua.Eval("local u = newproxy(true) getmetatable(u).__index = {__persist = "
                     "function(self) local n = 7 return function() local r = newproxy(true) "
                     "getmetatable(r).n = n return r end end} "
                     "local r = pluto.unpersist({G = _G}, pluto.persist({[_G] = 'G'}, {u, u})) "
                     "return getmetatable(r[1]).n, r[1] == r[2]"),
            "7,true");
}

TEST(PlutoUserdata, LightUserdataKeepsFourBytes) {
  LuaFixtureState lua;
  lua_State* L = lua.L();
  lua_pushlightuserdata(L, reinterpret_cast<void*>(uintptr_t{0x12345678}));
  lua_setglobal(L, "small");
  // This value needs 33 bits. Cutting it to four bytes would silently give a different pointer, so
  // the writer has to raise an error.
  lua_pushlightuserdata(L, reinterpret_cast<void*>(uintptr_t{0x123456789}));
  lua_setglobal(L, "large");
  // The tag 02, then the value with its low byte first.
  EXPECT_EQ(Hex(Persist(lua, "small")), "02 78 56 34 12 ");
  EXPECT_EQ(Persist(lua, "large"), "error: Light userdata does not fit in 32 bits");
  // The reader zero-extends.
  std::string s = PlutoStream().Byte(PlutoStream::kLightUserdata).U32(0xFFFFFFF0u).bytes();
  lua_pushlstring(L, s.data(), s.size());
  lua_setglobal(L, "stream");
  ASSERT_EQ(luaL_dostring(L, "return pluto.unpersist({}, stream)"), 0);
  // The top bit of the four bytes is set on purpose: sign extension would give 0xFFFFFFFFFFFFFFF0
  // on a 64-bit machine instead of 0xFFFFFFF0.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(lua_touserdata(L, -1)), uintptr_t{0xFFFFFFF0u});
  lua_pop(L, 1);
}

}  // namespace
