// The main arena's statistics for scripts: the Lua function "memInfo" and
// the read-only Lua class "mallinfo" it returns.
#pragma once

#include <cstdint>

struct lua_State;

// A copy of the main arena's statistics record, in 32-bit fields.
struct SysMallInfo {
  uint32_t arena = 0;     // bytes of the region
  uint32_t ordblks = 0;   // free blocks
  uint32_t hblkhd = 0;
  uint32_t usmblks = 0;   // peak bytes in use
  uint32_t uordblks = 0;  // bytes in use
  uint32_t fordblks = 0;  // free bytes
  uint32_t keepcost = 0;
};

// The statistics now (all zero before the first allocation).
SysMallInfo SysMemInfo();

// Registers "memInfo" and "mallinfo" in `L` (luabind must be open on it).
void RegisterMemInfo(lua_State* L);

// Prints the main arena's statistics to standard error and returns 0.
int get_usable_size();
