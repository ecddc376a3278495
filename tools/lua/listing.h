// Listing of compiled Lua functions: every instruction with its index, line,
// opcode number and name, operands and a comment, in the game's numbering.
#pragma once

#include <string>

struct lua_State;

namespace qdlua {

// Lists the Lua function at stack index `index` of `L` and, recursively,
// the functions it defines.  With `full` the constants, locals and upvalue
// names of each function follow its code.  Instruction indexes start at 0.
// Returns "" when the value is not a Lua function.
std::string ListFunction(lua_State* L, int index, bool full);

}  // namespace qdlua
