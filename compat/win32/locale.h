// Locale codes of the system's default locale, from LC_ALL / LC_MESSAGES /
// LANG: the country calling code and the hexadecimal language identifier
// (English "1" and "0409" unless the locale names Japanese: "81" and "0411").
#pragma once

#include "win32/types.h"

using LCID = DWORD;
using LCTYPE = DWORD;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCTYPE LOCALE_ILANGUAGE = 0x0001;
constexpr LCTYPE LOCALE_ICOUNTRY = 0x0005;

// Writes the text of `type` into `buffer`; answers the characters written
// including the terminator, or 0 (unknown type, buffer too small).
int GetLocaleInfoA(LCID locale, LCTYPE type, char* buffer, int size);
