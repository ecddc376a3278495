/*
 * Reads the arguments of a script's built-in calls and stores their results. Numbers go through
 * RawArgument, which resolves and type-checks them, and symbols through SymbolArgument, which
 * checks the first character of the name; the other readers build on these two. A bad argument is
 * reported and replaced by 0, kSymbolNone or "", so the built-in itself carries on. The call's fn
 * slot names the called object until a result overwrites it, so arguments must be read and errors
 * reported before a result is set.
 */
#include "dorvane/builtin_args.h"

#include <cstring>

#include "dorvane/epu.h"
#include "game/game/room_set.h"

namespace {

const char* NameOf(const EpuCall& call, SymbolId id) {
  // Gives "" and never null, so callers can test name[0] directly.
  if (!call.epu || id >= kSymbolNone) return "";
  const char* name = call.epu->SymbolName(id);
  return name ? name : "";
}

bool Present(const EpuCall& call, int k) { return k >= 0 && k < call.count && call.args; }

}  // namespace

void ReportBuiltinError(const EpuCall& call, int kind) {
  if (!call.epu) return;
  const char* object = CalledObject(call);
  switch (kind) {
    case kErrorFunction: call.epu->ReportError("59:invalid function %s", object); break;
    case kErrorParameter: call.epu->ReportError("60:invalid parameter %s", object); break;
    case kErrorOther: call.epu->ReportError("61:error %s", object); break;
    default: call.epu->ReportError("62:error %s", object); break;
  }
}

const char* CalledObject(const EpuCall& call) { return NameOf(call, call.fn->Symbol()); }
const char* CalledMember(const EpuCall& call) { return NameOf(call, call.fn->Member()); }

std::int32_t RawArgument(const EpuCall& call, int k) {
  if (!Present(call, k)) {
    ReportBuiltinError(call, kErrorParameter);
    return 0;
  }
  const EpuValue& a = call.Arg(k);
  // Checked before resolving, so a symbol is refused here; a flag or member passes if it resolves
  // to a number.
  if (a.type != kValueNumber && a.type != kValueFlag && a.type != kValueMember) {
    ReportBuiltinError(call, kErrorParameter);
    return 0;
  }
  const EpuValue v = call.epu->Resolve(a);
  if (v.type != kValueNumber) {
    ReportBuiltinError(call, kErrorParameter);
    return 0;
  }
  return v.number;
}

// Division drops the fraction toward zero: one and a half times kFixedOne gives 1, its negative
// -1.
std::int32_t IntArgument(const EpuCall& call, int k) { return RawArgument(call, k) / kFixedOne; }

namespace {

// Fills all of out even when the count is wrong: with first 1, count 3 and three arguments in the
// call, two are read and out[2] becomes 0. The result tells just whether the count matched; an
// argument of the wrong type becomes 0 and can still come with true.
bool ReadRange(const EpuCall& call, int first, int count, std::int32_t* out, bool divide) {
  const bool exact = call.count - first == count;
  if (!exact) ReportBuiltinError(call, kErrorParameter);
  for (int i = 0; i < count; ++i) {
    const int k = first + i;
    out[i] = k < call.count ? (divide ? IntArgument(call, k) : RawArgument(call, k)) : 0;
  }
  return exact;
}

}  // namespace

bool IntArguments(const EpuCall& call, int first, int count, std::int32_t* out) {
  return ReadRange(call, first, count, out, true);
}
bool RawArguments(const EpuCall& call, int first, int count, std::int32_t* out) {
  return ReadRange(call, first, count, out, false);
}

SymbolId SymbolArgument(const EpuCall& call, int k, char kind) {
  if (!Present(call, k)) {
    ReportBuiltinError(call, kErrorParameter);
    return kSymbolNone;
  }
  EpuValue v = call.Arg(k);
  if (v.type == kValueRef1 || v.type == kValueRef2) v = call.epu->Resolve(v);
  const char* name = v.IsSymbolType() ? NameOf(call, v.Symbol()) : "";
  // A value that is no symbol has the name "", whose first character is the terminator, so it
  // fails here too.
  if (name[0] != kind) {
    ReportBuiltinError(call, kErrorParameter);
    return kSymbolNone;
  }
  // "@NONE" stands for the room set's current view; without a room set the answer is kSymbolNone,
  // with no error reported.
  if (kind == '@' && std::strcmp(name, "@NONE") == 0) return g_pRoomSet1 ? g_pRoomSet1->GetView() : kSymbolNone;
  return v.Symbol();
}

const char* NameArgument(const EpuCall& call, int k, char kind) {
  return NameOf(call, SymbolArgument(call, k, kind));
}

const char* TextArgument(const EpuCall& call, int k, char kind) {
  const char* name = NameArgument(call, k, kind);
  // Skips the kind character; an empty name is returned as it is, since one step further would
  // pass its terminator.
  return name[0] ? name + 1 : name;
}

void SetNumberResult(const EpuCall& call, std::int32_t number) { *call.fn = EpuValue::Number(number); }
void SetWideResult(const EpuCall& call, std::int64_t wide) { *call.fn = EpuValue::Wide(wide); }

void KeepScriptRunning(const EpuCall& call) { call.epu->Data().runState = kRunRunning; }
// Leaves kRunEvent in place, which KeepScriptRunning would overwrite.
void KeepRunningUnlessEvent(const EpuCall& call) {
  if (call.epu->Data().runState != kRunEvent) KeepScriptRunning(call);
}
