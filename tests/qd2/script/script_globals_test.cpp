/*
 * Exercises the bridge between engine code and the Lua state: typed reads and writes of globals,
 * the error path they share, object ownership across it, and the state's allocator. Apart from the
 * allocator test, each test gets a fresh CScript, with snippets working on the Lua side and static
 * CScript calls on the C++ side. A failed read or call prints one "error = ..." line, sets
 * g_ScriptErrorMode and fires the end action, which the fixture counts in ends. While the flag is
 * set ScriptCall runs nothing, so tests that provoke several failures clear it in between.
 */
#include <gtest/gtest.h>

#include <irrlicht.h>
#include <luabind/luabind.hpp>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "CScript.h"
#include "CUnicodeString.h"
#include "qd2/video/CVideoEx.h"
#include "ScriptCall.h"
#include "ScriptRegister.h"
#include "irr_ptr.h"
#include "sound_manager.h"
#include "support/qd2game/fake_sound_manager.h"

extern "C" {
#include <lauxlib.h>
}

namespace {

using qdtest::FakeVoice;

// Counts the ends of the run instead of letting them happen, so a test can go on after a script
// error and check that exactly one end was asked for.
class ScriptGlobals : public testing::Test {
 protected:
  void SetUp() override {
    // The flag is global, so it is cleared on both sides of a test; otherwise an error in one test
    // would carry over into the next. The registration has to be set before the CScript is built,
    // because that is when the state is made.
    g_ScriptErrorMode = false;
    SetScriptEndAction([this] { ++ends; });
    CScript::SetRegistration(ScriptRegisterScene);
    script = std::make_unique<CScript>();
    L = CScript::State();
    ASSERT_NE(L, nullptr);
  }
  void TearDown() override {
    script.reset();
    // State() is static and must not keep handing out the closed state. The end action is cleared
    // only after the state is gone, as its lambda points into this fixture.
    EXPECT_EQ(CScript::State(), nullptr);
    SetScriptEndAction(nullptr);
    g_ScriptErrorMode = false;
  }
  // A failed ASSERT returns from Run alone; the calling test carries on with its next line.
  void Run(const char* code) { ASSERT_EQ(luaL_dostring(L, code), 0) << lua_tostring(L, -1); }
  // Going through tostring lets numbers, booleans and nil all be compared as text. The result is
  // built from a C string, so it stops at an embedded zero byte.
  std::string Eval(const char* expression) {
    std::string code = std::string("return tostring(") + expression + ")";
    if (luaL_dostring(L, code.c_str()) != 0) return std::string("error: ") + lua_tostring(L, -1);
    std::string r = lua_tostring(L, -1);
    lua_pop(L, 1);
    return r;
  }

  std::unique_ptr<CScript> script;
  lua_State* L = nullptr;
  int ends = 0;
};

TEST_F(ScriptGlobals, ReadsAcceptTheirTypesAndLeaveTheStack) {
  Run("N = 3.75; NEG = -2.5; S = 'a\\0b'; T = {}; B = true");
  const int depth = lua_gettop(L);
  int n = 0;
  EXPECT_TRUE(CScript::GetGlobal("N", n));
  // The fraction is cut toward zero: 3.75 gives 3, and -2.5 gives -2 where rounding down would
  // give -3.
  EXPECT_EQ(n, 3);
  EXPECT_TRUE(CScript::GetGlobal("NEG", n));
  EXPECT_EQ(n, -2);
  std::string s;
  EXPECT_TRUE(CScript::GetGlobal("S", s));
  // The explicit length 3 keeps the zero byte in the middle; without it the expected string would
  // end after "a".
  EXPECT_EQ(s, std::string("a\0b", 3));
  luabind::object o;
  EXPECT_TRUE(CScript::GetGlobal("T", o));
  EXPECT_EQ(luabind::type(o), LUA_TTABLE);
  // For an object read a missing name is a valid nil, unlike the number and string reads, which
  // fail on it.
  EXPECT_TRUE(CScript::GetGlobal("MISSING", o));
  EXPECT_EQ(luabind::type(o), LUA_TNIL);
  // The UTF-16 string read takes the bytes of a string and nil as empty.
  std::string text = "old";
  EXPECT_TRUE(CScript::GetGlobalText("S", text));
  EXPECT_EQ(text, std::string("a\0b", 3));
  EXPECT_TRUE(CScript::GetGlobalText("MISSING", text));
  EXPECT_EQ(text, "");
  // ...and as a UTF-16 string: a string's characters, nil as empty.
  Run("JA = '\\230\\151\\165\\230\\156\\172 ok'");
  CUnicodeString wide("old");
  EXPECT_TRUE(CScript::GetGlobal("JA", wide));
  EXPECT_EQ(wide.toWideString(), u"\u65E5\u672C ok");
  // A sequence cut short by the next character is one U+FFFD; what follows stays.
  Run("CUT = 'x\227y'");
  EXPECT_TRUE(CScript::GetGlobal("CUT", wide));
  EXPECT_EQ(wide.toWideString(), u"x\uFFFDy");
  EXPECT_TRUE(CScript::GetGlobal("MISSING", wide));
  EXPECT_TRUE(wide.empty());
  // Voices: the object itself, null for nil.  A voice is counted: the
  // state holds it by a reference of its own until its handle is collected,
  // so it lives on the heap, not in a frame the state outlives.
  FakeVoice* voice = new FakeVoice;
  luabind::globals(L)["VOICE"] = static_cast<sound::IVoice*>(voice);
  // One reference from new and one for the handle in the state. The later read into v adds none,
  // which is why the count can fall to 1 once the handle is collected.
  EXPECT_EQ(voice->getReferenceCount(), 2);
  sound::IVoice* v = nullptr;
  EXPECT_TRUE(CScript::GetGlobal("VOICE", v));
  EXPECT_EQ(v, voice);
  EXPECT_TRUE(CScript::GetGlobal("MISSING", v));
  EXPECT_EQ(v, nullptr);
  Run("VOICE = nil; collectgarbage()");
  EXPECT_EQ(voice->getReferenceCount(), 1) << "the collected handle let go of it";
  voice->drop();
  EXPECT_EQ(lua_gettop(L), depth);
  EXPECT_EQ(ends, 0);
  EXPECT_FALSE(g_ScriptErrorMode);
}

TEST_F(ScriptGlobals, FailedConversionsEndTheRunNamingTheGlobal) {
  Run("T = {}; NUM = 5; STR = '12'; VEC = vector3(1, 2, 3)");
  // Picks the read to call. kString and kText both fill a std::string and differ in nil: the first
  // refuses it, the second takes it as empty. STR = '12' and NUM = 5 show that Lua's own
  // conversion between numbers and strings is not applied.
  enum Kind { kInt, kString, kText, kWide, kVoice };
  struct {
    const char* name;
    Kind kind;
    const char* message;
  } cases[] = {
      {"T", kInt, "error = global 'T' is not a number\n"},
      {"MISSING", kInt, "error = global 'MISSING' is not a number\n"},
      {"STR", kInt, "error = global 'STR' is not a number\n"},
      {"NUM", kString, "error = global 'NUM' is not a string\n"},
      {"MISSING", kString, "error = global 'MISSING' is not a string\n"},
      {"NUM", kText, "error = global 'NUM' is not a string or nil\n"},
      {"T", kText, "error = global 'T' is not a string or nil\n"},
      {"NUM", kWide, "error = global 'NUM' is not a string or nil\n"},
      {"T", kWide, "error = global 'T' is not a string or nil\n"},
      {"NUM", kVoice, "error = global 'NUM' is not a voice\n"},
      {"VEC", kVoice, "error = global 'VEC' is not a voice\n"},
  };
  for (const auto& c : cases) {
    g_ScriptErrorMode = false;
    const int depth = lua_gettop(L);
    const int before = ends;
    // Each output starts with a recognisable value, so the checks below can tell that a failed
    // read leaves its target alone. The address of kept plays that part for the voice, where null
    // would look like a successful read of nil.
    int n = 77;
    std::string s = "kept";
    FakeVoice kept;
    sound::IVoice* v = &kept;
    CUnicodeString wide("kept");
    testing::internal::CaptureStdout();
    // Starts as true so that a kind the switch does not handle fails the check below.
    bool ok = true;
    switch (c.kind) {
      case kInt: ok = CScript::GetGlobal(c.name, n); break;
      case kString: ok = CScript::GetGlobal(c.name, s); break;
      case kText: ok = CScript::GetGlobalText(c.name, s); break;
      case kWide: ok = CScript::GetGlobal(c.name, wide); break;
      case kVoice: ok = CScript::GetGlobal(c.name, v); break;
    }
    // Comparing the whole captured text also rules out a second line for the same error.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    EXPECT_FALSE(ok) << c.name;
    EXPECT_EQ(n, 77);
    EXPECT_EQ(s, "kept");
    EXPECT_EQ(v, &kept);
    EXPECT_EQ(wide.toUTF8(), "kept");
    EXPECT_EQ(ends, before + 1) << c.name;
    EXPECT_TRUE(g_ScriptErrorMode);
    EXPECT_EQ(lua_gettop(L), depth);
  }
}

// A globals table whose metatable raises on a missing name or on a new one:
// every engine read and write is a protected lookup.  From the engine's own
// calls the error ends the run in order (printed once); from inside a
// binding it is a Lua error at that call.  Names that exist read as usual,
// and a proxying __index is honoured.
TEST_F(ScriptGlobals, RaisingMetamethodsOfTheGlobalsTableAreScriptErrors) {
  Run("N = 4; PROXY = { P = 9 }\n"
      "setmetatable(_G, { __index = function(t, k) if k == 'P' then return PROXY.P end error('no global ' .. k) end,\n"
      "                   __newindex = function(t, k, v) error('no new global ' .. k) end })");
  // The raising metatable stays in place for the rest of the test, so later snippets may only name
  // globals that exist or expect the error.
  const int depth = lua_gettop(L);
  int n = 0;
  EXPECT_TRUE(CScript::GetGlobal("N", n));
  EXPECT_EQ(n, 4);
  EXPECT_TRUE(CScript::GetGlobal("P", n));
  EXPECT_EQ(n, 9);
  EXPECT_EQ(ends, 0);
  const struct {
    const char* what;
    std::function<void()> call;
    const char* printed;
  } cases[] = {
      {"int", [&] { EXPECT_FALSE(CScript::GetGlobal("MISSING", n)); }, "no global MISSING"},
      {"object", [&] { EXPECT_EQ(luabind::type(CScript::Global(L, "MISSING")), LUA_TNIL); }, "no global MISSING"},
      {"voice", [&] {
         sound::IVoice* v = nullptr;
         EXPECT_FALSE(CScript::GetGlobal("VOICE", v));
       }, "no global VOICE"},
      {"write", [&] { CScript::SetGlobal("FRESH", 1); }, "no new global FRESH"},
  };
  for (const auto& c : cases) {
    g_ScriptErrorMode = false;
    const int before = ends;
    testing::internal::CaptureStdout();
    c.call();
    const std::string out = testing::internal::GetCapturedStdout();
    // Finding the prefix at position 0 means the output starts with it, and the search from
    // position 1 shows it is not printed twice. The message is searched for rather than compared
    // whole, because Lua's error() puts the chunk name and line in front of it.
    EXPECT_EQ(out.rfind("error = ", 0), 0u) << c.what << ": " << out;
    EXPECT_NE(out.find(c.printed), std::string::npos) << c.what << ": " << out;
    EXPECT_EQ(out.find("error = ", 1), std::string::npos) << c.what << ": once: " << out;
    EXPECT_EQ(ends, before + 1) << c.what;
    EXPECT_EQ(lua_gettop(L), depth) << c.what;
  }
  g_ScriptErrorMode = false;
  // Inside a binding (updateFlow reads the global "flow"): a Lua error there.
  EXPECT_NE(Eval("select(2, pcall(updateFlow, nil))").find("no global flow"), std::string::npos)
      << Eval("select(2, pcall(updateFlow, nil))");
  // pcall caught the error inside the script, so it never reached the engine's end path. In the
  // check above, select(2, ...) skips pcall's false and leaves the message.
  EXPECT_FALSE(g_ScriptErrorMode);
}

TEST_F(ScriptGlobals, WritesStoreTheirScriptTypes) {
  CScript::SetGlobal("I", 7);
  CScript::SetGlobal("F", 1905.8823f);
  CScript::SetGlobal("D", 2.3);
  CScript::SetGlobal("B", false);
  CScript::SetGlobal("S", std::string("x\0y", 3));
  CScript::SetGlobalEnum("E", 960);
  CScript::SetGlobal("V", irr::core::vector3df(1, 2, 3));
  // The null pointer needs its type spelled out, since a bare nullptr would not tell SetGlobal
  // which class is meant. It arrives in Lua as nil.
  irr::video::IVideoDriver* noDriver = nullptr;
  CScript::SetGlobal("VIDEO", noDriver);
  CScript::SetGlobal("VIDEO_EX", &qd2video::VideoEx());
  EXPECT_EQ(Eval("I"), "7");
  // A float widened to Lua's double shows extra digits, so F is rounded to four places, while the
  // double 2.3 prints as it was written.
  EXPECT_EQ(Eval("string.format('%.4f', F)"), "1905.8823");
  EXPECT_EQ(Eval("D"), "2.3");
  EXPECT_EQ(Eval("B"), "false");
  // Measures the length instead of reading S back, because Eval's result would stop at the zero
  // byte.
  EXPECT_EQ(Eval("#S"), "3");
  EXPECT_EQ(Eval("E"), "960");
  // The weights put each component in its own digit, 1 + 20 + 300 = 321, so swapped components
  // would show.
  EXPECT_EQ(Eval("V.x + V.y * 10 + V.z * 100"), "321");
  EXPECT_EQ(Eval("VIDEO"), "nil");
  EXPECT_EQ(Eval("type(VIDEO_EX)"), "userdata");
  // The script's object is the drivers' record itself.
  qd2video::VideoEx().solid_visible = 1;
  EXPECT_EQ(Eval("VIDEO_EX.solid_visible"), "true");
  Run("VIDEO_EX.solid_visible = false VIDEO_EX.depth = 0.5");
  EXPECT_EQ(qd2video::VideoEx().solid_visible, 0);
  EXPECT_EQ(qd2video::VideoEx().depth, 0.5f);
  // The record is shared by the whole process and outlives the script state, so the changes made
  // here are undone for later tests.
  qd2video::VideoEx().reset();
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptGlobals, SoundManagerIsHeldWhileTheScriptKeepsIt) {
  irr_ptr<sound::ISoundManager> manager(new qdtest::FakeSoundManager());
  CScript::SetGlobal("SOUND", manager);
  EXPECT_EQ(manager->getReferenceCount(), 2);
  Run("SOUND:setListenerPara(1, 1, 1); KEEP = SOUND; SOUND = nil");
  lua_gc(L, LUA_GCCOLLECT, 0);
  // KEEP and SOUND name the same Lua object, so the count stays at 2, one for manager and one for
  // the state, until the last name is gone and a full collection has run.
  EXPECT_EQ(manager->getReferenceCount(), 2);
  Run("KEEP = nil");
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(manager->getReferenceCount(), 1);
}

TEST_F(ScriptGlobals, ScriptCallTurnsEveryFailureIntoTheOneEnd) {
  Run("function ok() OK = 1 end function bad() error('boom') end");
  EXPECT_TRUE(ScriptCall([&] { luabind::call_function<void>(L, "ok"); }));
  EXPECT_EQ(Eval("OK"), "1");

  testing::internal::CaptureStdout();
  EXPECT_FALSE(ScriptCall([&] { luabind::call_function<void>(L, "bad"); }));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("error = "), std::string::npos);
  EXPECT_NE(out.find("boom"), std::string::npos);
  EXPECT_EQ(ends, 1);
  // The error message must not be left on the Lua stack after the failure has been reported.
  EXPECT_EQ(lua_gettop(L), 0);

  // In script-error mode nothing more is called.
  bool ran = false;
  EXPECT_FALSE(ScriptCall([&] { ran = true; }));
  EXPECT_FALSE(ran);

  // Without this the next ScriptCall would be refused before its callback ran, and the exception
  // would never be thrown.
  g_ScriptErrorMode = false;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(ScriptCall([] { throw std::runtime_error("plain failure"); }));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "error = plain failure\n");
  EXPECT_EQ(ends, 2);
}

TEST(ScriptAllocator, FreesAllocatesAndGrows) {
  // These are the duties of a Lua allocator, called with user data, block, old size and new size.
  // A new size of 0 frees the block and returns null, even when there is no block; a null block
  // with a size allocates; growing keeps the old bytes, here the 16 written before the step to
  // 4096.
  EXPECT_EQ(ScriptAlloc(nullptr, nullptr, 0, 0), nullptr);
  char* p = static_cast<char*>(ScriptAlloc(nullptr, nullptr, 0, 16));
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "0123456789abcdef", 16);
  p = static_cast<char*>(ScriptAlloc(nullptr, p, 16, 4096));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p, 16), "0123456789abcdef");
  EXPECT_EQ(ScriptAlloc(nullptr, p, 4096, 0), nullptr);
}

}  // namespace
