/*
 * Answers two locale queries with fixed texts, chosen by whether the environment names Japanese.
 */
#include "win32/locale.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

bool SystemLocaleIsJapanese() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    // The first non-empty variable decides: LC_ALL=en_US with LANG=ja_JP is not Japanese.
    if (v && *v) return std::strncmp(v, "ja", 2) == 0;
  }
  return false;
}

}  // namespace

int GetLocaleInfoA(LCID, LCTYPE type, char* buffer, int size) {
  const bool ja = SystemLocaleIsJapanese();
  const char* text = nullptr;
  if (type == LOCALE_ICOUNTRY) text = ja ? "81" : "1";
  if (type == LOCALE_ILANGUAGE) text = ja ? "0411" : "0409";
  if (!text || !buffer) return 0;
  // Counts the terminator, so "0411" needs 5.
  const int need = static_cast<int>(std::strlen(text)) + 1;
  if (size < need) return 0;
  std::memcpy(buffer, text, static_cast<size_t>(need));
  return need;
}
