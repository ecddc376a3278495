#include "sir/sir_source.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "texttable/sjis.h"

namespace sirtool {
namespace {

struct Token {
  std::string text;
  bool quoted = false;
};

[[noreturn]] void Fail(int line, const std::string& what) {
  throw std::runtime_error("line " + std::to_string(line) + ": " + what);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<Token> Tokenize(const std::string& line, int lineNo) {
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
        if (i >= line.size()) Fail(lineNo, "unterminated string");
        char d = line[i++];
        if (d == '"') break;
        if (d != '\\') {
          t.text += d;
          continue;
        }
        if (i >= line.size()) Fail(lineNo, "unterminated string");
        char e = line[i++];
        switch (e) {
          case 'n': t.text += '\n'; break;
          case 'r': t.text += '\r'; break;
          case 't': t.text += '\t'; break;
          case '\\': t.text += '\\'; break;
          case '"': t.text += '"'; break;
          case 'x': {
            int hi = i < line.size() ? HexDigit(line[i]) : -1;
            int lo = i + 1 < line.size() ? HexDigit(line[i + 1]) : -1;
            if (hi < 0 || lo < 0) Fail(lineNo, "bad \\x escape");
            t.text += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
          }
          default: Fail(lineNo, std::string("unknown escape \\") + e);
        }
      }
      tokens.push_back(t);
    } else {
      size_t e = i;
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

bool IsName(const std::string& s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.')) return false;
  }
  return true;
}

long long Number(const Token& t, int lineNo, long long lo, long long hi) {
  if (t.quoted || t.text.empty()) Fail(lineNo, "number expected");
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(t.text.c_str(), &end, 0);
  if (*end || errno || v < lo || v > hi) Fail(lineNo, "bad number '" + t.text + "'");
  return v;
}

class Assembler {
 public:
  SirWriter::Label LabelNamed(const std::string& name) {
    auto it = labels_.find(name);
    if (it != labels_.end()) return it->second;
    SirWriter::Label l = w_.NewLabel();
    labels_[name] = l;
    return l;
  }

  void Line(const std::string& text, int lineNo) {
    std::vector<Token> tok = Tokenize(text, lineNo);
    if (tok.empty()) return;
    const std::string& op = tok[0].text;
    if (!tok[0].quoted && op.size() > 1 && op.back() == ':' && IsName(op.substr(0, op.size() - 1))) {
      const std::string name = op.substr(0, op.size() - 1);
      if (!bound_.insert({name, lineNo}).second) Fail(lineNo, "label '" + name + "' bound twice");
      w_.Bind(LabelNamed(name));
      tok.erase(tok.begin());
      if (tok.empty()) return;
    }
    const std::string dir = tok[0].text;
    std::vector<Token> args(tok.begin() + 1, tok.end());
    auto needArgs = [&](bool some) {
      if (some ? args.empty() : !args.empty()) Fail(lineNo, "wrong arguments for '" + dir + "'");
    };
    if (dir == "u8") {
      needArgs(true);
      for (auto& a : args) w_.U8(static_cast<uint8_t>(Number(a, lineNo, -128, 0xFF)));
    } else if (dir == "u16") {
      needArgs(true);
      for (auto& a : args) w_.U16(static_cast<uint16_t>(Number(a, lineNo, -32768, 0xFFFF)));
    } else if (dir == "u32" || dir == "i32") {
      needArgs(true);
      for (auto& a : args) w_.U32(static_cast<uint32_t>(Number(a, lineNo, INT32_MIN, UINT32_MAX)));
    } else if (dir == "f32") {
      needArgs(true);
      for (auto& a : args) {
        char* end = nullptr;
        float f = std::strtof(a.text.c_str(), &end);
        if (a.quoted || a.text.empty() || *end) Fail(lineNo, "bad number '" + a.text + "'");
        w_.F32(f);
      }
    } else if (dir == "ptr") {
      needArgs(true);
      for (auto& a : args) Pointer(a, lineNo);
    } else if (dir == "null") {
      needArgs(false);
      w_.Null();
    } else if (dir == "str" || dir == "sjis") {
      if (args.size() != 1 || !args[0].quoted) Fail(lineNo, "'" + dir + "' takes one quoted string");
      if (dir == "str") {
        w_.Str(args[0].text);
      } else {
        try {
          w_.Str(texttable::Utf8ToSjis(args[0].text));
        } catch (const std::exception& e) {
          Fail(lineNo, e.what());
        }
      }
    } else if (dir == "bytes") {
      needArgs(true);
      for (auto& a : args) {
        if (a.quoted || a.text.size() != 2 || HexDigit(a.text[0]) < 0 || HexDigit(a.text[1]) < 0) {
          Fail(lineNo, "bad byte '" + a.text + "'");
        }
        w_.U8(static_cast<uint8_t>(HexDigit(a.text[0]) * 16 + HexDigit(a.text[1])));
      }
    } else if (dir == "zero") {
      if (args.size() != 1) Fail(lineNo, "'zero' takes a count");
      w_.Zero(static_cast<uint32_t>(Number(args[0], lineNo, 0, 1 << 24)));
    } else if (dir == "align") {
      if (args.size() != 1) Fail(lineNo, "'align' takes an alignment");
      w_.Align(static_cast<uint32_t>(Number(args[0], lineNo, 1, 4096)));
    } else if (dir == "root") {
      if (args.size() != 1 || !IsName(args[0].text)) Fail(lineNo, "'root' takes a label");
      rootLine_ = lineNo;
      w_.Root(LabelNamed(args[0].text));
      used_.insert({args[0].text, lineNo});
    } else {
      Fail(lineNo, "unknown directive '" + dir + "'");
    }
  }

  std::string Finish(SirFormat format, bool padded) {
    for (const auto& [name, line] : used_) {
      if (!bound_.count(name)) Fail(line, "label '" + name + "' is never bound");
    }
    try {
      return w_.Finish(format, padded);
    } catch (const std::logic_error& e) {
      Fail(rootLine_, e.what());
    }
  }

 private:
  void Pointer(const Token& a, int lineNo) {
    if (a.quoted) Fail(lineNo, "label expected");
    std::string name = a.text;
    long long addend = 0;
    size_t sign = name.find_first_of("+-");
    if (sign != std::string::npos) {
      Token n{name.substr(sign + 1), false};
      addend = Number(n, lineNo, 0, INT32_MAX);
      if (name[sign] == '-') addend = -addend;
      name.resize(sign);
    }
    if (!IsName(name)) Fail(lineNo, "label expected, got '" + a.text + "'");
    used_.insert({name, lineNo});
    w_.Ptr(LabelNamed(name), static_cast<int32_t>(addend));
  }

  SirWriter w_;
  std::map<std::string, SirWriter::Label> labels_;
  std::map<std::string, int> bound_;
  std::map<std::string, int> used_;
  int rootLine_ = 0;
};

}  // namespace

std::string AssembleSirBlock(const std::string& source, SirFormat format, bool padded) {
  Assembler a;
  std::istringstream in(source);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) a.Line(line, ++lineNo);
  return a.Finish(format, padded);
}

}  // namespace sirtool
