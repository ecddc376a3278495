// Logging for the whole program.  LogFile appends to the dated log file
// ("qd1_YYYYMMDD.log" in the save folder), which exists only when the program
// was started with the debug option; LogPrint goes to the debugger output and
// the console.  Texts are formatted into 512 bytes; longer texts are cut.
// Any thread or fiber may log.
#pragma once

#include <ctime>
#include <string>

#define QD1_PRINTF(f, a) __attribute__((format(printf, f, a)))

// With `debug` set, names the log file after the local date and creates it
// when missing; without, the log stays off.
void StartLogFile(bool debug);

// Turns the log file off again (end of the run).
void StopLogFile();

// The log file's path, "" while the log is off.
const std::string& LogFilePath();

void LogFile(const char* format, ...) QD1_PRINTF(1, 2);
void LogPrint(const char* format, ...) QD1_PRINTF(1, 2);

// LogFile "YYYY.MM.DD hh:mm\n" with the local date and time.
void LogTimeStamp();

// Formats into `out` (at most 511 characters).
void FormatString(std::string& out, const char* format, ...) QD1_PRINTF(2, 3);

// The debugger output: written to standard error when QD_DEBUG_OUTPUT is set
// in the environment, and handed to the observer, if any.
void DebugOutput(const char* text);
void SetDebugOutputObserver(void (*observer)(const char* text));

// The clock behind the log's date and time stamps (time() by default).
void SetLogClock(std::time_t (*clock)());
