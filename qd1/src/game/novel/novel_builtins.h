// The script built-ins of the reading modules: "?System" "NovelMode" and
// "StaffRoll", "?Chara" "In", "Out", "Out_All", "Slide" and "Wink".  Calls of
// other objects or members go on to the next dispatcher (none: nothing).
#pragma once

#include <cstdint>

#include "dorvane/epu_links.h"

// One resolved argument: a number (fixed point, 1024 = 1.0) or a symbol's
// name.
struct BuiltinArg {
  bool number;
  std::int32_t value;
  const char* name;
};
// Runs the call; false when it is not one of these built-ins.
bool CallReadingBuiltin(const char* object, const char* member, const BuiltinArg* args, int count);

// The interpreter's dispatcher for them, handing other calls to `next`.
IEpuBuiltins* ReadingBuiltinsForInterpreter(IEpuBuiltins* next);
