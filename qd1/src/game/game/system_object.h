// The interpreter's built-in functions: member calls on "?System" go to the
// member of that name in one table, which the modules fill with what they
// answer (the screens, for one).  A member the table does not hold reports
// "59:invalid function %s"; calls on other objects have no dispatcher yet and
// do nothing.
//
// The argument readers follow the built-ins' conventions: an int argument is
// the resolved number divided by 1024 (truncated toward 0); a missing or
// non-number argument reports "60:invalid parameter %s" and reads as 0.
#pragma once

#include <cstdint>

#include "dorvane/epu_links.h"

struct SystemMember {
  const char* name;
  void (*run)(const EpuCall& call);
};

// Adds members (a name already present is replaced).  The table keeps the
// pointers: pass static arrays.
void AddSystemMembers(const SystemMember* members, int count);
// Adds members of another built-in object ("?View" ...); calls on objects
// without members still do nothing.
void AddObjectMembers(const char* object, const SystemMember* members, int count);
// The dispatcher for EpuLinks::builtins.
IEpuBuiltins* SystemObjectBuiltins();

// Argument k of a call as an int (see above).
std::int32_t IntArgument(const EpuCall& call, int k);
// Sets the run state of the calling script to running: the script goes on
// even where a screen replaced the interpreter's state.
void KeepScriptRunning(const EpuCall& call);
