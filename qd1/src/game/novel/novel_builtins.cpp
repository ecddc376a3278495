/*
 * Turns script calls into calls on the room characters, the ending, the novel view and the game
 * director. The dispatcher converts the interpreter's arguments to BuiltinArg records and hands
 * them to CallReadingBuiltin, which picks the target by object and member name. A false result
 * sends the original call on to the next dispatcher in the chain. A recognised call whose target
 * does not exist does nothing but still counts as handled, so it goes no further.
 */
#include "game/novel/novel_builtins.h"

#include <cstring>

#include "dorvane/epu.h"
#include "framework/system/log.h"
#include "game/chara/room_chara.h"
#include "game/game/director.h"
#include "game/novel/ending.h"
#include "game/novel/novel_view.h"

namespace {

bool Is(const char* a, const char* b) { return a && std::strcmp(a, b) == 0; }

// Division drops the fraction towards zero: 1536 gives 1 and -1536 gives -1. A missing or
// non-numeric argument is logged and read as 0, and the call still goes ahead.
std::int32_t Int(const BuiltinArg* args, int count, int i) {
  if (i >= count || !args[i].number) {
    LogPrint("60:invalid parameter %d\n", i);
    return 0;
  }
  return args[i].value / 1024;
}

const char* Name(const BuiltinArg* args, int count, int i) {
  if (i >= count || args[i].number || !args[i].name) return "";
  return args[i].name;
}

// A missing script argument arrives as 0 and so selects 2, not the default 0.
std::int32_t NovelModeEffect(std::int32_t n) {
  switch (n) {
    case 0: return 2;
    case 1: return 3;
    case 2: return 4;
    case 3: return 1;
    default: return 0;
  }
}

// The first room set's guide switch (off until the room sets exist).
bool RoomGuideSwitch() { return false; }

bool Chara(const char* member, const BuiltinArg* a, int n) {
  IRoomChara* r = g_pRoomChara;
  if (!r) return true;
  const char* key = Name(a, n, 0);
  if (Is(member, "In")) {
    // The argument count picks the layout: five or more carry both coordinates, fewer carry only
    // the first.
    if (n >= 5) {
      const std::int32_t point[2] = {Int(a, n, 2), Int(a, n, 3)};
      r->InAt(key, Int(a, n, 1), point, Int(a, n, 4));
    } else if (g_pRuredGame && ((g_pRuredGame->IsEscapeActive(0) && RoomGuideSwitch()) ||
                                g_pRuredGame->IsItemScreen())) {
      // The second coordinate is fixed at 60 and argument 1 is raised by 200, so whole values 3,
      // 100, 8 after the key become 203, {100, 60}, 8.
      const std::int32_t point[2] = {Int(a, n, 2), 60};
      r->InAt(key, Int(a, n, 1) + 200, point, Int(a, n, 3));
    } else {
      r->InX(key, Int(a, n, 1), Int(a, n, 2), Int(a, n, 3));
    }
  } else if (Is(member, "Out")) {
    r->Out(key, Int(a, n, 1));
  } else if (Is(member, "Out_All")) {
    r->OutAll(Int(a, n, 0));
  } else if (Is(member, "Slide") && n >= 4) {
    // With five or more arguments, argument 2 is skipped and the target and last value come from 3
    // and 4; with four they come from 2 and 3. Fewer than four do nothing, yet the call counts as
    // handled.
    const std::int32_t to[2] = {Int(a, n, n >= 5 ? 3 : 2), 0};
    r->Slide(key, Int(a, n, 1), to, Int(a, n, n >= 5 ? 4 : 3));
  } else if (Is(member, "Wink")) {
    r->Wink(key, static_cast<std::uint8_t>(Int(a, n, 1) != 0));
  }
  return true;
}

class ReadingBuiltins final : public IEpuBuiltins {
 public:
  void Dispatch(const EpuCall& call) override {
    EPU* epu = call.epu;
    if (epu) {
      const char* object = epu->SymbolName(call.fn->Symbol());
      const char* member = epu->SymbolName(call.fn->Member());
      BuiltinArg args[8];
      // Arguments past the eighth are dropped, as `args` has eight places.
      const int count = call.count < 8 ? call.count : 8;
      for (int i = 0; i < count; ++i) {
        // Numbers, flags and members are read by value; characters, strings
        // and the other symbol kinds by their name (with its prefix).
        const EpuValue& raw = call.Arg(i);
        const bool byValue = raw.type == kValueNumber || raw.type == kValueFlag || raw.type == kValueMember ||
                             raw.type == kValueWide;
        const EpuValue v = byValue ? epu->Resolve(raw) : raw;
        args[i] = v.type == kValueNumber ? BuiltinArg{true, v.number, nullptr}
                                         : BuiltinArg{false, 0, v.IsSymbolType() ? epu->SymbolName(v.Symbol()) : ""};
      }
      if (CallReadingBuiltin(object, member, args, count)) return;
    }
    if (next) next->Dispatch(call);
  }
  IEpuBuiltins* next = nullptr;
};

}  // namespace

bool CallReadingBuiltin(const char* object, const char* member, const BuiltinArg* args, int count) {
  if (Is(object, "?Chara")) {
    // Chara returns true whatever the member, so unknown members must be turned away here or the
    // next dispatcher would never see them.
    if (!Is(member, "In") && !Is(member, "Out") && !Is(member, "Out_All") && !Is(member, "Slide") &&
        !Is(member, "Wink")) {
      return false;
    }
    return Chara(member, args, count);
  }
  if (!Is(object, "?System")) return false;
  if (Is(member, "StaffRoll")) {
    if (!g_pEnding && !IEnding::Create()) return true;
    g_pEnding->Start(Name(args, count, 0));
    return true;
  }
  if (Is(member, "EraseWin")) {
    // 1 and 3 clear the novel view's page (0 and 3 also close the talk
    // window, which the room characters own).
    const std::int32_t which = Int(args, count, 0);
    if ((which == 1 || which == 3) && g_pNovelView) g_pNovelView->ClearPage();
    return true;
  }
  if (Is(member, "NovelMode")) {
    if (g_pRuredGame) g_pRuredGame->TogglePlayMode(0, NovelModeEffect(Int(args, count, 0)), 1);
    return true;
  }
  return false;
}

// One shared instance: each call replaces `next` for every holder of the pointer. `next` must
// outlive its use and must not be this same dispatcher, or an unhandled call would recurse without
// end.
IEpuBuiltins* ReadingBuiltinsForInterpreter(IEpuBuiltins* next) {
  static ReadingBuiltins builtins;
  builtins.next = next;
  return &builtins;
}
