#include "game/window/text_flow.h"

#include <chrono>

#include "framework/app/options.h"
#include "framework/input/pad.h"

ITextVoice* g_pTextVoice = nullptr;

// The voice language lives with the options; a weak default lets the module
// link without them.
__attribute__((weak)) std::int32_t g_VoiceLanguage = 0;

namespace {

ITextFlow* g_Flow = nullptr;
TextClock g_Clock = nullptr;

uint64_t SystemClock() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100);
}

}  // namespace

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

bool TextAdvancePressed() { return (PadState.triggered & 0x201) != 0 || TextFlow().KeyCodePressed(); }
bool TextAdvanceHeld() { return (PadState.held & 0x201) != 0 || TextFlow().KeyCodeHeld(); }

void SetTextClock(TextClock clock) { g_Clock = clock; }
uint64_t TextClockNow() { return g_Clock ? g_Clock() : SystemClock(); }
