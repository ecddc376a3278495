// What the message box asks of the game flow and of the sound module while
// it prints.  The game-flow modules implement ITextFlow; the program wires
// ITextVoice to the game sound module.  The defaults answer as a plain
// session would: normal mode, no story, the pad's advance buttons.
#pragma once

#include <cstdint>

// Run bytes of the place data that the printer reads and writes.
struct TextRunBytes {
  uint8_t reveal = 0;        // 1: hidden texts are shown
  uint8_t skipLatch = 0;     // an advance press skips the rest of the pace
  uint8_t continueDone = 0;  // Continue answers done at once
  uint8_t abort = 0;         // Print stops
  uint8_t clearedA = 0;      // cleared at each text start
  uint8_t clearedB = 0;
};

class ITextFlow {
 public:
  virtual ~ITextFlow() = default;
  // The director's story test (auto advance permitted, menu from a key wait).
  virtual bool IsStoryActive() { return false; }
  // The director's menu shortcuts, run after a frame spent in a key wait.
  virtual void MenuShortcuts() {}
  // Flag "DefWait" (default 1).
  virtual int DefWait() { return 1; }
  // Frames per printed glyph of automatic advance.
  virtual int NarrationKeyWait() { return 0; }
  // 0 normal, 1 auto, 2 skip.
  virtual int MessageMode() { return 0; }
  virtual bool SkipPermitted() { return true; }
  // False in skip mode (when permitted) and once for an advance press.
  virtual bool PacingQuery();
  // True while no advance input is pressed or held.
  virtual bool NotFastForwarding();
  virtual bool TimedAdvance() { return false; }
  // The counting flag: timed frames of a Print count while it is set.
  virtual uint8_t& CountingFlag() { return counting_; }
  virtual TextRunBytes& RunBytes() { return run_; }
  // A key code pressed this frame / held (the keyboard's pressed key slot).
  virtual bool KeyCodePressed() { return false; }
  virtual bool KeyCodeHeld() { return false; }
  // The pad's extra menu event and pending request count.
  virtual bool MenuEventPressed() { return false; }
  virtual int& PendingRequests() { return pending_; }

 private:
  uint8_t counting_ = 0;
  int pending_ = 0;
  TextRunBytes run_;
};

// The process-wide flow (a default one when none was set).
ITextFlow& TextFlow();
void SetTextFlow(ITextFlow* flow);

// Advance input: pad bits 0x201 or a key code, pressed this frame / held.
bool TextAdvancePressed();
bool TextAdvanceHeld();

// The voice calls of the game sound module.
class ITextVoice {
 public:
  virtual ~ITextVoice() = default;
  virtual void PlayVoice(const char* name, int volume, int fadeMs) = 0;
  virtual bool IsPlaying(const char* name) = 0;
  virtual void StopByName(const char* name, int fadeMs) = 0;
};
extern ITextVoice* g_pTextVoice;

// The wall clock of lip sync in 100-ns units (replaceable for tests).
using TextClock = uint64_t (*)();
void SetTextClock(TextClock clock);
uint64_t TextClockNow();
