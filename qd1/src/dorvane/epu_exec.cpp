// The command loop: fetch, dispatch through a table, and the handlers.
#include <cstdio>
#include <cstring>

#include "dorvane/epu.h"
#include "framework/achievement/achievement.h"
#include "framework/fiber/frame_wait.h"

namespace {

// An object name of two characters ending in a digit: a frame slot.
inline bool IsFrameMemberName(const char* name) {
  // The tests run left to right, so an empty or one-character name stops at its terminator. "?3"
  // passes, "?12" and "?x" do not.
  return name[0] && name[1] >= '0' && name[1] <= '9' && !name[2];
}

}  // namespace

// A Machine lives for one Execute call and holds only that run's options. Position, stack and run
// state are in e.d_, so what a handler changes there outlasts it. Execute fills the first four
// members by position, so their order matters.
struct EPU::Machine {
  EPU& e;
  FrameFunction hook;
  bool stopAtReturn;
  bool yields;
  bool stopped = false;  // command 48 ended the script

  EPU_DATA& d() { return e.d_; }
  // Handlers return no status: they end the loop by writing another runState or by raising a
  // fault, and Execute tests this before each command.
  bool Running() const { return e.d_.runState == kRunRunning && !e.faulted_; }

  // ---- operands ----
  bool Byte(uint8_t* out) {
    const int b = e.CodeByte(d().regs.codePos);
    if (b < 0) {
      e.Fault("code position %x outside the script", d().regs.codePos);
      return false;
    }
    *out = static_cast<uint8_t>(b);
    // The position moves only after a successful read, so a fault leaves it on the byte that could
    // not be fetched.
    ++d().regs.codePos;
    return true;
  }
  // Operands are little-endian: the bytes 34 12 give 0x1234.
  bool U16(uint16_t* out) {
    uint8_t lo, hi;
    if (!Byte(&lo) || !Byte(&hi)) return false;
    *out = static_cast<uint16_t>(lo | hi << 8);
    return true;
  }
  bool Symbol(SymbolId* out) {
    uint16_t index;
    if (!U16(&index)) return false;
    *out = e.OperandSymbol(index);
    return true;
  }
  // Reads seven bits per byte, lowest first, while the top bit is set, then undoes the zigzag
  // coding that keeps small negative numbers short. Bytes 80 10 give zz = 2048, which is even, so
  // 1024 (1.0). Bytes FF 0F give 2047, which is odd, so ~1023 = -1024 (-1.0).
  bool Literal(int32_t* out) {
    uint32_t zz = 0;
    for (size_t i = 0; i < fsb::kMaxLiteralBytes; ++i) {
      uint8_t b;
      if (!Byte(&b)) return false;
      zz |= uint32_t{b & 0x7Fu} << (7 * i);
      if (!(b & 0x80)) {
        *out = (zz & 1) ? static_cast<int32_t>(~(zz >> 1)) : static_cast<int32_t>(zz >> 1);
        return true;
      }
    }
    e.Fault("literal longer than 5 bytes");
    return false;
  }

  const char* Name(SymbolId id) { return e.SymbolName(id); }

  EpuValue Resolve(const EpuValue& v) { return e.Resolve(v); }

  // ---- assignment ----
  void WriteFlag(SymbolId flag, int32_t value) {
    // Flags hold whole numbers, and the division cuts toward zero: 1536 (1.5) stores 1, and 1023
    // stores 0.
    const int32_t n = value / kFixedOne;
    const char* name = Name(flag);
    IEpuFlags* flags = e.links_.flags;
    // A "$FILE_" flag that already holds 2 is not lowered to 1. Other values are still written
    // over it.
    if (std::strncmp(name, "$FILE_", 6) == 0 && n == 1 && flags && flags->Get(name, 0) == 2) return;
    if (flags && !flags->Set(name, n)) e.ReportError("48:flag error $%s", *name ? name + 1 : name);
    // This runs after Set so that the flag just written counts. Whichever of the two becomes
    // non-zero last triggers the unlock, and later writes to either ask for it again while both
    // stay set.
    if (std::strcmp(name, "$NOVEL_ED_A1") == 0 || std::strcmp(name, "$NOVEL_ED_B1") == 0) {
      if (flags && flags->Get("$NOVEL_ED_A1", 0) != 0 && flags->Get("$NOVEL_ED_B1", 0) != 0) {
        AchievementUnlockChecked(AchievementIndexByName("ACH_ZOZI_06"));
      }
    }
  }

  // The target is a stack slot. A plain number or string slot is overwritten itself, while a flag
  // or member slot is only a reference: the value goes to the flag store, the frame or the
  // timeline, and the reference stays on the stack.
  void Assign(EpuValue* target, const EpuValue& value) {
    // The slot is overwritten before the type is checked, so the new value stays even when an
    // error is reported.
    if (target->type == kValueString) {
      *target = value;
      if (value.type == kValueWide) e.ReportError("33:asign error");
      else if (value.type != kValueNumber) e.ReportError("34:assign error");
      return;
    }
    if (target->type == kValueMember && value.type == kValueString) {
      if (e.links_.timeline) {
        e.links_.timeline->WriteText(target->Symbol(), target->Member(), value.Symbol(), value.Member());
      }
      return;
    }
    if (value.type == kValueNumber) {
      switch (target->type) {
        case kValueNumber:
          target->number = value.number;
          return;
        case kValueFlag:
          WriteFlag(target->Symbol(), value.number);
          return;
        case kValueMember: {
          const char* name = Name(target->Symbol());
          if (IsFrameMemberName(name)) {
            // The frame slot is replaced whole, so it becomes a plain number whatever type it had.
            // Without such a slot nothing is written.
            if (EpuValue* slot = e.FrameSlot(name[1] - '0')) *slot = EpuValue::Number(value.number);
          } else if (e.links_.timeline) {
            e.links_.timeline->WriteNumber(target->Symbol(), target->Member(), value.number);
          }
          return;
        }
        default:
          e.ReportError("33:assign error");
          return;
      }
    }
    if (value.type == kValueWide) {
      if (target->type == kValueMember) {
        if (e.links_.timeline) e.links_.timeline->WriteWide(target->Symbol(), target->Member(), value.WideValue());
      } else {
        e.ReportError("33:asign error");
      }
      return;
    }
    e.ReportError("34:assign error");
  }

  // T + V or T - V for the compound assignments.
  EpuValue Combine(const EpuValue& t, const EpuValue& v, bool add) {
    if (t.type == kValueNumber && v.type == kValueNumber) {
      // The unsigned arithmetic makes an overflowing sum wrap. The same addition on int32_t would
      // be undefined.
      const uint32_t r = add ? static_cast<uint32_t>(t.number) + static_cast<uint32_t>(v.number)
                             : static_cast<uint32_t>(t.number) - static_cast<uint32_t>(v.number);
      return EpuValue::Number(static_cast<int32_t>(r));
    }
    if (t.type == kValueWide && (v.type == kValueWide || v.type == kValueNumber)) {
      // Wide integers carry no fraction, so a number is cut to its whole part first: wide 5 plus
      // 2048 (2.0) gives wide 7.
      const int64_t w = v.type == kValueWide ? v.WideValue() : v.number / kFixedOne;
      return EpuValue::Wide(add ? t.WideValue() + w : t.WideValue() - w);
    }
    // The right value is returned after the error, so a compound assignment then carries on like a
    // plain one.
    e.ReportError("cannot assign");
    return v;
  }

  // ---- binary operators ----
  EpuValue Numbers(uint8_t op, int32_t l, int32_t r, bool* ok) {
    // Addition, subtraction and left shift use these unsigned copies so that overflow wraps.
    // Comparisons, division and the right shift need the signed originals.
    const uint32_t ul = static_cast<uint32_t>(l), ur = static_cast<uint32_t>(r);
    auto truth = [](bool b) { return EpuValue::Number(b ? kFixedOne : 0); };
    switch (op) {
      case fsb::kOpBitAnd: return EpuValue::Number(static_cast<int32_t>(ul & ur));
      case fsb::kOpLogAnd: return truth(l != 0 && r != 0);
      case fsb::kOpBitXor: return EpuValue::Number(static_cast<int32_t>(ul ^ ur));
      case fsb::kOpBitOr: return EpuValue::Number(static_cast<int32_t>(ul | ur));
      case fsb::kOpLogOr: return truth(l != 0 || r != 0);
      // The mask keeps the count within 0 to 31, since C++ leaves a shift by 32 or more undefined.
      case fsb::kOpShr: return EpuValue::Number(l >> (ur & 31));
      case fsb::kOpShl: return EpuValue::Number(static_cast<int32_t>(ul << (ur & 31)));
      case fsb::kOpAdd: return EpuValue::Number(static_cast<int32_t>(ul + ur));
      case fsb::kOpSub: return EpuValue::Number(static_cast<int32_t>(ul - ur));
      // Both factors carry the 1024 scale, so one is divided out again: 1536 * 2048 / 1024 = 3072,
      // that is 1.5 * 2 = 3. The product needs 64 bits before the division.
      case fsb::kOpMul: return EpuValue::Number(static_cast<int32_t>(int64_t{l} * r / kFixedOne));
      case fsb::kOpDiv:
        // A zero divisor breaks out to the failure path, where ok is cleared and the left operand
        // is handed back.
        if (r == 0) break;
        // The left side is scaled up first to keep the fraction: 3072 * 1024 / 2048 = 1536, that
        // is 3 / 2 = 1.5.
        return EpuValue::Number(static_cast<int32_t>(int64_t{l} * kFixedOne / r));
      case fsb::kOpMod: {
        // The remainder works on whole parts: 7680 (7.5) by 2048 (2.0) becomes 7 % 2 = 1, returned
        // as 1024. A divisor between -1 and 1 has whole part 0 and is refused like zero.
        const int32_t li = l / kFixedOne, ri = r / kFixedOne;
        if (ri == 0) break;
        return EpuValue::Number((li % ri) * kFixedOne);
      }
      case fsb::kOpEq: return truth(l == r);
      case fsb::kOpNe: return truth(l != r);
      case fsb::kOpLe: return truth(l <= r);
      case fsb::kOpGe: return truth(l >= r);
      case fsb::kOpLt: return truth(l < r);
      case fsb::kOpGt: return truth(l > r);
      default: break;
    }
    *ok = false;
    return EpuValue::Number(l);
  }

  static int64_t WrapMul(int64_t a, int64_t b) {
    // Multiplying as unsigned wraps on overflow, and the low 64 bits are the same as for a signed
    // product.
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
  }

  // Each pairing of operand types accepts its own set of operators. Whatever its switch does not
  // list clears ok, and Binary then reports it and keeps the left operand. Arithmetic returns a
  // wide integer, a comparison a script number of 1024 or 0.
  EpuValue Wides(uint8_t op, const EpuValue& l, const EpuValue& r, bool* ok) {
    auto truth = [](bool b) { return EpuValue::Number(b ? kFixedOne : 0); };
    if (l.type == kValueWide && r.type == kValueNumber) {
      // The number side loses its fraction here, so 512 (0.5) counts as 0 and fails as a divisor
      // below.
      const int64_t wl = l.WideValue(), n = r.number / kFixedOne;
      switch (op) {
        case fsb::kOpSub: return EpuValue::Wide(wl - n);
        case fsb::kOpMul: return EpuValue::Wide(WrapMul(wl, n));
        case fsb::kOpDiv: if (n) return EpuValue::Wide(wl / n); break;
        case fsb::kOpMod: if (n) return EpuValue::Wide(wl % n); break;
        case fsb::kOpEq: return truth(wl == n);
        case fsb::kOpNe: return truth(wl != n);
        case fsb::kOpLe: return truth(wl <= n);
        case fsb::kOpGe: return truth(wl >= n);
        case fsb::kOpGt: return truth(wl > n);
        default: break;
      }
    } else if (l.type == kValueNumber && r.type == kValueWide) {
      const int64_t n = l.number / kFixedOne, wr = r.WideValue();
      switch (op) {
        case fsb::kOpSub: return EpuValue::Wide(n - wr);
        case fsb::kOpMul: return EpuValue::Wide(WrapMul(n, wr));
        case fsb::kOpDiv: if (wr) return EpuValue::Wide(n / wr); break;
        case fsb::kOpGt: return truth(n > wr);
        default: break;
      }
    } else if (l.type == kValueWide && r.type == kValueWide) {
      const int64_t wl = l.WideValue(), wr = r.WideValue();
      switch (op) {
        case fsb::kOpSub: return EpuValue::Wide(wl - wr);
        case fsb::kOpMul: return EpuValue::Wide(WrapMul(wl, wr));
        case fsb::kOpDiv: if (wr) return EpuValue::Wide(wl / wr); break;
        default: break;
      }
    }
    *ok = false;
    return l;
  }

  // A string named by a formed text; the name is bounded and a cut name
  // finds nothing.
  EpuValue StringNamed(const char* text, bool whole) {
    SymbolId s = whole ? e.FindSymbol(text) : kSymbolNone;
    // Ids from kSymbolNone up mean that nothing was found and must stay as they are. A found one
    // gets the local-table bit so that later lookups use that table.
    if (s < kSymbolNone) s = static_cast<SymbolId>(s | kSymbolLocal);
    return EpuValue::Of(kValueString, s, kSymbolNone);
  }

  EpuValue Strings(uint8_t op, const EpuValue& l, const EpuValue& r, bool* ok, bool* mismatch) {
    const char* ln = Name(l.Symbol());
    // String plus number forms a new symbol name: the left name without its first character, after
    // a "?", then the whole part of the number. ":a" plus 3072 looks up "?a3".
    if (op == fsb::kOpAdd && r.type == kValueNumber) {
      const int32_t n = r.number / kFixedOne;
      if (n < 0) e.ReportError("iVal < 0");
      char text[200];
      const int len = std::snprintf(text, sizeof text, "?%s%d", *ln ? ln + 1 : "", n);
      // snprintf returns the length the full text needs, so a result of 200 or more means the name
      // was cut, and the lookup is skipped.
      return StringNamed(text, len > 0 && static_cast<size_t>(len) < sizeof text);
    }
    if (r.type == kValueString) {
      const char* rn = Name(r.Symbol());
      if (op == fsb::kOpAdd) {
        const char* member = Name(r.Member());
        char text[200];
        int len;
        // A member on the right is added after a dot: ":a" plus ":b" with member "m" gives
        // "?ab.m", and without a member "?ab". A right name starting with "?s_sub" and having no
        // member is used alone, and the left one is ignored.
        if (*member) len = std::snprintf(text, sizeof text, "?%s%s.%s", *ln ? ln + 1 : "", *rn ? rn + 1 : "", member);
        else if (std::strncmp(rn, "?s_sub", 6) == 0) len = std::snprintf(text, sizeof text, "?%s", rn + 1);
        else len = std::snprintf(text, sizeof text, "?%s%s", *ln ? ln + 1 : "", *rn ? rn + 1 : "");
        return StringNamed(text, len > 0 && static_cast<size_t>(len) < sizeof text);
      }
      if (op == fsb::kOpEq || op == fsb::kOpNe) {
        // Names are compared as text, not as ids, because one name can have different ids in the
        // local and common tables. Members take no part.
        const bool same = std::strcmp(ln, rn) == 0;
        return EpuValue::Number((op == fsb::kOpEq) == same ? kFixedOne : 0);
      }
    }
    *ok = false;
    *mismatch = op == fsb::kOpEq || op == fsb::kOpNe;
    return l;
  }

  void Binary(uint8_t op) {
    // The stack grows downward from kStackEmpty (127), so two operands need an index of 125 or
    // less: at 125 the right operand is in slot 125 and the left in slot 126.
    if (d().regs.stackIndex >= kStackEmpty - 1) {
      e.Fault("stack under flow");
      return;
    }
    // Both sides are resolved to copies before the pop. The pop then drops the right slot, and the
    // result replaces the left one.
    const EpuValue l = Resolve(d().stack[d().regs.stackIndex + 1]);
    const EpuValue r = Resolve(d().stack[d().regs.stackIndex]);
    if (e.faulted_) return;
    e.Pop();
    bool ok = true, mismatch = false;
    EpuValue result;
    if (l.type == kValueNumber && r.type == kValueNumber) {
      result = Numbers(op, l.number, r.number, &ok);
    } else if (l.type == kValueString) {
      // The left type is tested first, so a string on the left takes this path even with a wide
      // integer on the right. A number on the left with a string on the right is refused below.
      result = Strings(op, l, r, &ok, &mismatch);
    } else if (l.type == kValueWide || r.type == kValueWide) {
      result = Wides(op, l, r, &ok);
    } else {
      ok = false;
      result = l;
    }
    if (!ok) {
      e.ReportError(mismatch ? "Type miss match" : "invalid operator");
      // Something must still fill the slot after an error, so that the stack depth stays what the
      // following commands expect.
      result = l;
    }
    d().stack[d().regs.stackIndex] = result;
  }

  // ---- commands ----
  void Unary(uint8_t op) {
    // The resolved result replaces the top slot. If that slot referred to a flag or member, the
    // variable itself is not changed, unlike in Step.
    EpuValue* top = e.Top();
    if (!top) return;
    const EpuValue v = Resolve(*top);
    if (e.faulted_) return;
    // Negating through unsigned keeps the lowest int32_t from overflowing: it wraps to itself.
    const uint32_t raw = static_cast<uint32_t>(v.number);
    const bool number = v.type == kValueNumber;
    switch (op) {
      case fsb::kOpNeg:
        *top = EpuValue::Number(number ? static_cast<int32_t>(0u - raw) : v.number);
        break;
      case fsb::kOpAbs:
        *top = EpuValue::Number(number && v.number < 0 ? static_cast<int32_t>(0u - raw) : v.number);
        break;
      case fsb::kOpNot:
        *top = EpuValue::Number(number && v.number == 0 ? 1 : 0);
        break;
      default:
        if (number) {
          e.ReportError("invalid operator");
          *top = EpuValue::Number(1);
        } else {
          *top = EpuValue::Number(v.number);
        }
        break;
    }
  }

  void Step(uint8_t op) {
    EpuValue* top = e.Top();
    if (!top) return;
    const EpuValue old = Resolve(*top);
    if (e.faulted_) return;
    const bool up = op == fsb::kOpPreInc || op == fsb::kOpPostInc;
    // Assign writes through the reference that is still on the stack. For a flag holding 3, old is
    // 3072, Combine gives 4096 and WriteFlag stores 4.
    Assign(top, Combine(old, EpuValue::Number(kFixedOne), up));
    // The prefix forms leave the reference, which later resolves to the new value. The postfix
    // forms put the old value in its place.
    if (!e.faulted_ && (op == fsb::kOpPostInc || op == fsb::kOpPostDec)) *top = old;
  }

  // Array access works by name: variable "?a" with index 2048 (2.0) looks up "?a_2". The
  // variable's slot is changed in place, keeping its type and member, so the result can still be
  // assigned to.
  void Index() {
    EpuValue* top = e.Top();
    if (!top) return;
    const EpuValue index = Resolve(*top);
    if (index.type != kValueNumber) e.ReportError("invalid operator");
    if (!e.Pop()) return;
    EpuValue* var = e.Top();
    if (!var) return;
    char text[200];
    const int len = std::snprintf(text, sizeof text, "%s_%d", Name(var->Symbol()), index.number / kFixedOne);
    SymbolId s = kSymbolNone;
    if (len > 0 && static_cast<size_t>(len) < sizeof text) s = e.FindSymbolFrom(text, var->Symbol());
    // If the name was cut or not found, the slot keeps kSymbolNone, which must not get the local
    // bit.
    if (s < kSymbolNone) s = static_cast<SymbolId>(s | kSymbolLocal);
    var->SetSymbols(s, var->Member());
  }

  void Push() {
    uint8_t sub;
    if (!Byte(&sub)) return;
    switch (sub) {
      case fsb::kPushLiteral: {
        int32_t v;
        if (Literal(&v)) e.Push(EpuValue::Number(v));
        return;
      }
      case fsb::kPushRef1:
      case fsb::kPushRef2: {
        SymbolId s;
        if (Symbol(&s)) e.Push(EpuValue::Of(sub == fsb::kPushRef1 ? kValueRef1 : kValueRef2, s, kSymbolNone));
        return;
      }
      case fsb::kPushSymbol:
        PushSymbol();
        return;
      default: {
        // The next byte is only looked at for the message. The position stays just after the
        // sub-code.
        const int next = e.CodeByte(d().regs.codePos);
        e.ReportError("18:undefined object %x", next < 0 ? 0 : next);
        return;
      }
    }
  }

  void PushSymbol() {
    SymbolId s, m;
    if (!Symbol(&s) || !Symbol(&m)) return;
    const char* name = Name(s);
    // Digits 0 to 3 after "?", "&" or ":" name frame slots 1 to 4, so "?2" reads slot 3. The
    // slot's content is pushed, not a reference to it. "?4" to "?9" miss this branch and become
    // member references, for which Resolve uses the digit itself as the slot number.
    if ((name[0] == '?' || name[0] == '&' || name[0] == ':') && name[1] >= '0' && name[1] <= '3' && !name[2]) {
      const EpuValue* slot = e.FrameSlot(1 + (name[1] - '0'));
      if (!slot) return;
      EpuValue copy = *slot;
      // The operand's member is filled in only where the copied symbol has no named member of its
      // own. Numbers have no symbol halves and are left alone.
      if (copy.type != kValueNumber && !*Name(copy.Member())) copy.SetSymbols(copy.Symbol(), m);
      e.Push(copy);
      return;
    }
    // This name pushes nothing: it rewrites the value already on top. If that resolves to a
    // string, the string's symbol becomes the object of a member reference.
    if (name[0] == '?' && std::strcmp(name, "?_eval_") == 0) {
      EpuValue* top = e.Top();
      if (!top) return;
      const EpuValue v = Resolve(*top);
      if (v.type == kValueString) *top = EpuValue::Of(kValueMember, v.Symbol(), m);
      else if (top->type != kValueNumber) top->SetSymbols(top->Symbol(), m);
      return;
    }
    uint32_t type;
    // The first character of the name decides the slot type. An empty name ends in the default
    // branch.
    switch (name[0]) {
      case '$': type = kValueFlag; break;
      case '&': type = kValueChara; break;
      case ':': type = kValueString; break;
      case '?': type = kValueMember; break;
      case '@': type = kValuePlace; break;
      case '^': type = kValueItem; break;
      case '~': type = kValueScript; break;
      default: {
        const int next = e.CodeByte(d().regs.codePos);
        e.ReportError("17:undefined object %x", next < 0 ? 0 : next);
        return;
      }
    }
    e.Push(EpuValue::Of(type, s, m));
  }

  // Going up from the top of the stack come the arguments, last one first, then the mark, then the
  // function. With the top at 120 and two arguments, the mark is at 122, the function at 123 and
  // the first argument at 121.
  void Call() {
    // The registers are copied before the arguments are dropped, so the snapshot still has the
    // stack index that includes them.
    d().callSnapshot = d().regs;
    d().inCall = 1;
    int mark = d().regs.stackIndex;
    while (mark < kStackEmpty && d().stack[mark].type != kValueArgMark) ++mark;
    // The function sits one slot above the mark and must be within the stack, so 125 is the
    // highest usable mark.
    if (mark >= kStackEmpty - 1) {
      e.Fault("call without its function and argument mark");
      return;
    }
    const int count = mark - d().regs.stackIndex;
    // From here the function's slot is the top and the arguments lie below it, still readable. A
    // push during the dispatch starts overwriting them, beginning at the mark.
    d().regs.stackIndex = static_cast<uint8_t>(mark + 1);
    EpuValue* fn = &d().stack[mark + 1];
    // A skipped call still drops its arguments and leaves the function's slot on the stack. The
    // flag covers one call and is cleared below.
    if (!d().skipNextCall) {
      if (fn->type != kValueMember) {
        e.ReportError("21:undefined function %s", Name(fn->Symbol()));
      } else if (e.links_.builtins) {
        e.links_.builtins->Dispatch({fn, count, count ? &d().stack[mark - 1] : nullptr, &e, hook});
      }
    }
    d().skipNextCall = 0;
    d().inCall = 0;
    e.WaitIdle(hook);
  }

  void ResetIfAborted() {
    if (e.links_.director) e.links_.director->ResetAfterAbort();
  }
  bool Aborting() { return e.links_.place && e.links_.place->AbortByte() == 1; }
  bool InStart() { return std::strcmp(e.ScriptNameOf(d().currentScript), "~START") == 0; }

  void Return() {
    // The script's return value is in frame slot 4 and must be read before DropFrame gives up the
    // frame. A value that is not a number returns as 0.
    const EpuValue* r4 = e.FrameSlot(4);
    if (!r4) {
      // Nothing left to return to: an abort ended a jump out of "~START"
      // (the jump dropped the run's frame) at the first command of the
      // script it went to.  The run ends, and the game is reset for the
      // title as at the run's own end.
      if (d().regs.stackIndex == kStackEmpty && Aborting()) {
        d().runState = kRunIdle;
        ResetIfAborted();
      }
      return;
    }
    const int32_t r = r4->type == kValueNumber ? r4->number : 0;
    e.DropFrame();
    if (e.faulted_) return;
    // No marker lies beneath the frame, so there is no position to go back to and the run ends.
    if (d().regs.stackIndex == kStackEmpty) {
      d().runState = kRunIdle;
      if (Aborting()) ResetIfAborted();
      return;
    }
    // The marker tells how this code was entered and so what lies beneath it. For every kind but a
    // script call, the position to resume at follows; PopScriptFrame handles that one.
    EpuValue m;
    if (!e.Pop(&m)) return;
    const int32_t marker = m.number;
    if (marker == kMarkCommonEvent) e.SetCurrentCommon(false);
    EpuValue pos;
    switch (marker) {
      case kMarkSubCall:
        if (e.Pop(&pos)) d().regs.codePos = static_cast<uint16_t>(pos.number);
        break;
      case kMarkRun:
        if (!e.Pop(&pos)) return;
        d().regs.codePos = static_cast<uint16_t>(pos.number);
        // The position goes back to where it was before the run, and the idle state then ends the
        // Execute loop.
        d().runState = kRunIdle;
        if (Aborting()) ResetIfAborted();
        break;
      case kMarkScriptCall:
        e.PopScriptFrame();
        break;
      case kMarkCommonEvent:
        d().codeSelector = 0;
        break;
      default:
        break;
    }
    if (e.faulted_) return;
    // During an abort Execute turns commands outside "~START" into returns, which unwinds the
    // scripts one by one. Getting back to "~START" is where the reset is due. Event returns are
    // left out because their position is still on the stack.
    if (marker != kMarkEvent && marker != kMarkCommonEvent && Aborting() && InStart()) ResetIfAborted();
    if (marker == kMarkEvent || marker == kMarkCommonEvent) {
      if (!e.Pop(&pos)) return;
      d().regs.codePos = static_cast<uint16_t>(pos.number);
      // An event raised from outside script code has no call slot to
      // receive its value: it ends the run.
      if (d().regs.stackIndex == kStackEmpty) d().runState = kRunIdle;
      else d().stack[d().regs.stackIndex] = EpuValue::Number(r);
    }
  }

  void Message() {
    d().callSnapshot = d().regs;
    SymbolId t;
    if (!Symbol(&t)) return;
    ++d().messageCounter;
    d().inCall = 1;
    IEpuText* text = e.links_.text;
    // With choice listing on, the message is added as a choice instead of printed. If AddChoice
    // returns true, the chosen number goes into the flag "$___r" as it is, since flags hold whole
    // numbers.
    if (d().regs.choiceListing) {
      int32_t chosen = 0;
      if (text && text->AddChoice(Name(t), &chosen) && e.links_.flags) e.links_.flags->Set("$___r", chosen);
    } else if (std::strcmp(Name(d().regs.speaker), "&NOVEL") == 0) {
      if (text) text->PrintNovel(t);
    } else {
      int32_t params[4];
      for (int i = 0; i < 4; ++i) {
        const EpuValue* slot = e.FrameSlot(i);
        if (!slot) return;
        params[i] = slot->number / kFixedOne;
      }
      if (text) text->PrintSpoken(d().regs.speaker, t, params);
    }
    d().inCall = 0;
  }

  void Jump(uint8_t op) {
    uint16_t rel;
    if (!U16(&rel)) return;
    bool take = true;
    if (op != fsb::kOpJump) {
      EpuValue* top = e.Top();
      if (!top) return;
      const EpuValue c = Resolve(*top);
      if (c.type != kValueNumber) e.ReportError("29:invalid condition");
      // The condition leaves the stack whether or not the jump is taken. Its value was copied into
      // c before.
      if (!e.Pop()) return;
      // A jump-if is taken on a non-zero condition and a jump-if-not on zero: both sides of the
      // comparison must agree.
      take = (c.number != 0) == (op == fsb::kOpJumpIf);
    }
    // The offset counts from the byte after the operand and wraps at 16 bits, which allows
    // backward jumps: 0x0105 + 0xFFFB gives 0x0100.
    if (take) d().regs.codePos = static_cast<uint16_t>(d().regs.codePos + rel);
  }

  void Dispatch(uint8_t op);

  using Handler = void (*)(Machine&, uint8_t op);
  // The dispatch table, indexed by the command byte.
  struct HandlerTable {
    // With 256 entries every value of a command byte is a valid index, so Dispatch needs no range
    // check.
    Handler h[256];
  };
};

void EPU::Machine::Dispatch(uint8_t op) {
  // The table is built once, at the first dispatch. Its lambdas capture nothing, which is what
  // lets them convert to plain function pointers; a handler gets its state through the Machine
  // argument.
  static const HandlerTable table = [] {
    HandlerTable t;
    auto undefined = [](Machine& m, uint8_t o) { m.e.ReportError("15:undefined command %x", o); };
    // Every entry is filled before the real handlers are set, so an unassigned byte reports an
    // error instead of calling through an unset pointer.
    for (Handler& h : t.h) h = undefined;
    auto unary = [](Machine& m, uint8_t o) { m.Unary(o); };
    auto binary = [](Machine& m, uint8_t o) { m.Binary(o); };
    auto step = [](Machine& m, uint8_t o) { m.Step(o); };
    auto jump = [](Machine& m, uint8_t o) { m.Jump(o); };
    // The operand has to be read even though it is not used, or the loop would take it for the
    // next command.
    auto skipByte = [](Machine& m, uint8_t) {
      uint8_t b;
      m.Byte(&b);
    };
    auto skipSymbol = [](Machine& m, uint8_t) {
      SymbolId s;
      m.Symbol(&s);
    };
    // This loop and the two like it rely on the command codes in each range being consecutive. A
    // code inserted inside a range gets that range's handler.
    for (int o = fsb::kOpNeg; o <= fsb::kOpNot; ++o) t.h[o] = unary;
    for (int o = fsb::kOpPreInc; o <= fsb::kOpPostDec; ++o) t.h[o] = step;
    t.h[fsb::kOpIndex] = [](Machine& m, uint8_t) { m.Index(); };
    t.h[fsb::kOpPush] = [](Machine& m, uint8_t) { m.Push(); };
    for (int o = fsb::kOpBitAnd; o <= fsb::kOpGt; ++o) t.h[o] = binary;
    // One handler serves all three assignments. The value is on top with the target beneath it,
    // and the target stays on the stack afterwards. Only the compound forms resolve the target's
    // old value.
    t.h[fsb::kOpAssign] = [](Machine& m, uint8_t o) {
      if (m.d().regs.stackIndex >= kStackEmpty - 1) return m.e.Fault("stack under flow");
      EpuValue v = m.Resolve(m.d().stack[m.d().regs.stackIndex]);
      if (m.e.faulted_ || !m.e.Pop()) return;
      EpuValue* target = m.e.Top();
      if (o != fsb::kOpAssign) v = m.Combine(m.Resolve(*target), v, o == fsb::kOpAddAssign);
      if (!m.e.faulted_) m.Assign(target, v);
    };
    // These copies must come after the kOpAssign entry is set, or they would pick up the undefined
    // handler.
    t.h[fsb::kOpAddAssign] = t.h[fsb::kOpAssign];
    t.h[fsb::kOpSubAssign] = t.h[fsb::kOpAssign];
    t.h[fsb::kOpArgMark] = [](Machine& m, uint8_t) { m.e.Push(EpuValue{kValueArgMark, 0, {0, 0, 0}, 0}); };
    t.h[fsb::kOpCall] = [](Machine& m, uint8_t) { m.Call(); };
    t.h[fsb::kOpFrame] = [](Machine& m, uint8_t) { m.e.EnterFrame(); };
    t.h[fsb::kOpReturn] = [](Machine& m, uint8_t) { m.Return(); };
    t.h[fsb::kOpPop] = [](Machine& m, uint8_t) { m.e.Pop(); };
    t.h[fsb::kOpSpeaker] = [](Machine& m, uint8_t) {
      SymbolId s;
      if (!m.Symbol(&s)) return;
      m.d().regs.speaker = s;
      // The speaker "&Q" puts Message into choice listing, and each such command starts with an
      // empty list. Any other speaker turns listing off.
      m.d().regs.choiceListing = std::strcmp(m.Name(s), "&Q") == 0;
      if (m.d().regs.choiceListing && m.e.links_.text) m.e.links_.text->ClearChoices();
    };
    t.h[fsb::kOpByte41] = skipByte;
    t.h[fsb::kOpByte42] = skipByte;
    t.h[fsb::kOpNoWait] = [](Machine& m, uint8_t) {
      uint8_t b;
      if (m.Byte(&b)) m.d().waitsEnabled = 0;
    };
    t.h[fsb::kOpWaitText] = [](Machine& m, uint8_t) {
      uint8_t b;
      if (!m.Byte(&b)) return;
      // Text is waited for first. Waits are switched on again before WaitIdle runs, ending the
      // effect of an earlier kOpNoWait.
      m.e.WaitTextIdle();
      m.d().waitsEnabled = 1;
      m.e.WaitIdle(m.hook);
    };
    t.h[fsb::kOpNop] = [](Machine&, uint8_t) {};
    t.h[fsb::kOpLine] = [](Machine& m, uint8_t) { m.U16(&m.d().sourceLine); };
    t.h[fsb::kOpMessage] = [](Machine& m, uint8_t) { m.Message(); };
    t.h[fsb::kOpStop] = [](Machine& m, uint8_t) {
      // A run that may not yield treats the stop as an ordinary return. Otherwise the frame stays
      // on the stack, and Execute reports the stop by returning true.
      if (!m.yields) return m.Return();
      m.d().runState = kRunStopped;
      m.stopped = true;
    };
    t.h[fsb::kOpSourceName] = [](Machine& m, uint8_t) {
      SymbolId s;
      if (m.Symbol(&s)) std::snprintf(m.e.sourceName_, sizeof m.e.sourceName_, "%s", m.Name(s));
    };
    t.h[fsb::kOpLineMark] = [](Machine& m, uint8_t) {
      uint16_t line;
      if (m.U16(&line) && m.e.links_.text) m.e.links_.text->MarkLine(line);
    };
    t.h[fsb::kOpBreakMark] = skipSymbol;
    t.h[fsb::kOpLocalGoto] = [](Machine& m, uint8_t) {
      SymbolId s;
      if (!m.Symbol(&s)) return;
      std::snprintf(m.e.requestLabel_, sizeof m.e.requestLabel_, "%s", m.Name(s));
      // The label is stored before the state changes. Leaving kRunRunning ends the loop, so the
      // goto itself is not carried out here.
      m.d().runState = kRunLocalGoto;
    };
    t.h[fsb::kOpGotoTarget] = skipSymbol;
    t.h[fsb::kOpJump] = jump;
    t.h[fsb::kOpJumpIf] = jump;
    t.h[fsb::kOpJumpIfNot] = jump;
    return t;
  }();
  table.h[op](*this, op);
}

// Turns a slot into a value to calculate with: numbers, wide integers and strings pass through,
// and flags and members are read from their stores. Without the store the result is 0.
EpuValue EPU::Resolve(const EpuValue& v) {
  switch (v.type) {
    case kValueNumber:
    case kValueWide:
    case kValueString:
      return v;
    case kValueFlag: {
      const char* name = SymbolName(v.Symbol());
      // In auto mode this one flag reads as a random whole number instead of its stored value.
      if (links_.busy && links_.busy->AutoMode() && std::strcmp(name, "$_toiletSwitchCount") == 0) {
        return EpuValue::Number(RandomBelow(10) * kFixedOne);
      }
      const uint16_t f = links_.flags ? links_.flags->Get(name, 0) : 0;
      // Whole flag values are scaled to script numbers. The largest, 65535 * 1024 = 67107840, fits
      // in int32_t.
      return EpuValue::Number(f * kFixedOne);
    }
    case kValueMember: {
      const char* name = SymbolName(v.Symbol());
      if (IsFrameMemberName(name)) {
        const EpuValue* slot = FrameSlot(name[1] - '0');
        if (!slot) return EpuValue::Number(0);
        // A frame slot holding some other type, such as a flag reference, reads as 0. It is not
        // resolved a second time.
        return slot->type == kValueNumber || slot->type == kValueWide || slot->type == kValueString
                   ? *slot
                   : EpuValue::Number(0);
      }
      return links_.timeline ? links_.timeline->ReadMember(v.Symbol(), v.Member()) : EpuValue::Number(0);
    }
    case kValueRef1:
    case kValueRef2:
    case kValueItem:
    case kValueScript:
    case kValueChara:
    case kValuePlace:
      return EpuValue::Number(0);
    default:
      ReportError("36:object copy error");
      return EpuValue::Number(0);
  }
}


// The destination must already hold a number or a string, so this cannot overwrite a variable
// reference. On refusal it stays unchanged.
bool EPU::ResolveInto(EpuValue* destination, const EpuValue& v) {
  if (destination->type != kValueNumber && destination->type != kValueString) {
    ReportError("37:object error");
    return false;
  }
  *destination = Resolve(v);
  return true;
}

bool EPU::Execute(FrameFunction hook, bool stopAtReturn, bool yields) {
  Machine m{*this, hook, stopAtReturn, yields};
  // Remembers whether the loop could run at all, so that a jump state already set on entry does
  // not cost a frame at the end.
  const bool entered = d_.runState == kRunRunning;
  while (m.Running()) {
    // A budget of 0 means no limit. The count is a member and is not reset here, so it runs on
    // across calls.
    if (budget_ && commandsRun_ >= budget_) {
      Fault("command budget of %llu spent", static_cast<unsigned long long>(budget_));
      break;
    }
    ++commandsRun_;
    uint8_t op;
    if (d_.regs.codePos == kCodeNone) {
      Fault("no code position");
      break;
    }
    if (!m.Byte(&op)) break;
    // Fewer than three free slots brings a report, but the command still runs.
    if (d_.regs.stackIndex < 3) ReportError("3:stack over flow");
    // During an abort the fetched command is replaced by a return, its operands unread, until the
    // scripts have unwound. "~START" keeps running its own commands.
    if (m.Aborting() && !m.InStart()) op = fsb::kOpReturn;
    m.Dispatch(op);
    if (m.stopped) return true;
  }
  // A jump leaves the script for good, so the frame of this run is dropped here. After a fault the
  // stack is left as it is.
  if (entered && !faulted_ && d_.runState == kRunJump) DropFrame();
  return false;
}
