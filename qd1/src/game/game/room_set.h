// The room sets: the current view of a picture layer (the first set drives
// the room picture and answers the room search's hit tests, the second
// mirrors the colour state for the second layer): which view is shown, the
// objects on it, the picture level and colour channels, the shake; with
// the saved blocks in their stored layout.  The view changes (`ViewGoto`,
// `ViewZoom`, `ViewBack`, `ViewWarp`) are plain functions below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dorvane/epu_data.h"
#include "game/game/base.h"
#include "game/game/room_data.h"
#include "game/game/room_view.h"
#include "game/game/flag.h"
#include "game/game/scene.h"
#include "game/render/frame_modules.h"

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
  // The layer records to the room view, then the view drawn.
  virtual void ShowRoom() = 0;
  virtual void RefreshObjects() = 0;
  virtual void EnterMap(SymbolId view) = 0;
  virtual void DrawViewPicture(const char* viewName) = 0;
  virtual void LoadPictures() = 0;
  virtual void ClearChanged() = 0;
  // Loads only the picture of `view` into the front layer: no objects, and
  // the set's view names and hit areas stay as they are.
  virtual void LoadViewPicture(SymbolId view) = 0;
  virtual void RaiseMapStart() = 0;
  virtual void RunUseItemNG() = 0;
  virtual void RunClickItemNG() = 0;
  // Formats the arguments, then puts the view's name where the result says
  // "%s" (once); runs that label at once.
  virtual void RunViewLabel(const char* format, ...) = 0;
  virtual void StartMono(std::int32_t target, std::int32_t frames) = 0;
  virtual void StartColorLevel(std::int32_t target, std::int32_t frames) = 0;
  virtual void StartColor(std::int32_t target, std::int32_t frames, const std::uint8_t record[24]) = 0;
  virtual void StartSepia(std::int32_t target, std::int32_t frames) = 0;
  virtual void StartBrightColor(std::int32_t target, std::int32_t frames, std::int32_t range,
                                std::uint32_t word) = 0;
  virtual void StartBright(std::int32_t target, std::int32_t frames, std::int32_t range) = 0;
  virtual void SetBright(std::int32_t value) = 0;
  // The label at a room point, or null.
  virtual const char* HitTest(AreaPoint point, std::int32_t tolerance) = 0;
  // The labels of all hit areas, objects first (at most `capacity`).
  virtual int CollectLabels(const char** out, int capacity) = 0;
  virtual SymbolId GetView() = 0;
  virtual SymbolId GetBaseView() = 0;
  virtual void StartShake(std::int32_t amplitude, std::int32_t period, std::int32_t swings, std::int32_t type) = 0;
  virtual void StopShake() = 0;
  virtual void SetBaseView(SymbolId view, std::int32_t refresh) = 0;
  virtual void SetBaseViewOnly(SymbolId view) = 0;
  virtual bool ShowOutline(const char* label) = 0;
  virtual void AddObject(SymbolId name) = 0;
  virtual void RemoveObject(SymbolId name) = 0;
  virtual bool IsEffectRunning() = 0;
  virtual void SetGuideOption(std::uint8_t value) = 0;
  virtual std::uint8_t GetGuideOption() = 0;

  static IRoomSet* Create();
  static void Destroy(IRoomSet*& set);
};

class CRoomSet final : public IRoomSet, public RoomSetData, private ISceneRoomSet {
 public:
  CRoomSet();
  ~CRoomSet() override;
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
  void ShowRoom() override;
  void RefreshObjects() override;
  void EnterMap(SymbolId view) override;
  void DrawViewPicture(const char* viewName) override;
  void LoadPictures() override;
  void ClearChanged() override { changed_ = false; }
  void LoadViewPicture(SymbolId view) override;
  void RaiseMapStart() override;
  void RunUseItemNG() override { RunForView(".UseItemNG"); }
  void RunClickItemNG() override { RunForView(".ClickItemNG"); }
  void RunViewLabel(const char* format, ...) override;
  void StartMono(std::int32_t target, std::int32_t frames) override;
  void StartColorLevel(std::int32_t target, std::int32_t frames) override;
  void StartColor(std::int32_t target, std::int32_t frames, const std::uint8_t record[24]) override;
  void StartSepia(std::int32_t target, std::int32_t frames) override;
  void StartBrightColor(std::int32_t target, std::int32_t frames, std::int32_t range, std::uint32_t word) override;
  void StartBright(std::int32_t target, std::int32_t frames, std::int32_t range) override;
  void SetBright(std::int32_t value) override;
  const char* HitTest(AreaPoint point, std::int32_t tolerance) override;
  int CollectLabels(const char** out, int capacity) override;
  SymbolId GetView() override { return view_.view; }
  SymbolId GetBaseView() override { return view_.baseView; }
  void StartShake(std::int32_t amplitude, std::int32_t period, std::int32_t swings, std::int32_t type) override;
  void StopShake() override { view_.shakeOn = 0; }
  void SetBaseView(SymbolId view, std::int32_t refresh) override;
  void SetBaseViewOnly(SymbolId view) override { view_.baseView = view; }
  bool ShowOutline(const char* label) override;
  void AddObject(SymbolId name) override;
  void RemoveObject(SymbolId name) override;
  bool IsEffectRunning() override;
  void SetGuideOption(std::uint8_t value) override { guideOption = value; }
  std::uint8_t GetGuideOption() override { return guideOption; }

  RoomViewData& View() { return view_; }
  CROOMVIEW& ViewState() { return live_; }
  CRoomObj& ObjectRecords() { return objects_; }
  SymbolId* Objects() { return objects_.names; }
  bool Changed() const { return changed_; }
  // Hands the current level to the palette again, whether or not it
  // changed: the view refresh of the director's mode changes, which brings
  // a level set without a step (`SetFull` after a fade to black) onto the
  // screen.
  void RefreshLevel() { ApplyLevel(); }
  // The set as the scene sees it.
  ISceneRoomSet* ForScene() { return this; }

 private:
  std::uint8_t RoomViewByte();
  std::uint8_t HalfByKind() { return kind == 1 ? RoomViewByte() : 0; }
  void SetLevelState(std::int16_t level, std::uint8_t half);
  void ApplyLevel();
  // ISceneRoomSet.
  SymbolId CurrentView() override { return view_.view; }
  SymbolId BaseView() override { return view_.baseView; }
  void StartChannel(int channel, std::int32_t target, std::int32_t frames);
  void StepChannel(int channel);
  void ApplyChannel(int channel, std::int16_t value);
  void WindowLevel(std::int32_t value);
  void StepShake();
  void StepWater();
  // Makes the water frames once for the view that has them.
  void MakeWater(const char* baseName);
  void ReleaseWater();
  // Loads the object's picture (base view first, then the current view)
  // and draws it onto `front` when given.
  void LoadObject(int index, const char* baseName, const char* viewName, bool draw);
  void DrawPictures(const char* baseName, bool keepPicture);
  // Whether the scene lists object `index` as hittable at the base or the
  // current view.
  bool ObjectHittable(int index);
  void RunAtOnce(const char* label);
  // Runs "<view name><suffix>" at once.
  void RunForView(const char* suffix);

  RoomViewData view_{};
  CROOMVIEW live_;
  CRoomObj objects_;
  bool changed_ = false;
};

// Symbol names as the rooms see them: the interpreter's, unless a test
// installs its own table.
const char* RoomSymbolName(SymbolId id);
// The symbol of a name in the current script (none when it has none).
SymbolId RoomSymbolOf(const char* name);
void SetRoomSymbols(IFlagSymbols* symbols);

// Where the room sets' script labels go: run at once or raised as events.
// The interpreter by default; tests record.
struct IRoomEvents {
  virtual ~IRoomEvents() = default;
  virtual void Run(const char* label, std::int32_t layer) = 0;
  // True when the script has the label (it then runs next).
  virtual bool Request(const char* label) = 0;
};
void SetRoomEvents(IRoomEvents* events);
bool RaiseRoomEvent(const char* label);

// The view changes of the "?View" built-ins, on the first room set.
void ViewGoto(SymbolId from, SymbolId to);
void ViewZoom(SymbolId view);
void ViewBack(std::int32_t frames);
void ViewWarp(SymbolId view);
// Exchanges the renderer's front and back picture layers; with `withOrder`
// the new front layer also becomes the upper one.
void SwapLayers(bool withOrder);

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
