// Engine strings (io::path) as parameters of bound functions: a Lua string
// is taken as it is, and a "path" object still works.  Every translation
// unit that registers a function with a `const io::path&` parameter includes
// this header before luabind sees the function, so all of them agree.
#pragma once

#include <irrlicht.h>
#include <luabind/luabind.hpp>

namespace luabind {

template <>
struct default_converter<irr::io::path const&>
    : native_converter_base<irr::io::path, default_converter<irr::io::path const&>> {
  static irr::io::path* PathObject(lua_State* L, int index) {
    detail::object_rep* obj = detail::get_instance(L, index);
    if (!obj) return nullptr;
    std::pair<void*, int> s = obj->get_instance(detail::registered_class<irr::io::path>::id);
    return s.second >= 0 ? static_cast<irr::io::path*>(s.first) : nullptr;
  }
  static int compute_score(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TSTRING) return 0;
    return PathObject(L, index) ? 1 : -1;
  }
  irr::io::path from(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TSTRING) {
      size_t n = 0;
      const char* s = lua_tolstring(L, index, &n);
      return irr::io::path(s, static_cast<irr::u32>(n));
    }
    irr::io::path* p = PathObject(L, index);
    return p ? *p : irr::io::path();
  }
  void to(lua_State* L, irr::io::path const& value) { object(L, value).push(L); }
};

}  // namespace luabind
