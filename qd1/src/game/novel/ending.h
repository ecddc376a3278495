// The ending (`CEnding`): the staff roll of "etc/staff.dat" scrolling over
// a dimmed picture, a 60-frame fade to black when the player may cut it
// short, and the roll's clock standing still while the window is in the
// background.  Made by the "StaffRoll" built-in (pool label "CEnding"); the
// renderer steps it each frame and deletes it once it stops running.
#pragma once

#include <cstdint>

#include "game/novel/staff_roll.h"
#include "game/render/frame_modules.h"
#include "game/render/sprite.h"
#include "game/text/file_buffer.h"
#include "game/window/text.h"

class IEnding {
 public:
  virtual ~IEnding() = default;
  virtual void Update() = 0;
  virtual bool IsBusy() = 0;
  virtual bool IsFading() = 0;
  virtual void Start(const char* label) = 0;
  virtual void Suspend() = 0;
  virtual void Resume() = 0;

  // Made in the tagged pool and registered with the renderer and the frame
  // loop; Destroy undoes both.
  static IEnding* Create();
  static void Destroy(IEnding*& p);
};
extern IEnding* g_pEnding;

// Seconds of the ending's clock (a steady clock unless a test sets one).
extern double (*g_EndingClock)();
// Whether a flag is set (the flag store unless a test sets it).
extern bool (*g_EndingFlag)(const char* name);
// Fades both music tracks out (the game sound module unless a test sets it).
extern void (*g_EndingStopMusic)(std::int32_t fadeMs);

class CEnding final : public IEnding, public ITextRes, public IEndingFrame, private IRollOutput {
 public:
  CEnding();
  ~CEnding() override;
  CEnding(const CEnding&) = delete;
  CEnding& operator=(const CEnding&) = delete;

  void Update() override;
  bool IsBusy() override { return fade_.Busy(); }
  bool IsFading() override { return fade_.fading; }
  void Start(const char* label) override;
  void Suspend() override { roll_.Suspend(Now()); }
  void Resume() override { roll_.Resume(Now()); }

  // IEndingFrame.
  void FrameStep() override { Update(); }
  bool IsRunning() override { return IsBusy(); }

  const CSprite1& Overlay() const { return overlay_; }
  const StaffRoll& Roll() const { return roll_; }
  bool SkipAllowed() const { return fade_.skipAllowed; }

 private:
  double Now() override;
  void MakeBox() override;
  void DeleteBox() override;
  void ScrollBox(std::int32_t rows) override;
  void SetLayerOffset(float x, float y) override;
  std::int32_t TextWidth(bool small, const char* text) override;
  void Print(bool small, std::int32_t x, std::int32_t y, const char* text) override;

  StaffRoll roll_;
  EndingFade fade_;
  FileBuffer staff_;
  IText* box_ = nullptr;
  CSprite1 overlay_;
};
