/*
 * Formats each message into a fixed buffer, cutting longer text, and sends it to the log file or
 * the console.
 */
#include "framework/fiber/log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace {
std::mutex g_pathMutex;
std::string g_path;
}  // namespace

void SetLogFilePath(const char* path) {
  std::lock_guard<std::mutex> lock(g_pathMutex);
  g_path = path ? path : "";
}

void LogFile(const char* format, ...) {
  // Copying the path keeps the lock away from the file work below.
  std::string path;
  {
    std::lock_guard<std::mutex> lock(g_pathMutex);
    path = g_path;
  }
  if (path.empty()) return;
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // Closing after each message hands the text to the system even if the program dies next.
  if (FILE* f = std::fopen(path.c_str(), "a")) {
    std::fputs(buffer, f);
    std::fclose(f);
  }
}

void LogPrint(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  std::printf("%s", buffer);
  std::fflush(stdout);
}
