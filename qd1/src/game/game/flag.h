// Game progress as named 16-bit flags.  Names whose second character is '_'
// ("$_count") are local flags of the running script call and are kept by
// script symbol in frames that the interpreter pushes and pops; all other
// names are global flags kept by interned-string id.  The flag store also
// saves two tables the novel view owns (page-read bits and choice memory).
//
// Each table holds 512 entries and 10 frames: what does not fit is refused
// with a log line.  Game fiber only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dorvane/epu_data.h"
#include "dorvane/epu_links.h"
#include "game/game/base.h"
#include "game/render/frame_modules.h"

constexpr int kFlagEntries = 512;
constexpr int kFlagFrames = 10;
constexpr std::uint32_t kPageTableBytes = 1000;
constexpr std::uint32_t kChoiceMemoryBytes = 516;

struct FlagEntry {
  std::uint16_t id;  // GlobalStringId (global table) or SymbolId (local table)
  std::uint16_t value;
};

struct FlagTable {
  std::int32_t reserved;
  std::int32_t count;
  std::int32_t frameStart;
  std::int32_t frameStack[kFlagFrames];
  std::int32_t frameDepth;
  std::int32_t countStack[kFlagFrames];
  std::int32_t countDepth;
  FlagEntry entries[kFlagEntries];
};
static_assert(sizeof(FlagTable) == 2148, "saved flag table is 2148 bytes");
static_assert(offsetof(FlagTable, frameStack) == 12 && offsetof(FlagTable, frameDepth) == 52, "flag table layout");
static_assert(offsetof(FlagTable, countStack) == 56 && offsetof(FlagTable, countDepth) == 96, "flag table layout");
static_assert(offsetof(FlagTable, entries) == 100, "flag table layout");

// True when a saved table's counts, frame starts and depths are consistent.
bool FlagTableValid(const FlagTable& table);

struct FlagData {
  FlagTable global;
  std::uint8_t pages[kPageTableBytes];
  std::uint8_t choices[kChoiceMemoryBytes];
  FlagTable local;
};
static_assert(sizeof(FlagData) == 2148 + 1000 + 516 + 2148, "flag blocks");
static_assert(offsetof(FlagData, pages) == 2148 && offsetof(FlagData, choices) == 3148, "flag blocks");
static_assert(offsetof(FlagData, local) == 3664, "flag blocks");

// The script symbols local flags are kept by (the interpreter by default).
struct IFlagSymbols {
  virtual ~IFlagSymbols() = default;
  virtual const char* SymbolName(SymbolId id) = 0;
  virtual SymbolId FindSymbol(const char* name) = 0;
};

class IFlag : public CBase {
 public:
  virtual void ClearAll() = 0;
  virtual void ClearGlobal() = 0;
  virtual void ClearLocal() = 0;
  virtual std::uint16_t Get(const char* name, std::int32_t fallback) = 0;
  virtual std::uint16_t GetById(GlobalStringId id, std::int32_t fallback) = 0;
  virtual void Set(const char* name, std::int32_t value, std::int32_t ignored = 0) = 0;
  virtual void SetLocalById(SymbolId symbol, std::int32_t value, std::int32_t ignored = 0) = 0;
  virtual void SetGlobal(const char* name, std::int32_t value, std::int32_t ignored = 0) = 0;
  virtual void PushFrame() = 0;
  virtual void PopFrame() = 0;
  virtual void Snapshot() = 0;
  virtual void RestoreSnapshot() = 0;
  virtual void RestoreSystem() = 0;
  virtual void Commit() = 0;

  // Made in the tagged pool (label "CFlag"); null symbols: the interpreter.
  static IFlag* Create(IFlagSymbols* symbols = nullptr);
  static void Destroy(IFlag*& flags);
};

class CFlag final : public IFlag, public IFrameStep {
 public:
  explicit CFlag(IFlagSymbols* symbols);
  ~CFlag() override;

  void Save() override;
  void Load() override;
  void ClearAll() override;
  void ClearGlobal() override;
  void ClearLocal() override;
  std::uint16_t Get(const char* name, std::int32_t fallback) override;
  std::uint16_t GetById(GlobalStringId id, std::int32_t fallback) override;
  void Set(const char* name, std::int32_t value, std::int32_t ignored = 0) override;
  void SetLocalById(SymbolId symbol, std::int32_t value, std::int32_t ignored = 0) override;
  void SetGlobal(const char* name, std::int32_t value, std::int32_t ignored = 0) override;
  void PushFrame() override;
  void PopFrame() override;
  void Snapshot() override;
  void RestoreSnapshot() override;
  void RestoreSystem() override;
  void Commit() override;
  void FrameStep() override { Commit(); }

  FlagData& Data() { return d_; }
  bool dirty() const { return dirty_ != 0; }
  void set_dirty(bool dirty) { dirty_ = dirty ? 1 : 0; }
  // What the interpreter calls.
  IEpuFlags* ForInterpreter() { return &epu_; }

 private:
  struct EpuAdapter final : IEpuFlags {
    CFlag* f;
    std::uint16_t Get(const char* name, std::uint16_t fallback) override { return f->Get(name, fallback); }
    bool Set(const char* name, std::int32_t value) override;
    void ClearLocal() override { f->ClearLocal(); }
    void PushFrame() override { f->PushFrame(); }
    void PopFrame() override { f->PopFrame(); }
  };
  void SetSystemFlags();
  // Set; false when the table had no room.
  bool Store(const char* name, std::int32_t value);
  int FindGlobalByName(const char* name);
  int FindGlobalById(GlobalStringId id);
  int FindLocalByName(const char* name);
  int FindLocalBySymbol(SymbolId symbol);
  // Sets an entry or appends one; false (logged) when the table is full.
  bool Put(FlagTable& t, int found, std::uint16_t id, std::int32_t value, const char* name);
  const char* SymbolText(SymbolId id);

  FlagData d_;
  std::uint8_t dirty_ = 0;
  IFlagSymbols* symbols_;
  EpuAdapter epu_;
};

extern IFlag* g_pFlag;
// The guide bar's re-evaluation when global flags changed (Commit); null
// until the guide bar exists.
extern void (*g_FlagCommitHook)();
