/*
 * Splits one source line into tokens and reads numbers out of them, scanning left to right with a
 * single index and keeping no state between lines. Bad input in either step leaves through the
 * same exception helper, which puts the caller's line number in the message.
 */
#include "sir/source_tokens.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace sirtool {

[[noreturn]] void FailLine(int line, const std::string& what) {
  throw std::runtime_error("line " + std::to_string(line) + ": " + what);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<Token> TokenizeLine(const std::string& line, int lineNo) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      Token t;
      t.quoted = true;
      ++i;
      for (;;) {
        if (i >= line.size()) FailLine(lineNo, "unterminated string");
        char d = line[i++];
        if (d == '"') break;
        if (d != '\\') {
          t.text += d;
          continue;
        }
        if (i >= line.size()) FailLine(lineNo, "unterminated string");
        char e = line[i++];
        switch (e) {
          case 'n': t.text += '\n'; break;
          case 'r': t.text += '\r'; break;
          case 't': t.text += '\t'; break;
          case '\\': t.text += '\\'; break;
          case '"': t.text += '"'; break;
          case 'x': {
            // Here i stands on the first digit, and a missing or non-hex digit counts as -1, so an
            // escape cut short fails instead of reading past the line. For \x41, hi is 4 and lo is
            // 1, giving byte 65.
            int hi = i < line.size() ? HexDigit(line[i]) : -1;
            int lo = i + 1 < line.size() ? HexDigit(line[i + 1]) : -1;
            if (hi < 0 || lo < 0) FailLine(lineNo, "bad \\x escape");
            t.text += static_cast<char>(hi * 16 + lo);
            t.escapedBytes = true;
            i += 2;
            break;
          }
          default: FailLine(lineNo, std::string("unknown escape \\") + e);
        }
      }
      tokens.push_back(t);
    } else {
      size_t e = i;
      // A quote or '#' ends a word even without a blank before it: ab"c d" gives the word ab and
      // then a quoted token, and ab#c gives only ab.
      while (e < line.size() && line[e] != ' ' && line[e] != '\t' && line[e] != '\r' && line[e] != '#' &&
             line[e] != '"') {
        ++e;
      }
      tokens.push_back({line.substr(i, e - i), false});
      i = e;
    }
  }
  return tokens;
}

long long TokenInteger(const Token& t, int lineNo, long long lo, long long hi) {
  if (t.quoted || t.text.empty()) FailLine(lineNo, "number expected");
  char* end = nullptr;
  // strtoll sets errno on overflow but never clears it, so an old error would reject a good
  // number. Base 0 also reads a leading 0 as octal: 010 is 8, and 09 fails because parsing stops
  // at the 9.
  errno = 0;
  long long v = std::strtoll(t.text.c_str(), &end, 0);
  if (*end || errno || v < lo || v > hi) FailLine(lineNo, "bad number '" + t.text + "'");
  return v;
}

}  // namespace sirtool
