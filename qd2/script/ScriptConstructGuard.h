// The constructors of the registered classes as scripts can reach them.
#pragma once

struct lua_State;

// Wraps every class's "__init" so that only the fresh object a class call
// makes can be constructed; any other first argument (another value, an
// object already made) raises a Lua error.  Called once the registration
// is complete.
void ScriptGuardConstructors(lua_State* L);
