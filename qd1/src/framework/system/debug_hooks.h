// Hooks through which the interpreter, the room search and the debug menu
// reach a debugger.  This program ships without one: the hooks answer the
// neutral value and do nothing else.
#pragma once

#include <cstdint>

int32_t DebugOverrideValue(const char* name, int32_t value);  // value unchanged
int32_t DebugCallHook(int32_t value);                         // 0
void DebugHook();
void DebugPrintHook(const char* text);
void ScriptErrorHook(const char* text);
void DebugClearLine();
void DebugSetMode(uint8_t mode);
