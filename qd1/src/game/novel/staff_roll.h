// The staff roll of an ending: the credits of "etc/staff.dat" (16-byte roll
// records {name, line table} ended by a null name; line tables of 8-byte
// entries {text}) scroll up at a speed the roll sets, computed from a start
// time so that a frame's length never changes it.  The clock and the text
// box are reached through IRollOutput, so a roll runs the same on a fake
// clock.  A roll without its record, or whose table ends without "[E]",
// ends at the end of its table.
#pragma once

#include <cstdint>

#include "game/chara/block_view.h"

class IRollOutput {
 public:
  virtual ~IRollOutput() = default;
  virtual double Now() = 0;  // seconds
  virtual void MakeBox() = 0;
  virtual void DeleteBox() = 0;
  virtual void ScrollBox(std::int32_t rows) = 0;
  virtual void SetLayerOffset(float x, float y) = 0;
  // Width in pixels of `text` in the "kanji" (small false) or "kanji_small" font.
  virtual std::int32_t TextWidth(bool small, const char* text) = 0;
  virtual void Print(bool small, std::int32_t x, std::int32_t y, const char* text) = 0;
};

class StaffRoll {
 public:
  enum State : std::uint16_t { kIdle = 0, kPrepared = 3742, kTiming = 3758, kRolling = 3786 };

  // Finds the roll named `label` without its first character.
  bool Take(const void* root, const void* begin, const void* end, const char* label);
  // One frame; true when the roll has ended.
  bool Step(IRollOutput& out);
  void Suspend(double now) { suspendTime_ = now; }
  void Resume(double now) { startTime_ += now - suspendTime_; }

  std::int32_t Speed() const { return speed_; }
  double ScrollPosition() const { return scroll_; }
  std::int32_t WritePosition() const { return write_; }
  State GetState() const { return state_; }

 private:
  const char* NextLine();
  void ProcessLine(IRollOutput& out, const char* line);

  BlockView block_;
  const char* table_ = nullptr;
  std::uint32_t line_ = 0;
  State state_ = kIdle;
  double scroll_ = 0;
  std::int32_t write_ = 0;
  std::int32_t speed_ = 100;
  bool ended_ = false;
  std::int32_t intScroll_ = 0;
  double startTime_ = 0;
  double suspendTime_ = 0;
};

// The credit text as printed: quotes stripped ("..." without its first and
// last character) and, when `commas`, full-width commas made ASCII; bounded
// to `size` bytes on character boundaries.
void ConvertCredit(char* out, std::uint32_t size, const char* text, bool commas);

// Whether the roll `label` may be cut short: ":BEnding" and ":CEnding" once
// the flowchart has opened either ending branch.
bool RollMaySkip(const char* label, bool (*flagSet)(const char* name));

// The ending's state around its roll: a decide or cancel press while the
// roll may be skipped starts a 60-frame fade to black.
struct EndingFade {
  bool running = true;
  bool fading = false;
  bool finished = false;
  bool skipAllowed = false;
  std::int32_t fadeCount = 0;
  float opacity = 0.0f;
  // One frame after the roll's step; true on the frame the music is to fade
  // out (over 2000 ms).
  bool Update(bool rollDone, std::uint32_t pressed);
  bool Busy() const { return running && !finished; }
};
