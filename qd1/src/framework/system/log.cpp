/*
 * Formats log texts in a fixed stack buffer and sends them to the dated file, the console or the
 * debugger output. The stored path doubles as the switch: StartLogFile sets it, StopLogFile clears
 * it, and file logging does nothing while it is empty. The file is opened and closed again for
 * each text, so no handle is held between calls.
 */
#include "framework/system/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "framework/system/save_folder.h"

namespace {

constexpr size_t kLineBuffer = 512;

std::string g_logPath;
std::atomic<void (*)(const char*)> g_debugObserver{nullptr};
std::atomic<std::time_t (*)()> g_clock{nullptr};

std::tm LocalNow() {
  auto clock = g_clock.load();
  std::time_t now = clock ? clock() : std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm;
}

void FormatInto(char (&buf)[kLineBuffer], const char* format, va_list args) {
  // A longer text is cut to 511 characters plus the terminator; a negative result is a formatting
  // error and gives an empty text.
  int n = std::vsnprintf(buf, sizeof buf, format, args);
  if (n < 0) buf[0] = '\0';
}

void AppendToLog(const char* text) {
  if (g_logPath.empty()) return;
  if (std::FILE* f = std::fopen(g_logPath.c_str(), "a")) {
    std::fputs(text, f);
    std::fclose(f);
  }
}

}  // namespace

void StartLogFile(bool debug) {
  if (!debug) return;
  const std::tm tm = LocalNow();
  char name[64];
  std::snprintf(name, sizeof name, "qd1_%04d%02d%02d.log", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday);
  // The path is fixed here, so the save folder must be set up first, and a run past midnight stays
  // in the same file.
  g_logPath = SaveFilePath(name);
  std::FILE* f = std::fopen(g_logPath.c_str(), "r");
  if (!f) f = std::fopen(g_logPath.c_str(), "w");
  if (f) std::fclose(f);
}

void StopLogFile() { g_logPath.clear(); }

const std::string& LogFilePath() { return g_logPath; }

void LogFile(const char* format, ...) {
  if (g_logPath.empty()) return;
  char buf[kLineBuffer];
  va_list args;
  va_start(args, format);
  FormatInto(buf, format, args);
  va_end(args);
  AppendToLog(buf);
}

void LogPrint(const char* format, ...) {
  char buf[kLineBuffer];
  va_list args;
  va_start(args, format);
  FormatInto(buf, format, args);
  va_end(args);
  DebugOutput(buf);
  std::printf("%s", buf);
  std::fflush(stdout);
}

void LogTimeStamp() {
  const std::tm tm = LocalNow();
  LogFile("%04d.%02d.%02d %02d:%02d\n", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
          tm.tm_min);
}

void FormatString(std::string& out, const char* format, ...) {
  char buf[kLineBuffer];
  va_list args;
  va_start(args, format);
  FormatInto(buf, format, args);
  va_end(args);
  // Copied only after formatting, so an argument may point into `out` itself.
  out = buf;
}

void DebugOutput(const char* text) {
  // The environment is read once, at the first call; an empty value counts as unset.
  static const bool toStderr = [] {
    const char* v = std::getenv("QD_DEBUG_OUTPUT");
    return v && *v;
  }();
  if (toStderr) std::fputs(text, stderr);
  if (auto observer = g_debugObserver.load()) observer(text);
}

void SetDebugOutputObserver(void (*observer)(const char*)) { g_debugObserver = observer; }

void SetLogClock(std::time_t (*clock)()) { g_clock = clock; }
