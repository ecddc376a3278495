// Hooks through which the interpreter, the room search and the debug menu
// reach a debugger.  This program ships without one: the hooks answer the
// neutral value and do nothing else.
#pragma once

#include <cstdint>

int32_t DebugOverrideValue(const char* name, int32_t value);  // value unchanged
// The names the value hook saw last (a trace for a debugger to look at):
// how many it has seen, and the n-th newest (0 the newest; "" past the
// kept ones).  Names are copied, cut at 31 characters.
constexpr int kDebugTraceKept = 16;
int DebugTraceCount();
const char* DebugTraceName(int newest);
int32_t DebugCallHook(int32_t value);                         // 0
void DebugHook();
void DebugPrintHook(const char* text);
void ScriptErrorHook(const char* text);
void DebugClearLine();
void DebugSetMode(uint8_t mode);
