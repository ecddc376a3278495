/*
 * Keeps the debug object constructed last within reach through one process-wide pointer. Named
 * values live in a map of that object, while counter calls go by index to the system hooks and
 * hold no state here.
 */
#include "CDebug.h"

#include <cstdio>

#include "FrameCounter.h"
#include "hooks/SysHooks.h"
#include "qd2/platform/memory/SysMemory.h"

namespace {
CDebug* g_debug = nullptr;
}

CDebug::CDebug() { g_debug = this; }

CDebug::~CDebug() { g_debug = nullptr; }

CDebug* CDebug::Current() { return g_debug; }

std::int32_t CDebug::GetValue(const std::string& name) const {
  // Looked up with find, since operator[] would add an entry for an unknown name.
  auto it = Values.find(name);
  return it == Values.end() ? 0 : it->second;
}

void CDebug::SetValue(const std::string& name, std::int32_t value) {
  Busy = 1;
  Values[name] = value;
  Busy = 0;
}

std::int32_t CDebug::GetCounter(std::int32_t index) const {
  switch (index) {
    case 0: return static_cast<std::int32_t>(SysDevBufferCount());
    case 1: return static_cast<std::int32_t>(SysMemAllocCount());
    case 3: return static_cast<std::int32_t>(SysDevTouchCount());
    default: return 0;
  }
}

void CDebug::SetCounter(std::int32_t index, std::int32_t value) {
  // Setting a counter starts it again at 0, whatever the value given.
  (void)value;
  SysResetStatCounter(index);
}

void CDebug::Count(const char* tag, int delta) {
  (void)tag;
  (void)delta;
}

void DebugPrintText(const char* text) {
  if (!text) text = "";
  // The hook gets the bare text, without the frame number.
  SysOutputDebugString(text);
  // The console takes UTF-8 as it is: no conversion needed on this platform.
  std::printf("[%u] %s", static_cast<unsigned>(g_FrameCounter), text);
  // Text without a line end could otherwise wait in the buffer.
  std::fflush(stdout);
}
