/*
 * Holds the window handle and the trace sink in process-wide variables, and formats trace text
 * only while a sink is set.
 */
#include "GameHooks.h"

#include <cstdarg>
#include <cstdio>

namespace {
HWND g_gameWindow = nullptr;
std::function<void(const std::string&)> g_traceSink;
}  // namespace

void SetGameWindow(HWND window) { g_gameWindow = window; }

HWND GetGameWindow() { return g_gameWindow; }

void DebugTrace(const char* format, ...) {
  if (!g_traceSink) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  // Longer lines are cut to 1023 characters plus the terminator.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  g_traceSink(line);
}

namespace qd2video {

void SetDebugTraceSink(std::function<void(const std::string&)> sink) { g_traceSink = std::move(sink); }

}  // namespace qd2video
