// The interpreter's saved state and its value slots.  EPU_DATA is stored byte
// for byte as the save block "EPU" (1840 bytes, little-endian), so its layout,
// padding included, is part of the save format.
#pragma once

#include <cstddef>
#include <cstdint>

using SymbolId = uint16_t;
using GlobalStringId = uint16_t;

constexpr SymbolId kSymbolNone = 0xFFF0;
constexpr GlobalStringId kGlobalStringNone = 0xFFFF;
constexpr uint16_t kCodeNone = 0xFFFF;

// Symbol id ranges: 0x4000 local table, 0x8000 common table, anything else
// below kSymbolNone the table of the code that runs now.
constexpr uint16_t kSymbolLocal = 0x4000;
constexpr uint16_t kSymbolCommon = 0x8000;
constexpr uint16_t kSymbolIndexMask = 0x3FFF;

// Value types of a stack slot.
enum ValueType : uint32_t {
  kValueNumber = 0,
  kValueRef1 = 1,
  kValueRef2 = 2,
  kValueFlag = 3,
  kValueItem = 4,
  kValueScript = 5,
  kValueChara = 6,
  kValueMember = 7,
  kValuePlace = 8,
  kValueString = 9,
  kValueArgMark = 10,
  kValueWide = 11,
};

constexpr int32_t kFixedOne = 1024;  // 1.0 in script numbers
constexpr int64_t kWideUnit = int64_t{1} << 30;

// One stack slot.  Numbers live in `number`; the symbol types keep their
// symbol id in its low half and the member's in its high half.
struct EpuValue {
  uint32_t type;
  int8_t high;  // wide integers only
  uint8_t pad[3];
  int32_t number;

  SymbolId Symbol() const { return static_cast<SymbolId>(static_cast<uint32_t>(number) & 0xFFFF); }
  SymbolId Member() const { return static_cast<SymbolId>(static_cast<uint32_t>(number) >> 16); }
  void SetSymbols(SymbolId symbol, SymbolId member) {
    number = static_cast<int32_t>(uint32_t{symbol} | (uint32_t{member} << 16));
  }
  bool IsSymbolType() const { return type >= kValueRef1 && type <= kValueString; }

  static EpuValue Number(int32_t n) { return EpuValue{kValueNumber, 0, {0, 0, 0}, n}; }
  static EpuValue Of(uint32_t type, SymbolId symbol, SymbolId member) {
    EpuValue v{type, 0, {0, 0, 0}, 0};
    v.SetSymbols(symbol, member);
    return v;
  }
  // A wide integer: the low part is the signed remainder by 2^30, the high
  // part the quotient (which must fit a byte; larger values wrap).
  static EpuValue Wide(int64_t w) {
    EpuValue v{kValueWide, 0, {0, 0, 0}, 0};
    v.high = static_cast<int8_t>(w / kWideUnit);
    v.number = static_cast<int32_t>(w % kWideUnit);
    return v;
  }
  int64_t WideValue() const { return int64_t{high} * kWideUnit + number; }
};
static_assert(sizeof(EpuValue) == 12, "stack slot is 12 bytes");
static_assert(offsetof(EpuValue, high) == 4 && offsetof(EpuValue, number) == 8, "stack slot layout");

constexpr int kStackSlots = 128;
constexpr uint8_t kStackEmpty = 127;
constexpr int kScriptCallDepth = 10;
constexpr size_t kRegisterBytes = 10;
constexpr size_t kLabelTextBytes = 96;

// Run states.
enum RunState : uint32_t {
  kRunIdle = 0,
  kRunRunning = 1,
  kRunEvent = 2,
  kRunLocalGoto = 3,
  kRunJump = 4,
  kRunCall = 5,
  kRunStopped = 6,
};

// Return markers pushed on every entry into script code.
enum ReturnMarker : int32_t {
  kMarkSubCall = 1,
  kMarkRun = 2,
  kMarkScriptCall = 3,
  kMarkEvent = 4,
  kMarkCommonEvent = 5,
};

struct ScriptCallEntry {
  GlobalStringId script;
  uint8_t codeSelector;
  uint8_t unused0;
  uint16_t unused1;
  uint8_t inCall;
  uint8_t unused2;
};
static_assert(sizeof(ScriptCallEntry) == 8, "script-call entry is 8 bytes");

// The first ten bytes: the register set that snapshots copy.
struct EpuRegisters {
  uint16_t codePos;
  uint8_t stackIndex;
  uint8_t pad0;
  int16_t frameIndex;
  uint8_t choiceListing;
  uint8_t pad1;
  SymbolId speaker;
};
static_assert(sizeof(EpuRegisters) == kRegisterBytes, "register set is 10 bytes");

struct EPU_DATA {
  EpuRegisters regs;
  EpuRegisters callSnapshot;
  EpuRegisters callerSnapshot;
  EpuRegisters suspended;
  EpuValue stack[kStackSlots];
  uint16_t sourceLine;
  uint16_t pad2;
  uint32_t runState;
  EpuValue requestArgs[4];
  char eventLabel[kLabelTextBytes];
  uint32_t runKind;
  uint8_t waiting;
  uint8_t waitsEnabled;
  GlobalStringId currentScript;
  ScriptCallEntry calls[kScriptCallDepth];
  uint32_t callDepth;
  uint8_t codeSelector;
  uint8_t pad3[3];
  uint32_t messageCounter;
  uint8_t inCall;
  uint8_t pad4[3];
  int32_t savedSelector;
  uint8_t skipNextCall;
  uint8_t pad5[3];
};
static_assert(sizeof(EPU_DATA) == 1840, "EPU_DATA is 1840 bytes");
static_assert(offsetof(EPU_DATA, callSnapshot) == 10, "EPU_DATA layout");
static_assert(offsetof(EPU_DATA, callerSnapshot) == 20, "EPU_DATA layout");
static_assert(offsetof(EPU_DATA, suspended) == 30, "EPU_DATA layout");
static_assert(offsetof(EPU_DATA, stack) == 40, "EPU_DATA layout");
static_assert(offsetof(EPU_DATA, sourceLine) == 1576, "EPU_DATA layout");
static_assert(offsetof(EPU_DATA, runState) == 1580, "EPU_DATA layout");
static_assert(offsetof(EPU_DATA, requestArgs) == 1584, "EPU_DATA layout");
static_assert(offsetof(EPU_DATA, eventLabel) == 1632, "EPU_DATA layout");
static_assert(offsetof(EPU_DATA, runKind) == 1728, "EPU_DATA layout");
static_assert(offsetof(EPU_DATA, waiting) == 1732, "EPU_DATA layout");
static_assert(offsetof(EPU_DATA, waitsEnabled) == 1733, "EPU_DATA layout");
static_assert(offsetof(EPU_DATA, currentScript) == 1734, "EPU_DATA layout");
static_assert(offsetof(EPU_DATA, calls) == 1736, "EPU_DATA layout");
static_assert(offsetof(EPU_DATA, callDepth) == 1816, "EPU_DATA layout");
static_assert(offsetof(EPU_DATA, codeSelector) == 1820, "EPU_DATA layout");
static_assert(offsetof(EPU_DATA, messageCounter) == 1824, "EPU_DATA layout");
static_assert(offsetof(EPU_DATA, inCall) == 1828, "EPU_DATA layout");
static_assert(offsetof(EPU_DATA, savedSelector) == 1832, "EPU_DATA layout");
static_assert(offsetof(EPU_DATA, skipNextCall) == 1836, "EPU_DATA layout");
