/*
 * Supplies the platform hooks, nearly all of them empty or constant, and the debug text path.
 * SysDebugPrintf formats and hands on to SysDebugPuts, which writes the console and then calls
 * SysOutputDebugString. That goes to the installed sink or, without one, to standard error when a
 * tracer was found.
 */
#include "SysHooks.h"

#include "CUnicodeString.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>

bool g_sysInUpdate = false;

void SysFrameBegin() {}
void SysFrameEnd() {}
void SysDrawEnd() {}
void SysEndUpdate() { g_sysInUpdate = false; }
void SysScriptError() {}

void SysSaveWaitStep() {}
bool SysSaveFormat() { return true; }
int SysSaveMount() { return 0; }
bool SysSaveUnmount() { return true; }

int64_t SysGetTime() { return static_cast<int64_t>(std::time(nullptr)); }


namespace {

std::mutex g_sinkLock;
std::function<void(const char*)> g_sink;

// Whether a debugger (any tracer) is attached to this process.
bool DebuggerAttached() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The 10 is the length of "TracerPid:"; strtol skips the blank after it, and a pid of 0 means
    // no tracer.
    if (line.compare(0, 10, "TracerPid:") == 0) return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
  }
  return false;
}

}  // namespace

void SysSetDebugOutputSink(std::function<void(const char*)> sink) {
  std::lock_guard<std::mutex> hold(g_sinkLock);
  g_sink = std::move(sink);
}

void SysOutputDebugString(const char* text) {
  {
    std::lock_guard<std::mutex> hold(g_sinkLock);
    if (g_sink) {
      // The sink runs with g_sinkLock held, so it must not call SysOutputDebugString or
      // SysSetDebugOutputSink itself: the mutex is not recursive.
      g_sink(text);
      return;
    }
  }
  // Looked up once, at the first call that finds no sink; the answer then holds for the rest of
  // the process.
  static const bool attached = DebuggerAttached();
  if (attached) std::fputs(text, stderr);
}

void SysDebugPuts(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
  SysOutputDebugString(text);
}

void SysDebugPrintf(const char* format, ...) {
  char text[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Through the UTF-16 string and back: damaged UTF-8 reaches the console as
  // U+FFFD, the console itself takes UTF-8.
  SysDebugPuts(CUnicodeString(text).toUTF8().c_str());
}
