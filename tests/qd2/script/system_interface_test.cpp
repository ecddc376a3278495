// The system interface from Lua: the platform queries' constant answers,
// the program-wide noise generator per script state, setmetatable_, the
// pointer events scripts post, compression and the save lock, and the
// engine's file system with its XML reader.
#include <dirent.h>
#include <gtest/gtest.h>

#include <irrlicht.h>
#include <luabind/luabind.hpp>

#include <string>
#include <vector>

#include "CMemory.h"
#include "ScriptMessageEvents.h"
#include "SaveFlags.h"
#include "CPerlinNoise.h"
#include "script_fixture.h"
#include "support/test_env.h"

namespace {

// Lua snippets go through the fixture's Run and Eval, and the tests compare the text that comes
// back or inspect the C++ object behind a Lua value. The save flags and the message event sink
// belong to the whole program, so set-up and tear-down put them back around each test. Where a
// test puts an engine object in a global, it clears that global before it drops the device.
// Reference counts are read with an extra grab taken in C++, so the object outlives the script's
// handle and its count can still be checked.
class SystemInterface : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    ResetSaveFlags();
  }
  void TearDown() override {
    // The message event test installs a sink that captures a local vector by reference. Clearing
    // it here keeps a test that ends early from leaving a callback into a dead stack frame.
    SetScriptMessageEventSink({});
    ResetSaveFlags();
    ScriptFixture::TearDown();
  }
};

TEST_F(SystemInterface, PlatformQueriesAnswerTheirConstantsWhateverTheArguments) {
  struct Case {
    const char* call;
    const char* answer;
  };
  // The select('#', ...) rows count the values a call returns, so "0" there means it returns
  // nothing at all, while set_camera returns the number 0.
  const Case cases[] = {
      {"isEnableUnlockTrophy()", "1"},
      {"set_camera(0, 0)", "0"},
      {"set_camera(-3.5, 1e30)", "0"},
      {"get_usable_size()", "0"},
      {"select('#', setSystemInfoViewFlag(1))", "0"},
      {"select('#', commit_save(3))", "0"},
      {"select('#', sleep_lock())", "0"},
      {"select('#', sleep_unlock())", "0"},
      {"type(dummy())", "userdata"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.call), c.answer) << c.call;
}

TEST_F(SystemInterface, EachScriptStateMakesTheOneProgramNoiseAfresh) {
  // Mark the instance this state made; the next state's one is new.
  CPerlinNoise& first = ProgramNoise();
  // Both marks differ from what a new generator holds (start 1, p[0] 0). Comparing addresses would
  // prove nothing, as the allocator may hand out the same memory again.
  first.start = 0;
  first.p[0] = 12345;
  // The old state ends before the new one is made, so `first` must not be used from here on and L
  // has to be fetched again.
  script.reset();
  script = std::make_unique<CScript>();
  L = CScript::State();
  CPerlinNoise& second = ProgramNoise();
  EXPECT_EQ(second.start, 1) << "the previous state's generator is still the program's";
  EXPECT_EQ(second.p[0], 0);
  // Scripts make separate instances; equal seeds give equal values.
  Run("math.randomseed(1); a = Noise():get1D(0.5, 1); math.randomseed(1); b = Noise():get1D(0.5, 1)");
  EXPECT_EQ(Eval("a == b and a ~= 0"), "true");
  EXPECT_EQ(Eval("Noise():get3D(1, 2, 3, 2)"), "0") << "lattice points give 0";
  EXPECT_EQ(Eval("type(Noise():get2D(0.25, 0.5, 3))"), "number");
}

TEST_F(SystemInterface, SetmetatableGivesEngineObjectsAndTablesANewMetatable) {
  irr::IrrlichtDevice* device = irr::createDevice(irr::video::EDT_NULL);
  ASSERT_NE(device, nullptr);
  luabind::globals(L)["node"] = device->getSceneManager()->getRootSceneNode();
  const int top = lua_gettop(L);
  // Keep the engine's metatable to give it back at the end (with its __gc).
  luabind::object node = luabind::globals(L)["node"];
  node.push(L);
  ASSERT_TRUE(lua_getmetatable(L, -1));
  // luaL_ref pops the metatable, which leaves only the node for the lua_pop below. The registry
  // entry keeps the metatable alive while the script's one takes its place.
  const int own = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pop(L, 1);

  Run("setmetatable_(node, {__index = function(_, key) return 'missing ' .. key end})");
  EXPECT_EQ(Eval("node.colour"), "missing colour");
  EXPECT_EQ(Eval("node.getName"), "missing getName") << "the engine's metatable is gone";
  EXPECT_EQ(lua_gettop(L), top) << "the stack is left balanced";

  node.push(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, own);
  lua_setmetatable(L, -2);
  lua_pop(L, 1);
  luaL_unref(L, LUA_REGISTRYINDEX, own);
  EXPECT_EQ(Eval("node:getName()"), "");
  // This local is a second reference to the Lua value beside the global, so both are cleared
  // before the device goes.
  node = luabind::object();

  // The first metatable answers 1 for every missing key, so a nil answer afterwards can only mean
  // that it was removed.
  Run("t = setmetatable({}, {__index = function() return 1 end}); setmetatable_(t, nil)");
  EXPECT_EQ(Eval("t.anything"), "nil") << "nil removes the metatable";
  Run("setmetatable_(t, {__index = {x = 5}})");
  EXPECT_EQ(Eval("t.x"), "5");
  EXPECT_EQ(Eval("pcall(setmetatable_, t, 5)"), "false") << "a number is no metatable";
  luabind::globals(L)["node"] = luabind::object();
  device->drop();
}

// An engine object under a script's metatable still releases what it holds
// when it is collected, and still passes for its class.
TEST_F(SystemInterface, EngineObjectUnderAScriptMetatableIsStillReleased) {
  // Lua finds a userdata's __gc through its metatable, so both replacing and removing the
  // metatable put the release at risk.
  for (const char* metatable : {"{__index = {extra = 7}}", "nil"}) {
    Run("m = memory(16)");
    CMemory* memory = luabind::object_cast<CMemory*>(luabind::globals(L)["m"]);
    ASSERT_NE(memory, nullptr);
    // The script's handle holds one reference and this adds the second, so the count should fall
    // from 2 to 1 and the object stays readable.
    memory->grab();
    ASSERT_EQ(memory->getReferenceCount(), 2);
    Run(std::string("setmetatable_(m, ") + metatable + ")");
    if (std::string(metatable) != "nil") {
      EXPECT_EQ(Eval("m.extra"), "7");
      EXPECT_EQ(Eval("m.clear"), "nil") << "the class's members are gone";
    }
    EXPECT_EQ(Eval("pcall(compress, m, 2, 1)"), "true") << "a binding still takes it";
    // Lua runs a userdata's finalizer in one cycle and frees its memory in a later one, so a
    // second full pass finishes what the first began.
    Run("m = nil; collectgarbage(); collectgarbage()");
    EXPECT_EQ(memory->getReferenceCount(), 1) << metatable << ": the script's reference was let go";
    memory->drop();
  }
}

// A class's "__init" is reachable from every object and from the class;
// only the fresh object a class call makes may go through it.
TEST_F(SystemInterface, ClassInitTakesOnlyTheObjectAClassCallMakes) {
  Run("v = vector3(1, 2, 3)");
  for (const char* call : {"v.__init(v, 4, 5, 6)", "vector3.__init(v, 4, 5, 6)"}) {
    // The wrapping function puts the lookup of __init inside the pcall as well as the call itself.
    EXPECT_EQ(Eval(std::string("pcall(function() ") + call + " end)"), "false") << call;
    EXPECT_EQ(Eval("v.x"), "1") << call << ": an object made before stays as it was";
  }
  // newproxy(true) makes a userdata the binding did not create, and matrix() is a bound object of
  // another class. Neither may pass as a fresh vector3.
  for (const char* value : {"5", "'text'", "{}", "nil", "newproxy(true)", "vector3", "matrix()"}) {
    EXPECT_EQ(Eval(std::string("pcall(v.__init, ") + value + ")"), "false") << value;
    EXPECT_EQ(Eval(std::string("pcall(vector3.__init, ") + value + ")"), "false") << value;
  }
  EXPECT_EQ(Eval("vector3(7, 8, 9).y"), "8") << "a class call still makes its object";
  EXPECT_EQ(Eval("type(matrix())"), "userdata");
}

TEST_F(SystemInterface, MessageEventsReachTheInstalledDelivery) {
  std::vector<std::string> got;
  SetScriptMessageEventSink([&](const ScriptMessageEvent& e) {
    got.push_back(std::to_string(e.kind) + ":" + std::to_string(e.x) + "," + std::to_string(e.y) + "," +
                  std::to_string(e.dx) + "," + std::to_string(e.dy));
  });
  Run("messageEvent_Click()\n"
      "messageEvent_MouseDown(10, 20)\n"
      "messageEvent_MouseUp(11, 21)\n"
      "messageEvent_MouseMove(1, 2, -3, 4)\n"
      "messageEvent_MouseRepeat(-5, 6)");
  // Only MouseMove fills the last two numbers; the other events leave them at 0, and Click leaves
  // the position at 0 too.
  EXPECT_EQ(got, (std::vector<std::string>{"0:0,0,0,0", "1:10,20,0,0", "2:11,21,0,0", "3:1,2,-3,4", "4:-5,6,0,0"}));
  // Without a delivery the events go nowhere.
  SetScriptMessageEventSink({});
  Run("messageEvent_Click()");
  EXPECT_EQ(got.size(), 5u);
}

TEST_F(SystemInterface, CompressionRoundTripsAndTheSaveLockHoldsTheFlag) {
  // The zero byte shows that strings pass by length and are not cut at a terminator. The 5000
  // equal letters make the input compressible, so the size check below can hold.
  Run("s = 'abc\\0def' .. string.rep('x', 5000)\n"
      "packed = data_compress(s)");
  EXPECT_EQ(Eval("data_decompress(packed) == s"), "true");
  EXPECT_EQ(Eval("#packed < #s"), "true");
  // An empty string survives the round trip, yet damaged data also gives an empty string, so a
  // script cannot tell the two apart by the result alone.
  EXPECT_EQ(Eval("data_decompress(data_compress('')) == ''"), "true");
  EXPECT_EQ(Eval("data_decompress('not lzma')"), "") << "damaged data decompresses to nothing";

  EXPECT_FALSE(IsSaving());
  Run("save_lock()");
  EXPECT_TRUE(IsSaving());
  Run("save_unlock()");
  EXPECT_FALSE(IsSaving());
}

// The count includes the "." and ".." entries and the descriptor opendir itself uses. These are
// the same on each call, so only the difference between two counts means anything.
int OpenDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

TEST_F(SystemInterface, FileSystemTakesLuaStringsAndXmlReadersCloseWhenCollected) {
  const std::string dir = qdtest::MakeTempDir("script-fs");
  qdtest::WriteFile(dir + "/a.xml", "<root a=\"1\"><item name=\"x\"/>text</root>");
  irr::IrrlichtDevice* device = irr::createDevice(irr::video::EDT_NULL);
  ASSERT_NE(device, nullptr);
  luabind::globals(L)["FS"] = device->getFileSystem();
  luabind::globals(L)["DIR"] = dir;
  // Bare names such as 'a.xml' below resolve against this folder, and createFileList lists it.
  Run("FS:changeWorkingDirectoryTo(DIR)");
  EXPECT_EQ(Eval("FS:existFile('a.xml')"), "true");
  EXPECT_EQ(Eval("FS:existFile(path('a.xml'))"), "true");
  EXPECT_EQ(Eval("FS:existFile('b.xml')"), "false");
  EXPECT_EQ(Eval("FS:getAbsolutePath('a.xml'):c_str() == DIR .. '/a.xml'"), "true");
  EXPECT_EQ(Eval("FS:getWorkingDirectory():c_str() == DIR"), "true");
  EXPECT_EQ(Eval("FS:getFileArchiveCount()"), "0");
  Run("list = FS:createFileList(); i = list:findFile(DIR .. '/a.xml', false)");
  EXPECT_EQ(Eval("i >= 0 and list:getFileName(i):c_str()"), "a.xml");
  EXPECT_EQ(Eval("list:findFile(path('none'), false)"), "-1");
  EXPECT_EQ(Eval("list:drop()"), "true");

  Run("r = FS:createXMLReaderUTF8('a.xml')\n"
      "r:read()\n"
      "first = r:getNodeName() .. ' ' .. r:getNodeType() .. ' ' .. r:getAttributeValue('a')\n"
      "missing = r:getAttributeValue('b')\n"
      "r:read()\n"
      "second = r:getNodeName() .. ' ' .. r:getAttributeValue('name')");
  // The first 1 is the node type of an element, the second the value of attribute a.
  EXPECT_EQ(Eval("first"), "root 1 1");
  EXPECT_EQ(Eval("missing"), "nil");
  EXPECT_EQ(Eval("second"), "item x");
  EXPECT_EQ(Eval("FS:createXMLReaderUTF8('b.xml')"), "nil");

  // The Lua object holds the reader's one reference: collecting it drops
  // the reader.
  luabind::object held = luabind::globals(L)["r"];
  irr::io::IXMLReaderUTF8* reader = luabind::object_cast<irr::io::IXMLReaderUTF8*>(held);
  // This handle would keep the Lua object reachable and stop the collection below from releasing
  // the reader, so it is emptied as soon as the pointer is known.
  held = luabind::object();
  reader->grab();
  EXPECT_EQ(reader->getReferenceCount(), 2);
  Run("r = nil; collectgarbage('collect')");
  EXPECT_EQ(reader->getReferenceCount(), 1) << "the collected Lua object kept its reference";
  reader->drop();
  // Many readers left to the collector leave no file open.
  const int before = OpenDescriptors();
  Run("for i = 1, 50 do local x = FS:createXMLReaderUTF8('a.xml'); x:read() end; collectgarbage('collect')");
  EXPECT_EQ(OpenDescriptors(), before);
  luabind::globals(L)["FS"] = luabind::object();
  device->drop();
}

}  // namespace
