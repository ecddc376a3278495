// Items of the escape rooms: the item table of the current place (read from
// "etc/item.dat", the one place that turns item names into indexes, with the
// state of each item) and the carried-item bar (twelve icon slots kept in
// descending item order, the selected and the held item, the icon motions
// of the item screen and the held icon of the room view).  Both are saved
// with every slot as plain blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dorvane/epu_data.h"
#include "framework/file/sir_ptr.h"
#include "game/game/base.h"
#include "game/game/item_data.h"
#include "game/render/frame_modules.h"
#include "game/render/sprite3d.h"
#include "game/text/file_buffer.h"
#include "game/window/text.h"

class CSprite1;



// The relocated records of "etc/item.dat".
struct ItemPlaceRecord {
  SirPtr<const char> key;  // the place name without its first character
  SirPtr<const struct ItemRecord> items;
};
struct ItemRecord {
  SirPtr<const char> key;  // "^..."
  SirPtr<const char> display;
  SirPtr<const char> model;  // '-' first: no model
  std::int32_t orientation[4];
};
static_assert(sizeof(ItemPlaceRecord) == 16 && sizeof(ItemRecord) == 40, "item file records");


class CTotalItem final : public CBase, public TotalItemData {
 public:
  CTotalItem();
  void Save() override;
  void Load() override;
  void Rebuild() override;

  // Takes a relocated item file whose root lies in [begin, end): every
  // place record, item list and text inside it, terminators included.
  // False (and no table) otherwise.
  bool TakeTable(const void* root, const void* begin, const void* end);
  // Reads "etc/item.dat" (logged when missing or damaged).
  bool LoadTable(const char* path = "etc/item.dat");

  void ClearStates();
  void LoadPlaceItems();
  // Loads the items of a place given by its name ("~A10"); what
  // LoadPlaceItems does with the current place.
  bool LoadItemsOf(GlobalStringId place, const char* placeName);
  std::int32_t FindItem(const char* name) const;
  // Null for a name not in the current list.
  ItemEntry* EntryByName(const char* name);
  ItemEntry* Entry(std::int32_t index);
  const ItemRecord* RecordByName(const char* name) const { return Record(FindItem(name)); }
  const ItemRecord* Record(std::int32_t index) const;
  void LoadItemSprite(std::int32_t index, CSprite1* sprite) const;
  bool IsFound(SymbolId item);
  bool HasItem(const char* name);
  bool IsInHand(const char* name);
  bool IsPut(SymbolId item);
  void GiveItem(SymbolId item);
  void GetItem(SymbolId item);
  void LoseItem(SymbolId item);

 private:
  const ItemRecord* ListOf(const char* placeName) const;
  void SetState(const char* name, std::int32_t state);
  // The bar takes the item (shown or not yet) and puts it in hand; its
  // state becomes carried.
  void IntoHand(const char* name, bool shown);

  FileBuffer file_;
  const ItemPlaceRecord* places_ = nullptr;
  std::size_t placeCount_ = 0;
  const ItemRecord* list_ = nullptr;
};



// The icon position of a slot in the 960 x 544 screen.
void CarryIconPosition(int slot, std::int32_t* x, std::int32_t* y);
// The position of a slot's icon on the item screen at motion `mode`'s
// `step`, which it advances: 1 and 2 glide from the slot to (350, 240) or
// (530, 240) in 9 steps, 3 from (140, 80) back to the slot in 7; any other
// mode stays at the slot.
void CarryIconMotion(int slot, std::int32_t mode, std::int32_t* step, std::int32_t* x, std::int32_t* y);

class CCarryItem final : public CBase, public CarryItemData, public ICarriedItemsFrame {
 public:
  CCarryItem();
  ~CCarryItem() override;
  void Save() override;
  void Load() override;

  void Clear();
  std::int32_t Count() const;
  void SetEnabled(std::uint8_t flag) { enabled = flag; }
  void AddItem(std::int32_t index) { Add(index, 0); }
  void AddItemByName(const char* name);
  void AddNewItem(std::int32_t index) { Add(index, 1); }
  void AddNewItemByName(const char* name);
  void RemoveItem(std::int32_t index);
  void RemoveItemByName(const char* name);
  bool CanAdd(std::int32_t index) const;
  bool CanAddByName(const char* name) const;
  void MarkShown(std::int32_t index);
  void MarkShownByName(const char* name);
  void Update(std::uint8_t skip);
  void FrameStep(bool roomBusy) override { Update(roomBusy ? 1 : 0); }
  void SelectByName(const char* name);
  void Select(CarrySlotRef ref);
  void ConfirmSelection() { held = selected; }
  void RevertSelection() { selected = held; }
  void ReloadHeldIcon();
  void ClearHeld() { held = kNoSlot; }
  void ClearSelected() { selected = kNoSlot; }
  void GetSelectedIconPos(std::int32_t* x, std::int32_t* y) const;
  CarrySlotRef RandomSlot() const;
  CarrySlotRef FindSlotByName(const char* name) const;
  // The slot under the pointer, else the pad's choice from its repeat word.
  CarrySlotRef HitTest(std::int32_t x, std::int32_t y, std::uint32_t repeat) const;
  CarrySlotRef GetSelected() const { return selected; }
  CarrySlotRef GetHeld() const { return held; }
  bool HitHeldIcon(std::int32_t x, std::int32_t y) const;
  std::int32_t HeldItem() const;
  void ResetSlotMotions();
  void SetSlotMotion(CarrySlotRef ref, std::int32_t mode);
  bool IsShown() const { return enabled && !hidden_; }
  void SetHidden(std::uint8_t flag) { hidden_ = flag; }
  // Puts the next carried item in hand and shows its name under the held
  // icon (sliding the icon in when several are carried or none was held);
  // waits up to 59 frames, going on to the next item on UP, V or a click
  // on the icon while several are carried.  The input that closed the name
  // is left in the pad state for the caller.
  void CycleHeldItem();

  CSprite1* Icon(int slot) const { return icons_[slot]; }
  std::int32_t slideOffset = 0;

 private:
  void Add(std::int32_t index, std::uint8_t shown);
  void Sort();
  void SortRange(int low, int high);

  CSprite1* icons_[kCarrySlots] = {};
  std::uint8_t hidden_ = 0;
  // The name box's hook: a new page stops the icon motions.
  struct NameHook final : ITextRes {
    CCarryItem* bar = nullptr;
    void PageStart() override { bar->ResetSlotMotions(); }
  } nameHook_;
};

// The item viewer of the item screen: one item's 3D model ("item/%s.b3d"
// with the texture "item/texture/%s.png"); an item whose model name begins
// with '-' has none, and a model file over the 100000-byte buffer is refused
// (logged), never cut.
constexpr std::size_t kItemModelBytes = 100000;

class CItem3DView {
 public:
  CItem3DView();
  ~CItem3DView();
  // Adds the sprite to the render's main root again (to the end of its
  // children); no model, not shown.
  void Attach();
  void Show() { shown_ = 1; }
  void Hide() { shown_ = 0; }
  void Load(std::int32_t index);
  void SetMatrix(const float matrix[16]);
  void Update(std::uint8_t visible);
  bool HasModel() const { return model_ != nullptr; }
  CSprite3D* Sprite() { return &sprite_; }

 private:
  CSprite3D sprite_;
  void* buffer_ = nullptr;  // kItemModelBytes in the tagged pool
  const void* model_ = nullptr;
  std::uint8_t shown_ = 0;
  float matrix_[16] = {};
};

// The debug auto-player's choice for one pass of the room search: a random
// carried item into the hand, and (nine times in ten) a random room label
// into `buffer`, except valves already turned the right way.
void DebugAutoPick(char* buffer, std::size_t size);

extern CTotalItem* g_pTotalItem;
extern CCarryItem* g_pCarryItem;
// The item viewer of the item screen while it runs, else null.
extern CItem3DView* g_pItem3DView;
