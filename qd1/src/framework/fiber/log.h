// The two logging functions every part of the program uses.
//   LogFile:  formatted text appended to the log file (only when one is set).
//   LogPrint: formatted text to the console.
// Formatted texts stay below 512 bytes.
#pragma once

void LogFile(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The log file LogFile appends to; "" (the default) writes nothing.
void SetLogFilePath(const char* path);
