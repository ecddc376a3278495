// Compiled scripts as the interpreter reads them: the ".fsb" root record and
// its tables, the message ".dat" record, the command bytes and their operand
// shapes, and the integer literal encoding.  The builders in tools/fsb write
// exactly this.
//
// An ".fsb" file is a "SIR1" block (pointer fields stay 4 bytes); the code
// lies within its first 0xFFFF bytes and is addressed by its offset from the
// image start.  A message ".dat" file is a "SIR0" block whose records are four
// expanded pointer fields.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fsb {

// Buffer sizes: a relocated image must fit its buffer.
constexpr uint32_t kLocalImageBytes = 0x1A000;
constexpr uint32_t kCommonImageBytes = 0x6000;
constexpr uint32_t kMaxSymbols = 0x3FFF;
constexpr uint32_t kCodeLimit = 0xFFFF;

// Root record fields (byte offsets).
constexpr uint32_t kRootLabelTable = 8;
constexpr uint32_t kRootSymbolCount = 16;
constexpr uint32_t kRootSymbolTable = 20;
constexpr uint32_t kRootSortedSymbols = 24;
constexpr uint32_t kRootDataStart = 36;
constexpr uint32_t kRootDataSize = 40;
constexpr uint32_t kRootBytes = 44;

constexpr uint32_t kLabelEntryBytes = 16;  // +0 code address, +8 name
constexpr uint32_t kSymbolEntryBytes = 8;  // +0 name
// Request lookups compare label names from this character on.
constexpr const char kRequestLabelPrefix[] = "lab_";
constexpr size_t kRequestLabelSkip = 4;

// Message record once relocated: name, kind, speaker, text at 0, 8, 16, 24.
constexpr uint32_t kMessageRecordBytes = 32;

enum Op : uint8_t {
  kOpNeg = 1,
  kOpUnary2 = 2,
  kOpAbs = 3,
  kOpUnary4 = 4,
  kOpUnary5 = 5,
  kOpUnary6 = 6,
  kOpNot = 7,
  kOpPreInc = 8,
  kOpPreDec = 9,
  kOpPostInc = 10,
  kOpPostDec = 11,
  kOpIndex = 12,
  kOpPush = 13,
  kOpBitAnd = 14,
  kOpLogAnd = 15,
  kOpBitXor = 16,
  kOpBitOr = 17,
  kOpLogOr = 18,
  kOpShr = 19,
  kOpShl = 20,
  kOpAdd = 21,
  kOpSub = 22,
  kOpMul = 23,
  kOpDiv = 24,
  kOpMod = 25,
  kOpEq = 26,
  kOpNe = 27,
  kOpLe = 28,
  kOpGe = 29,
  kOpLt = 30,
  kOpGt = 31,
  kOpAssign = 32,
  kOpAddAssign = 33,
  kOpSubAssign = 34,
  kOpArgMark = 35,
  kOpCall = 36,
  kOpFrame = 37,
  kOpReturn = 38,
  kOpPop = 39,
  kOpSpeaker = 40,
  kOpByte41 = 41,
  kOpByte42 = 42,
  kOpNoWait = 43,
  kOpWaitText = 44,
  kOpNop = 45,
  kOpLine = 46,
  kOpMessage = 47,
  kOpStop = 48,
  kOpSourceName = 49,
  kOpLineMark = 50,
  kOpBreakMark = 51,
  kOpLocalGoto = 52,
  kOpGotoTarget = 53,
  kOpJump = 54,
  kOpJumpIf = 55,
  kOpJumpIfNot = 56,
};
constexpr int kOpCount = 57;  // command bytes 1-56

// Push sub-codes.
constexpr uint8_t kPushLiteral = 0xF0;
constexpr uint8_t kPushRef1 = 0xF1;
constexpr uint8_t kPushRef2 = 0xF2;
constexpr uint8_t kPushSymbol = 0xF4;

enum class Operand : uint8_t { kNone, kU8, kU16, kSymbol, kRelative, kPush };

// The operand shape of a command byte (kNone for bytes outside 1-56).
Operand OperandOf(uint8_t op);
inline bool IsCommand(uint8_t op) { return op >= 1 && op < kOpCount; }

constexpr size_t kMaxLiteralBytes = 5;

// Decodes a zig-zag LEB128 literal from `p` (at most `avail` bytes).  False
// when it runs past `avail` or over kMaxLiteralBytes.
bool DecodeLiteral(const uint8_t* p, size_t avail, int32_t* value, size_t* used);
// The canonical encoding of `value` (1-5 bytes) into `out`; its length.
size_t EncodeLiteral(int32_t value, uint8_t out[kMaxLiteralBytes]);

// The bytes a command occupies at `p` (at most `avail`), command byte
// included; 0 when it is not a command or its operands run past `avail`.
size_t CommandLength(const uint8_t* p, size_t avail);

}  // namespace fsb
