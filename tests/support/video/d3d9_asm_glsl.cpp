/*
 * Translates one Direct3D 9 assembly program to GLSL, one source line at a time. Translator
 * appends a GLSL statement per instruction to a body and notes on the way which temporaries,
 * inputs, samplers and constants the text uses. Only after the last line does finish() write the
 * declarations those notes call for and put the body behind them. Declarations and def lines act
 * on the lines after them, so the order of the source matters. The first error stops the run, and
 * its message travels back through the bool results.
 */
#include "d3d9_asm_glsl.h"

#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace qdtest {
namespace {

// Used both for the range checks and for the interface finish() declares, so the two stages always
// agree on the set of varyings.
constexpr int kTextureCoordinates = 8, kColours = 2;

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// An empty part between two commas is kept as an empty operand, which the operand pattern then
// refuses. Blank text gives no operands at all.
std::vector<std::string> SplitOperands(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, ',')) out.push_back(Trim(part));
  return out;
}

// "rgba" names the same components as "xyzw".
std::string Components(std::string s) {
  for (char& ch : s) {
    const char* from = "rgba";
    const char* to = "xyzw";
    for (int k = 0; k < 4; ++k)
      if (ch == from[k]) ch = to[k];
  }
  return s;
}

// One register reference taken apart: "-c4.wzyx" becomes negate, file "c", index 4 and swizzle
// "wzyx".
struct Operand {
  bool negate = false;
  std::string file;  // v, r, c, t, s, oPos, oT, oD, oC
  int index = 0;
  std::string swizzle;  // as written, xyzw letters; empty for none
};

// Holds the state of a single program. The maps and the body only grow, so each program needs a
// new object.
class Translator {
 public:
  bool run(const std::string& source, D3D9AssemblyStage* out, std::string* error) {
    std::stringstream in(source);
    std::string line;
    int number = 0;
    bool versionSeen = false;
    while (std::getline(in, line)) {
      ++number;
      // npos is the largest size_t, so min() picks whichever comment mark comes first, and with
      // neither present substr() takes the whole line.
      const size_t comment = std::min(line.find("//"), line.find(';'));
      line = Trim(line.substr(0, comment));
      if (line.empty()) continue;
      // Kept for fail(), which puts both into its message. Blank and comment lines do not reach
      // this point.
      line_ = number;
      text_ = line;
      // The first line with any code must be the version. It fixes the stage, which decides the
      // registers and declarations allowed from here on; vs.1.1 and vs.2.0 are treated alike.
      if (!versionSeen) {
        versionSeen = true;
        if (line == "vs.1.1" || line == "vs_1_1" || line == "vs.2.0" || line == "vs_2_0") {
          vertex_ = true;
        } else if (line == "ps.2.0" || line == "ps_2_0") {
          vertex_ = false;
        } else {
          return fail("unknown version (vs.1.1, vs.2.0 or ps.2.0)", error);
        }
        continue;
      }
      if (!instruction(line, error)) return false;
    }
    if (!versionSeen) return fail("no version line", error);
    // `out` is written only once the whole text has been accepted, so a failed run leaves it as it
    // was.
    out->vertex = vertex_;
    out->inputs = inputs_;
    out->samplers.assign(samplers_.begin(), samplers_.end());
    out->glsl = finish();
    return true;
  }

 private:
  // Returns false so that callers can write "return fail(...)".
  bool fail(const std::string& why, std::string* error) {
    *error = "assembly line " + std::to_string(line_) + " (" + text_ + "): " + why;
    return false;
  }

  bool operand(const std::string& text, Operand* o, std::string* error) {
    // regex_match has to cover the whole text, so a suffix or relative address such as "c[a0.x]"
    // is refused instead of being half read.
    static const std::regex kOperand("(-?)(oPos|oT|oD|oC|v|r|c|t|s)([0-9]*)(?:\\.([xyzwrgba]{1,4}))?");
    std::smatch m;
    if (!std::regex_match(text, m, kOperand)) return fail("unknown operand \"" + text + "\"", error);
    o->negate = m[1].length() > 0;
    o->file = m[2];
    if (o->file != "oPos" && m[3].length() == 0) return fail("register without a number \"" + text + "\"", error);
    o->index = m[3].length() ? std::stoi(m[3]) : 0;
    o->swizzle = Components(m[4]);
    // The first index that is out of range: c255 is the last constant in the vertex stage, c31 in
    // the pixel stage. The closing 8 serves s, and oPos with its index of 0.
    const int limit = o->file == "c" ? (vertex_ ? 256 : 32)
                      : o->file == "r" ? 32
                      : o->file == "oT" || o->file == "t" ? kTextureCoordinates
                      : o->file == "oD" ? kColours
                      : o->file == "v" ? (vertex_ ? 16 : kColours)
                      : o->file == "oC" ? 1
                                        : 8;
    if (o->index >= limit) return fail("register out of range \"" + text + "\"", error);
    const bool output = o->file[0] == 'o';
    // Refuses when both sides are equal: oC in a vertex program (true, true), or oPos, oT and oD
    // in a pixel program (false, false).
    if (output && vertex_ == (o->file == "oC")) return fail("an output of the other stage \"" + text + "\"", error);
    if (!vertex_ && o->file == "v" && o->index >= kColours) return fail("no such colour input", error);
    if (vertex_ && (o->file == "t" || o->file == "s")) return fail("a pixel-stage register \"" + text + "\"", error);
    return true;
  }

  // The register's GLSL name.
  std::string name(const Operand& o) {
    // Asking for the name is what records the register, and finish() declares just the recorded
    // ones. Code that names a temporary by another way would leave it undeclared.
    if (o.file == "r") {
      temporaries_.insert(o.index);
      return "r" + std::to_string(o.index);
    }
    if (o.file == "c") {
      // A register set by def is replaced by its literal. The lookup happens as the line is
      // translated, so a use above the def still reads the uniform array.
      auto it = defined_.find(o.index);
      if (it != defined_.end()) return it->second;
      // The arrays have different names because both stages share one uniform namespace once
      // linked, and 256 and 32 elements under one name would not link.
      return std::string(vertex_ ? "vc[" : "pc[") + std::to_string(o.index) + "]";
    }
    // In the pixel stage v0 is the colour the vertex stage wrote as oD0, hence the shared name
    // qd_d0.
    if (o.file == "v") return vertex_ ? "v" + std::to_string(o.index) : "qd_d" + std::to_string(o.index);
    if (o.file == "t" || o.file == "oT") return "qd_t" + std::to_string(o.index);
    if (o.file == "oD") return "qd_d" + std::to_string(o.index);
    if (o.file == "oPos") return "qd_pos";
    if (o.file == "oC") return "qd_colour";
    return "s" + std::to_string(o.index);
  }

  // A source as a vec4: the swizzle repeats its last component.
  bool source(const std::string& text, std::string* glsl, std::string* error) {
    Operand o;
    if (!operand(text, &o, error)) return false;
    if (o.file[0] == 'o' || o.file == "s") return fail("not a source \"" + text + "\"", error);
    if (vertex_ && o.file == "v" && !declaredInputs_.count(o.index)) return fail("undeclared input", error);
    // ".x" becomes "xxxx" and ".xy" becomes "xyyy", so a source is four components wide whatever
    // was written.
    std::string swizzle = o.swizzle.empty() ? "xyzw" : o.swizzle;
    while (swizzle.size() < 4) swizzle += swizzle.back();
    *glsl = name(o) + "." + swizzle;
    if (o.negate) *glsl = "(-" + *glsl + ")";
    return true;
  }

  // Gives the bare register name and the write mask separately, since instruction() needs the mask
  // on both sides of the assignment.
  bool destination(const std::string& text, std::string* glsl, std::string* mask, std::string* error) {
    Operand o;
    if (!operand(text, &o, error)) return false;
    if (o.negate) return fail("a negated destination", error);
    if (o.file != "r" && o.file[0] != 'o') return fail("not a destination \"" + text + "\"", error);
    *mask = o.swizzle.empty() ? "xyzw" : o.swizzle;
    static const std::string kOrder = "xyzw";
    // Each letter is searched for after the one before it. "xz" passes, moving `at` to 1 and then
    // 3; "zx" fails because x is not found from 3 on, and "xx" fails likewise.
    size_t at = 0;
    for (char ch : *mask) {
      const size_t k = kOrder.find(ch, at);
      if (k == std::string::npos) return fail("a write mask out of order \"" + text + "\"", error);
      at = k + 1;
    }
    *glsl = name(o);
    return true;
  }

  bool declaration(const std::string& op, const std::vector<std::string>& args, std::string* error) {
    if (args.size() != 1) return fail("a declaration takes one register", error);
    Operand o;
    if (!operand(args[0], &o, error)) return false;
    if (op == "dcl_2d") {
      if (vertex_ || o.file != "s") return fail("dcl_2d declares a pixel-stage sampler", error);
      // Remembered for texld, which refuses a sampler not declared above it, and for the uniforms
      // finish() writes.
      samplers_.insert(o.index);
      return true;
    }
    // Pixel inputs need no record, as finish() declares all the varyings anyway. The register is
    // only checked.
    if (!vertex_) {
      if (op != "dcl" || (o.file != "t" && o.file != "v")) return fail("unknown pixel-stage declaration", error);
      return true;
    }
    static const std::map<std::string, int> kUsages = {
        {"position", 0}, {"blendweight", 1}, {"blendindices", 2}, {"normal", 3}, {"psize", 4},
        {"texcoord", 5}, {"tangent", 6},     {"binormal", 7},     {"color", 10}};
    // Splits "dcl_texcoord1" into "texcoord" and 1; with no digits the usage index is 0.
    static const std::regex kUsage("dcl_([a-z]+?)([0-9]*)");
    std::smatch m;
    if (!std::regex_match(op, m, kUsage) || !kUsages.count(m[1]) || o.file != "v")
      return fail("unknown vertex declaration", error);
    if (declaredInputs_.count(o.index)) return fail("an input declared twice", error);
    // The location is the position in inputs_, not the register number: dcl_position v0 followed
    // by dcl_texcoord v3 puts v3 at location 1. The replay binds vertex data by that position, so
    // inputs_ and the layout line must grow together.
    declaredInputs_[o.index] = static_cast<int>(inputs_.size());
    inputs_.emplace_back(kUsages.at(m[1]), m[2].length() ? std::stoi(m[2]) : 0);
    inputDeclarations_ += "layout(location = " + std::to_string(inputs_.size() - 1) + ") in vec4 v" +
                          std::to_string(o.index) + ";\n";
    return true;
  }

  bool instruction(const std::string& line, std::string* error) {
    size_t space = 0;
    while (space < line.size() && !std::isspace(static_cast<unsigned char>(line[space]))) ++space;
    std::string op = line.substr(0, space);
    // Only the mnemonic is made lower case; register names stay case-sensitive.
    for (char& ch : op) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::vector<std::string> args = SplitOperands(line.substr(space));
    if (op.compare(0, 3, "dcl") == 0) return declaration(op, args, error);
    if (op == "def") {
      if (args.size() != 5) return fail("def takes a register and four numbers", error);
      Operand o;
      if (!operand(args[0], &o, error)) return false;
      if (o.file != "c" || o.negate || !o.swizzle.empty()) return fail("def defines a constant register", error);
      std::string literal = "vec4(";
      for (int k = 1; k <= 4; ++k) {
        char* end = nullptr;
        const double v = std::strtod(args[k].c_str(), &end);
        // strtod() must stop at the terminating zero, so "1.0f" is refused.
        if (args[k].empty() || *end) return fail("not a number \"" + args[k] + "\"", error);
        std::ostringstream number;
        // Nine significant digits carry any float through text unchanged, and showpoint keeps the
        // decimal point: 1 is written as 1.00000000.
        number.precision(9);
        number << std::showpoint << v;
        literal += number.str() + (k < 4 ? ", " : ")");
      }
      defined_[o.index] = literal;
      return true;
    }
    bool saturate = false;
    // The suffix is cut off before the table lookup, so each known instruction accepts it.
    if (op.size() > 4 && op.compare(op.size() - 4, 4, "_sat") == 0) {
      saturate = true;
      op.resize(op.size() - 4);
    }
    // Source operands per instruction, without the destination. A matrix counts as one, named by
    // its first register.
    static const std::map<std::string, size_t> kSources = {{"mov", 1}, {"add", 2}, {"mul", 2}, {"mad", 3},
                                                           {"dp3", 2}, {"dp4", 2}, {"m4x4", 2}, {"m4x3", 2},
                                                           {"m3x3", 2}, {"nrm", 1}, {"texld", 2}};
    auto known = kSources.find(op);
    if (known == kSources.end()) return fail("unknown instruction \"" + op + "\"", error);
    if (op == "texld" && vertex_) return fail("texld in a vertex program", error);
    if (op.find('_') != std::string::npos || args.size() != known->second + 1)
      return fail("wrong number of operands", error);
    std::string dst, mask;
    if (!destination(args[0], &dst, &mask, error)) return false;
    std::vector<std::string> src(known->second);
    std::string value;
    if (op == "m4x4" || op == "m4x3" || op == "m3x3") {
      Operand matrix;
      if (!source(args[1], &src[0], error) || !operand(args[2], &matrix, error)) return false;
      if (matrix.file != "c" || matrix.negate || !matrix.swizzle.empty())
        return fail("the matrix of " + op + " is plain constant registers", error);
      const int rows = op == "m4x4" ? 4 : 3;
      // m3x3 reads three components of the vector and of each row.
      const std::string part = op == "m3x3" ? ".xyz" : "";
      // One dot product per row: m4x4 with c4 reads c4 to c7, m4x3 reads c4 to c6. Components
      // without a row get 0.0, a filler that the mask cut below keeps from being written.
      value = "vec4(";
      for (int k = 0; k < 4; ++k) {
        Operand row = matrix;
        row.index = matrix.index + (k < rows ? k : 0);
        if (row.index >= (vertex_ ? 256 : 32)) return fail("the matrix runs past the constants", error);
        value += k < rows ? "dot((" + src[0] + ")" + part + ", " + name(row) + part + ")" : "0.0";
        value += k < 3 ? ", " : ")";
      }
      // Three-row products leave w alone, so it is dropped from the mask. If the mask was only
      // "w", nothing remains and the check further down refuses the line.
      if (rows == 3) {
        std::string kept;
        for (char ch : mask)
          if (ch != 'w') kept += ch;
        mask = kept;
      }
    } else if (op == "texld") {
      Operand sampler;
      if (!source(args[1], &src[0], error) || !operand(args[2], &sampler, error)) return false;
      if (sampler.file != "s" || sampler.negate || !sampler.swizzle.empty())
        return fail("texld samples a sampler register", error);
      if (!samplers_.count(sampler.index)) return fail("an undeclared sampler", error);
      value = "texture(" + name(sampler) + ", " + src[0] + ".xy)";
    } else {
      for (size_t k = 0; k < src.size(); ++k)
        if (!source(args[k + 1], &src[k], error)) return false;
      // Every form yields a vec4, with a scalar dot product spread over all four components,
      // because the mask is applied to the result afterwards.
      if (op == "mov") value = src[0];
      if (op == "add") value = src[0] + " + " + src[1];
      if (op == "mul") value = src[0] + " * " + src[1];
      if (op == "mad") value = src[0] + " * " + src[1] + " + " + src[2];
      if (op == "dp3") value = "vec4(dot(" + src[0] + ".xyz, " + src[1] + ".xyz))";
      if (op == "dp4") value = "vec4(dot(" + src[0] + ", " + src[1] + "))";
      // The length comes from xyz but scales all four components: (3, 4, 0, 1) has length 5 and
      // becomes (0.6, 0.8, 0, 0.2).
      if (op == "nrm") value = src[0] + " * inversesqrt(dot(" + src[0] + ".xyz, " + src[0] + ".xyz))";
    }
    if (mask.empty()) return fail("nothing written", error);
    if (saturate) value = "clamp(" + value + ", 0.0, 1.0)";
    // The same mask on both sides keeps components in place: "mov r0.xy, c1.z" in a pixel program
    // gives r0.xy = (pc[1].zzzz).xy. GLSL evaluates the right side first, so a register may be
    // both source and destination.
    body_ += "  " + dst + "." + mask + " = (" + value + ")." + mask + ";\n";
    return true;
  }

  std::string finish() {
    std::string g = "#version 330\n";
    std::string start;
    // Temporaries start at zero, so a masked first write leaves defined values in the other
    // components.
    for (int k : temporaries_) start += "  vec4 r" + std::to_string(k) + " = vec4(0.0);\n";
    if (vertex_) {
      g += inputDeclarations_;
      g += "uniform vec4 vc[256];\n";
      // All varyings are declared and given a value even if the program never writes them, because
      // the pixel stage declares them all as inputs and may read any.
      for (int k = 0; k < kTextureCoordinates; ++k) {
        g += "out vec4 qd_t" + std::to_string(k) + ";\n";
        start += "  qd_t" + std::to_string(k) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
      }
      for (int k = 0; k < kColours; ++k) {
        g += "out vec4 qd_d" + std::to_string(k) + ";\n";
        start += "  qd_d" + std::to_string(k) + " = vec4(1.0);\n";
      }
      // Position is gathered in a local that the body can write piece by piece, then copied to
      // gl_Position at the end.
      start += "  vec4 qd_pos = vec4(0.0, 0.0, 0.0, 1.0);\n";
      return g + "void main() {\n" + start + body_ + "  gl_Position = qd_pos;\n}\n";
    }
    g += "uniform vec4 pc[32];\n";
    for (int k = 0; k < kTextureCoordinates; ++k) g += "in vec4 qd_t" + std::to_string(k) + ";\n";
    for (int k = 0; k < kColours; ++k) g += "in vec4 qd_d" + std::to_string(k) + ";\n";
    for (int k : samplers_) g += "uniform sampler2D s" + std::to_string(k) + ";\n";
    g += "layout(location = 0) out vec4 qd_colour;\n";
    // A masked write to oC0 leaves the remaining components at zero.
    start += "  qd_colour = vec4(0.0);\n";
    return g + "void main() {\n" + start + body_ + "}\n";
  }

  bool vertex_ = false;
  int line_ = 0;
  std::string text_;
  // Constant register to the GLSL literal that stands in for it; a later def of the same register
  // replaces it for the lines below.
  std::map<int, std::string> defined_;
  // Vertex register to attribute location; its keys also tell which inputs may be read.
  std::map<int, int> declaredInputs_;
  std::vector<std::pair<int, int>> inputs_;
  std::string inputDeclarations_;
  // Sets, so that each register is declared once and in ascending order.
  std::set<int> temporaries_;
  std::set<int> samplers_;
  std::string body_;
};

}  // namespace

// Clears `error` first, so text left from an earlier call does not survive a success.
bool TranslateD3D9Assembly(const std::string& source, D3D9AssemblyStage* out, std::string* error) {
  error->clear();
  Translator t;
  return t.run(source, out, error);
}

}  // namespace qdtest
