// Screen type 5: the inventory of the escape rooms.  The carried-item bar
// becomes the selection, the held item turns in the item viewer (a stick
// or a pointer drag; the item table keeps the orientation) and its name
// shows above the bar.  "examines" runs "@ITEM.<name>"; "combine" then a
// second item and "action" run "@<place><held>.<other>" (the other order
// when that label is missing); a script that sets "$USEITEM_DONE" has its
// "?Item" "Operate" result applied: the used items go, the extra and the
// result item are given and the result is held.  B or L (or "return")
// leaves, or cancels a combination.  Main answers 0.
//
// The item viewer made here is the current one (g_pItem3DView) while the
// screen runs; the one before comes back when it closes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/game/director.h"
#include "game/game/item.h"
#include "game/render/frame_modules.h"
#include "game/screen/item_turn.h"
#include "game/screen/sprite_part.h"
#include "game/window/text.h"

constexpr std::size_t kItemNameBytes = 100;
// The name box's id for the text-pool entry "SelectItem".
constexpr std::int32_t kSelectItemId = 0x270F;

class CItemScreen final : public IGameScreen, public IFrameStep, public ITextRes {
 public:
  enum State : std::int32_t { kBrowse = 1, kCombineStarted = 2, kPartnerChosen = 3 };

  CItemScreen();
  ~CItemScreen() override;
  std::int32_t Main(FrameFunction hook, std::int32_t itemGet, std::int32_t, std::int32_t) override;
  void Draw() override;
  void FrameStep() override { Draw(); }
  // An examine label asks for the detail again (the held item's name and
  // model refreshed, "SE_GEN_ITEM_GET").
  virtual void RequestDetail() { detailAgain_ = 1; }

  static IGameScreen* Create();
  static void Destroy(IGameScreen* screen);

  // The name box: the item's display name (at most 99 bytes, cut on a
  // character boundary), "SelectItem" of the text pool for kSelectItemId,
  // nothing for an index without a record.
  void ShowName(std::int32_t item);

  std::int32_t GetState() const { return state_; }
  const char* Name() const { return name_; }
  float NameAlpha() const { return nameAlpha_; }
  float HintOffset() const { return hintOffset_; }
  const ItemTurn& Turn() const { return turn_; }
  CItem3DView* Viewer() const { return viewer_; }
  const ButtonPart& Button(const char* name) const;
  const SpritePart& Hint(int i) const { return hints_[i]; }
  CarrySlotRef Marked() const { return marked_; }

 private:
  void Wait(std::int32_t frames);
  void ShowDetail();
  void InjectAutoPlay();
  void Examine();
  void Act();
  void ApplyCombination();
  void Cancel();
  void TurnHeld();
  void Hover();
  void Close();

  FrameFunction hook_ = nullptr;
  CItem3DView* previousViewer_ = nullptr;
  CItem3DView* viewer_ = nullptr;
  ItemTurn turn_;
  float matrix_[16] = {};
  std::uint8_t dragging_ = 0;
  std::int32_t dragX_ = 0, dragY_ = 0;
  std::int32_t state_ = kBrowse;
  std::int32_t pending_ = kBrowse;
  // "search", "combine" (group "description") and the two key hints.
  SpritePart hints_[4];
  SpritePart bg_;
  ButtonPart return_, examines_, combine_, action_, plus_, cursor_;
  IText* nameBox_ = nullptr;
  char name_[kItemNameBytes] = {};
  float nameAlpha_ = 1.0f;
  CarrySlotRef marked_ = kNoSlot;
  CarrySlotRef hovered_ = kNoSlot;
  std::uint8_t detailAgain_ = 0;
  std::int32_t autoMode_ = 0;
  std::int32_t autoCounter_ = 0;
  float hintOffset_ = 0.0f;
  std::uint8_t running_ = 0;
  std::uint8_t turning_ = 0;
  std::uint8_t nameFade_ = 0;
  std::uint8_t hintsRequested_ = 1;
};

// The item screen on show, null outside its Main.
CItemScreen* OpenItemScreen();
// Fills the factory table's type 5 and adds "?Item" "Operate" (the four
// items a combination label hands back: used 1, used 2, extra, result).
void InstallItemScreen();
