/*
 * Turns a compiler date into one sortable number: "Jan  5 2024" becomes 20240105, and a null date
 * gives 0.
 */
#include "build_id/build_id.h"

#include <cstdio>
#include <cstring>

long BuildIdFromDate(const char* date) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (!date) return 0;
  long month = 0;
  for (int m = 0; m < 12; ++m) {
    if (std::strncmp(date, kMonths[m], 3) == 0) {
      month = m + 1;
      break;
    }
  }
  long day = 0, year = 0;
  // The length test keeps date + 3 inside the string.
  if (std::strlen(date) >= 4) std::sscanf(date + 3, "%ld %ld", &day, &year);
  return year * 10000 + month * 100 + day;
}
