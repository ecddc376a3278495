// SymbolId as other modules use it: its name and comparisons through the
// interpreter, lookups, and the arithmetic on tagged ids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dorvane/epu.h"

inline const char* SymbolText(IEPU& epu, SymbolId id) { return epu.SymbolName(id); }
inline bool SymbolEquals(IEPU& epu, SymbolId id, const char* text) {
  return std::strcmp(epu.SymbolName(id), text) == 0;
}
inline bool SymbolDiffers(IEPU& epu, SymbolId id, const char* text) { return !SymbolEquals(epu, id, text); }
inline bool SymbolBeginsWith(IEPU& epu, SymbolId id, const char* text) {
  return std::strncmp(epu.SymbolName(id), text, std::strlen(text)) == 0;
}
inline bool SymbolIsEmpty(IEPU& epu, SymbolId id) { return epu.SymbolName(id)[0] == '\0'; }
inline size_t SymbolLength(IEPU& epu, SymbolId id) { return std::strlen(epu.SymbolName(id)); }
inline void SymbolSetNone(SymbolId* id) { *id = kSymbolNone; }
// Adds `offset` to the index of a tagged id, keeping its tag; none stays none.
inline SymbolId SymbolAddIndex(SymbolId id, int offset) {
  if (id >= kSymbolNone) return id;
  return static_cast<SymbolId>((id & ~kSymbolIndexMask) | ((id + offset) & kSymbolIndexMask));
}
// The address of a code position in the running code, null for none.
inline const uint8_t* CodeAddress(IEPU& epu, uint16_t position) {
  return position == kCodeNone ? nullptr : epu.CodeBase() + position;
}
