/*
 * Turns shader text into a flat list of constants in one pass, without building a syntax tree. A
 * Lexer hands out tokens and a Scanner, looking at one token at a time, decides which declaration
 * it faces, passing over function and technique bodies by matching brackets. Once a variable's
 * type is resolved, place() gives it registers from a running counter per register set, so
 * declaration order decides the numbering. Errors from both classes are thrown as a Fail, which
 * run() turns into the result's message.
 */
#include "d3dx9/hlsl_scan.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

namespace d3dx9standin {
namespace {

// Text tokens leave out their quotes, and Punct holds a single character, so "==" arrives as two
// tokens. `line` is where the token begins.
struct Token {
  enum Kind { End, Name, Number, Punct, Text } kind = End;
  std::string text;
  int line = 0;
};

struct Fail {
  std::string message;
};

// Reads straight from the caller's buffer, which must outlive it. The end is given by length, so
// no terminating zero is needed.
class Lexer {
 public:
  Lexer(const char* text, std::size_t length) : p_(text), end_(text + length) {}

  Token next() {
    skipBlanks();
    Token t;
    t.line = line_;
    if (p_ >= end_) return t;
    const char c = *p_;
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      const char* s = p_;
      while (p_ < end_ && (std::isalnum(static_cast<unsigned char>(*p_)) || *p_ == '_')) ++p_;
      if (static_cast<std::size_t>(p_ - s) > kMaxScanName) fail("name too long");
      t.kind = Token::Name;
      t.text.assign(s, p_);
    } else if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && p_ + 1 < end_ &&
                                                               std::isdigit(static_cast<unsigned char>(p_[1])))) {
      const char* s = p_;
      // A sign belongs to the number just after an exponent letter: "1e-3" is one token, "1-3" is
      // three. The first character is a digit or a dot, which keeps p_[-1] inside the token.
      while (p_ < end_ && (std::isalnum(static_cast<unsigned char>(*p_)) || *p_ == '.' ||
                           ((*p_ == '+' || *p_ == '-') && (p_[-1] == 'e' || p_[-1] == 'E')))) {
        ++p_;
      }
      if (static_cast<std::size_t>(p_ - s) > 64) fail("number too long");
      t.kind = Token::Number;
      t.text.assign(s, p_);
    } else if (c == '"') {
      const char* s = ++p_;
      while (p_ < end_ && *p_ != '"' && *p_ != '\n') ++p_;
      if (p_ >= end_ || *p_ != '"') fail("unterminated string");
      t.kind = Token::Text;
      t.text.assign(s, p_);
      ++p_;
    } else {
      t.kind = Token::Punct;
      t.text.assign(1, c);
      ++p_;
    }
    return t;
  }

  // Reports the line the reader has reached, whereas Scanner::fail reports the line of the token
  // in hand.
  [[noreturn]] void fail(const std::string& message) const {
    throw Fail{"line " + std::to_string(line_) + ": " + message};
  }

 private:
  // atLineStart_ survives spaces and comments and drops at the first token, so a '#' after a token
  // on the same line is returned as punctuation, not taken as a directive.
  void skipBlanks() {
    while (p_ < end_) {
      const char c = *p_;
      if (c == '\n') {
        ++line_;
        ++p_;
        atLineStart_ = true;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++p_;
      } else if (c == '/' && p_ + 1 < end_ && p_[1] == '/') {
        while (p_ < end_ && *p_ != '\n') ++p_;
      } else if (c == '/' && p_ + 1 < end_ && p_[1] == '*') {
        p_ += 2;
        while (p_ + 1 < end_ && !(p_[0] == '*' && p_[1] == '/')) {
          if (*p_ == '\n') ++line_;
          ++p_;
        }
        if (p_ + 1 >= end_) fail("unterminated comment");
        p_ += 2;
      } else if (c == '#' && atLineStart_) {
        // Directives are passed over, not carried out: macros are not expanded and conditions are
        // not evaluated. The newline is left for the loop to count.
        const char* s = p_;
        while (p_ < end_ && *p_ != '\n') ++p_;
        const std::string directive(s, p_);
        if (directive.compare(0, 6, "#error") == 0) {
          std::size_t k = 6;
          while (k < directive.size() && std::isspace(static_cast<unsigned char>(directive[k]))) ++k;
          std::string text = directive.substr(k);
          while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
          fail("#error " + text);
        }
      } else {
        atLineStart_ = false;
        return;
      }
    }
  }

  const char* p_;
  const char* end_;
  int line_ = 1;
  bool atLineStart_ = true;
};

// A declared type: a basic one or a struct.
struct Type {
  ConstantType type = ConstantType::Float;
  ConstantClass cls = ConstantClass::Scalar;
  unsigned rows = 1, columns = 1;
  // Index into Scanner::structs_, or -1 for a basic type; place() branches on it. A struct's type,
  // rows and columns are fixed at Float and 1x1.
  int structIndex = -1;
};

struct Member {
  std::string name;
  Type type;
  unsigned elements = 0;
};

// depth is 1 for a struct of basic members, otherwise one more than that of its deepest struct
// member. The limit of 8 in structDefinition() bounds the recursion in place().
struct StructDef {
  std::vector<Member> members;
  unsigned depth = 1;
};

// Good for a single run(), which moves the collected lists out. Each parsing method starts with
// tok_ on the first token it is to read and leaves it on the first one it did not use.
class Scanner {
 public:
  Scanner(const char* text, std::size_t length) : lex_(text, length) {}

  ScanResult run() {
    ScanResult r;
    try {
      advance();
      while (tok_.kind != Token::End) topLevel();
      // Set after the whole text has been read, so a failure leaves ok false and both lists empty.
      r.ok = true;
      r.constants = std::move(constants_);
      r.functions = std::move(functions_);
    } catch (const Fail& f) {
      r.error = f.message;
    }
    return r;
  }

 private:
  void advance() { tok_ = lex_.next(); }
  bool is(const char* text) const { return tok_.kind != Token::End && tok_.text == text; }
  [[noreturn]] void fail(const std::string& m) const {
    throw Fail{"line " + std::to_string(tok_.line) + ": " + m};
  }
  void expect(const char* text) {
    if (!is(text)) fail(std::string("expected '") + text + "'" + (tok_.kind == Token::End ? " at end of text" : ""));
    advance();
  }
  std::string name() {
    if (tok_.kind != Token::Name) fail("expected a name");
    std::string n = tok_.text;
    advance();
    return n;
  }

  // Skips a balanced group that starts at the current opening token.
  void skipGroup() {
    // Holds the closers still expected, innermost last. Brackets in strings do not count, as they
    // arrive inside Text tokens. The loop takes a token before its first test, so callers must
    // check for the opening bracket themselves.
    std::vector<char> stack;
    do {
      if (tok_.kind == Token::End) fail("unexpected end of text");
      if (tok_.kind == Token::Punct) {
        const char c = tok_.text[0];
        if (c == '{' || c == '(' || c == '[') {
          if (stack.size() >= kMaxScanNesting) fail("nesting too deep");
          stack.push_back(c == '{' ? '}' : c == '(' ? ')' : ']');
        } else if (c == '}' || c == ')' || c == ']') {
          if (stack.empty() || stack.back() != c) fail(std::string("unbalanced '") + c + "'");
          stack.pop_back();
        }
      }
      advance();
    } while (!stack.empty());
  }

  // "float3" becomes a Vector of 1 row and 3 columns, "float4x3" a MatrixColumns of 4 rows and 3
  // columns. When the answer is false, *t may already be partly written.
  bool basicType(const std::string& n, Type* t) {
    static const struct {
      const char* prefix;
      ConstantType type;
    } kBases[] = {{"float", ConstantType::Float}, {"half", ConstantType::Float}, {"double", ConstantType::Float},
                  {"int", ConstantType::Int},     {"uint", ConstantType::Int},   {"bool", ConstantType::Bool}};
    for (const auto& b : kBases) {
      const std::string p = b.prefix;
      if (n.compare(0, p.size(), p) != 0) continue;
      const std::string rest = n.substr(p.size());
      t->type = b.type;
      t->structIndex = -1;
      if (rest.empty()) {
        t->cls = ConstantClass::Scalar;
        t->rows = t->columns = 1;
        return true;
      }
      if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '4') {
        t->cls = ConstantClass::Vector;
        t->rows = 1;
        t->columns = static_cast<unsigned>(rest[0] - '0');
        return true;
      }
      if (rest.size() == 3 && rest[1] == 'x' && rest[0] >= '1' && rest[0] <= '4' && rest[2] >= '1' &&
          rest[2] <= '4') {
        t->cls = ConstantClass::MatrixColumns;
        t->rows = static_cast<unsigned>(rest[0] - '0');
        t->columns = static_cast<unsigned>(rest[2] - '0');
        return true;
      }
      // No base name is a prefix of another, so no later entry could match. A struct called
      // "interval" leaves here and is then found by typeNamed().
      return false;
    }
    if (n == "sampler" || n == "sampler1D" || n == "sampler2D" || n == "sampler3D" || n == "samplerCUBE" ||
        n == "texture" || n == "texture2D" || n == "Texture2D") {
      *t = Type{ConstantType::Sampler, ConstantClass::Object, 1, 1, -1};
      return true;
    }
    if (n == "matrix") {
      *t = Type{ConstantType::Float, ConstantClass::MatrixColumns, 4, 4, -1};
      return true;
    }
    if (n == "vector") {
      *t = Type{ConstantType::Float, ConstantClass::Vector, 1, 4, -1};
      return true;
    }
    return false;
  }

  bool typeNamed(const std::string& n, Type* t) {
    if (basicType(n, t)) return true;
    auto it = structNames_.find(n);
    if (it == structNames_.end()) return false;
    *t = Type{ConstantType::Float, ConstantClass::Struct, 1, 1, it->second};
    return true;
  }

  // Zero must be refused because an element count of 0 stands for "no array". The whole token has
  // to be decimal digits, so "0x10" and "4u" fail; an overflowing number becomes ULONG_MAX and
  // fails the upper limit.
  unsigned arraySize() {
    expect("[");
    if (tok_.kind != Token::Number) fail("array size must be a number");
    char* endp = nullptr;
    const unsigned long n = std::strtoul(tok_.text.c_str(), &endp, 10);
    if (*endp || n == 0 || n > kMaxScanArray) fail("bad array size " + tok_.text);
    advance();
    expect("]");
    return static_cast<unsigned>(n);
  }

  // The name is registered after the closing brace, so a struct cannot contain itself and member
  // structs must be defined earlier.
  void structDefinition() {
    advance();  // struct
    const std::string n = name();
    if (structNames_.count(n)) fail("struct " + n + " defined twice");
    expect("{");
    StructDef def;
    while (!is("}")) {
      if (tok_.kind == Token::End) fail("unexpected end of text in struct");
      Type t;
      const std::string typeName = name();
      if (!typeNamed(typeName, &t)) fail("unknown type " + typeName);
      if (t.structIndex >= 0) def.depth = std::max(def.depth, structs_[t.structIndex].depth + 1);
      if (def.depth > 8) fail("structs nested too deep");
      for (;;) {
        Member m{name(), t, 0};
        if (is("[")) m.elements = arraySize();
        if (is(":")) {
          advance();
          name();
        }
        if (def.members.size() >= 64) fail("too many struct members");
        def.members.push_back(m);
        if (!is(",")) break;
        advance();
      }
      expect(";");
    }
    advance();
    // place() reads members[0] to choose the register set, so an empty struct must not get
    // through.
    if (def.members.empty()) fail("empty struct " + n);
    // The size before push_back is the new definition's index; these two steps must keep their
    // order.
    structNames_[n] = static_cast<int>(structs_.size());
    structs_.push_back(def);
    if (is(";")) {
      advance();
      return;
    }
    declarators(Type{ConstantType::Float, ConstantClass::Struct, 1, 1, structNames_[n]}, false);
  }

  unsigned& counter(RegisterSet s) { return next_[static_cast<int>(s)]; }

  static unsigned limit(RegisterSet s) {
    switch (s) {
      case RegisterSet::Bool: return kMaxBoolRegisters;
      case RegisterSet::Int4: return kMaxIntRegisters;
      case RegisterSet::Sampler: return kMaxSamplerRegisters;
      default: return kMaxFloatRegisters;
    }
  }

  static RegisterSet setOf(const Type& t) {
    switch (t.type) {
      case ConstantType::Bool: return RegisterSet::Bool;
      case ConstantType::Int: return RegisterSet::Int4;
      case ConstantType::Sampler: return RegisterSet::Sampler;
      default: return RegisterSet::Float4;
    }
  }

  // Registers of one element of a non-struct type.
  static unsigned registersOf(const Type& t) {
    // Bools take one register per component: bool4 takes 4, float4 takes 1. A float4x3 takes 3 by
    // columns and 4 by rows.
    if (t.type == ConstantType::Bool) return t.rows * t.columns;
    if (t.cls == ConstantClass::MatrixColumns) return t.columns;
    if (t.cls == ConstantClass::MatrixRows) return t.rows;
    return 1;
  }

  // Returns an index, not a reference, because push_back may move the stored constants; place()
  // looks up constants_[self] afresh for the same reason.
  int add(ScannedConstant c) {
    if (constants_.size() >= kMaxScanConstants) fail("too many constants");
    constants_.push_back(std::move(c));
    return static_cast<int>(constants_.size()) - 1;
  }

  // Adds a constant (and its members and elements) with registers.
  int place(const std::string& path, int parent, const Type& t, unsigned elements) {
    ScannedConstant c;
    c.path = path;
    c.parent = parent;
    c.type = t.type;
    c.cls = t.cls;
    c.rows = t.rows;
    c.columns = t.columns;
    c.elements = elements;
    const unsigned count = elements ? elements : 1;
    if (t.structIndex < 0) {
      c.set = setOf(t);
      unsigned& next = counter(c.set);
      const unsigned per = registersOf(t);
      // next never exceeds the limit, so the subtraction cannot wrap. With 250 float registers
      // used, a float4x4[2] asks for 8 against 6 left and is refused.
      if (per * count > limit(c.set) - next) fail("too many registers for " + path);
      c.registerIndex = next;
      c.registerCount = per * count;
      next += c.registerCount;
      const int self = add(c);
      if (elements) {
        // Elements share the array's registers and take no new ones. A float4x3 bones[3] placed at
        // register 4 covers 9 registers, with its elements at 4, 7 and 10.
        for (unsigned e = 0; e < elements; ++e) {
          ScannedConstant el = constants_[self];
          el.path = path + "[" + std::to_string(e) + "]";
          el.parent = self;
          el.elements = 0;
          el.registerIndex = constants_[self].registerIndex + e * per;
          el.registerCount = per;
          add(el);
        }
      }
      return self;
    }
    const StructDef& def = structs_[t.structIndex];
    c.members = static_cast<unsigned>(def.members.size());
    // A struct reports its range in one set, that of its first member; a nested struct there
    // counts as Float4. Members of other sets draw on their own counters and do not show in this
    // range.
    c.set = setOf(def.members[0].type);
    const int self = add(c);
    const unsigned before = next_[static_cast<int>(constants_[self].set)];
    for (unsigned e = 0; e < count; ++e) {
      const std::string base = elements ? path + "[" + std::to_string(e) + "]" : path;
      int owner = self;
      // The element is added before its members so that parents come first; its registers are
      // filled in once the members have taken theirs. For two elements of a float3 and a float4
      // starting at 0, the elements get 0 and 2, and the array a count of 4.
      if (elements) {
        ScannedConstant el = constants_[self];
        el.path = base;
        el.parent = self;
        el.elements = 0;
        owner = add(el);
      }
      const unsigned start = next_[static_cast<int>(constants_[self].set)];
      for (const Member& m : def.members) place(base + "." + m.name, owner, m.type, m.elements);
      if (elements) {
        constants_[owner].registerIndex = start;
        constants_[owner].registerCount = next_[static_cast<int>(constants_[self].set)] - start;
      }
    }
    constants_[self].registerIndex = before;
    constants_[self].registerCount = next_[static_cast<int>(constants_[self].set)] - before;
    return self;
  }

  std::vector<float> initializer() {
    std::vector<float> values;
    int depth = 0;
    // A comma or semicolon ends the value at depth 0 only, so "{1, 2}" is read whole. The ending
    // token is left for declarators(). Names add nothing, so "float4(1, 2, 3, 4)" gives four
    // numbers.
    while (!(depth == 0 && (is(";") || is(",")))) {
      if (tok_.kind == Token::End) fail("unexpected end of text in initial value");
      if (is("{") || is("(")) {
        if (++depth > static_cast<int>(kMaxScanNesting)) fail("nesting too deep");
      } else if (is("}") || is(")")) {
        if (--depth < 0) fail("unbalanced initial value");
      } else if (tok_.kind == Token::Number && values.size() < 4096) {
        values.push_back(std::strtof(tok_.text.c_str(), nullptr));
      } else if (is("true")) {
        values.push_back(1.f);
      } else if (is("false")) {
        values.push_back(0.f);
      }
      advance();
    }
    return values;
  }

  // A function's parameters, semantic and body (or prototype end).
  void function(const std::string& n) {
    // A prototype and its later definition, or several overloads, share one entry.
    if (std::find(functions_.begin(), functions_.end(), n) == functions_.end()) functions_.push_back(n);
    skipGroup();
    if (is(":")) {
      advance();
      name();
    }
    if (is("{")) {
      skipGroup();
    } else {
      expect(";");
    }
  }

  void declarators(const Type& t, bool isStatic) {
    for (;;) {
      const std::string n = name();
      if (is("(")) {
        function(n);
        return;
      }
      unsigned elements = 0;
      if (is("[")) elements = arraySize();
      // Takes semantics and "register(...)" alike. A register named there has no effect, as
      // place() numbers by declaration order.
      while (is(":")) {
        advance();
        name();
        if (is("(")) skipGroup();
      }
      std::vector<float> defaults;
      if (is("=")) {
        advance();
        defaults = initializer();
      }
      // Static variables get no constant and no register, but their initial value is still read
      // above to reach the next comma or semicolon.
      if (!isStatic) {
        for (const auto& c : constants_)
          if (c.parent < 0 && c.path == n) fail("constant " + n + " declared twice");
        const int index = place(n, -1, t, elements);
        // Set after place() has copied the constant for its elements, so the numbers stay with the
        // top-level entry.
        constants_[index].defaults = std::move(defaults);
      }
      if (is(",")) {
        advance();
        continue;
      }
      expect(";");
      return;
    }
  }

  void topLevel() {
    if (is(";")) {
      advance();
      return;
    }
    if (is("struct")) {
      structDefinition();
      return;
    }
    if (is("technique") || is("technique9") || is("technique10") || is("cbuffer") || is("namespace")) {
      advance();
      if (tok_.kind == Token::Name) advance();
      if (!is("{")) fail("expected '{'");
      skipGroup();
      return;
    }
    if (is("typedef")) {
      while (!is(";")) {
        if (tok_.kind == Token::End) fail("unexpected end of text");
        advance();
      }
      advance();
      return;
    }
    bool isStatic = false;
    while (tok_.kind == Token::Name &&
           (is("uniform") || is("static") || is("const") || is("extern") || is("shared") || is("volatile") ||
            is("row_major") || is("column_major") || is("inline") || is("precise"))) {
      if (is("static")) isStatic = true;
      const bool rowMajor = is("row_major");
      advance();
      rowMajor_ = rowMajor;
    }
    const std::string typeName = name();
    Type t;
    if (typeName == "void") {
      const std::string n = name();
      if (!is("(")) fail("void variable " + n);
      function(n);
      return;
    }
    if (!typeNamed(typeName, &t)) fail("unknown type " + typeName);
    // Changes what registersOf() counts, from columns to rows.
    if (rowMajor_ && t.cls == ConstantClass::MatrixColumns) {
      t.cls = ConstantClass::MatrixRows;
    }
    // A declaration without modifiers does not assign this flag, so leaving it set would turn the
    // next plain matrix into a row-major one.
    rowMajor_ = false;
    declarators(t, isStatic);
  }

  Lexer lex_;
  Token tok_;
  std::vector<ScannedConstant> constants_;
  std::vector<std::string> functions_;
  std::map<std::string, int> structNames_;
  std::vector<StructDef> structs_;
  // Next free register of each set, indexed by RegisterSet.
  unsigned next_[4] = {0, 0, 0, 0};
  bool rowMajor_ = false;
};

}  // namespace

// Null text is reported in the same "line N:" form as other errors. Text of length 0 succeeds with
// empty lists, since the first token is already End.
ScanResult ScanShaderText(const char* text, std::size_t length) {
  if (!text) {
    ScanResult r;
    r.error = "line 1: no text";
    return r;
  }
  return Scanner(text, length).run();
}

}  // namespace d3dx9standin
