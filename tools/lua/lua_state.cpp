#include "tools/lua/lua_state.h"

namespace qdlua {

void OpenLibraries(lua_State* L) {
  lua_gc(L, LUA_GCSTOP, 0);  // no collection while the libraries are set up
  lua_pushcfunction(L, luaopen_pluto);
  lua_call(L, 0, 0);
  luaL_openlibs(L);
  lua_gc(L, LUA_GCRESTART, 0);
}

}  // namespace qdlua
