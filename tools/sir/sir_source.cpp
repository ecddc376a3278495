/*
 * Assembles the text form in one pass. Each line goes with its number to the Assembler, which
 * splits it into tokens, binds a leading label and turns the directive into SirWriter calls. A
 * label comes into being at its first mention, so a pointer may name a record further down. Finish
 * must come after the last line: it checks that the names used were bound, then lets the writer
 * resolve the pointers.
 */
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

#include "sir/source_tokens.h"
#include "texttable/sjis.h"

namespace sirtool {
namespace {

// A name cannot hold '+' or '-', which is what lets Pointer cut an addend off at the first sign.
bool IsName(const std::string& s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.')) return false;
  }
  return true;
}

class Assembler {
 public:
  // The first mention, be it a pointer, the root or the binding itself, makes an unbound label;
  // later mentions get the same one.
  SirWriter::Label LabelNamed(const std::string& name) {
    auto it = labels_.find(name);
    if (it != labels_.end()) return it->second;
    SirWriter::Label l = w_.NewLabel();
    labels_[name] = l;
    return l;
  }

  void Line(const std::string& text, int lineNo) {
    std::vector<Token> tok = TokenizeLine(text, lineNo);
    if (tok.empty()) return;
    const std::string& op = tok[0].text;
    if (!tok[0].quoted && op.size() > 1 && op.back() == ':' && IsName(op.substr(0, op.size() - 1))) {
      const std::string name = op.substr(0, op.size() - 1);
      // The writer's Bind would simply replace the offset, so a second binding has to be caught
      // here.
      if (!bound_.insert({name, lineNo}).second) FailLine(lineNo, "label '" + name + "' bound twice");
      w_.Bind(LabelNamed(name));
      // op refers into tok and must not be used after this erase; the directive is read afresh
      // below.
      tok.erase(tok.begin());
      if (tok.empty()) return;
    }
    const std::string dir = tok[0].text;
    std::vector<Token> args(tok.begin() + 1, tok.end());
    // With true at least one argument is required, with false none may be given.
    auto needArgs = [&](bool some) {
      if (some ? args.empty() : !args.empty()) FailLine(lineNo, "wrong arguments for '" + dir + "'");
    };
    if (dir == "u8") {
      needArgs(true);
      // The range covers signed and unsigned spellings: -1 and 255 both store the byte FF.
      for (auto& a : args) w_.U8(static_cast<uint8_t>(TokenInteger(a, lineNo, -128, 0xFF)));
    } else if (dir == "u16") {
      needArgs(true);
      for (auto& a : args) w_.U16(static_cast<uint16_t>(TokenInteger(a, lineNo, -32768, 0xFFFF)));
    } else if (dir == "u32" || dir == "i32") {
      needArgs(true);
      for (auto& a : args) w_.U32(static_cast<uint32_t>(TokenInteger(a, lineNo, INT32_MIN, UINT32_MAX)));
    } else if (dir == "f32") {
      needArgs(true);
      for (auto& a : args) {
        char* end = nullptr;
        float f = std::strtof(a.text.c_str(), &end);
        // strtof stops at the first character it cannot use, so "1.5x" leaves *end at 'x' and is
        // refused.
        if (a.quoted || a.text.empty() || *end) FailLine(lineNo, "bad number '" + a.text + "'");
        w_.F32(f);
      }
    } else if (dir == "ptr") {
      needArgs(true);
      for (auto& a : args) Pointer(a, lineNo);
    } else if (dir == "null") {
      needArgs(false);
      w_.Null();
    } else if (dir == "str" || dir == "sjis") {
      if (args.size() != 1 || !args[0].quoted) FailLine(lineNo, "'" + dir + "' takes one quoted string");
      if (dir == "str") {
        w_.Str(args[0].text);
      } else {
        try {
          // A failed conversion is reported again through FailLine so that the message names the
          // source line.
          w_.Str(texttable::Utf8ToSjis(args[0].text));
        } catch (const std::exception& e) {
          FailLine(lineNo, e.what());
        }
      }
    } else if (dir == "bytes") {
      needArgs(true);
      for (auto& a : args) {
        if (a.quoted || a.text.size() != 2 || HexDigit(a.text[0]) < 0 || HexDigit(a.text[1]) < 0) {
          FailLine(lineNo, "bad byte '" + a.text + "'");
        }
        // For example "1f" gives 1 * 16 + 15 = 31.
        w_.U8(static_cast<uint8_t>(HexDigit(a.text[0]) * 16 + HexDigit(a.text[1])));
      }
    } else if (dir == "zero") {
      if (args.size() != 1) FailLine(lineNo, "'zero' takes a count");
      w_.Zero(static_cast<uint32_t>(TokenInteger(args[0], lineNo, 0, 1 << 24)));
    } else if (dir == "align") {
      if (args.size() != 1) FailLine(lineNo, "'align' takes an alignment");
      w_.Align(static_cast<uint32_t>(TokenInteger(args[0], lineNo, 1, 4096)));
    } else if (dir == "root") {
      if (args.size() != 1 || !IsName(args[0].text)) FailLine(lineNo, "'root' takes a label");
      rootLine_ = lineNo;
      // A later root line replaces an earlier one. The name also goes into used_, so a root that
      // is never bound is reported at its line.
      w_.Root(LabelNamed(args[0].text));
      used_.insert({args[0].text, lineNo});
    } else {
      FailLine(lineNo, "unknown directive '" + dir + "'");
    }
  }

  std::string Finish(SirFormat format, bool padded) {
    // This check runs before the writer's own because the writer knows labels only by index, while
    // used_ still has the name and a line to report.
    for (const auto& [name, line] : used_) {
      if (!bound_.count(name)) FailLine(line, "label '" + name + "' is never bound");
    }
    try {
      return w_.Finish(format, padded);
    } catch (const std::logic_error& e) {
      FailLine(rootLine_, e.what());
    }
  }

 private:
  // Splits "table-4" into the name "table" and the addend -4. The digits are read as 0 to
  // INT32_MAX, so the negated value still fits the int32_t passed to Ptr.
  void Pointer(const Token& a, int lineNo) {
    if (a.quoted) FailLine(lineNo, "label expected");
    std::string name = a.text;
    long long addend = 0;
    size_t sign = name.find_first_of("+-");
    if (sign != std::string::npos) {
      Token n{name.substr(sign + 1), false};
      addend = TokenInteger(n, lineNo, 0, INT32_MAX);
      if (name[sign] == '-') addend = -addend;
      name.resize(sign);
    }
    if (!IsName(name)) FailLine(lineNo, "label expected, got '" + a.text + "'");
    used_.insert({name, lineNo});
    w_.Ptr(LabelNamed(name), static_cast<int32_t>(addend));
  }

  SirWriter w_;
  std::map<std::string, SirWriter::Label> labels_;
  // Name to line number in both maps. insert keeps an existing entry, so used_ holds the line of
  // the first use.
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
