// Fixture builders of the screens' data tables, written in the
// relocatable-block source form of tools/sir and assembled by it: the
// documents table ("etc/file.dat") and the chart's four tables.  Texts are
// written with `str` (bytes as given, so Shift-JIS escapes pass through).
#pragma once

#include <string>
#include <vector>

#include "sir/sir_source.h"

namespace qdtest {

// A quoted `str` operand with '"' and '\' escaped and other bytes as they are.
inline std::string SirText(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c >= 0x80 || c < 0x20) {
      static const char* hex = "0123456789ABCDEF";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
      continue;
    }
    out += static_cast<char>(c);
  }
  return out + "\"";
}

struct FileDocSource {
  std::string flag, title, picture, platform;
  std::vector<std::string> hints;
};

// "etc/file.dat": 40-byte records of five references (each 8 bytes once the
// "SIR0" block is relocated).
inline std::string FileDatSource(const std::vector<FileDocSource>& docs) {
  std::string src = "root t\nt:\n", data;
  for (size_t i = 0; i < docs.size(); ++i) {
    const std::string n = std::to_string(i);
    src += "ptr f" + n + "\nptr t" + n + "\nptr p" + n + "\nptr g" + n + "\nptr h" + n + "\n";
    const FileDocSource& d = docs[i];
    data += "f" + n + ":\nstr " + SirText(d.flag) + "\nt" + n + ":\nstr " + SirText(d.title) + "\np" + n + ":\nstr " +
            SirText(d.picture) + "\ng" + n + ":\nstr " + SirText(d.platform) + "\nalign 4\nh" + n + ":\n";
    for (size_t k = 0; k < d.hints.size(); ++k) data += "ptr l" + n + "_" + std::to_string(k) + "\n";
    data += "null\n";
    for (size_t k = 0; k < d.hints.size(); ++k)
      data += "l" + n + "_" + std::to_string(k) + ":\nstr " + SirText(d.hints[k]) + "\n";
  }
  src += "null\nzero 32\n";
  return src + data;
}

inline std::string FileDatBytes(const std::vector<FileDocSource>& docs) {
  return sirtool::AssembleSirBlock(FileDatSource(docs), sirtool::SirFormat::kSir0);
}

}  // namespace qdtest
