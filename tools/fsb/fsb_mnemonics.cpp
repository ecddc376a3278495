/*
 * Translates between command bytes and mnemonics through one table, read by index in one direction
 * and searched in the other, so the two cannot disagree. Byte 0 has no mnemonic, which lets 0
 * stand for "not found".
 */
#include "fsb/fsb_mnemonics.h"

#include "dorvane/fsb_format.h"

namespace fsbtool {
namespace {

// The position is the command byte: "add" is entry 21. Inserting or reordering entries changes the
// bytes of assembled scripts.
const char* const kMnemonics[fsb::kOpCount] = {
    "",        "neg",     "op2",      "abs",    "op4",      "op5",    "op6",     "not",     "preinc",
    "predec",  "postinc", "postdec",  "index",  "push",     "band",   "and",     "bxor",    "bor",
    "or",      "shr",     "shl",      "add",    "sub",      "mul",    "div",     "mod",     "eq",
    "ne",      "le",      "ge",       "lt",     "gt",       "set",    "addset",  "subset",  "argmark",
    "callf",   "frame",   "ret",      "pop",    "speaker",  "op41",   "op42",    "nowait",  "waittext",
    "nop",     "line",    "msg",      "stop",   "source",   "lmark",  "brk",     "goto",    "target",
    "jmp",     "jt",      "jf",
};

}  // namespace

const char* MnemonicOf(uint8_t op) { return op < fsb::kOpCount ? kMnemonics[op] : ""; }

uint8_t CommandOf(const std::string& mnemonic) {
  for (int op = 1; op < fsb::kOpCount; ++op) {
    if (mnemonic == kMnemonics[op]) return static_cast<uint8_t>(op);
  }
  return 0;
}

}  // namespace fsbtool
