// Conversion between UTF-8 and Shift-JIS (code page 932) for the data
// builders and their tests: sources stay in UTF-8, data is written in the
// game's encoding.
#pragma once

#include <string>

namespace texttable {

// Throws std::runtime_error when a character has no code in the target set.
std::string Utf8ToSjis(const std::string& utf8);
std::string SjisToUtf8(const std::string& sjis);

}  // namespace texttable
