// The debug library as scripts get it: Lua's own, less its ways into the
// bindings' machinery, which trusts what it keeps there.
#pragma once

struct lua_State;

// Replaces four functions of the state's "debug" table (when it has one):
// - getregistry raises a Lua error: the registry holds luabind's classes,
//   metatables and references by number, and a slot overwritten there is
//   used as what it held.
// - getmetatable answers for a value whose metatable is protected (a
//   "__metatable" field, as luabind's are) what getmetatable answers: the
//   field, never the metatable with its unchecked metamethods.
// - getupvalue and setupvalue refuse C functions: a binding's upvalues are
//   the function record it calls through.
// Lua functions, and values whose metatables are their own, behave as in
// the stock library.
void ScriptGuardDebugLibrary(lua_State* L);
