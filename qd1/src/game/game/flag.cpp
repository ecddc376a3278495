/*
 * Stores named 16-bit values in a global table and a local one, for the game and the script
 * interpreter. The second character of a name picks the table; global entries are found by the
 * text of their interned id, local ones by script symbol or its text, and only inside the current
 * frame. Writes of a single flag end in Put, which updates or appends. Store raises a dirty mark
 * for global flags, and Commit, run from the frame step, then calls the hook. PushFrame and
 * PopFrame belong in pairs around a script call.
 */
#include "game/game/flag.h"

#include <cstdio>
#include <cstring>

#include "dorvane/epu.h"
#include "framework/display/display_settings.h"
#include "framework/system/log.h"
#include "game/game/global_string.h"
#include "game/game/module_pointers.h"
#include "game/save/save_cursor.h"
#include "ruz/tagged_heap.h"

IFlag* g_pFlag = nullptr;
void (*g_FlagCommitHook)() = nullptr;

namespace {

// The empty name is tested first, so name[1] is read only when it belongs to the string: "$_count"
// is local, "$DEBUG_SEL" and "" are global.
bool IsLocalName(const char* name) { return name[0] && name[1] == '_'; }

struct InterpreterSymbols final : IFlagSymbols {
  const char* SymbolName(SymbolId id) override { return g_pEPU ? g_pEPU->SymbolName(id) : ""; }
  SymbolId FindSymbol(const char* name) override { return g_pEPU ? g_pEPU->FindSymbol(name) : kSymbolNone; }
};

struct FlagSnapshot {
  std::int32_t count = 0;
  FlagEntry entries[kFlagEntries] = {};
};
FlagSnapshot g_snapshot;

}  // namespace

bool FlagTableValid(const FlagTable& t) {
  if (t.count < 0 || t.count > kFlagEntries) return false;
  if (t.frameStart < 0 || t.frameStart > t.count) return false;
  if (t.frameDepth < 0 || t.frameDepth > kFlagFrames || t.countDepth < 0 || t.countDepth > kFlagFrames) return false;
  // Only the levels in use are checked; slots at or above the depth may hold old values that no
  // pop reads.
  for (int i = 0; i < t.frameDepth; ++i)
    if (t.frameStack[i] < 0 || t.frameStack[i] > kFlagEntries) return false;
  for (int i = 0; i < t.countDepth; ++i)
    if (t.countStack[i] < 0 || t.countStack[i] > kFlagEntries) return false;
  return true;
}

IFlag* IFlag::Create(IFlagSymbols* symbols) {
  static InterpreterSymbols interpreter;
  return TaggedHeapCreate<CFlag>("CFlag", symbols ? symbols : &interpreter);
}

void IFlag::Destroy(IFlag*& flags) { TaggedHeapDestroy(flags, "CFlag"); }

CFlag::CFlag(IFlagSymbols* symbols) : symbols_(symbols) {
  std::memset(&d_, 0, sizeof d_);
  for (FlagEntry& e : d_.global.entries) e.id = kGlobalStringNone;
  epu_.f = this;
}

CFlag::~CFlag() = default;

// Goes to Store rather than CFlag::Set, because Set drops the result that tells the interpreter
// the table was full.
bool CFlag::EpuAdapter::Set(const char* name, std::int32_t value) { return f->Store(name, value); }

const char* CFlag::SymbolText(SymbolId id) {
  const char* t = symbols_->SymbolName(id);
  return t ? t : "";
}

void CFlag::Save() {
  SaveDataWrite(&d_.global, sizeof d_.global, "Global Flag");
  SaveDataWrite(d_.pages, sizeof d_.pages, "Page");
  SaveDataWrite(d_.choices, sizeof d_.choices, "Select");
  SaveDataWrite(&d_.local, sizeof d_.local, "Local Flag");
}

void CFlag::Load() {
  SaveDataRead(&d_.global, sizeof d_.global, "Global Flag");
  SaveDataRead(d_.pages, sizeof d_.pages, "Page");
  SaveDataRead(d_.choices, sizeof d_.choices, "Select");
  SaveDataRead(&d_.local, sizeof d_.local, "Local Flag");
  // The saved values describe the run that wrote the save, so the platform and control-hint flags
  // are set again for this one.
  SetSystemFlags();
  dirty_ = 1;
}

// Load without the local block: the locals of the running script calls keep their current values.
void CFlag::RestoreSystem() {
  SaveDataRead(&d_.global, sizeof d_.global, "Global Flag");
  SaveDataRead(d_.pages, sizeof d_.pages, "Page");
  SaveDataRead(d_.choices, sizeof d_.choices, "Select");
  SetSystemFlags();
  dirty_ = 1;
}

void CFlag::ClearAll() {
  d_.global.count = d_.global.frameStart = 0;
  d_.local.count = d_.local.frameStart = 0;
  SetSystemFlags();
  dirty_ = 1;
}

void CFlag::ClearGlobal() {
  d_.global.count = d_.global.frameStart = 0;
  SetSystemFlags();
  dirty_ = 1;
}

void CFlag::ClearLocal() { d_.local.count = d_.local.frameStart = 0; }

// SetGlobal does not raise the dirty mark, so each caller does it after this.
void CFlag::SetSystemFlags() {
  SetGlobal("$DEBUG_SEL", 0, 0);
  SetGlobal("$PLATFORM_WIN", 1, 0);
  SetGlobal("$CONTROLHINT_GAMEPAD", IsControlHintGamepad() ? 1 : 0, 0);
  SetGlobal("$CONTROLHINT_GAMEPAD_PS4", IsControlHintPS4() ? 1 : 0, 0);
}

int CFlag::FindGlobalByName(const char* name) {
  const FlagTable& t = d_.global;
  for (int i = t.frameStart; i < t.count; ++i)
    if (std::strcmp(GlobalStringIds::Str(t.entries[i].id), name) == 0) return i;
  return -1;
}

// Compares texts, not ids, so ids without a text all read as "" and share one entry.
int CFlag::FindGlobalById(GlobalStringId id) { return FindGlobalByName(GlobalStringIds::Str(id)); }

int CFlag::FindLocalByName(const char* name) {
  const FlagTable& t = d_.local;
  // Entries below frameStart belong to the callers and stay hidden.
  for (int i = t.frameStart; i < t.count; ++i)
    if (std::strcmp(SymbolText(t.entries[i].id), name) == 0) return i;
  return -1;
}

int CFlag::FindLocalBySymbol(SymbolId symbol) {
  const FlagTable& t = d_.local;
  for (int i = t.frameStart; i < t.count; ++i)
    if (t.entries[i].id == symbol) return i;
  return -1;
}

bool CFlag::Put(FlagTable& t, int found, std::uint16_t id, std::int32_t value, const char* name) {
  if (found >= 0) {
    // Values keep their low 16 bits: -1 becomes 65535 and 65536 becomes 0. An existing entry can
    // be updated even in a full table.
    t.entries[found].value = static_cast<std::uint16_t>(value);
    return true;
  }
  if (t.count >= kFlagEntries) {
    LogPrint("Flag table full: \"%s\" not stored\n", name);
    return false;
  }
  t.entries[t.count].id = id;
  t.entries[t.count].value = static_cast<std::uint16_t>(value);
  ++t.count;
  return true;
}

std::uint16_t CFlag::Get(const char* name, std::int32_t fallback) {
  int i = IsLocalName(name) ? FindLocalByName(name) : FindGlobalByName(name);
  if (i < 0) return static_cast<std::uint16_t>(fallback);
  return (IsLocalName(name) ? d_.local : d_.global).entries[i].value;
}

std::uint16_t CFlag::GetById(GlobalStringId id, std::int32_t fallback) {
  // Locals are kept by script symbol, so an interned id cannot reach them; the answer is 0, not
  // the fallback.
  if (IsLocalName(GlobalStringIds::Str(id))) return 0;
  int i = FindGlobalById(id);
  return i < 0 ? static_cast<std::uint16_t>(fallback) : d_.global.entries[i].value;
}

void CFlag::Set(const char* name, std::int32_t value, std::int32_t) { Store(name, value); }

bool CFlag::Store(const char* name, std::int32_t value) {
  if (IsLocalName(name)) {
    int i = FindLocalByName(name);
    SymbolId symbol = 0;
    if (i < 0) {
      // A name the script has no symbol for shares one entry as well.
      symbol = symbols_->FindSymbol(name);
      i = FindLocalBySymbol(symbol);
    }
    return Put(d_.local, i, symbol, value, name);
  }
  int i = FindGlobalByName(name);
  GlobalStringId id = 0;
  if (i < 0) {
    // A name missing from the table interns as 0: it shares the entry of
    // id 0 instead of adding one at every Set.
    id = GlobalStringIds::Set(name);
    i = FindGlobalById(id);
  }
  dirty_ = 1;
  return Put(d_.global, i, id, value, name);
}

void CFlag::SetGlobal(const char* name, std::int32_t value, std::int32_t) {
  GlobalStringId id = GlobalStringIds::Set(name);
  Put(d_.global, FindGlobalById(id), id, value, name);
}

void CFlag::SetLocalById(SymbolId symbol, std::int32_t value, std::int32_t) {
  Put(d_.local, FindLocalBySymbol(symbol), symbol, value, SymbolText(symbol));
}

void CFlag::PushFrame() {
  std::printf("############## push\n");
  FlagTable& t = d_.local;
  if (t.countDepth >= kFlagFrames || t.frameDepth >= kFlagFrames) {
    LogPrint("Flag frames full: a script call keeps its caller's locals\n");
    return;
  }
  // With count 5 and frameStart 2, the push saves both and starts the new frame at 5, empty. If
  // the call adds three locals the count is 8, and PopFrame puts back 5 and 2, which drops them.
  t.countStack[t.countDepth++] = t.count;
  t.frameStack[t.frameDepth++] = t.frameStart;
  t.frameStart = t.count;
}

void CFlag::PopFrame() {
  std::printf("############## pop\n");
  FlagTable& t = d_.local;
  if (t.countDepth <= 0 || t.frameDepth <= 0) return;
  t.count = t.countStack[--t.countDepth];
  t.frameStart = t.frameStack[--t.frameDepth];
}

void CFlag::Snapshot() {
  g_snapshot.count = d_.global.count;
  std::memcpy(g_snapshot.entries, d_.global.entries, sizeof(FlagEntry) * static_cast<size_t>(d_.global.count));
}

void CFlag::RestoreSnapshot() {
  d_.global.count = d_.global.frameStart = 0;
  for (int i = 0; i < g_snapshot.count; ++i) {
    const FlagEntry& e = g_snapshot.entries[i];
    // Going through Put merges entries whose ids have the same text, the later value winning.
    // Without an earlier Snapshot the count is 0 and the table ends empty.
    Put(d_.global, FindGlobalById(e.id), e.id, e.value, GlobalStringIds::Str(e.id));
  }
  dirty_ = 1;
}

void CFlag::Commit() {
  if (!dirty_) return;
  if (g_FlagCommitHook) g_FlagCommitHook();
  // Cleared after the hook, so global flags the hook itself sets do not call it again next frame.
  dirty_ = 0;
}
