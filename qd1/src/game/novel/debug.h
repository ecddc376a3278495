// The debug and text-advance module (`CDebug`): the auto-play switch
// (saved, 1 byte) and the answers the message box and the screens ask about
// waiting and skipping.  What the answers read (place data bytes, the
// director's tests, the read mode, the pad) comes through IDebugWorld, so
// the rules hold the same under test as in the game.
#pragma once

#include <cstdint>

#include "game/game/base.h"
#include "game/novel/novel_data.h"
#include "game/render/frame_modules.h"

class IDebugWorld {
 public:
  virtual ~IDebugWorld() = default;
  virtual bool ReadTextOnlySkip() = 0;  // the option: skip only text already read
  virtual bool StoryActive() = 0;       // IsStoryActive (0)
  virtual bool EscapeActive() = 0;      // IsEscapeActive (0)
  virtual bool ItemScreen() = 0;
  virtual std::int32_t ReadMode() = 0;  // 0 normal, 1 auto, 2 skip
  virtual std::uint8_t AlreadyRead() = 0;
  virtual std::uint8_t SearchMark() = 0;
  // The run bytes of the place data.
  virtual std::uint8_t& TextByte() = 0;
  virtual std::uint8_t& SkipLatch() = 0;
  virtual std::uint8_t& ScreenByte() = 0;
  virtual std::uint8_t OptionByte() = 0;
  virtual std::uint8_t AbortByte() = 0;
  // The pad.
  virtual std::uint32_t Held() = 0;
  virtual std::uint32_t Pressed() = 0;
  virtual void ClearPressed() = 0;
  virtual bool PressPosition() = 0;  // a press position exists this frame
  virtual bool PointerDown() = 0;
};
// The game's world (place data, director, options, pad).
IDebugWorld& GameDebugWorld();

class IDebug : public CBase {
 public:
  virtual void Init() = 0;
  virtual void SetMark(std::uint8_t value) = 0;
  virtual void SetBothMarks() = 0;
  virtual void SetAutoPlay(std::uint8_t value) = 0;
  virtual bool IsAutoPlay() = 0;
  virtual bool TakeClickAdvance() = 0;
  virtual bool MayWait() = 0;
  virtual bool CanAutoAdvance() = 0;
  virtual void NoteFrame() = 0;
  virtual bool CanSkipLine() = 0;

  static IDebug* Create();
  static void Destroy(IDebug*& p);
};
extern IDebug* g_pDebug;

class CDebug final : public IDebug, public DebugData, public IFrameStep {
 public:
  explicit CDebug(IDebugWorld& world) : DebugData{}, world_(world) {}
  void Save() override;
  void Load() override;
  void Init() override { autoPlay = marks[0] = marks[1] = 0; }
  void SetMark(std::uint8_t value) override {
    marks[0] = value;
    marks[1] = 0;
  }
  void SetBothMarks() override { marks[0] = marks[1] = 1; }
  void SetAutoPlay(std::uint8_t value) override { autoPlay = value; }
  bool IsAutoPlay() override { return autoPlay != 0; }
  bool TakeClickAdvance() override;
  bool MayWait() override;
  bool CanAutoAdvance() override;
  void NoteFrame() override;
  bool CanSkipLine() override;
  // The renderer's per-frame step.
  void FrameStep() override { NoteFrame(); }
  // The game skips: a story runs in the skip read mode over a line that may
  // be skipped.  Pictures, fades and slides then jump to their ends.
  bool Skipping();

 private:
  IDebugWorld& world_;
};

constexpr std::uint32_t kPadDecideMask = 0x201;  // A or L

// The process-wide read mode (0 normal, 1 auto, 2 skip) that the guide bar
// cycles and any input in the novel stops.
extern std::int32_t g_ReadMode;
