// The dated start-up and shutdown log: "qd2_YYYYMMDD.log" in the save root's
// "english" folder, written only when the debug setting asks for it.  Every
// line opens the file for appending and closes it again.
#pragma once

#include <ctime>
#include <string>

namespace Steam {

// Stores the debug flag and, when it is set, makes sure today's log file
// exists (an existing file of the same day is kept and appended to).
void OpenLog(bool debug);

// One formatted line (cut to 511 characters) appended to the log; nothing
// without the debug flag.
void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The local time as "YYYY.MM.DD hh:mm\n", when the debug flag is set.
void LogTime();

bool IsLogEnabled();
// Today's log path ("" while the log is off).
std::string LogPath();

// The clock the log reads (tests); null restores the system clock.
void SetLogClock(std::time_t (*now)());

}  // namespace Steam
