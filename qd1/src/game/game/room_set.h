// The room sets: the colour state of the two picture layers (the first set
// drives the room picture, the second mirrors the colour state for the
// second layer).  This part keeps the picture level that the screens fade
// through: `Reset`, the level operations and the level step of `Update`,
// with the saved blocks in their stored layout.  Views, objects and
// transitions join the same class later.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dorvane/epu_data.h"
#include "game/game/base.h"
#include "game/render/frame_modules.h"

constexpr int kRoomObjects = 16;

struct RoomSetData {
  std::int32_t layer;  // 0 first set, 1 second: the palette side of every call
  std::int32_t kind;   // 1: follows the place data's room-view byte
  std::int16_t reserved;
  std::uint8_t unused0[12];
  std::uint8_t autoRefresh;
  std::uint8_t unused1;
  std::uint8_t color[24];  // the effect record last handed to the palette
  std::uint32_t brightColor;
  std::uint8_t guideOption;
  std::uint8_t unused2[3];
};
static_assert(sizeof(RoomSetData) == 56, "saved room set is 56 bytes");
static_assert(offsetof(RoomSetData, kind) == 4 && offsetof(RoomSetData, reserved) == 8 &&
                  offsetof(RoomSetData, autoRefresh) == 22 && offsetof(RoomSetData, color) == 24 &&
                  offsetof(RoomSetData, brightColor) == 48 && offsetof(RoomSetData, guideOption) == 52,
              "room set layout");

struct RoomChannel {
  std::int16_t target, start, frames, step;
};
struct RoomBrightChannel {
  std::int16_t target, start, frames, step, range;
};

struct RoomViewData {
  std::uint8_t halfLevel;  // the level at half strength on the upper slots
  std::uint8_t unused0;
  std::int16_t level;        // 0 black .. 32 full
  std::int16_t levelTarget;  // `level` moves 3 per update towards it
  std::int16_t levelSlot;
  RoomChannel mono;
  RoomChannel colour;
  RoomChannel sepia;
  RoomBrightChannel bright;
  std::uint8_t unused1[2];
  std::uint8_t shakeOn;
  std::uint8_t unused2;
  std::int16_t shakeOffset, shakePeriod, shakeCounter, shakeSwings, shakeStep;
  std::uint16_t shakeRandom;
  std::uint8_t unused3[2];
  std::int32_t shakeType;
  SymbolId view;
  SymbolId baseView;
};
static_assert(sizeof(RoomViewData) == 68, "saved room view is 68 bytes");
static_assert(offsetof(RoomViewData, level) == 2 && offsetof(RoomViewData, levelTarget) == 4 &&
                  offsetof(RoomViewData, levelSlot) == 6 && offsetof(RoomViewData, mono) == 8 &&
                  offsetof(RoomViewData, colour) == 16 && offsetof(RoomViewData, sepia) == 24 &&
                  offsetof(RoomViewData, bright) == 32 && offsetof(RoomViewData, shakeOn) == 44 &&
                  offsetof(RoomViewData, shakeOffset) == 46 && offsetof(RoomViewData, shakeType) == 60 &&
                  offsetof(RoomViewData, view) == 64 && offsetof(RoomViewData, baseView) == 66,
              "room view layout");

// The saved size of one room set: its data, its view and 16 object names.
constexpr std::size_t kRoomSetSavedBytes = sizeof(RoomSetData) + sizeof(RoomViewData) + kRoomObjects * 2;
static_assert(kRoomSetSavedBytes == 156, "a saved room set is 156 bytes");

class IRoomSet : public CBase, public IRoomSetFrame {
 public:
  virtual void Reset(std::int32_t layer) = 0;
  virtual std::int32_t GetKind() = 0;
  virtual void SetKind(std::int32_t kind) = 0;
  virtual void ResetColor() = 0;
  virtual void SetFull() = 0;
  virtual void SetFullAny() = 0;
  virtual std::int32_t GetLevel() = 0;
  virtual void SetLevel(std::int32_t level) = 0;
  virtual void RaiseLevel() = 0;
  virtual void LowerLevel() = 0;
  virtual void RaiseLevelAny() = 0;
  virtual void SetAutoRefresh(std::uint8_t flag) = 0;
  virtual void Update() = 0;
  // Draws the current view; the views join later, until then nothing.
  virtual void ShowRoom() {}

  static IRoomSet* Create();
  static void Destroy(IRoomSet*& set);
};

class CRoomSet final : public IRoomSet, public RoomSetData {
 public:
  CRoomSet();
  void Save() override;
  void Load() override;
  void FrameStep() override { Update(); }
  bool IsInState(std::int32_t) override { return false; }
  void Reset(std::int32_t layer) override;
  std::int32_t GetKind() override { return kind; }
  void SetKind(std::int32_t value) override { kind = value; }
  void ResetColor() override { SetLevelState(0, HalfByKind()); }
  void SetFull() override { SetLevelState(32, HalfByKind()); }
  void SetFullAny() override { SetLevelState(32, RoomViewByte()); }
  std::int32_t GetLevel() override { return view_.level; }
  void SetLevel(std::int32_t level) override;
  void RaiseLevel() override;
  void LowerLevel() override { view_.levelTarget = 0; }
  void RaiseLevelAny() override;
  void SetAutoRefresh(std::uint8_t flag) override { autoRefresh = flag; }
  void Update() override;

  RoomViewData& View() { return view_; }
  SymbolId* Objects() { return objects_; }

 private:
  std::uint8_t RoomViewByte();
  std::uint8_t HalfByKind() { return kind == 1 ? RoomViewByte() : 0; }
  void SetLevelState(std::int16_t level, std::uint8_t half);
  void ApplyLevel();

  RoomViewData view_{};
  SymbolId objects_[kRoomObjects];
};

// The eight palette level values of a room set's level: all equal, or with
// the half flag the third and fourth at half and the last four at half on
// layer 0 (full on layer 1).
void RoomLevelSlots(std::int32_t level, std::uint8_t half, std::int32_t layer, std::int32_t out[8]);

extern IRoomSet* g_pRoomSet1;
extern IRoomSet* g_pRoomSet2;

// Both screens' fades around a modal screen.  `channel` 8 is the first
// room set's side, 9 the second's, 10 both.  Callers that have no room
// sets (tests below the program) get the palette part alone.
void PrepareScreen(std::int32_t channel, std::int32_t frames, std::int32_t hideWindows);
void RestoreAfterScreen(std::int32_t channel, std::int32_t unused, std::int32_t showWindows);
