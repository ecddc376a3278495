/*
 * Turns line-based text into binary SIR blocks, scripts through ScriptAssembler and message lists
 * through BuildMessages. For a script, Line appends command bytes to code_ at once but leaves
 * zeros where a mark's distance or a symbol index belongs, noting the place in jumps_ or uses_.
 * Finish fills those places and then lays out code, root, labels, symbols and names, so it has to
 * run after the last Line. Messages are collected first and written as fixed records followed by
 * their strings.
 */
#include "fsb/fsb_assembler.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "dorvane/fsb_format.h"
#include "fsb/fsb_mnemonics.h"
#include "sir/sir_writer.h"
#include "sir/source_tokens.h"
#include "texttable/sjis.h"

namespace fsbtool {
namespace {

using sirtool::FailLine;
using sirtool::Token;

// Unquoted trailing commas become tokens of their own (call arguments).
std::vector<Token> SplitCommas(std::vector<Token> in) {
  // Takes one comma off the end of a token, so "a," becomes "a" and ","; a comma standing alone is
  // kept, and one inside a token, as in "a,b", is not split.
  std::vector<Token> out;
  for (Token& t : in) {
    if (!t.quoted && t.text.size() > 1 && t.text.back() == ',') {
      t.text.pop_back();
      out.push_back(t);
      out.push_back({",", false, false});
    } else {
      out.push_back(t);
    }
  }
  return out;
}

// A name in the data's encoding.
std::string NameBytes(const Token& t, int line) {
  if (t.escapedBytes) return t.text;
  try {
    return texttable::Utf8ToSjis(t.text);
  } catch (const std::exception& e) {
    FailLine(line, e.what());
  }
}

// Sorts the operand of push by its first characters: "-.5" and "12x" both pass as numbers, and
// Fixed then rejects "12x". A quoted "12" stays a symbol name.
bool LooksNumeric(const Token& t) {
  if (t.quoted || t.text.empty()) return false;
  size_t i = (t.text[0] == '-' || t.text[0] == '+') ? 1 : 0;
  return i < t.text.size() && ((t.text[i] >= '0' && t.text[i] <= '9') || t.text[i] == '.');
}

// Scales by 1024 and rounds to the nearest step: 1.5 gives 1536 and 0.001 gives 1. errno is
// cleared first because strtod sets it on a range error but does not reset it.
int32_t Fixed(const Token& t, int line) {
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(t.text.c_str(), &end);
  if (*end || errno) FailLine(line, "bad number '" + t.text + "'");
  double raw = std::round(v * 1024.0);
  if (raw < INT32_MIN || raw > INT32_MAX) FailLine(line, "number out of range '" + t.text + "'");
  return static_cast<int32_t>(raw);
}

struct LabelEntry {
  std::string name;
  uint32_t code;  // offset in the code
};

// Holds the state of one script. Jumps may name marks further down, and symbol numbers depend on
// the full sorted set.
class ScriptAssembler {
 public:
  explicit ScriptAssembler(std::string name) : scriptName_(std::move(name)) {}

  void Line(const std::string& text, int line) {
    std::vector<Token> tok = SplitCommas(sirtool::TokenizeLine(text, line));
    if (tok.empty()) return;
    const std::string op = tok[0].text;
    std::vector<Token> args(tok.begin() + 1, tok.end());
    // A mark stands alone on its line: "loop:" binds "loop" to the current offset, and a second
    // binding is an error.
    if (!tok[0].quoted && op.size() > 1 && op.back() == ':' && args.empty() && op[0] != ':') {
      const std::string mark = op.substr(0, op.size() - 1);
      if (!marks_.emplace(mark, Here()).second) FailLine(line, "mark '" + mark + "' bound twice");
      return;
    }
    auto argCount = [&](size_t lo, size_t hi) {
      if (args.size() < lo || args.size() > hi) FailLine(line, "wrong operands for '" + op + "'");
    };
    if (op == "script") {
      argCount(1, 1);
      scriptName_ = NameBytes(args[0], line);
    } else if (op == "datarange") {
      argCount(2, 2);
      dataStart_ = static_cast<uint32_t>(sirtool::TokenInteger(args[0], line, 0, UINT32_MAX));
      dataSize_ = static_cast<uint32_t>(sirtool::TokenInteger(args[1], line, 0, UINT32_MAX));
    } else if (op == "symbol") {
      argCount(1, 1);
      symbols_.insert(NameBytes(args[0], line));
    } else if (op == "label") {
      argCount(1, 1);
      const std::string name = NameBytes(args[0], line);
      // The plain entry comes directly before the prefixed one; the disassembler looks for this
      // order to print the pair as one label statement.
      labels_.push_back({name, Here()});
      labels_.push_back({fsb::kRequestLabelPrefix + name, Here()});
    } else if (op == "entry") {
      argCount(1, 1);
      labels_.push_back({NameBytes(args[0], line), Here()});
    } else if (op == "bytes") {
      argCount(1, SIZE_MAX);
      for (const Token& a : args) {
        if (a.quoted || a.text.size() != 2 || sirtool::HexDigit(a.text[0]) < 0 ||
            sirtool::HexDigit(a.text[1]) < 0) {
          FailLine(line, "bad byte '" + a.text + "'");
        }
        Byte(sirtool::HexDigit(a.text[0]) * 16 + sirtool::HexDigit(a.text[1]));
      }
    } else if (op == "push") {
      argCount(1, 2);
      Push(args, line);
    } else if (op == "call") {
      Call(args, line);
    } else if (op == "return") {
      argCount(0, 2);
      // Expands to a push of "?4" with the empty member, a push of the operand, assign and pop, so
      // both names join the symbol table even if the source does not write them.
      if (!args.empty()) {
        Byte(fsb::kOpPush);
        Byte(fsb::kPushSymbol);
        Symbol("?4", line);
        Symbol("", line);
        Push(args, line);
        Byte(fsb::kOpAssign);
        Byte(fsb::kOpPop);
      }
      Byte(fsb::kOpReturn);
    } else if (uint8_t cmd = CommandOf(op)) {
      Command(cmd, args, line);
    } else {
      FailLine(line, "unknown statement '" + op + "'");
    }
  }

  std::string Finish() {
    for (const Jump& j : jumps_) {
      auto it = marks_.find(j.mark);
      if (it == marks_.end()) FailLine(j.line, "mark '" + j.mark + "' is never bound");
      // The distance counts from the byte after the two-byte operand. A jump whose opcode is at 10
      // has its operand at 11, so a mark at 0 gives 0 - 13 = -13, stored as F3 FF.
      const long rel = static_cast<long>(it->second) - static_cast<long>(j.at + 2);
      if (rel < INT16_MIN || rel > INT16_MAX) FailLine(j.line, "jump to '" + j.mark + "' is too far");
      code_[j.at] = static_cast<char>(rel & 0xFF);
      code_[j.at + 1] = static_cast<char>((rel >> 8) & 0xFF);
    }
    if (symbols_.size() > fsb::kMaxSymbols) throw std::runtime_error("more than 0x3FFF symbols");
    std::map<std::string, uint16_t> index;
    // The set iterates in byte order, so the index equals the row in the symbol table written
    // below: "", "?4" and "a" get 0, 1 and 2.
    for (const std::string& s : symbols_) index.emplace(s, static_cast<uint16_t>(index.size()));
    for (const SymbolUse& u : uses_) {
      const uint16_t i = index.at(u.name);
      code_[u.at] = static_cast<char>(i & 0xFF);
      code_[u.at + 1] = static_cast<char>(i >> 8);
    }
    if (sirtool::kSirHeaderBytes + code_.size() > fsb::kCodeLimit) {
      throw std::runtime_error("code reaches past 0xFFFF bytes");
    }

    sirtool::SirWriter w;
    auto code = w.Here();
    w.Bytes(code_);
    w.Align(4);
    auto root = w.Here();
    auto labelTable = w.NewLabel();
    auto symbolTable = w.NewLabel();
    w.U32(0);
    w.U32(0);
    w.Ptr(labelTable);
    w.U32(0);
    w.U32(static_cast<uint32_t>(symbols_.size()));
    w.Ptr(symbolTable);
    // Both pointers name the same table, since it is already sorted; the disassembler refuses a
    // file with symbols where they differ.
    w.Ptr(symbolTable);
    w.U32(0);
    w.U32(0);
    w.U32(dataStart_);
    w.U32(dataSize_);
    std::map<std::string, sirtool::SirWriter::Label> strings;
    // Each distinct name gets one writer label on first request, so a symbol and a code label with
    // the same name share one stored string.
    auto str = [&](const std::string& s) {
      auto it = strings.find(s);
      if (it != strings.end()) return it->second;
      return strings.emplace(s, w.NewLabel()).first->second;
    };
    w.Bind(labelTable);
    for (const LabelEntry& l : labels_) {
      w.Ptr(code, static_cast<int32_t>(l.code));
      w.U32(0);
      w.Ptr(str(l.name));
      w.U32(0);
    }
    // An entry with a null code pointer ends the table. Real entries cannot look like it, because
    // the code starts behind the block header and its pointers are not zero.
    w.Null();
    w.U32(0);
    w.Null();
    w.U32(0);
    w.Bind(symbolTable);
    for (const std::string& s : symbols_) {
      w.Ptr(str(s));
      w.U32(0);
    }
    for (const std::string& s : symbols_) {
      w.Bind(strings.at(s));
      w.Str(s);
    }
    // Starts with the symbol names, already written above, so a name used by both tables or by two
    // labels is bound and stored once.
    std::set<std::string> written(symbols_);
    for (const LabelEntry& l : labels_) {
      if (written.insert(l.name).second) {
        w.Bind(strings.at(l.name));
        w.Str(l.name);
      }
    }
    w.Root(root);
    std::string file = w.Finish(sirtool::SirFormat::kSir1);
    const uint32_t limit = scriptName_ == "~Common" ? fsb::kCommonImageBytes : fsb::kLocalImageBytes;
    if (file.size() > limit) {
      throw std::runtime_error("script image of " + std::to_string(file.size()) + " bytes exceeds its buffer of " +
                               std::to_string(limit));
    }
    return file;
  }

 private:
  struct Jump {
    uint32_t at;
    std::string mark;
    int line;
  };
  struct SymbolUse {
    uint32_t at;
    std::string name;
  };

  uint32_t Here() const { return static_cast<uint32_t>(code_.size()); }
  void Byte(int b) { code_ += static_cast<char>(b); }
  void U16(uint32_t v) {
    Byte(v & 0xFF);
    Byte((v >> 8) & 0xFF);
  }
  void Symbol(const std::string& name, int) {
    symbols_.insert(name);
    uses_.push_back({Here(), name});
    U16(0);
  }
  void SymbolToken(const Token& t, int line) { Symbol(NameBytes(t, line), line); }
  void Literal(int32_t v) {
    uint8_t buf[fsb::kMaxLiteralBytes];
    const size_t n = fsb::EncodeLiteral(v, buf);
    code_.append(reinterpret_cast<const char*>(buf), n);
  }

  // Callers pass one or two tokens. raw, ref1 and ref2 are keywords only when unquoted, so a
  // symbol of that name is written in quotes. Plain numbers are scaled and raw ones are not: -3
  // stores -3072, raw -3 stores -3.
  void Push(const std::vector<Token>& a, int line) {
    Byte(fsb::kOpPush);
    if (!a[0].quoted && a[0].text == "raw") {
      if (a.size() != 2) FailLine(line, "push raw takes one number");
      Byte(fsb::kPushLiteral);
      Literal(static_cast<int32_t>(sirtool::TokenInteger(a[1], line, INT32_MIN, INT32_MAX)));
    } else if (!a[0].quoted && (a[0].text == "ref1" || a[0].text == "ref2")) {
      if (a.size() != 2) FailLine(line, "push " + a[0].text + " takes one symbol");
      Byte(a[0].text == "ref1" ? fsb::kPushRef1 : fsb::kPushRef2);
      SymbolToken(a[1], line);
    } else if (LooksNumeric(a[0])) {
      if (a.size() != 1) FailLine(line, "push of a number takes nothing more");
      Byte(fsb::kPushLiteral);
      Literal(Fixed(a[0], line));
    } else {
      Byte(fsb::kPushSymbol);
      SymbolToken(a[0], line);
      // A symbol push carries two indexes, so a missing member is filled with the empty symbol to
      // keep the command at its full length.
      if (a.size() == 2) SymbolToken(a[1], line);
      else Symbol("", line);
    }
  }

  void Call(const std::vector<Token>& args, int line) {
    // Groups the operands by unquoted commas: "S M, 1.5, X" gives [S M], [1.5] and [X]. The first
    // group is pushed before the argmark, the others after it in source order.
    std::vector<std::vector<Token>> parts(1);
    for (const Token& t : args) {
      if (!t.quoted && t.text == ",") parts.emplace_back();
      else parts.back().push_back(t);
    }
    for (const auto& p : parts) {
      if (p.empty() || p.size() > 2) FailLine(line, "bad call operands");
    }
    Push(parts[0], line);
    Byte(fsb::kOpArgMark);
    for (size_t i = 1; i < parts.size(); ++i) Push(parts[i], line);
    Byte(fsb::kOpCall);
  }

  void Command(uint8_t cmd, const std::vector<Token>& args, int line) {
    const fsb::Operand kind = fsb::OperandOf(cmd);
    const size_t want = kind == fsb::Operand::kNone ? 0 : 1;
    if (cmd == fsb::kOpPush) FailLine(line, "push takes an operand");
    // A u8 operand may be left out and is then written as 0; other kinds need their exact count.
    if (args.size() != want && !(kind == fsb::Operand::kU8 && args.empty())) {
      FailLine(line, "wrong operands for '" + std::string(MnemonicOf(cmd)) + "'");
    }
    Byte(cmd);
    switch (kind) {
      case fsb::Operand::kNone:
      case fsb::Operand::kPush:
        break;
      case fsb::Operand::kU8:
        Byte(args.empty() ? 0 : static_cast<int>(sirtool::TokenInteger(args[0], line, 0, 0xFF)));
        break;
      case fsb::Operand::kU16:
        U16(static_cast<uint32_t>(sirtool::TokenInteger(args[0], line, 0, 0xFFFF)));
        break;
      case fsb::Operand::kSymbol:
        SymbolToken(args[0], line);
        break;
      case fsb::Operand::kRelative:
        // An unquoted sign means a ready-made offset, masked to two bytes: -1 becomes 0xFFFF.
        // Other operands name a mark.
        if (!args[0].quoted && !args[0].text.empty() && (args[0].text[0] == '+' || args[0].text[0] == '-')) {
          U16(static_cast<uint32_t>(sirtool::TokenInteger(args[0], line, INT16_MIN, INT16_MAX)) & 0xFFFF);
        } else {
          jumps_.push_back({Here(), args[0].text, line});
          U16(0);
        }
        break;
    }
  }

  std::string scriptName_;
  std::string code_;
  std::set<std::string> symbols_;
  std::vector<SymbolUse> uses_;
  std::vector<Jump> jumps_;
  std::map<std::string, uint32_t> marks_;
  std::vector<LabelEntry> labels_;
  uint32_t dataStart_ = 0;
  uint32_t dataSize_ = 0;
};

template <class Fn>
void EachLine(const std::string& source, Fn fn) {
  std::istringstream in(source);
  std::string text;
  int line = 0;
  while (std::getline(in, text)) fn(text, ++line);
}

}  // namespace

std::string AssembleScript(const std::string& source, const std::string& scriptName) {
  ScriptAssembler a(scriptName);
  EachLine(source, [&](const std::string& text, int line) { a.Line(text, line); });
  return a.Finish();
}

std::string BuildMessages(const std::string& source) {
  struct Message {
    std::string name, kind, speaker, text;
    // The flags keep a field that was never given apart from one given empty: the first is stored
    // as a null pointer, the second as a pointer to an empty string.
    bool hasKind = false, hasSpeaker = false, hasText = false;
  };
  std::vector<Message> messages;
  EachLine(source, [&](const std::string& raw, int line) {
    std::string text = raw;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos || text[start] == '#') return;
    const size_t space = text.find_first_of(" \t", start);
    const std::string key = text.substr(start, space == std::string::npos ? std::string::npos : space - start);
    // Cuts one separator only, so further spaces belong to the value. Nothing is tokenized here:
    // quotes, backslashes and later # signs are plain text.
    std::string value = space == std::string::npos ? "" : text.substr(space + 1);
    Token t{value, false, false};
    const std::string bytes = NameBytes(t, line);
    if (key == "message") {
      if (bytes.empty()) FailLine(line, "a message needs a name");
      messages.push_back({bytes, "", "", "", false, false, false});
      return;
    }
    if (messages.empty()) FailLine(line, "'" + key + "' before the first message");
    Message& m = messages.back();
    if (key == "kind") {
      m.kind = bytes;
      m.hasKind = true;
    } else if (key == "speaker") {
      m.speaker = bytes;
      m.hasSpeaker = true;
    } else if (key == "text") {
      // Tests the flag, not the text, so an empty first line still counts: "text" and then "text
      // b" give "\nb".
      if (m.hasText) m.text += '\n';
      m.text += bytes;
      m.hasText = true;
    } else {
      FailLine(line, "unknown statement '" + key + "'");
    }
  });
  sirtool::SirWriter w;
  auto records = w.Here();
  std::vector<std::pair<sirtool::SirWriter::Label, std::string>> strings;
  auto field = [&](bool present, const std::string& s) {
    if (!present) {
      w.Null();
      return;
    }
    auto l = w.NewLabel();
    strings.emplace_back(l, s);
    w.Ptr(l);
  };
  for (const Message& m : messages) {
    field(true, m.name);
    field(m.hasKind, m.kind);
    field(m.hasSpeaker, m.speaker);
    field(m.hasText, m.text);
  }
  // Four nulls, one record's worth, end the list; a real record has its name pointer in first
  // place.
  for (int i = 0; i < 4; ++i) w.Null();
  for (const auto& s : strings) {
    w.Bind(s.first);
    w.Str(s.second);
  }
  w.Root(records);
  return w.Finish(sirtool::SirFormat::kSir0);
}

}  // namespace fsbtool
