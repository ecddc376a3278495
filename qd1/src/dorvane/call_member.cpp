// The member dispatcher, "?Call", script functions, the timeline objects,
// "?Math" and "?trace".
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dorvane/builtin_args.h"
#include "dorvane/builtin_steps.h"
#include "dorvane/builtin_math.h"
#include "dorvane/builtins.h"
#include "dorvane/epu.h"
#include "game/game/director.h"
#include "game/game/flag.h"
#include "dorvane/flash.h"
#include "game/sound/sound.h"

namespace {

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Copies up to four arguments, re-tagged for the running code, into the
// request arguments and raises the event `label`; the function slot becomes
// a number that the event's return value replaces.  More than four: the
// first four go, and the call is reported.  A label that does not fit the
// event label is reported and raises nothing.
void RaiseEvent(const EpuCall& call, const char* format, const char* name) {
  // Everything is written into the interpreter's shared data, and the event itself runs after this
  // call returns. The label is checked first, so a label that is too long leaves the arguments,
  // the old label and the run state untouched.
  EPU_DATA& d = call.epu->Data();
  char label[kLabelTextBytes];
  const int n = std::snprintf(label, sizeof label, format, name);
  // snprintf returns the length the whole text needs, so a result of at least the buffer size
  // means the label was cut.
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof label) {
    ReportBuiltinError(call, kErrorOther);
    return;
  }
  if (call.count > 4) ReportBuiltinError(call, kErrorParameter);
  for (int i = 0; i < 4; ++i) {
    // All four slots are written, so a call with two arguments leaves 0 in the last two and
    // nothing of an earlier event shows through.
    d.requestArgs[i] = EpuValue::Number(0);
    if (i < call.count) {
      d.requestArgs[i] = call.Arg(i);
      call.epu->TagValue(&d.requestArgs[i]);
    }
  }
  std::memcpy(d.eventLabel, label, static_cast<std::size_t>(n) + 1);
  // The run state changes last, when the arguments and the label are already in place.
  d.runState = kRunEvent;
  SetNumberResult(call, 0);
}

// A timeline object's member; false when no player takes it.
bool CallTimeline(const EpuCall& call) {
  return g_pFlash && g_pFlash->CallMethod(call.fn->Symbol(), call.fn->Member(), call);
}

// Reads "<decimal><rest>": false unless both parts are there.
bool ReadNumberAndName(const char* text, std::int32_t* number, char* name, std::size_t size) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  // Digits alone or a name alone fail. "30:bell" gives 30 and ":bell", because the name starts
  // right after the last digit.
  if (end == text || !*end) return false;
  *number = errno == ERANGE || v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<std::int32_t>(v);
  const int n = std::snprintf(name, size, "%s", end);
  return n > 0 && static_cast<std::size_t>(n) < size;
}

// Acts on the text of a traced string: fixed prefixes set flags or drive sounds, and then the
// timeline player gets the same text whether or not a prefix matched.
void Trace(const EpuCall& call) {
  if (call.count < 1) return;
  const EpuValue& a = call.Arg(0);
  if (a.type == kValueMember) {
    // A member argument is resolved and its value dropped; no prefix is looked at and the player
    // is not told.
    call.epu->Resolve(a);
    return;
  }
  if (a.type != kValueString) return;
  const char* s = call.epu->SymbolName(a.Symbol());
  if (!s) return;
  if (Is(s, ":success")) {
    if (g_pFlag) g_pFlag->Set("$FLASH_RESULT", 1);
  } else if (Is(s, ":failed")) {
    if (g_pSound) g_pSound->PlayCancel();
    if (g_pFlag) g_pFlag->Set("$FLASH_RESULT", 0);
  } else if (std::strncmp(s, ":set:", 5) == 0) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s + 5, &end, 10);
    if (end != s + 5 && g_pFlag) {
      const std::int32_t n = errno == ERANGE || v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<std::int32_t>(v);
      g_pFlag->Set("$FLASH_ANSWER_PATTERN", n);
    }
  } else if (std::strncmp(s, ":sound:", 7) == 0) {
    // The second ':' stays in front, so ":sound:SE_SYS1" gives ":SE_SYS1" and name + 1 is the bare
    // sound name. Names that begin with SE_SYS are played without a load first.
    const char* name = s + 6;  // from its ':'
    const SoundParams p{127, 0};
    if (g_pSound && name[1]) {
      if (std::strncmp(name, ":SE_SYS", 7) == 0) {
        g_pSound->PlaySE(name + 1, &p);
      } else {
        g_pSound->LoadSE(name + 1);
        g_pSound->PlaySE(name + 1, &p);
      }
    }
  }
  // This can stand apart from the chain above because ":soundstop:" has an 's' where ":sound:" has
  // its second ':', so no text matches both.
  if (std::strncmp(s, ":soundstop:", 11) == 0) {
    std::int32_t n = 0;
    char name[64];
    // The number is scaled by 100 / 6 before it is passed on as the fade, so 30 becomes 500. The
    // product is formed in 64 bits.
    if (ReadNumberAndName(s + 11, &n, name, sizeof name) && g_pSound)
      g_pSound->StopByName(name, static_cast<std::int32_t>(static_cast<std::int64_t>(n) * 100 / 6));
  }
  if (g_pFlash) g_pFlash->Trace(s);
}

class Dispatcher final : public IEpuBuiltins {
 public:
  void Dispatch(const EpuCall& call) override { CallMember(call); }
};

}  // namespace

// The order of the tests decides who gets a call: fixed names and member tables come first, and
// only an object that none of them claims is tried as a script function or a timeline object.
void CallMember(const EpuCall& call) {
  if (!call.epu || !call.fn) return;
  const char* object = CalledObject(call);
  const char* member = CalledMember(call);
  if (Is(object, "?System")) {
    CallSystem(call);
    return;
  }
  if (Is(object, "?Call")) {
    RaiseEvent(call, "~Common.%s", member);
    return;
  }
  const BuiltinTable table = ObjectMemberTable(object);
  if (table.members) {
    for (int i = 0; i < table.count; ++i) {
      if (Is(table.members[i].name, member)) {
        table.members[i].run(call);
        return;
      }
    }
    // An unknown member is reported for "?Item" alone; the other objects with tables ignore it
    // silently.
    if (Is(object, "?Item")) ReportBuiltinError(call, kErrorParameter);
    return;
  }
  if (Is(object, "?this") || Is(object, "?_root")) {
    if (!CallTimeline(call)) ReportBuiltinError(call, kErrorFunction);
    return;
  }
  if (Is(object, "?trace")) {
    Trace(call);
    return;
  }
  if (Is(object, "?getNextHighestDepth")) return;
  // Without a member name the object's name is itself the event label. With one, only a timeline
  // object can still answer.
  if (!member[0]) {
    RaiseEvent(call, "%s", object);
    return;
  }
  if (!CallTimeline(call)) ReportBuiltinError(call, kErrorFunction);
}

IEpuBuiltins* MemberDispatcher() {
  // One shared instance, built on the first call and kept until the program ends, so callers must
  // not delete it.
  static Dispatcher dispatcher;
  return &dispatcher;
}

// ---- "?Math" ---------------------------------------------------------------

std::uint32_t PowWrapped32(std::uint32_t a, std::int32_t b) {
  // Each bit of the exponent, lowest first, decides whether the current square is multiplied in.
  // For 3 to the power 5 (binary 101) the result goes 3, 3, 243 while a goes 9, 81, 6561. Unsigned
  // arithmetic makes the overflow wrap.
  std::uint32_t result = 1;
  for (std::uint32_t e = b <= 0 ? 0u : static_cast<std::uint32_t>(b); e; e >>= 1) {
    if (e & 1u) result *= a;
    a *= a;
  }
  return result;
}

std::uint64_t PowWrapped64(std::int64_t a, std::int32_t b) {
  // The cast to unsigned keeps the two's complement bits, so a negative base wraps as it should:
  // -2 to the power 3 ends as the bits of -8.
  std::uint64_t result = 1, base = static_cast<std::uint64_t>(a);
  for (std::uint32_t e = b <= 0 ? 0u : static_cast<std::uint32_t>(b); e; e >>= 1) {
    if (e & 1u) result *= base;
    base *= base;
  }
  return result;
}

namespace {

std::int32_t Wrap(std::uint32_t v) { return static_cast<std::int32_t>(v); }

const BuiltinMember kMath[] = {
    {"floor",
     [](const EpuCall& call) {
       if (call.count < 1) return;
       const EpuValue v = call.epu->Resolve(call.Arg(0));
       // Integer division drops the fraction toward 0, so raw 1536 (1.5) becomes 1024. A wide
       // value is handed back as it came.
       if (v.type == kValueNumber) SetNumberResult(call, v.number / kFixedOne * kFixedOne);
       else if (v.type == kValueWide) *call.fn = v;
     }},
    {"abs",
     [](const EpuCall& call) {
       if (call.count < 1) return;
       const EpuValue v = call.epu->Resolve(call.Arg(0));
       if (v.type == kValueNumber) {
         const std::uint32_t u = static_cast<std::uint32_t>(v.number);
         // Negating in unsigned arithmetic avoids signed overflow; the smallest 32-bit number
         // comes back unchanged.
         SetNumberResult(call, Wrap(v.number < 0 ? 0u - u : u));
       } else if (v.type == kValueWide) {
         const std::int64_t w = v.WideValue();
         SetWideResult(call, w < 0 ? -w : w);
       }
     }},
    {"Ceil",
     [](const EpuCall& call) {
       if (call.count < 1) return;
       const EpuValue v = call.epu->Resolve(call.Arg(0));
       // Adding 1023 before the division carries a started unit up: raw 1025 becomes 2048, while
       // 1024 stays 1024.
       const std::int32_t up = Wrap(static_cast<std::uint32_t>(v.number) + 1023u);
       SetNumberResult(call, up / kFixedOne * kFixedOne);
     }},
    {"pow",
     [](const EpuCall& call) {
       const std::int32_t a = IntArgument(call, 0), b = IntArgument(call, 1);
       // The calculator screen gets the plain power as a wide value. Elsewhere the power is scaled
       // by 1024 into the raw form and wraps at 32 bits, so 2 to the power 3 is 8 there and 8192
       // here.
       if (g_pRuredGame && g_pRuredGame->IsCalculatorScreen()) {
         SetWideResult(call, static_cast<std::int64_t>(PowWrapped64(a, b)));
       } else {
         SetNumberResult(call, Wrap(PowWrapped32(static_cast<std::uint32_t>(a), b) * 1024u));
       }
     }},
};

}  // namespace

// kMath is local to its namespace, so this function is how ObjectMemberTable reaches it.
BuiltinTable MathMemberTable() { return {kMath, static_cast<int>(sizeof kMath / sizeof kMath[0])}; }
