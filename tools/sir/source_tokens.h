// Tokens of one line of the builders' text sources: words split at blanks,
// double-quoted strings with the escapes \n \r \t \\ \" and \xNN, and a '#'
// outside quotes ending the line.
#pragma once

#include <string>
#include <vector>

namespace sirtool {

struct Token {
  std::string text;
  bool quoted = false;
  bool escapedBytes = false;  // a \xNN escape put a raw byte into the text
};

// Throws std::runtime_error("line N: ...").
[[noreturn]] void FailLine(int line, const std::string& what);
int HexDigit(char c);
std::vector<Token> TokenizeLine(const std::string& line, int lineNo);
// An integer token (C notation: 0x.. hex) within [lo, hi].
long long TokenInteger(const Token& t, int lineNo, long long lo, long long hi);

}  // namespace sirtool
