#include "framework/system/debug_hooks.h"

namespace {
// Kept for a debugger to look at; nothing in the program reads them.
uint8_t g_debugMode = 0;
int32_t g_debugLine = 0;
}  // namespace

int32_t DebugOverrideValue(const char*, int32_t value) { return value; }
int32_t DebugCallHook(int32_t) { return 0; }
void DebugHook() {}
void DebugPrintHook(const char*) {}
void ScriptErrorHook(const char*) {}
void DebugClearLine() { g_debugLine = 0; }
void DebugSetMode(uint8_t mode) { g_debugMode = mode; }
