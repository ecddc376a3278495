// Userdata of luabind classes hold raw C++ pointers: the persistence library
// never writes or reads them literally.
#include <gtest/gtest.h>

#include <luabind/luabind.hpp>

#include <string>

#include "pluto_helpers.h"
#include "support/lua/lua_fixture.h"
#include "support/lua/pluto_stream.h"

namespace {

using qdtest::LuaFixtureState;
using S = qdtest::PlutoStream;

struct Widget {
  int size = 3;
};

class PlutoLuabind : public testing::Test {
 protected:
  void SetUp() override {
    luabind::open(lua_.L());
    luabind::module(lua_.L())[luabind::class_<Widget>("Widget")
                                  .def(luabind::constructor<>())
                                  .def_readwrite("size", &Widget::size)];
  }
  LuaFixtureState lua_;
};

TEST_F(PlutoLuabind, InstancesAndClassesAreNotWrittenLiterally) {
  ASSERT_EQ(lua_.Run("w = Widget()"), "");
  // Without __persist they are refused as any userdata is.
  EXPECT_EQ(plutotest::Persist(lua_, "w"), "error: Type not literally persistable by default");
  // A class that claims literal persistence is still refused.
  ASSERT_EQ(lua_.Run("Widget.__persist = true"), "");
  ASSERT_EQ(lua_.Eval("return w.__persist"), "true");
  EXPECT_EQ(plutotest::Persist(lua_, "w"),
            "error: Userdata of a luabind class is not literally persistable");
  EXPECT_EQ(plutotest::Persist(lua_, "Widget"),
            "error: Userdata of a luabind class is not literally persistable");
  // Special persistence through a function stays possible.
  ASSERT_EQ(lua_.Run("Widget.__persist = function(self) local n = self.size "
                     "return function() local x = Widget() x.size = n return x end end "
                     "w.size = 9"),
            "");
  EXPECT_EQ(lua_.Eval("local env = debug.getfenv(w) "
                      "local copy = pluto.unpersist({G = _G, E = env}, "
                      "pluto.persist({[_G] = 'G', [env] = 'E'}, w)) "
                      "return copy.size, copy ~= w"),
            "9,true");
}

TEST_F(PlutoLuabind, ReaderRefusesTheirMetatables) {
  ASSERT_EQ(lua_.Run("w = Widget()"), "");
  // The instance metatable, reachable from C++ only, offered as a permanent.
  lua_State* L = lua_.L();
  lua_newtable(L);
  lua_getglobal(L, "w");
  ASSERT_TRUE(lua_getmetatable(L, -1));
  lua_remove(L, -2);
  lua_setfield(L, -2, "mt");
  lua_setglobal(L, "perms");
  std::string stream = S().Byte(S::kUserdata).Int(0).Int(4).U32(0xDEADBEEF)
                           .Permanent().String("mt")
                           .Table().End()  // environment (no metatable field)
                           .bytes();
  EXPECT_EQ(plutotest::UnpersistError(lua_, stream, "perms"),
            "Corrupt persisted data (userdata of a luabind class)");
  // The same bytes with an ordinary metatable are fine.
  ASSERT_EQ(lua_.Run("perms.mt = {}"), "");
  EXPECT_EQ(plutotest::UnpersistError(lua_, stream, "perms"), "");
}

}  // namespace
