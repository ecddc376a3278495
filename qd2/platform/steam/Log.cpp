/*
 * Appends text to a dated file while a debug flag is set, with one mutex guarding the flag and the
 * path. OpenLog takes the folder from SaveRoot() once, so the save root must be resolved before
 * it; later writes reuse that path even after midnight.
 */
#include "Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "SavePath.h"

namespace Steam {
namespace {

std::mutex g_lock;
bool g_debug = false;
std::string g_path;
std::time_t (*g_clock)() = nullptr;

std::tm LocalNow() {
  std::time_t now = g_clock ? g_clock() : std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

void Append(const char* text) {
  // The flag is read again under the lock, since OpenLog may have switched the log off after the
  // caller's IsLogEnabled() check.
  std::lock_guard<std::mutex> hold(g_lock);
  if (!g_debug) return;
  if (std::FILE* f = std::fopen(g_path.c_str(), "a")) {
    std::fputs(text, f);
    std::fclose(f);
  }
}

}  // namespace

void SetLogClock(std::time_t (*now)()) { g_clock = now; }

void OpenLog(bool debug) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_debug = debug;
  g_path.clear();
  if (!debug) return;
  std::tm t = LocalNow();
  char name[64];
  std::snprintf(name, sizeof name, "english/qd2_%04d%02d%02d.log", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday);
  g_path = SaveRoot() + name;
  // Trying "r" first keeps the day's earlier lines; "w" would empty an existing file.
  std::FILE* f = std::fopen(g_path.c_str(), "r");
  if (!f) f = std::fopen(g_path.c_str(), "w");
  if (f) std::fclose(f);
}

void LogPrintf(const char* format, ...) {
  if (!IsLogEnabled()) return;
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  Append(line);
}

void LogTime() {
  if (!IsLogEnabled()) return;
  std::tm t = LocalNow();
  char line[64];
  std::snprintf(line, sizeof line, "%04d.%02d.%02d %02d:%02d\n", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min);
  Append(line);
}

bool IsLogEnabled() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_debug;
}

std::string LogPath() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_path;
}

}  // namespace Steam
