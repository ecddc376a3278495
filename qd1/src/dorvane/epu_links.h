// The interpreter's view of the modules it calls.  Each interface holds only
// the calls the interpreter makes; the game plugs its modules in through
// EpuLinks, and a link left null behaves as a module with nothing to say
// (flags read 0 and accept writes, nothing is busy, output goes nowhere), so
// the interpreter runs alone in tests.  The program needs every link: its
// start-up installs them all and stops naming any it left empty
// (game/game/required_links.h).
#pragma once

#include <cstdint>

#include "dorvane/epu_data.h"
#include "framework/fiber/frame_wait.h"
#include "framework/system/link_table.h"

class EPU;

// Interned strings: script names as GlobalStringId.
struct IEpuStrings {
  virtual ~IEpuStrings() = default;
  virtual GlobalStringId IdOf(const char* name) = 0;
  virtual const char* TextOf(GlobalStringId id) = 0;  // "" for none
};

// Flags: local flags (second character '_') live in frames of script calls.
struct IEpuFlags {
  virtual ~IEpuFlags() = default;
  virtual uint16_t Get(const char* name, uint16_t fallback) = 0;
  virtual bool Set(const char* name, int32_t value) = 0;  // false on failure
  virtual void ClearLocal() = 0;
  virtual void PushFrame() = 0;
  virtual void PopFrame() = 0;
};

// Place data: the current script name and the script-abort byte.
struct IEpuPlace {
  virtual ~IEpuPlace() = default;
  virtual const char* ScriptName() = 0;
  virtual void SetScriptName(const char* name) = 0;
  virtual uint8_t AbortByte() = 0;
};

// The game director's reset after an aborted script.
struct IEpuDirector {
  virtual ~IEpuDirector() = default;
  virtual void ResetAfterAbort() = 0;
};

// Message output: room characters, novel view and choices.
struct IEpuText {
  virtual ~IEpuText() = default;
  virtual void PrintNovel(SymbolId text) = 0;
  virtual void PrintSpoken(SymbolId speaker, SymbolId text, const int32_t params[4]) = 0;
  virtual void ClearChoices() = 0;
  // True when the choice was taken; `chosen` then holds its index.
  virtual bool AddChoice(const char* text, int32_t* chosen) = 0;
  virtual void MarkLine(uint16_t line) = 0;
  virtual void AddBacklogEntry(SymbolId speaker, SymbolId text) = 0;
  virtual void AddBacklogBreak() = 0;
};

// What the waits wait for.
struct IEpuBusy {
  virtual ~IEpuBusy() = default;
  // WaitIdle: transitions, character animation, room sets, a movie other
  // than "noise", a running ending.
  virtual bool Busy() = 0;
  // WaitTextIdle: message output of the renderer or the characters.
  virtual bool TextBusy() = 0;
  // Tells the named animations that a script was loaded.
  virtual void ScriptLoaded() {}
  // The debug module's automatic mode (random "$_toiletSwitchCount").
  virtual bool AutoMode() { return false; }
};

// The timeline player's object members (exists only while a scene plays).
struct IEpuTimeline {
  virtual ~IEpuTimeline() = default;
  virtual EpuValue ReadMember(SymbolId object, SymbolId member) = 0;
  virtual void WriteNumber(SymbolId object, SymbolId member, int32_t value) = 0;
  virtual void WriteText(SymbolId object, SymbolId member, SymbolId textSymbol, SymbolId textMember) = 0;
  virtual void WriteWide(SymbolId object, SymbolId member, int64_t value) = 0;
};

// The built-in functions.  `fn` is the function slot, which receives the
// result; argument i lies at `args[-i]` (the first right under the mark).
struct EpuCall {
  EpuValue* fn;
  int count;
  EpuValue* args;  // the slot below the mark (first argument)
  EPU* epu;
  FrameFunction hook;
  const EpuValue& Arg(int i) const { return *(args - i); }
};
struct IEpuBuiltins {
  virtual ~IEpuBuiltins() = default;
  virtual void Dispatch(const EpuCall& call) = 0;
};

// The save cursor.
struct IEpuSaveCursor {
  virtual ~IEpuSaveCursor() = default;
  virtual void Write(const void* source, uint32_t size, const char* label) = 0;
  virtual bool Read(void* destination, uint32_t size, const char* label) = 0;
};

#define EPU_LINKS(X)                                                                      \
  X(strings, kLinkRequired, IEpuStrings*)                                                 \
  X(flags, kLinkRequired, IEpuFlags*)                                                     \
  X(place, kLinkRequired, IEpuPlace*)                                                     \
  X(director, kLinkRequired, IEpuDirector*)                                               \
  X(text, kLinkRequired, IEpuText*)                                                       \
  X(busy, kLinkRequired, IEpuBusy*)                                                       \
  X(timeline, kLinkRequired, IEpuTimeline*)                                               \
  X(builtins, kLinkRequired, IEpuBuiltins*)                                               \
  X(save, kLinkRequired, IEpuSaveCursor*)                                                 \
  X(frameHook, kLinkRequired, FrameFunction) /* the game's frame hook (text waits) */
struct EpuLinks {
  EPU_LINKS(LINK_FIELD)
};
LINK_TABLE_VISITORS(EpuLinks, EPU_LINKS)
