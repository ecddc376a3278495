/*
 * Takes a snapshot of the main arena's statistics, narrows it to 32-bit fields and makes both the
 * record and the call that fills it available to Lua. Each call copies the current values, so a
 * record a script holds does not follow later allocations.
 */
#include "qd2/platform/memory/SysMemInfo.h"

extern "C" {
#include <lua.h>
}
#include <luabind/luabind.hpp>

#include <algorithm>
#include <cstdio>

#include "qd2/platform/memory/MemArena.h"
#include "qd2/platform/memory/SysMemory.h"

namespace {
// Saturates instead of wrapping: a size of exactly 4 GiB, which a plain cast would turn into 0,
// comes out as 4294967295.
uint32_t U32(size_t v) { return static_cast<uint32_t>(std::min<size_t>(v, UINT32_MAX)); }
}  // namespace

SysMallInfo SysMemInfo() {
  SysMallInfo out;
  MemArenaInfo info;
  if (!SysMemMainInfo(&info)) return out;
  out.arena = U32(info.arena);
  out.ordblks = U32(info.ordblks);
  out.hblkhd = U32(info.hblkhd);
  out.usmblks = U32(info.usmblks);
  out.uordblks = U32(info.uordblks);
  out.fordblks = U32(info.fordblks);
  out.keepcost = U32(info.keepcost);
  return out;
}

void RegisterMemInfo(lua_State* L) {
  using namespace luabind;
  module(L)[
      class_<SysMallInfo>("mallinfo")
          .def_readonly("arena", &SysMallInfo::arena)
          .def_readonly("ordblks", &SysMallInfo::ordblks)
          .def_readonly("hblkhd", &SysMallInfo::hblkhd)
          .def_readonly("usmblks", &SysMallInfo::usmblks)
          .def_readonly("uordblks", &SysMallInfo::uordblks)
          .def_readonly("fordblks", &SysMallInfo::fordblks)
          .def_readonly("keepcost", &SysMallInfo::keepcost),
      def("memInfo", &SysMemInfo)];
}

int get_usable_size() {
  SysMemPrintMainStats(stderr);
  return 0;
}
