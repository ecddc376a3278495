/*
 * Loads script images and message blocks, each in a common and a local copy, and runs script code
 * on a value stack that grows downwards. Code positions are offsets into the image that
 * `codeSelector` picks, so a change of script saves and sets both. Requests for a call, a jump or
 * an event store a target and a run state; `Run` and `Resume` pass them to `HandleRequest` between
 * stretches of `Execute`. The whole running state sits in `d_`, which `Save` writes as one block
 * and `Load` checks before taking it. `Fault` empties the stack and ends the run.
 */
#include "dorvane/epu.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "dorvane/epu_image.h"
#include "framework/file/file_reader.h"
#include "framework/file/sir_block.h"
#include "framework/system/debug_hooks.h"
#include "framework/system/log.h"
#include "ruz/tagged_heap.h"

namespace {

// Shared by all `EPU` objects. While it is set, `Load` does not go back to repeat an interrupted
// built-in call.
bool g_noReplay = false;

constexpr const char kCommon[] = "~Common";
constexpr size_t kPathBytes = 256;
constexpr size_t kTargetBytes = 200;

// The name and line are ignored because `ReportError` has already put both into the text.
void DefaultErrorHook(const char* text, const char*, int) { ScriptErrorHook(text); }

// snprintf that answers false when the text was cut (a cut name matches
// nothing).
bool FormatInto(char* out, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
bool FormatInto(char* out, size_t size, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const int n = std::vsnprintf(out, size, format, ap);
  va_end(ap);
  // `vsnprintf` answers the length the full text needs, without its zero. With 256 bytes a text of
  // 255 characters fits; one of 256 was cut and answers false.
  return n >= 0 && static_cast<size_t>(n) < size;
}

// Copies at most size - 1 characters (names longer than a field are cut).
void CopyText(char* out, size_t size, const char* text) {
  // A null text counts as empty. `strnlen` stops at the limit, so a longer text is not read
  // further than it is copied.
  const size_t n = text ? strnlen(text, size - 1) : 0;
  if (n) std::memcpy(out, text, n);
  out[n] = '\0';
}

}  // namespace

bool EpuNoReplay() { return g_noReplay; }

IEPU* IEPU::Create(const EpuLinks& links) { return TaggedHeapCreate<EPU>("EPU", links); }

// The record holds four 64-bit addresses at bytes 0, 8, 16 and 24, readable only once the block
// was relocated. The texts are not copied: they end with the message block they lie in.
MessageRecordView ReadMessageRecord(const uint8_t* record) {
  auto text = [&](int f) { return reinterpret_cast<const char*>(epuimage::Addr64(record + 8 * f)); };
  return {text(0), text(1), text(2), text(3)};
}

EPU::EPU(const EpuLinks& links) : links_(links), errorHook_(DefaultErrorHook) {
  // Clears the padding too, which matters because `Save` writes the structure as raw bytes. The
  // lines below set the fields whose empty value is not 0.
  std::memset(&d_, 0, sizeof d_);
  d_.regs.codePos = kCodeNone;
  d_.regs.stackIndex = kStackEmpty;
  d_.regs.frameIndex = kStackEmpty;
  d_.regs.speaker = kSymbolNone;
  d_.waitsEnabled = 1;
  d_.sourceLine = 1;
  d_.currentScript = kGlobalStringNone;
  for (ScriptCallEntry& e : d_.calls) e.script = kGlobalStringNone;
  requestLabel_[0] = requestScript_[0] = sourceName_[0] = '\0';
}

EPU::~EPU() {
  // The message blocks are owned by this object and have to go back to the tagged heap.
  FreeMessages(localMessages_);
  FreeMessages(commonMessages_);
}

// Builds "name[line]message", for example "intro[12]stack over flow", and cuts what does not fit.
// It does not touch the run state, so the script goes on; `Fault` is the one that ends it.
void EPU::ReportError(const char* format, ...) {
  char message[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  char text[700];
  std::snprintf(text, sizeof text, "%s[%d]%s", sourceName_, d_.sourceLine, message);
  if (errorHook_) errorHook_(text, sourceName_, d_.sourceLine);
}

// The message is formatted first and handed on through "%s", so a percent sign in it is not read
// as a format. `faulted_` is kept apart from the run state because a built-in may still change
// that state before `Run` looks at it.
void EPU::Fault(const char* format, ...) {
  char message[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  ReportError("%s", message);
  d_.regs.stackIndex = kStackEmpty;
  d_.regs.frameIndex = kStackEmpty;
  d_.runState = kRunIdle;
  d_.inCall = 0;  // nothing is left to replay
  faulted_ = true;
}

// ---- stack -------------------------------------------------------------

bool EPU::Push(const EpuValue& v) {
  // The stack fills from `kStackEmpty` down to 0, so index 0 means full. After a false answer the
  // stack has been emptied, and the caller must not go on with it.
  if (d_.regs.stackIndex == 0 || d_.regs.stackIndex > kStackEmpty) {
    Fault("stack over flow");
    return false;
  }
  d_.stack[--d_.regs.stackIndex] = v;
  return true;
}

// A null `v` just drops the value.
bool EPU::Pop(EpuValue* v) {
  if (d_.regs.stackIndex >= kStackEmpty) {
    Fault("stack under flow");
    return false;
  }
  if (v) *v = d_.stack[d_.regs.stackIndex];
  ++d_.regs.stackIndex;
  return true;
}

// Gives the slot itself, not a copy, so a write through the pointer changes the top value in
// place.
EpuValue* EPU::Top() {
  if (d_.regs.stackIndex >= kStackEmpty) {
    Fault("stack under flow");
    return nullptr;
  }
  return &d_.stack[d_.regs.stackIndex];
}

EpuValue* EPU::FrameSlot(int offset) {
  // The offset may be negative: slots below the frame hold what was pushed later.
  const int i = d_.regs.frameIndex + offset;
  if (i < 0 || i >= kStackSlots) {
    Fault("frame slot %d outside the stack", i);
    return nullptr;
  }
  return &d_.stack[i];
}

void EPU::DropFrame() {
  // Undoes `EnterFrame`, which left the previous frame index 5 slots above the new one. The stack
  // index ends just above that slot, where it was before the frame was made.
  const int i = d_.regs.frameIndex + 5;
  // A slot below the stack index has already been popped, so its saved frame can no longer be
  // relied on.
  if (i < d_.regs.stackIndex || i >= kStackEmpty) {
    Fault("frame %d outside the stack", d_.regs.frameIndex);
    return;
  }
  const int32_t saved = d_.stack[i].number;
  // -5 is the lowest frame index for which the slot at +5 still lies in the stack.
  // `RegistersValid` uses the same bounds.
  if (saved < -5 || saved > kStackEmpty) {
    Fault("saved frame %d outside the stack", saved);
    return;
  }
  d_.regs.stackIndex = static_cast<uint8_t>(i + 1);
  d_.regs.frameIndex = static_cast<int16_t>(saved);
}

void EPU::EnterFrame() {
  // With the stack index at 50, the old frame index goes to slot 49 and six zeros to 48 down to
  // 43; the new frame index is 44. Slot 49 is then at +5, and the request arguments fill +1 to +4.
  if (!Push(EpuValue::Number(d_.regs.frameIndex))) return;
  for (int i = 0; i < 6; ++i) {
    if (!Push(EpuValue::Number(0))) return;
  }
  d_.regs.frameIndex = static_cast<int16_t>(d_.regs.stackIndex + 1);
  for (int i = 0; i < 4; ++i) d_.stack[d_.regs.frameIndex + 1 + i] = d_.requestArgs[i];
  // Slot +4 is the return value: it starts as 0 whatever a fourth argument
  // held, so a block that sets no result returns 0.
  d_.stack[d_.regs.frameIndex + 4] = EpuValue::Number(0);
}

// ---- loading -----------------------------------------------------------

void EPU::FreeMessages(MessageData& m) {
  if (m.block) TaggedHeapFree(m.block);
  m = MessageData();
}

bool EPU::LoadImage(const char* path, bool common) {
  // A file that cannot be opened or is too large is turned away before the buffer is written, so
  // the previous image stays usable. A short read has already overwritten it, and so its root is
  // dropped.
  const uint32_t capacity = common ? fsb::kCommonImageBytes : fsb::kLocalImageBytes;
  FileReader reader;
  if (!reader.Open(path)) return false;
  const uint32_t size = reader.Size();
  if (size > capacity) {
    LogPrint("EPU: %s is %u bytes, more than its buffer of %u\n", path, size, capacity);
    return false;
  }
  if (reader.ReadRaw(BufferOf(common), capacity) != size) {
    (common ? common_ : local_) = ScriptBuffer();
    return false;
  }
  return InstallImage(size, common, path);
}

bool EPU::LoadImageBytes(const void* bytes, size_t size, bool common) {
  const uint32_t capacity = common ? fsb::kCommonImageBytes : fsb::kLocalImageBytes;
  // Unlike `LoadImage`, an image that is too large also gives up the previous one.
  if (size > capacity) {
    (common ? common_ : local_) = ScriptBuffer();
    return false;
  }
  std::memcpy(BufferOf(common), bytes, size);
  return InstallImage(static_cast<uint32_t>(size), common, "script image");
}

// Relocates the image read into a buffer and checks it; a refused image
// leaves the buffer without a root.
bool EPU::InstallImage(uint32_t size, bool common, const char* what) {
  const uint32_t capacity = common ? fsb::kCommonImageBytes : fsb::kLocalImageBytes;
  ScriptBuffer& b = common ? common_ : local_;
  uint8_t* buffer = BufferOf(common);
  const bool sir1 = size >= 4 && std::memcmp(buffer, "SIR1", 4) == 0;
  const uint8_t* root = sir1 ? static_cast<const uint8_t*>(RelocateSirBlock(buffer, size, capacity)) : nullptr;
  // The first reason wins, and the next check runs only when there is none yet. The size is
  // compared first, so a block under 4 bytes is not searched for its mark.
  const char* why = !sir1 ? "not a SIR1 block" : !root ? "damaged block" : nullptr;
  if (!why) why = epuimage::CheckScriptImage(buffer, size, root);
  if (why) {
    LogPrint("EPU: %s refused: %s\n", what, why);
    b = ScriptBuffer();
    return false;
  }
  // The root is set last. Every reader of symbols and labels starts from it, so a half-checked
  // image is never used.
  b.root = root;
  b.size = size;
  return true;
}

void EPU::LoadMessages(const char* path, bool common) {
  FileReader reader;
  if (!reader.Open(path)) return;
  const uint32_t size = reader.Size();
  // An empty file, like a missing one, leaves the messages that were there.
  if (size == 0) return;
  void* block = TaggedHeapAlloc(size, kTagFile, "EPU messages");
  if (!block) return;
  if (reader.ReadRaw(block, size) != size) {
    TaggedHeapFree(block);
    return;
  }
  // From here the block belongs to `InstallMessages`, which keeps or frees it.
  InstallMessages(block, size, common, path);
}

bool EPU::LoadMessageBytes(const void* bytes, size_t size, bool common) {
  // Sizes are held in 32 bits further on, so anything larger is refused before memory is taken.
  if (size == 0 || size > UINT32_MAX) return false;
  void* block = TaggedHeapAlloc(size, kTagFile, "EPU messages");
  if (!block) return false;
  std::memcpy(block, bytes, size);
  return InstallMessages(block, static_cast<uint32_t>(size), common, "message block");
}

// Relocates a message block read into a pool block and takes it in place of
// the previous one; a refused block is freed and the previous one stays.
bool EPU::InstallMessages(void* block, uint32_t size, bool common, const char* what) {
  // Relocation can need more room than the file has. The bytes then move to a larger block, and
  // the first one is freed even if that allocation failed. A need of 0 is treated as damaged
  // below.
  const size_t need = SirRelocatedSize(block, size);
  if (need > size) {
    void* bigger = TaggedHeapAlloc(need, kTagFile, "EPU messages");
    if (bigger) std::memcpy(bigger, block, size);
    TaggedHeapFree(block);
    block = bigger;
    if (!block) return false;
  }
  const uint32_t capacity = static_cast<uint32_t>(need > size ? need : size);
  const bool sir0 = size >= 4 && std::memcmp(block, "SIR0", 4) == 0;
  const uint8_t* root =
      sir0 && need ? static_cast<const uint8_t*>(RelocateSirBlock(block, size, capacity)) : nullptr;
  const char* why =
      !root ? "damaged block" : epuimage::CheckMessageBlock(static_cast<uint8_t*>(block), capacity, root);
  if (why) {
    LogPrint("EPU: %s refused: %s\n", what, why);
    TaggedHeapFree(block);
    return false;
  }
  MessageData& m = common ? commonMessages_ : localMessages_;
  // The old block goes only now, after the new one has passed its checks. Pointers from `FindDat`
  // into the old block end here.
  FreeMessages(m);
  m.block = block;
  m.root = root;
  m.size = capacity;
  return true;
}

void EPU::SetCurrentCommon(bool common) { currentCommon_ = common; }

void EPU::LoadScriptByName(const char* name) {
  // Happens even for an empty name, so a caller that must keep the counter has to put it back, as
  // `Load` does.
  d_.messageCounter = 0;
  if (!name || !*name) return;
  const bool common = std::strcmp(name, kCommon) == 0;
  // The first character of a name is a mark and not part of the file: "~Common" loads
  // "scr/Common.fsb".
  const char* file = name + 1;
  char path[kPathBytes];
  char dat[kPathBytes];
  if (FormatInto(path, sizeof path, "scr/%s.fsb", file) && FileExists(path)) {
    if (links_.place) links_.place->SetScriptName(name);
    // The message file is optional. Without one the earlier messages stay in place.
    if (FormatInto(dat, sizeof dat, "scr/%s.dat", file) && FileExists(dat)) LoadMessages(dat, common);
    LoadImage(path, common);
  } else {
    // With place "~P" and name "~Q" this forms "bg/P/Q/action.fsb", and the place itself is kept.
    // The test for an empty place avoids stepping past its closing zero.
    const char* place = links_.place ? links_.place->ScriptName() : "";
    if (FormatInto(path, sizeof path, "bg/%s/%s/action.fsb", *place ? place + 1 : "", file)) {
      LoadImage(path, common);
    }
  }
  SetCurrentCommon(common);
  // The common script is never recorded as the current one, so returning to `currentScript` always
  // means a local script.
  if (!common && links_.strings) d_.currentScript = links_.strings->IdOf(name);
  if (links_.busy) links_.busy->ScriptLoaded();
}

void EPU::Restart(int32_t depthOffset) {
  GlobalStringId id = d_.currentScript;
  if (depthOffset != 0) {
    // 0 means the current script, -1 the one that made the latest script call, and so on
    // downwards. The sum is formed in 64 bits so that an extreme offset cannot overflow; a place
    // outside the table does nothing.
    const int64_t i = int64_t{d_.callDepth} + depthOffset;
    if (i < 0 || i >= kScriptCallDepth) return;
    id = d_.calls[i].script;
  }
  const char* name = ScriptNameOf(id);
  if (!*name) return;
  if (links_.place) links_.place->SetScriptName(name);
  char path[kPathBytes];
  // Only the image and the messages are read again. The code position, stack and call depth are
  // untouched.
  if (FormatInto(path, sizeof path, "scr/%s.fsb", name + 1)) LoadImage(path, false);
  SetCurrentCommon(false);
  if (FormatInto(path, sizeof path, "scr/%s.dat", name + 1) && FileExists(path)) LoadMessages(path, false);
}

// Never answers null, so callers can test the first character directly.
const char* EPU::ScriptNameOf(GlobalStringId id) {
  if (id == kGlobalStringNone || !links_.strings) return "";
  const char* text = links_.strings->TextOf(id);
  return text ? text : "";
}

// ---- symbols -----------------------------------------------------------

uint32_t EPU::SymbolCountOf(const ScriptBuffer& b) const {
  return b.root ? epuimage::U32(b.root + fsb::kRootSymbolCount) : 0;
}

// Entries take 8 bytes and begin with the address of the name. The caller must have checked the
// index against `SymbolCountOf`, which is 0 without an image.
const char* EPU::SymbolNameIn(const ScriptBuffer& b, uint32_t index) const {
  const uint8_t* table = epuimage::Addr32(b.root + fsb::kRootSymbolTable);
  return reinterpret_cast<const char*>(epuimage::Addr32(table + 8 * index));
}

void EPU::ListSymbols(const ScriptBuffer& b) const {
  const uint32_t n = SymbolCountOf(b);
  for (uint32_t i = 0; i < n; ++i) LogPrint("%d '%s'\n", static_cast<int>(i), SymbolNameIn(b, i));
}

const char* EPU::SymbolName(SymbolId id) {
  if (id >= kSymbolNone) return "";
  // The two top bits of an id say which image it belongs to; without a known tag it is looked up
  // in the current one. The rest of the id is the index.
  const ScriptBuffer& b = (id & 0xC000) == kSymbolLocal ? local_ : (id & 0xC000) == kSymbolCommon ? common_ : Current();
  const uint32_t index = id & kSymbolIndexMask;
  if (index >= SymbolCountOf(b)) {
    ReportError("symbol %x outside the table", id);
    return "";
  }
  return SymbolNameIn(b, index);
}

SymbolId EPU::FindSymbolFrom(const char* name, SymbolId start) {
  const uint32_t n = SymbolCountOf(local_);
  for (uint32_t i = start & kSymbolIndexMask; i < n; ++i) {
    if (std::strcmp(SymbolNameIn(local_, i), name) == 0) return static_cast<SymbolId>(i);
  }
  // Nothing was found: the names that were searched go to the log to help find a misspelt one.
  for (uint32_t i = start & kSymbolIndexMask; i < n; ++i) LogPrint("%d '%s'\n", static_cast<int>(i), SymbolNameIn(local_, i));
  return kSymbolNone;
}

SymbolId EPU::FindSymbol(const char* name) {
  if (!name || !*name) return kSymbolNone;
  uint32_t low = 0, high = SymbolCountOf(local_);
  const uint8_t* sorted = local_.root ? epuimage::Addr32(local_.root + fsb::kRootSortedSymbols) : nullptr;
  // Binary search over `low` up to but not including `high`; it needs the table sorted in the byte
  // order of `strcmp`. Without an image `high` is 0, so the null table is never read.
  while (low < high) {
    const uint32_t middle = (low + high) / 2;
    const int c = std::strcmp(reinterpret_cast<const char*>(epuimage::Addr32(sorted + 8 * middle)), name);
    if (c == 0) return static_cast<SymbolId>(middle);
    if (c < 0) low = middle + 1;
    else high = middle;
  }
  ListSymbols(local_);
  return kSymbolNone;
}

void EPU::CheckSymbol(SymbolId id) {
  if (id >= kSymbolNone) return;
  const ScriptBuffer& b = (id & 0xC000) == kSymbolLocal ? local_ : (id & 0xC000) == kSymbolCommon ? common_ : Current();
  if ((id & kSymbolIndexMask) >= SymbolCountOf(b)) ListSymbols(b);
}

// Marks the symbols of a reference or string value with the image that is running, so they still
// name the same thing after another script was loaded or selected. An id that means "none" is left
// as it is.
void EPU::TagValue(EpuValue* v) {
  if (v->type < kValueRef1 || v->type > kValueString) return;
  const uint16_t tag = d_.codeSelector ? kSymbolCommon : kSymbolLocal;
  SymbolId s = v->Symbol(), m = v->Member();
  if (s < kSymbolNone) s = static_cast<SymbolId>((s & kSymbolIndexMask) | tag);
  if (m < kSymbolNone) m = static_cast<SymbolId>((m & kSymbolIndexMask) | tag);
  v->SetSymbols(s, m);
}

// ---- labels and requests -----------------------------------------------

const uint8_t* EPU::CodeBase() { return d_.codeSelector ? commonBuffer_ : localBuffer_; }

size_t EPU::LabelCount() const {
  size_t n = 0;
  if (const uint8_t* root = Current().root) {
    // A zero code address ends the table.
    for (const uint8_t* e = epuimage::Addr32(root + fsb::kRootLabelTable); epuimage::U32(e); e += fsb::kLabelEntryBytes) ++n;
  }
  return n;
}

// There is no check here: an image must be loaded and `i` must be below `LabelCount`.
const char* EPU::LabelName(size_t i) const {
  const uint8_t* e = epuimage::Addr32(Current().root + fsb::kRootLabelTable) + i * fsb::kLabelEntryBytes;
  return reinterpret_cast<const char*>(epuimage::Addr32(e + 8));
}

bool EPU::GotoLabel(const char* name) {
  const uint8_t* root = Current().root;
  if (!root) return false;
  for (const uint8_t* e = epuimage::Addr32(root + fsb::kRootLabelTable); epuimage::U32(e); e += fsb::kLabelEntryBytes) {
    if (std::strcmp(reinterpret_cast<const char*>(epuimage::Addr32(e + 8)), name) == 0) {
      // The label comes from the current image and the offset is taken from the base that
      // `codeSelector` picks, so both must mean the same image. When no label matches, the
      // position is not changed.
      d_.regs.codePos = static_cast<uint16_t>(epuimage::Addr32(e) - CodeBase());
      return true;
    }
  }
  return false;
}

// Nothing is loaded yet. There is one pair of names and one run state, so a later request replaces
// an earlier one; names too long for their field are cut.
void EPU::RequestCall(const char* script, const char* label) {
  CopyText(requestScript_, sizeof requestScript_, script);
  CopyText(requestLabel_, sizeof requestLabel_, label);
  d_.runState = kRunCall;
}

void EPU::RequestJump(const char* script, const char* label) {
  CopyText(requestScript_, sizeof requestScript_, script);
  CopyText(requestLabel_, sizeof requestLabel_, label);
  d_.runState = kRunJump;
}

bool EPU::RequestEvent(const char* format, ...) {
  char text[kTargetBytes];
  va_list ap;
  va_start(ap, format);
  const int n = std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  // A label that would be cut is refused, since its shortened form could match another one.
  if (n < 0 || static_cast<size_t>(n) >= sizeof text || static_cast<size_t>(n) >= kLabelTextBytes) return false;
  const uint8_t* root = Current().root;
  if (!root) return false;
  for (const uint8_t* e = epuimage::Addr32(root + fsb::kRootLabelTable); epuimage::U32(e); e += fsb::kLabelEntryBytes) {
    // The label is looked for before anything is stored, so a false answer leaves the run state
    // and any earlier request alone.
    if (std::strcmp(reinterpret_cast<const char*>(epuimage::Addr32(e + 8)), text) == 0) {
      CopyText(d_.eventLabel, sizeof d_.eventLabel, text);
      d_.runState = kRunEvent;
      return true;
    }
  }
  return false;
}

void EPU::HandleRequest() {
  switch (d_.runState) {
    case kRunEvent: {
      const uint16_t kept = d_.regs.codePos;
      const bool wasCommon = currentCommon_;
      const uint8_t wasSelector = d_.codeSelector;
      if (!Push(EpuValue::Number(kept))) return;
      // Compares the 7 characters of "~Common" only, so a label such as "~Common.x" is sought in
      // the common image.
      const bool common = std::strncmp(d_.eventLabel, kCommon, 7) == 0;
      if (common) {
        SetCurrentCommon(true);
        d_.codeSelector = 1;
      }
      if (!Push(EpuValue::Number(common ? kMarkCommonEvent : kMarkEvent))) return;
      d_.eventLabel[kLabelTextBytes - 1] = '\0';
      if (!GotoLabel(d_.eventLabel)) {
        ReportError("3:undefined label '%s'", d_.eventLabel);
        // Takes back the mark and the position pushed above, then restores the image choice, so
        // the script goes on as if no event had come.
        Pop();
        Pop();
        SetCurrentCommon(wasCommon);
        d_.codeSelector = wasSelector;
        d_.regs.codePos = kept;
      }
      d_.runState = kRunRunning;
      return;
    }
    case kRunLocalGoto:
      DropFrame();
      break;
    case kRunJump:
      // A jump keeps no way back: the local flags go and no script frame is pushed.
      if (links_.flags) links_.flags->ClearLocal();
      LoadScriptByName(requestScript_);
      break;
    case kRunCall:
      if (d_.callDepth >= kScriptCallDepth) {
        PushScriptFrame();  // refused with a report: the caller goes on
        d_.runState = kRunRunning;
        return;
      }
      // Has to come before the load, which replaces `currentScript`. The mark pushed afterwards
      // lies on top of the saved code position.
      PushScriptFrame();
      LoadScriptByName(requestScript_);
      Push(EpuValue::Number(kMarkScriptCall));
      break;
    default:
      return;
  }
  // A failed push has already set the run state to idle, and the next line would start the script
  // again.
  if (faulted_) return;
  d_.runState = kRunRunning;
  char target[kTargetBytes];
  const char* place = links_.place ? links_.place->ScriptName() : "";
  // Formed after the load because loading can change the place name. The label looked for is
  // "place.label"; a target that was cut matches nothing, and the table is then not searched.
  const bool whole = FormatInto(target, sizeof target, "%s.%s", place, requestLabel_);
  const uint8_t* root = Current().root;
  uint16_t lastTried = d_.regs.codePos;
  if (root && whole) {
    for (const uint8_t* e = epuimage::Addr32(root + fsb::kRootLabelTable); epuimage::U32(e);
         e += fsb::kLabelEntryBytes) {
      lastTried = static_cast<uint16_t>(epuimage::Addr32(e) - CodeBase());
      d_.regs.codePos = lastTried;
      const char* name = reinterpret_cast<const char*>(epuimage::Addr32(e + 8));
      // The leading characters of a table name are skipped before the comparison, and the length
      // test keeps that skip inside the name. The position already stands on this label, so a
      // match can return at once.
      if (std::strlen(name) >= fsb::kRequestLabelSkip && std::strcmp(name + fsb::kRequestLabelSkip, target) == 0) {
        return;
      }
      // A request may also name a marker inside a label's code, so each label is scanned before
      // the next one is tried.
      if (ScanToGotoMarker(requestLabel_)) return;
      if (faulted_) return;
    }
  }
  // The marker scan stopped somewhere inside the last label (at its return,
  // whose frame it dropped): run on from that label's start instead.
  d_.regs.codePos = lastTried;
  ReportError("3:undefined label '%s'", requestLabel_);
}

// ---- script calls ------------------------------------------------------

void EPU::CallerScript(GlobalStringId* out) {
  *out = d_.callDepth ? d_.calls[d_.callDepth - 1].script : kGlobalStringNone;
}

bool EPU::PushScriptFrame() {
  // A full call table is only reported and nothing is changed, so the caller can go on.
  if (d_.callDepth >= kScriptCallDepth) {
    ReportError("script call stack full");
    return false;
  }
  if (!Push(EpuValue::Number(d_.regs.codePos))) return false;
  if (links_.flags) links_.flags->PushFrame();
  // Records what the called script will overwrite: the script id, the image choice and whether a
  // built-in was running. The code position is on the value stack instead.
  d_.calls[d_.callDepth] = {d_.currentScript, d_.codeSelector, 0, 0, d_.inCall, 0};
  ++d_.callDepth;
  d_.callerSnapshot = d_.callSnapshot;
  // A called script always starts in the local image.
  d_.codeSelector = 0;
  return true;
}

void EPU::PopScriptFrame() {
  if (d_.callDepth == 0 || d_.callDepth > kScriptCallDepth) return;
  const ScriptCallEntry e = d_.calls[--d_.callDepth];
  d_.callSnapshot = d_.callerSnapshot;
  d_.currentScript = e.script;
  d_.inCall = e.inCall;
  d_.codeSelector = e.codeSelector;
  // The called script was read into the same local buffer, so the caller's image has to be loaded
  // again before its code position means anything.
  LoadScriptByName(ScriptNameOf(e.script));
  if (links_.flags) links_.flags->PopFrame();
  // The mark must be off the stack by now, so that the saved position is the top value.
  EpuValue pos;
  if (!Pop(&pos)) return;
  d_.regs.codePos = static_cast<uint16_t>(pos.number);
  d_.runState = kRunRunning;
}

void EPU::SuspendContext() {
  if (d_.callDepth >= kScriptCallDepth) {
    ReportError("script call stack full");
    return;
  }
  if (d_.regs.stackIndex < 9 || d_.regs.stackIndex > kStackEmpty) {
    Fault("stack over flow");
    return;
  }
  // Takes 9 slots and writes the lowest: from index 50 the position goes to slot 41.
  // `RestoreContext` pops it, which gives 42, and adds the other 8 to arrive at 50 again.
  d_.regs.stackIndex = static_cast<uint8_t>(d_.regs.stackIndex - 9);
  d_.stack[d_.regs.stackIndex] = EpuValue::Number(d_.regs.codePos);
  if (links_.flags) links_.flags->PushFrame();
  d_.calls[d_.callDepth] = {d_.currentScript, d_.codeSelector, 0, 0, d_.inCall, 0};
  ++d_.callDepth;
  // Copied after the 9 slots were taken, so the restored registers point straight at the saved
  // position.
  d_.suspended = d_.regs;
  d_.codeSelector = 0;
}

void EPU::RestoreContext() {
  if (d_.callDepth == 0 || d_.callDepth > kScriptCallDepth) return;
  const ScriptCallEntry e = d_.calls[--d_.callDepth];
  // Puts the old registers back first, so it does not matter how the code in between left the
  // stack.
  d_.regs = d_.suspended;
  d_.currentScript = e.script;
  d_.codeSelector = e.codeSelector;
  d_.inCall = e.inCall;
  LoadScriptByName(ScriptNameOf(e.script));
  if (links_.flags) links_.flags->PopFrame();
  EpuValue pos;
  if (!Pop(&pos)) return;
  d_.regs.codePos = static_cast<uint16_t>(pos.number);
  // Tested before 8 is added, so the index cannot pass the empty mark.
  if (d_.regs.stackIndex > kStackEmpty - 8) {
    Fault("stack under flow");
    return;
  }
  d_.regs.stackIndex = static_cast<uint8_t>(d_.regs.stackIndex + 8);
  d_.runState = kRunRunning;
}

void EPU::SetNoReplay() { g_noReplay = true; }
void EPU::ClearNoReplay() { g_noReplay = false; }

void EPU::DatRange(uint32_t out[2]) {
  // Without an image both numbers are 0.
  const uint8_t* root = Current().root;
  out[0] = root ? epuimage::U32(root + fsb::kRootDataStart) : 0;
  out[1] = root ? epuimage::U32(root + fsb::kRootDataSize) : 0;
}

// ---- running -----------------------------------------------------------

bool EPU::Run(const char* label, uint32_t kind, int32_t, FrameFunction hook) {
  // A fault of an earlier run must not end this one.
  faulted_ = false;
  if (label && *label) {
    const uint16_t kept = d_.regs.codePos;
    // An unknown label answers false before anything was pushed. Later failures answer true, since
    // the run did begin; false means only that there was nothing to start.
    if (!GotoLabel(label)) return false;
    if (!Push(EpuValue::Number(kept)) || !Push(EpuValue::Number(kMarkRun))) return true;
    d_.runKind = kind;
    d_.sourceLine = 1;
    d_.runState = kRunRunning;
  } else if (d_.regs.codePos == kCodeNone) {
    return false;
  }
  d_.waiting = 0;
  Execute(hook, true, false);
  WaitIdle(hook);
  // A fault ends the run even when a built-in changed the state after it.
  while (!faulted_ && d_.runState != kRunIdle && d_.runState != kRunStopped) {
    // Relies on the request states being neighbours in their enumeration, from event to call.
    if (d_.runState >= kRunEvent && d_.runState <= kRunCall) HandleRequest();
    Execute(hook, true, false);
    WaitIdle(hook);
  }
  return true;
}

bool EPU::Resume(FrameFunction hook) {
  faulted_ = false;
  for (;;) {
    // Tested at the top of each round, so a script that is already idle or stopped returns without
    // executing anything. The answer is true in every case.
    if (faulted_ || d_.runState == kRunIdle || d_.runState == kRunStopped) return true;
    if (d_.runState >= kRunEvent && d_.runState <= kRunCall) HandleRequest();
    const bool stopped = Execute(hook, false, true);
    WaitIdle(hook);
    if (stopped) return true;
  }
}

// ---- waits -------------------------------------------------------------

void EPU::WaitIdle(FrameFunction hook) {
  // Waits can be switched off by `waitsEnabled`; `WaitTextIdle` does not look at that switch.
  if (!d_.waitsEnabled || !links_.busy) return;
  while (links_.busy->Busy()) WaitFrame(hook, 20);
}

void EPU::WaitTextIdle() {
  while (links_.busy && links_.busy->TextBusy()) WaitFrame(links_.frameHook, 0);
  // Counts each completed wait for text, even if the text was idle from the start.
  ++d_.messageCounter;
}

// ---- messages ----------------------------------------------------------

const uint8_t* EPU::FindDat(const char* name, bool exact) {
  if (!name) return nullptr;
  // The common messages are searched first, so a key found there hides the same key in the local
  // ones. A record whose first address is 0 ends a block.
  for (const MessageData* m : {&commonMessages_, &localMessages_}) {
    if (!m->root) continue;
    for (const uint8_t* r = m->root; epuimage::Addr64(r); r += fsb::kMessageRecordBytes) {
      const char* key = reinterpret_cast<const char*>(epuimage::Addr64(r));
      if (exact) {
        if (std::strcmp(key, name) == 0) return r;
      } else {
        char formed[kLabelTextBytes];
        // In this form the wanted name must be the key followed by two fixed bytes. A key too long
        // for the buffer matches nothing.
        if (FormatInto(formed, sizeof formed, "%s\x81\xA5", key) && std::strcmp(formed, name) == 0) return r;
      }
    }
  }
  return nullptr;
}

// ---- save and load -----------------------------------------------------

void EPU::Save() {
  // -1 records that the selected image had no root, so `Load` then leaves the choice as the
  // loading set it.
  d_.savedSelector = !Current().root ? -1 : currentCommon_ ? 1 : 0;
  if (links_.save) links_.save->Write(&d_, sizeof d_, "EPU");
}

namespace {

bool RegistersValid(const EpuRegisters& r) {
  return r.stackIndex <= kStackEmpty && r.frameIndex >= -5 && r.frameIndex <= kStackEmpty;
}

// Answers null for a usable state, otherwise the reason. Registers and call depth serve as indexes
// later, so they are bounded here. `kRunStopped` and `kValueWide` act as the upper ends of their
// enumerations; a value added behind them would be refused.
const char* CheckSavedState(const EPU_DATA& d) {
  if (!RegistersValid(d.regs) || !RegistersValid(d.callSnapshot) || !RegistersValid(d.callerSnapshot) ||
      !RegistersValid(d.suspended)) {
    return "registers out of range";
  }
  if (d.callDepth > kScriptCallDepth) return "script-call depth out of range";
  if (d.codeSelector > 1 || d.savedSelector < -1 || d.savedSelector > 1) return "code selector out of range";
  for (const ScriptCallEntry& e : d.calls) {
    if (e.codeSelector > 1) return "code selector out of range";
  }
  if (d.runState > kRunStopped) return "run state out of range";
  for (const EpuValue& v : d.stack) {
    if (v.type > kValueWide) return "value type out of range";
  }
  for (const EpuValue& v : d.requestArgs) {
    if (v.type > kValueWide) return "value type out of range";
  }
  return nullptr;
}

}  // namespace

void EPU::Load() {
  EPU_DATA saved;
  const char* why = nullptr;
  // Reads into a separate copy, so a missing or refused block does not disturb `d_`.
  if (!links_.save || !links_.save->Read(&saved, sizeof saved, "EPU")) why = "no block";
  if (!why) why = CheckSavedState(saved);
  if (!why) {
    d_ = saved;
    LoadScriptByName(kCommon);
    if (d_.currentScript != kGlobalStringNone) LoadScriptByName(ScriptNameOf(d_.currentScript));
    // Loading a script restarts the message counter; the saved one holds.
    d_.messageCounter = saved.messageCounter;
    // Can be checked only now, because the sizes come from the scripts just loaded.
    const uint32_t size = d_.codeSelector ? common_.size : local_.size;
    if (d_.regs.codePos != kCodeNone && d_.regs.codePos >= size) why = "code position outside the script";
  }
  if (why) {
    LogPrint("EPU: saved state refused: %s\n", why);
    // The links and the hook are copied out because the destructor ends the members they live in.
    // The new object is built at the same address, so pointers to this engine stay valid, and it
    // starts with the common script loaded.
    const EpuLinks links = links_;
    const ScriptErrorFunction hook = errorHook_;
    this->~EPU();
    new (this) EPU(links);
    errorHook_ = hook;
    LoadScriptByName(kCommon);
    return;
  }
  // The state was saved in the middle of a built-in call. The registers go back to the snapshot
  // and the position one further back, from 121 to 120 for example, so the call is carried out
  // again.
  if (d_.inCall == 1 && !g_noReplay) {
    d_.regs = d_.callSnapshot;
    d_.regs.codePos = static_cast<uint16_t>(d_.regs.codePos - 1);
  }
  // The loading above left the choice on whichever script came last, so the saved one is applied
  // at the end.
  if (d_.savedSelector == 0) SetCurrentCommon(false);
  else if (d_.savedSelector == 1) SetCurrentCommon(true);
}
