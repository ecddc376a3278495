/*
 * Gives the text printer one place to ask for flow decisions, run bytes, advance input and time,
 * with a fallback wherever no flow, clock or place data is set. The installed flow is a plain
 * pointer that is not owned, so it must outlive its use or be replaced by null first. Advance
 * input goes back through TextFlow(), so an installed flow's key tests also steer the default
 * PacingQuery.
 */
#include "game/window/text_flow.h"

#include <chrono>

#include "framework/input/pad.h"
#include "game/game/data.h"
#include "game/game/flag.h"
#include "game/game/meta.h"

ITextVoice* g_pTextVoice = nullptr;

namespace {

ITextFlow* g_Flow = nullptr;
TextClock g_Clock = nullptr;

uint64_t SystemClock() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100);
}

}  // namespace

TextRunBytes TextRun() {
  // Static because the result holds references; without place data, bytes written here stay set
  // for later calls.
  static MetaData spare{};
  MetaData& m = g_pMeta ? static_cast<CMeta*>(g_pMeta)->Data() : spare;
  return TextRunBytes{m.textReveal, m.run[kRunSkipLatch], m.textContinueDone,
                      m.run[kRunAbort], m.run[kRunText], m.run[kRunScreen]};
}

int ITextFlow::DefWait() { return g_pFlag ? g_pFlag->Get("DefWait", 1) : 1; }
int ITextFlow::NarrationKeyWait() { return g_pData ? g_pData->GetNarrationKeyWait() : 0; }

bool ITextFlow::PacingQuery() {
  if (MessageMode() == 2 && SkipPermitted()) return false;
  return !TextAdvancePressed();
}

bool ITextFlow::NotFastForwarding() { return !TextAdvancePressed() && !TextAdvanceHeld(); }

ITextFlow& TextFlow() {
  static ITextFlow defaults;
  return g_Flow ? *g_Flow : defaults;
}

void SetTextFlow(ITextFlow* flow) { g_Flow = flow; }
bool TextFlowInstalled() { return g_Flow != nullptr; }

uint8_t& TextTimedAdvanceByte() {
  static uint8_t timed = 0;
  return timed;
}

bool TextAdvancePressed() { return (PadState.triggered & 0x201) != 0 || TextFlow().KeyCodePressed(); }
bool TextAdvanceHeld() { return (PadState.held & 0x201) != 0 || TextFlow().KeyCodeHeld(); }

void SetTextClock(TextClock clock) { g_Clock = clock; }
uint64_t TextClockNow() { return g_Clock ? g_Clock() : SystemClock(); }
