/*
 * Builds the starting guide block and tests loaded ones by field ranges or byte by byte.
 */
#include "game/guide/guide_data.h"

#include <cstring>

GuideData InitialGuideData() {
  GuideData d;
  // Clearing the whole block also zeroes the reserved bytes, which are saved with the rest.
  std::memset(&d, 0, sizeof d);
  d.enabled = 1;
  d.allowed = 1;
  d.circles = 1;
  d.menuCursor = 2;
  return d;
}

bool GuideDataValid(const GuideData& d) {
  if (d.menuCursor < 2 || d.menuCursor > 7) return false;
  if (d.moveIconIndex < 0 || d.moveIconIndex > 2) return false;
  if (!std::memchr(d.moveIconText, '\0', sizeof d.moveIconText)) return false;
  return d.slide >= 0 && d.slide <= 88;
}

bool GuideDataEmpty(const GuideData& d) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&d);
  for (std::size_t i = 0; i < sizeof d; ++i)
    if (bytes[i]) return false;
  return true;
}
