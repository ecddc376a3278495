/*
 * Measures script commands from their bytes without keeping any state. CommandLength takes the
 * operand shape from OperandOf, and for a push it reads the sub-code and lets DecodeLiteral
 * measure the variable-length integer. EncodeLiteral is the inverse of DecodeLiteral.
 */
#include "dorvane/fsb_format.h"

namespace fsb {

Operand OperandOf(uint8_t op) {
  switch (op) {
    case kOpPush:
      return Operand::kPush;
    case kOpSpeaker:
    case kOpMessage:
    case kOpSourceName:
    case kOpBreakMark:
    case kOpLocalGoto:
    case kOpGotoTarget:
      return Operand::kSymbol;
    case kOpLine:
    case kOpLineMark:
      return Operand::kU16;
    case kOpByte41:
    case kOpByte42:
    case kOpNoWait:
    case kOpWaitText:
      return Operand::kU8;
    case kOpJump:
    case kOpJumpIf:
    case kOpJumpIfNot:
      return Operand::kRelative;
    default:
      return Operand::kNone;
  }
}

bool DecodeLiteral(const uint8_t* p, size_t avail, int32_t* value, size_t* used) {
  uint32_t zz = 0;
  for (size_t i = 0; i < kMaxLiteralBytes && i < avail; ++i) {
    // Seven payload bits per byte, lowest first: 0xAC 0x02 gives 0x2C + (2 << 7) = 300, which is
    // even and so decodes to 150.
    zz |= uint32_t{p[i] & 0x7Fu} << (7 * i);
    if (!(p[i] & 0x80)) {
      *value = (zz & 1) ? static_cast<int32_t>(~(zz >> 1)) : static_cast<int32_t>(zz >> 1);
      *used = i + 1;
      return true;
    }
  }
  return false;
}

size_t EncodeLiteral(int32_t value, uint8_t out[kMaxLiteralBytes]) {
  // Folds the sign into bit 0 so that small magnitudes stay short: -1 becomes 1, 1 becomes 2, and
  // -65 becomes 129, stored as 0x81 0x01.
  uint32_t zz = (static_cast<uint32_t>(value) << 1) ^ static_cast<uint32_t>(value >> 31);
  size_t n = 0;
  do {
    uint8_t b = zz & 0x7F;
    zz >>= 7;
    out[n++] = static_cast<uint8_t>(zz ? b | 0x80 : b);
  } while (zz);
  return n;
}

size_t CommandLength(const uint8_t* p, size_t avail) {
  if (avail < 1 || !IsCommand(p[0])) return 0;
  size_t need = 1;
  switch (OperandOf(p[0])) {
    case Operand::kNone:
      break;
    case Operand::kU8:
      need = 2;
      break;
    case Operand::kU16:
    case Operand::kSymbol:
    case Operand::kRelative:
      need = 3;
      break;
    case Operand::kPush: {
      if (avail < 2) return 0;
      switch (p[1]) {
        case kPushLiteral: {
          int32_t v;
          size_t used;
          if (!DecodeLiteral(p + 2, avail - 2, &v, &used)) return 0;
          need = 2 + used;
          break;
        }
        case kPushRef1:
        case kPushRef2:
          need = 4;
          break;
        case kPushSymbol:
          need = 6;
          break;
        default:
          return 0;
      }
      break;
    }
  }
  // A command cut off by the end of the data gives 0, just like an unknown byte.
  return need <= avail ? need : 0;
}

}  // namespace fsb
