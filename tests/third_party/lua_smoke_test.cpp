// Our Lua 5.1 build runs chunks, and luabind (built against it) exposes a
// C++ class with a method and a property.
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <luabind/luabind.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace {

struct LuaState {
  lua_State* L = luaL_newstate();
  LuaState() { luaL_openlibs(L); }
  ~LuaState() { lua_close(L); }
  // Runs `code`; returns the error text or "".
  std::string Run(const char* code) {
    if (luaL_dostring(L, code) != 0) {
      std::string err = lua_tostring(L, -1);
      lua_pop(L, 1);
      return err;
    }
    return "";
  }
  double Number(const char* global) {
    lua_getglobal(L, global);
    double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
  }
};

TEST(LuaSmoke, RunsChunkWithStandardLibraries) {
  LuaState s;
  ASSERT_EQ(s.Run("local t = {} for i = 1, 10 do t[#t+1] = i * i end "
                  "total = 0 for _, v in ipairs(t) do total = total + v end "
                  "s = string.format('%d-%s', total, string.rep('x', 3))"),
            "");
  EXPECT_EQ(s.Number("total"), 385);
  lua_getglobal(s.L, "s");
  EXPECT_STREQ(lua_tostring(s.L, -1), "385-xxx");
  EXPECT_STREQ(LUA_RELEASE, "Lua 5.1.5");
}

TEST(LuaSmoke, ReportsSyntaxAndRuntimeErrors) {
  LuaState s;
  EXPECT_NE(s.Run("x = = 1").find("unexpected symbol"), std::string::npos);
  EXPECT_NE(s.Run("error('boom')").find("boom"), std::string::npos);
}

class Counter {
 public:
  explicit Counter(int start) : value_(start) {}
  int Add(int n) { value_ += n; return value_; }
  int value_;
  std::string name = "counter";
};

TEST(LuabindSmoke, RegisteredClassMethodAndProperty) {
  LuaState s;
  luabind::open(s.L);
  luabind::module(s.L)[
      luabind::class_<Counter>("Counter")
          .def(luabind::constructor<int>())
          .def("add", &Counter::Add)
          .def_readwrite("value", &Counter::value_)
          .def_readonly("name", &Counter::name)];
  ASSERT_EQ(s.Run("c = Counter(5) r = c:add(7) c.value = c.value * 2 "
                  "v = c.value n = c.name"),
            "");
  EXPECT_EQ(s.Number("r"), 12);
  EXPECT_EQ(s.Number("v"), 24);
  lua_getglobal(s.L, "n");
  EXPECT_STREQ(lua_tostring(s.L, -1), "counter");

  // A C++ object handed to Lua is seen by reference.
  Counter outside(1);
  luabind::globals(s.L)["outside"] = &outside;
  ASSERT_EQ(s.Run("outside:add(41)"), "");
  EXPECT_EQ(outside.value_, 42);

  // A call from C++ into a Lua function with a result.
  ASSERT_EQ(s.Run("function twice(x) return x * 2 end"), "");
  int doubled = luabind::call_function<int>(s.L, "twice", 21);
  EXPECT_EQ(doubled, 42);

  // Misuse surfaces as a Lua error, not a crash.
  EXPECT_NE(s.Run("c.add(nil, 'x')"), "");
}

// Objects that need 16-byte alignment (SSE types, luabind instance holders)
// live in userdata, so every userdata block must be 16-byte aligned.
struct alignas(16) Aligned16 {
  float v[4] = {1, 2, 3, 4};
  float Sum() const { return v[0] + v[1] + v[2] + v[3]; }
};

TEST(LuaSmoke, UserdataIsSixteenByteAligned) {
  LuaState s;
  for (size_t size : {1u, 8u, 16u, 24u, 100u}) {
    void* p = lua_newuserdata(s.L, size);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << "size " << size;
    lua_pop(s.L, 1);
  }
  luabind::open(s.L);
  luabind::module(s.L)[luabind::class_<Aligned16>("Aligned16")
                           .def(luabind::constructor<>())
                           .def("sum", &Aligned16::Sum)];
  ASSERT_EQ(s.Run("a = Aligned16() total = a:sum()"), "");
  EXPECT_EQ(s.Number("total"), 10);
  Aligned16* a = luabind::object_cast<Aligned16*>(luabind::globals(s.L)["a"]);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
}

}  // namespace
