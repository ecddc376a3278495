/*
 * Answers the debugger hooks with neutral values and keeps the names given to the value hook in a
 * ring of slots, which the trace queries read back newest first.
 */
#include "framework/system/debug_hooks.h"

#include <cstdio>

namespace {
// Kept for a debugger to look at; nothing in the program reads them.
uint8_t g_debugMode = 0;
int32_t g_debugLine = 0;
}  // namespace

namespace {
char g_traceNames[kDebugTraceKept][32];
int g_traceCount = 0;
}  // namespace

int32_t DebugOverrideValue(const char* name, int32_t value) {
  std::snprintf(g_traceNames[g_traceCount % kDebugTraceKept], sizeof g_traceNames[0], "%s", name ? name : "");
  ++g_traceCount;
  return value;
}

int DebugTraceCount() { return g_traceCount; }

const char* DebugTraceName(int newest) {
  if (newest < 0 || newest >= kDebugTraceKept || newest >= g_traceCount) return "";
  // After 18 names, newest 0 reads slot 17 % 16 = 1 and newest 15 reads slot 2, the oldest kept.
  return g_traceNames[(g_traceCount - 1 - newest) % kDebugTraceKept];
}
int32_t DebugCallHook(int32_t) { return 0; }
void DebugHook() {}
void DebugPrintHook(const char*) {}
void ScriptErrorHook(const char*) {}
void DebugClearLine() { g_debugLine = 0; }
void DebugSetMode(uint8_t mode) { g_debugMode = mode; }
