/*
 * Adapts the string table, the flags and the place data to the interpreter's link interfaces. The
 * adapters hold no data of their own, and GameStateEpuLinks hands out pointers to static
 * instances, so a copied EpuLinks stays usable after the call returns.
 */
#include "game/game/state_links.h"

#include "game/game/flag.h"
#include "game/game/global_string.h"
#include "game/game/meta.h"
#include "game/save/save_cursor.h"

namespace {

struct StringsLink final : IEpuStrings {
  GlobalStringId IdOf(const char* name) override { return GlobalStringIds::Set(name); }
  const char* TextOf(GlobalStringId id) override { return GlobalStringIds::Str(id); }
};

struct FlagsLink final : IEpuFlags {
  // The cast needs g_pFlag to point to a CFlag, as ForInterpreter is called on that class.
  static IEpuFlags* Flags() { return g_pFlag ? static_cast<CFlag*>(g_pFlag)->ForInterpreter() : nullptr; }
  std::uint16_t Get(const char* name, std::uint16_t fallback) override {
    IEpuFlags* f = Flags();
    // Without flags the answer is 0, not the caller's fallback.
    return f ? f->Get(name, fallback) : 0;
  }
  bool Set(const char* name, std::int32_t value) override {
    IEpuFlags* f = Flags();
    // Without flags the write is dropped but still reported as done.
    return !f || f->Set(name, value);
  }
  void ClearLocal() override {
    if (IEpuFlags* f = Flags()) f->ClearLocal();
  }
  void PushFrame() override {
    if (IEpuFlags* f = Flags()) f->PushFrame();
  }
  void PopFrame() override {
    if (IEpuFlags* f = Flags()) f->PopFrame();
  }
};

struct PlaceLink final : IEpuPlace {
  static CMeta* Meta() { return static_cast<CMeta*>(g_pMeta); }
  const char* ScriptName() override { return Meta() ? GlobalStringIds::Str(Meta()->place) : ""; }
  void SetScriptName(const char* name) override {
    if (CMeta* m = Meta()) m->SetPlace(name);
  }
  std::uint8_t AbortByte() override { return Meta() ? Meta()->run[kRunAbort] : 0; }
};

}  // namespace

EpuLinks GameStateEpuLinks() {
  static StringsLink strings;
  static FlagsLink flags;
  static PlaceLink place;
  EpuLinks links;
  links.strings = &strings;
  links.flags = &flags;
  links.place = &place;
  links.save = SaveCursorForInterpreter();
  return links;
}
