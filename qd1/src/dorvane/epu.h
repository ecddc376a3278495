// The script interpreter: one module that loads compiled scripts into two
// fixed buffers (the local script and "~Common"), finds labels, serves the
// requests through which the game starts script code, and runs the bytecode.
//
// Script errors never throw: they go to the error hook (ScriptErrorHook by
// default) as "%s[%d]%s" and the script goes on, except for machine faults
// (a broken stack, frame or code position), which stop the script.
// A GameRestart thrown by a built-in or a message passes through; the
// interpreter is left as it was at that moment (the in-call byte set), which
// is what a save taken there holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dorvane/epu_data.h"
#include "dorvane/epu_links.h"
#include "dorvane/fsb_format.h"
#include "framework/fiber/frame_wait.h"

// Error hook: the formatted text, the source name and the line.
using ScriptErrorFunction = void (*)(const char* text, const char* source, int line);

class IEPU {
 public:
  virtual ~IEPU() = default;
  virtual void Save() = 0;
  virtual void Load() = 0;
  virtual void Rebuild() {}
  virtual void CallerScript(GlobalStringId* out) = 0;
  virtual bool Run(const char* label, uint32_t kind, int32_t unused, FrameFunction hook) = 0;
  virtual bool Resume(FrameFunction hook) = 0;
  virtual void Restart(int32_t depthOffset) = 0;
  virtual void LoadScriptByName(const char* name) = 0;
  virtual uint8_t IsWaiting() = 0;
  virtual void ScanPage(uint16_t line, bool stopAtCurrent) = 0;
  // False (reported) when the call stack is full.
  virtual bool PushScriptFrame() = 0;
  virtual void PopScriptFrame() = 0;
  virtual void SuspendContext() = 0;
  virtual void RestoreContext() = 0;
  virtual void SetNoReplay() = 0;
  virtual void ClearNoReplay() = 0;
  virtual void DatRange(uint32_t out[2]) = 0;
  virtual const uint8_t* CodeBase() = 0;
  virtual void RequestCall(const char* script, const char* label) = 0;
  __attribute__((format(printf, 2, 3))) virtual bool RequestEvent(const char* format, ...) = 0;
  virtual void RequestJump(const char* script, const char* label) = 0;
  virtual const char* SymbolName(SymbolId id) = 0;
  virtual SymbolId FindSymbolFrom(const char* name, SymbolId start) = 0;
  virtual SymbolId FindSymbol(const char* name) = 0;
  virtual void CheckSymbol(SymbolId id) = 0;
  virtual const uint8_t* FindDat(const char* name, bool exact) = 0;
  virtual uint32_t MessageCount() = 0;
  virtual void WaitTextIdle() = 0;
  virtual bool ShouldWait(uint32_t n) = 0;
  virtual void WaitIdle(FrameFunction hook) = 0;
  virtual void TagValue(EpuValue* value) = 0;
  virtual bool IsCallAt(const char* object, const char* member) = 0;
  virtual uint8_t CodeSelector() = 0;
  virtual void SetSkipCall(uint8_t value) = 0;
  virtual void CurrentScript(GlobalStringId* out) = 0;
  virtual void EnableWaits() = 0;

  // Made in the tagged pool with the label "EPU"; null when the pool is full.
  static IEPU* Create(const EpuLinks& links);
};

// A message record once relocated: four pointer fields of 8 bytes.
struct MessageRecordView {
  const char* name;
  const char* kind;
  const char* speaker;
  const char* text;
};
// Reads the record FindDat answered.
MessageRecordView ReadMessageRecord(const uint8_t* record);

class EPU final : public IEPU {
 public:
  explicit EPU(const EpuLinks& links);
  // The links it was made with (the start-up checks them).
  const EpuLinks& Links() const { return links_; }
  ~EPU() override;
  EPU(const EPU&) = delete;
  EPU& operator=(const EPU&) = delete;

  void Save() override;
  void Load() override;
  void CallerScript(GlobalStringId* out) override;
  bool Run(const char* label, uint32_t kind, int32_t unused, FrameFunction hook) override;
  bool Resume(FrameFunction hook) override;
  void Restart(int32_t depthOffset) override;
  void LoadScriptByName(const char* name) override;
  uint8_t IsWaiting() override { return d_.waiting; }
  void ScanPage(uint16_t line, bool stopAtCurrent) override;
  bool PushScriptFrame() override;
  void PopScriptFrame() override;
  void SuspendContext() override;
  void RestoreContext() override;
  void SetNoReplay() override;
  void ClearNoReplay() override;
  void DatRange(uint32_t out[2]) override;
  const uint8_t* CodeBase() override;
  void RequestCall(const char* script, const char* label) override;
  __attribute__((format(printf, 2, 3))) bool RequestEvent(const char* format, ...) override;
  void RequestJump(const char* script, const char* label) override;
  const char* SymbolName(SymbolId id) override;
  SymbolId FindSymbolFrom(const char* name, SymbolId start) override;
  SymbolId FindSymbol(const char* name) override;
  void CheckSymbol(SymbolId id) override;
  const uint8_t* FindDat(const char* name, bool exact) override;
  uint32_t MessageCount() override { return d_.messageCounter; }
  void WaitTextIdle() override;
  bool ShouldWait(uint32_t n) override { return d_.waitsEnabled || n < d_.messageCounter; }
  void WaitIdle(FrameFunction hook) override;
  void TagValue(EpuValue* value) override;
  bool IsCallAt(const char* object, const char* member) override;
  uint8_t CodeSelector() override { return d_.codeSelector; }
  void SetSkipCall(uint8_t value) override { d_.skipNextCall = value; }
  void CurrentScript(GlobalStringId* out) override { *out = d_.currentScript; }
  void EnableWaits() override { d_.waitsEnabled = 1; }

  // The machine (epu_exec.cpp).  Runs commands while the state is 1; true
  // only when command 48 stopped the script.
  bool Execute(FrameFunction hook, bool stopAtReturn, bool yields);
  // What a slot stands for: flags read, frame members and timeline members
  // fetched (built-ins resolve their arguments with it).
  EpuValue Resolve(const EpuValue& v);
  // Resolve into an existing slot, which must hold a number or a string
  // ("37:object error" otherwise, and the slot stays).
  bool ResolveInto(EpuValue* destination, const EpuValue& v);
  // Loads a script image from memory into the local or common buffer, with
  // the checks of a file load (the fuzz target's entry).
  bool LoadImageBytes(const void* bytes, size_t size, bool common);
  // The same for a message block (".dat").
  bool LoadMessageBytes(const void* bytes, size_t size, bool common);
  // Formats a message and hands "%s[%d]%s" to the error hook.
  void ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Inspection and set-up for tests, the fuzz target and the benchmark.
  EPU_DATA& Data() { return d_; }
  const EPU_DATA& Data() const { return d_; }
  void SetErrorHook(ScriptErrorFunction hook) { errorHook_ = hook; }
  // Stops a run (as a machine fault) after this many commands; 0: no limit.
  void SetCommandBudget(uint64_t commands) { budget_ = commands; }
  uint64_t CommandsRun() const { return commandsRun_; }
  // Label names of the current code, in table order, for walking every label.
  size_t LabelCount() const;
  const char* LabelName(size_t i) const;
  bool HasLocalScript() const { return local_.root != nullptr; }
  bool HasCommonScript() const { return common_.root != nullptr; }
  const char* SourceName() const { return sourceName_; }

 private:
  struct ScriptBuffer {
    const uint8_t* root = nullptr;  // relocated root record, null when none
    uint32_t size = 0;              // bytes of the image
  };
  struct MessageData {
    void* block = nullptr;  // pool block
    const uint8_t* root = nullptr;
    uint32_t size = 0;
  };
  struct Machine;  // the command handlers (epu_exec.cpp)
  friend struct Machine;
  // The code walks (epu_scan.cpp): they stop at the image end.
  bool ScanTo(uint16_t line, bool stopAtPos, uint16_t stopPos);
  enum class ScanStep { kCommand, kSkipped, kEnd };
  ScanStep NextScanCommand(const char* undefinedFormat, size_t* len)
      __attribute__((format(printf, 2, 0)));
  bool ScanToGotoMarker(const char* label);
  // The byte at `pos` of the running image, or -1 outside it.
  int CodeByte(uint32_t pos) const {
    return pos < ImageSize() && pos < fsb::kCodeLimit ? ImageBase()[pos] : -1;
  }

  // Loading (epu.cpp).
  bool LoadImage(const char* path, bool common);
  bool InstallImage(uint32_t size, bool common, const char* what);
  void LoadMessages(const char* path, bool common);
  bool InstallMessages(void* block, uint32_t size, bool common, const char* what);
  void FreeMessages(MessageData& m);
  const ScriptBuffer& Current() const { return currentCommon_ ? common_ : local_; }
  uint8_t* BufferOf(bool common) { return common ? commonBuffer_ : localBuffer_; }
  const uint8_t* ImageBase() const { return d_.codeSelector ? commonBuffer_ : localBuffer_; }
  uint32_t ImageSize() const { return d_.codeSelector ? common_.size : local_.size; }
  bool GotoLabel(const char* name);
  void HandleRequest();
  const char* ScriptNameOf(GlobalStringId id);
  void SetCurrentCommon(bool common);

  // Stack helpers shared by the machine and the walks.
  bool Push(const EpuValue& v);
  bool Pop(EpuValue* v = nullptr);
  EpuValue* Top();
  EpuValue* FrameSlot(int offset);
  void DropFrame();
  void EnterFrame();
  void Fault(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Symbols.
  uint32_t SymbolCountOf(const ScriptBuffer& b) const;
  const char* SymbolNameIn(const ScriptBuffer& b, uint32_t index) const;
  SymbolId OperandSymbol(uint16_t index) const {
    return static_cast<SymbolId>((index & kSymbolIndexMask) | (d_.codeSelector ? kSymbolCommon : kSymbolLocal));
  }
  void ListSymbols(const ScriptBuffer& b) const;

  EPU_DATA d_;
  char requestLabel_[kLabelTextBytes];
  char requestScript_[kLabelTextBytes];
  alignas(32) uint8_t localBuffer_[fsb::kLocalImageBytes];
  ScriptBuffer local_;
  alignas(32) uint8_t commonBuffer_[fsb::kCommonImageBytes];
  ScriptBuffer common_;
  MessageData localMessages_;
  MessageData commonMessages_;
  bool currentCommon_ = false;

  EpuLinks links_;
  ScriptErrorFunction errorHook_;
  char sourceName_[kLabelTextBytes];
  bool faulted_ = false;
  uint64_t budget_ = 0;
  uint64_t commandsRun_ = 0;
};

// The global switch that stops Load from replaying an interrupted call.
bool EpuNoReplay();
