// The build identifier of a crash dump, made from the compiler's build date.
#pragma once

// For a compiler date "Mmm dd yyyy" (a day below 10 padded with a blank):
// year * 10000 + month * 100 + day; an unknown month counts 0.
long BuildIdFromDate(const char* date);
