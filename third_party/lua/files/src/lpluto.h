/*
** Persistence of Lua values: any graph of values (tables with cycles and
** shared parts, Lua functions with their prototypes and upvalues,
** coroutines, userdata) to one byte string and back.
*/

#ifndef lpluto_h
#define lpluto_h

#include "lua.h"

#define LUA_PLUTOLIBNAME	"pluto"

/* opens the global table `pluto' with `persist' and `unpersist' */
LUALIB_API int (luaopen_pluto) (lua_State *L);

/*
** Writes the value at stack index 2 with the permanents table at index 1
** (and nothing above) to `writer'.  Raises errors; leaves the stack as it
** found it.
*/
LUALIB_API void (pluto_persist) (lua_State *L, lua_Writer writer, void *ud);

/*
** Reads one value from `reader' with the permanents table at stack index 1
** (and nothing above) and pushes it.  Raises errors on damaged input.  The
** caller stops and restarts the collector and runs it protected.
*/
LUALIB_API void (pluto_unpersist) (lua_State *L, lua_Reader reader, void *ud);

#endif
