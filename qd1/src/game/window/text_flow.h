// What the message box asks of the game flow and of the sound module while
// it prints.  The game-flow modules implement ITextFlow; the program wires
// ITextVoice to the game sound module.  The defaults answer as a plain
// session would: normal mode, no story, the pad's advance buttons.
#pragma once

#include <cstdint>

// The place data's run bytes that the printer reads and writes (MetaData,
// game/game/meta.h): the skip latch, the abort byte, the text byte and the
// screen byte (both cleared at each text start), and the reveal and
// continue-done bytes, the two bytes after the named run bytes.  While no
// place data exists they are a private row of zeros.
struct TextRunBytes {
  uint8_t& reveal;        // 1: hidden texts are shown
  uint8_t& skipLatch;     // an advance press skips the rest of the pace
  uint8_t& continueDone;  // Continue answers done at once
  uint8_t& abort;         // Print stops
  uint8_t& clearedA;      // cleared at each text start
  uint8_t& clearedB;
};
TextRunBytes TextRun();

class ITextFlow {
 public:
  virtual ~ITextFlow() = default;
  // The director's story test (auto advance permitted, menu from a key wait).
  virtual bool IsStoryActive() { return false; }
  // The director's menu shortcuts, run after a frame spent in a key wait.
  virtual void MenuShortcuts() {}
  // The flag store's "DefWait" (1 without flags).
  virtual int DefWait();
  // Frames per printed glyph of automatic advance: the game values'
  // "NarrationKeyWait" (0 without them).
  virtual int NarrationKeyWait();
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
  // A key code pressed this frame / held (the keyboard's pressed key slot).
  virtual bool KeyCodePressed() { return false; }
  virtual bool KeyCodeHeld() { return false; }
  // The pad's extra menu event and pending request count.
  virtual bool MenuEventPressed() { return false; }
  virtual int& PendingRequests() { return pending_; }

 private:
  uint8_t counting_ = 0;
  int pending_ = 0;
};

// The process-wide flow (a default one when none was set).
ITextFlow& TextFlow();
void SetTextFlow(ITextFlow* flow);
// Whether a flow was set (the program's start-up sets the game's).
bool TextFlowInstalled();
// The timed-advance byte the novel view sets while it prints a text (the
// game's flow answers TimedAdvance from it).
uint8_t& TextTimedAdvanceByte();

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
