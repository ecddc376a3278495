/*
 * Turns a script file back into source text for the assembler. It reads symbols and labels, cuts
 * the code into commands, picks the jump targets that can carry a mark, then prints the code in
 * file order. Since the text should assemble to the same bytes, a symbol table in another order is
 * rejected, and a command that cannot be named or would be encoded differently is printed as plain
 * bytes.
 */
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include "dorvane/fsb_format.h"
#include "fsb/fsb_assembler.h"
#include "fsb/fsb_mnemonics.h"
#include "sir/sir_writer.h"
#include "texttable/sjis.h"

namespace fsbtool {
namespace {

[[noreturn]] void Damaged(const std::string& what) { throw std::runtime_error("damaged script: " + what); }

// Holds only a reference, so the file string must outlive it.
class Image {
 public:
  explicit Image(const std::string& file) : f_(file) {
    if (f_.size() < sirtool::kSirHeaderBytes || f_.compare(0, 4, "SIR1") != 0) Damaged("not a SIR1 block");
  }
  uint32_t Size() const { return static_cast<uint32_t>(f_.size()); }
  uint32_t U32(uint32_t at) const {
    if (at > f_.size() || f_.size() - at < 4) Damaged("field outside the file");
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(f_[at + i]);
    return v;
  }
  std::string Str(uint32_t at) const {
    if (at >= f_.size()) Damaged("name outside the file");
    const size_t end = f_.find('\0', at);
    if (end == std::string::npos) Damaged("name without its end");
    return f_.substr(at, end - at);
  }
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(f_.data()); }

 private:
  const std::string& f_;
};

std::string Hex(unsigned v, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*x", width, v);
  return buf;
}

}  // namespace

std::string QuoteName(const std::string& sjis) {
  bool readable = true;
  std::string utf8;
  try {
    utf8 = texttable::SjisToUtf8(sjis);
    // Converting back must give the very same bytes; a spelling that decodes but re-encodes
    // differently would change the name, so it is written as escapes.
    readable = texttable::Utf8ToSjis(utf8) == sjis;
  } catch (const std::exception&) {
    readable = false;
  }
  for (char c : sjis) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\r' && c != '\t') readable = false;
  }
  // The choice covers the whole name because the assembler takes a token with \x escapes byte for
  // byte, so UTF-8 text in it would not be converted. Bytes 01 41 come out as "\x01A".
  const std::string& src = readable ? utf8 : sjis;
  std::string out = "\"";
  for (char c : src) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n' && readable) {
      out += "\\n";
    } else if (c == '\r' && readable) {
      out += "\\r";
    } else if (c == '\t' && readable) {
      out += "\\t";
    } else if (!readable && (u < 0x20 || u >= 0x7F)) {
      out += "\\x" + Hex(u, 2);
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string DisassembleScript(const std::string& file) {
  const Image img(file);
  const uint32_t root = img.U32(4);
  if (root < sirtool::kSirHeaderBytes || root % 4 || root + fsb::kRootBytes > img.Size()) Damaged("root");
  const uint32_t count = img.U32(root + fsb::kRootSymbolCount);
  const uint32_t table = img.U32(root + fsb::kRootSymbolTable);
  if (count > fsb::kMaxSymbols || (count && (table >= img.Size() || (img.Size() - table) / 8 < count))) {
    Damaged("symbol table");
  }
  std::vector<std::string> symbols;
  if (count && img.U32(root + fsb::kRootSortedSymbols) != table) Damaged("sorted symbol view elsewhere");
  for (uint32_t i = 0; i < count; ++i) {
    symbols.push_back(img.Str(img.U32(table + 8 * i)));
    // Strict order also rules out duplicates. The assembler numbers symbols by sorting them, so
    // only a sorted table gives the indexes in the code the same meaning again.
    if (i && !(symbols[i - 1] < symbols[i])) Damaged("symbols not sorted");
  }

  // Labels by code offset, in table order.
  std::map<uint32_t, std::vector<std::string>> labels;
  for (uint32_t at = img.U32(root + fsb::kRootLabelTable);; at += fsb::kLabelEntryBytes) {
    const uint32_t code = img.U32(at);
    if (code == 0) break;
    labels[code].push_back(img.Str(img.U32(at + 8)));
  }

  // Up to three zero bytes are dropped below: with the root at 0x40 the end can fall to 0x3D, but
  // 0x3C is already aligned and stops the loop. The assembler's Align(4) restores the gap.
  uint32_t end = root;
  const uint8_t* p = img.Bytes();
  // The alignment before the root is not code.
  while (end > sirtool::kSirHeaderBytes && p[end - 1] == 0 && ((end - 1 + 3) & ~3u) == root) --end;

  struct Insn {
    uint32_t at;
    uint32_t len;
    bool raw;
  };
  std::vector<Insn> insns;
  std::set<uint32_t> starts;
  for (uint32_t at = sirtool::kSirHeaderBytes; at < end;) {
    // A length of 0 means the bytes do not form a command; one byte is then taken as raw and
    // decoding resumes at the next.
    size_t len = fsb::CommandLength(p + at, end - at);
    bool raw = len == 0;
    if (raw) len = 1;
    if (!raw && fsb::OperandOf(p[at]) == fsb::Operand::kSymbol && static_cast<uint32_t>(p[at + 1] | p[at + 2] << 8) >= count) raw = true;
    if (!raw && p[at] == fsb::kOpPush) {
      const uint8_t sub = p[at + 1];
      if (sub == fsb::kPushLiteral) {
        int32_t v;
        size_t used;
        uint8_t canon[fsb::kMaxLiteralBytes];
        fsb::DecodeLiteral(p + at + 2, len - 2, &v, &used);
        // A literal stored in another form than EncodeLiteral picks would change on reassembly, so
        // the command is kept as bytes.
        raw = fsb::EncodeLiteral(v, canon) != used || std::memcmp(canon, p + at + 2, used) != 0;
      } else {
        for (uint32_t o = 2; o + 1 < len; o += 2) raw |= static_cast<uint32_t>(p[at + o] | p[at + o + 1] << 8) >= count;
      }
    }
    insns.push_back({at, static_cast<uint32_t>(len), raw});
    starts.insert(at);
    at += static_cast<uint32_t>(len);
  }
  // A mark or label may sit right after the last command, so the end counts as a start; the final
  // header(end) prints it.
  starts.insert(end);
  std::set<uint32_t> marks;
  // Measured from behind the three-byte command: one at 0x30 with offset -16 goes to 0x33 - 0x10 =
  // 0x23.
  auto target = [&](const Insn& i) {
    const int16_t rel = static_cast<int16_t>(p[i.at + 1] | p[i.at + 2] << 8);
    return static_cast<uint32_t>((i.at + 3 + rel) & 0xFFFF);
  };
  for (const Insn& i : insns) {
    // A target inside a command has no line to carry a mark, so that jump keeps its numeric
    // offset.
    if (!i.raw && fsb::OperandOf(p[i.at]) == fsb::Operand::kRelative && starts.count(target(i))) {
      marks.insert(target(i));
    }
  }
  for (const auto& l : labels) {
    if (!starts.count(l.first)) Damaged("label inside a command or outside the code");
  }

  std::string out = "datarange " + std::to_string(img.U32(root + fsb::kRootDataStart)) + " " +
                    std::to_string(img.U32(root + fsb::kRootDataSize)) + "\n";
  // All symbols are listed, since one the code never uses still takes up an index.
  for (const std::string& s : symbols) out += "symbol " + QuoteName(s) + "\n";
  auto sym = [&](uint32_t at) { return QuoteName(symbols[p[at] | p[at + 1] << 8]); };
  auto header = [&](uint32_t at) {
    if (marks.count(at)) out += "L" + Hex(at, 4) + ":\n";
    auto it = labels.find(at);
    if (it == labels.end()) return;
    const auto& names = it->second;
    for (size_t k = 0; k < names.size(); ++k) {
      // A plain name followed by its prefixed twin folds into one label statement; a lone name or
      // a reversed pair stays as entry lines.
      if (k + 1 < names.size() && names[k + 1] == fsb::kRequestLabelPrefix + names[k]) {
        out += "label " + QuoteName(names[k]) + "\n";
        ++k;
      } else {
        out += "entry " + QuoteName(names[k]) + "\n";
      }
    }
  };
  for (const Insn& i : insns) {
    header(i.at);
    const uint8_t op = p[i.at];
    if (i.raw) {
      out += "  bytes";
      for (uint32_t k = 0; k < i.len; ++k) out += " " + Hex(p[i.at + k], 2);
      out += "\n";
      continue;
    }
    out += std::string("  ") + MnemonicOf(op);
    switch (fsb::OperandOf(op)) {
      case fsb::Operand::kNone:
        break;
      case fsb::Operand::kU8:
        out += " " + std::to_string(p[i.at + 1]);
        break;
      case fsb::Operand::kU16:
        out += " " + std::to_string(p[i.at + 1] | p[i.at + 2] << 8);
        break;
      case fsb::Operand::kSymbol:
        out += " " + sym(i.at + 1);
        break;
      case fsb::Operand::kRelative:
        if (marks.count(target(i))) {
          out += " L" + Hex(target(i), 4);
        } else {
          const int rel = static_cast<int16_t>(p[i.at + 1] | p[i.at + 2] << 8);
          // The sign is needed even for 5 or 0, because the assembler reads an operand without one
          // as a mark name.
          out += rel < 0 ? " " + std::to_string(rel) : " +" + std::to_string(rel);
        }
        break;
      case fsb::Operand::kPush: {
        const uint8_t sub = p[i.at + 1];
        if (sub == fsb::kPushLiteral) {
          int32_t v;
          size_t used;
          fsb::DecodeLiteral(p + i.at + 2, i.len - 2, &v, &used);
          // Printed unscaled, so no rounding can change it: 1536, not 1.5.
          out += " raw " + std::to_string(v);
        } else if (sub == fsb::kPushSymbol) {
          out += " " + sym(i.at + 2) + " " + sym(i.at + 4);
        } else {
          out += std::string(sub == fsb::kPushRef1 ? " ref1 " : " ref2 ") + sym(i.at + 2);
        }
        break;
      }
    }
    out += "\n";
  }
  header(end);
  return out;
}

}  // namespace fsbtool
