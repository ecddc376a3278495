// The game's Lua as the tools and tests use it: the C headers of the Lua
// library and the opening of its libraries in the order the game uses.
#pragma once

extern "C" {
#include <lauxlib.h>
#include <lpluto.h>
#include <lua.h>
#include <lualib.h>
}

namespace qdlua {

// Opens the persistence library (`pluto`), then Lua's standard libraries.
void OpenLibraries(lua_State* L);

}  // namespace qdlua
