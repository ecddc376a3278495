/*
 * Checks the memory statistics that Lua scripts read through memInfo(), and their printed form.
 * The Lua state allocates from the program's own arenas, so a script's tables show up in the
 * numbers it reads. Scripts leave results in globals through Run, and Global fetches them for
 * comparison.
 */
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <luabind/luabind.hpp>

#include <string>

#include "qd2/platform/memory/SysMemInfo.h"
#include "qd2/platform/memory/SysMemory.h"

namespace {

// Lua on the program's allocator, as the game runs it.
void* ArenaLuaAlloc(void*, void* block, size_t, size_t bytes) {
  // Lua's allocator contract: a new size of 0 means free and return null, and a null block means a
  // fresh allocation.
  if (bytes == 0) {
    SysMemFree(block);
    return nullptr;
  }
  return block ? SysMemRealloc(block, bytes) : SysMemAlloc(bytes);
}

class MemInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = lua_newstate(&ArenaLuaAlloc, nullptr);
    luaL_openlibs(L);
    // luabind has to be opened on the state before anything is registered through it.
    luabind::open(L);
    RegisterMemInfo(L);
  }
  void TearDown() override { lua_close(L); }
  std::string Run(const char* code) {
    if (luaL_dostring(L, code) == 0) return "";
    // Copied before the pop, since Lua owns the text and may collect it once it leaves the stack.
    std::string err = lua_tostring(L, -1);
    lua_pop(L, 1);
    return err;
  }
  double Global(const char* name) {
    lua_getglobal(L, name);
    // A missing global reads as 0, so callers first assert that Run returned an empty string,
    // meaning success.
    const double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
  }
  lua_State* L = nullptr;
};

TEST_F(MemInfoTest, InUseGrowsWithATableAndShrinksAfterCollection) {
  // Collecting twice also frees objects whose finalizers ran in the first pass, giving steadier
  // readings.
  ASSERT_EQ(Run("collectgarbage() collectgarbage()\n"
                "before = memInfo().uordblks\n"
                "t = {} for i = 1, 200000 do t[i] = i end\n"
                "during = memInfo().uordblks\n"
                "t = nil collectgarbage() collectgarbage()\n"
                "after = memInfo().uordblks\n"
                "region = memInfo().arena\n"
                "free = memInfo().fordblks"),
            "");
  // Each array slot takes at least the 8 bytes of a number, so 200000 entries add over 1600000
  // bytes.
  EXPECT_GT(Global("during"), Global("before") + 200000 * 8);
  EXPECT_LT(Global("after"), Global("during") - 200000 * 8);
  EXPECT_EQ(Global("region"), static_cast<double>(kSysMainArenaSize));
  EXPECT_GT(Global("free"), 0);
}

TEST_F(MemInfoTest, FieldsAreReadOnlySnapshots) {
  // Filling a table after the call changes the real usage; a live view would make the difference
  // nonzero.
  ASSERT_EQ(Run("m = memInfo() kept = m.uordblks t = {} for i = 1, 50000 do t[i] = i end\n"
                "same = m.uordblks - kept"),
            "");
  EXPECT_EQ(Global("same"), 0);  // a copy taken at the call
  EXPECT_NE(Run("m.arena = 1"), "");
  for (const char* field : {"arena", "ordblks", "hblkhd", "usmblks", "uordblks", "fordblks", "keepcost"}) {
    const std::string code = std::string("v = memInfo().") + field + " assert(type(v) == 'number' and v >= 0)";
    EXPECT_EQ(Run(code.c_str()), "") << field;
  }
}

TEST(MemInfoPrintTest, UsableSizePrintsTheStatistics) {
  // Keeps a block in use while the statistics are printed.
  void* p = SysMemAlloc(100);
  testing::internal::CaptureStderr();
  EXPECT_EQ(get_usable_size(), 0);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("in use bytes"), std::string::npos) << printed;
  SysMemFree(p);
}

}  // namespace
