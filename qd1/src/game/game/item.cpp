/*
 * Keeps the items of the current place, the bar of carried items and the 3D view of one item.
 * CTotalItem checks the item table, picks the list for a place and holds a state per item; an
 * item's index in that list is the number that the bar's slots, the icons and the viewer use, so
 * the place must be set before them. CCarryItem keeps slots and icons in step and sorted, with
 * selected and held as references into them. Giving, getting and losing an item go through
 * CTotalItem, which updates both state and bar.
 */
#include "game/game/item.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "framework/fiber/frame_wait.h"
#include "framework/file/file_reader.h"
#include "framework/input/pad.h"
#include "framework/system/log.h"
#include "game/guide/iguide.h"
#include "game/window/kanji.h"
#include "game/game/director.h"
#include "game/game/flag.h"
#include "game/game/global_string.h"
#include "game/game/meta.h"
#include "game/game/module_pointers.h"
#include "game/game/room_set.h"
#include "game/game/scene.h"
#include "game/render/render.h"
#include "game/render/sprite.h"
#include "game/save/save_cursor.h"
#include "game/sound/sound.h"
#include "ruz/tagged_heap.h"

CTotalItem* g_pTotalItem = nullptr;
CCarryItem* g_pCarryItem = nullptr;
CItem3DView* g_pItem3DView = nullptr;

namespace {

// Compares the size with what is left instead of adding it to the pointer, which could run past
// the block.
bool Inside(const void* p, std::size_t size, const char* begin, const char* end) {
  const char* c = static_cast<const char*>(p);
  return c >= begin && c <= end && size <= static_cast<std::size_t>(end - c);
}

// The game reads the records in place: each must sit on its pointers'
// alignment, as the writer puts them.
template <typename Record>
bool RecordAt(const char* p, const char* begin, const char* end) {
  return Inside(p, sizeof(Record), begin, end) && reinterpret_cast<std::uintptr_t>(p) % alignof(Record) == 0;
}

bool TextIn(const char* text, const char* begin, const char* end) {
  return text >= begin && text < end && std::memchr(text, 0, static_cast<std::size_t>(end - text));
}

}  // namespace


// --- Item table -------------------------------------------------------------

CTotalItem::CTotalItem() : TotalItemData{} {
  place = kGlobalStringNone;
  LoadTable();
}

bool CTotalItem::LoadTable(const char* path) {
  // These point into the file's block, so they are dropped before it is read again and stay empty
  // on failure.
  places_ = nullptr;
  placeCount_ = 0;
  list_ = nullptr;
  void* root = file_.Load(path);
  if (!root) {
    LogPrint("%s: no item table\n", path);
    return false;
  }
  const char* begin = static_cast<const char*>(file_.Block());
  if (!TakeTable(root, begin, begin + file_.Capacity())) {
    LogPrint("%s: damaged item table refused\n", path);
    file_.Release();
    return false;
  }
  return true;
}

// Walks an array of places, each with its own array of items, both ended by a null key. The
// members are set only after the last record has passed, so a refused table leaves them empty.
bool CTotalItem::TakeTable(const void* root, const void* begin, const void* end) {
  places_ = nullptr;
  placeCount_ = 0;
  list_ = nullptr;
  const char* b = static_cast<const char*>(begin);
  const char* e = static_cast<const char*>(end);
  std::size_t n = 0;
  for (const char* p = static_cast<const char*>(root);; p += sizeof(ItemPlaceRecord), ++n) {
    if (!RecordAt<ItemPlaceRecord>(p, b, e)) return false;
    ItemPlaceRecord r;
    std::memcpy(&r, p, sizeof r);
    if (!r.key) break;
    if (!TextIn(r.key.get(), b, e) || !r.items) return false;
    for (const char* q = reinterpret_cast<const char*>(r.items.get());; q += sizeof(ItemRecord)) {
      if (!RecordAt<ItemRecord>(q, b, e)) return false;
      ItemRecord item;
      std::memcpy(&item, q, sizeof item);
      if (!item.key) break;
      // The display and model texts must be present as well, so later code can read them without a
      // null test; the viewer's Load looks at the model's first character directly.
      if (!TextIn(item.key.get(), b, e) || !item.display || !TextIn(item.display.get(), b, e) || !item.model ||
          !TextIn(item.model.get(), b, e))
        return false;
    }
  }
  places_ = static_cast<const ItemPlaceRecord*>(root);
  placeCount_ = n;
  return true;
}

const ItemRecord* CTotalItem::ListOf(const char* placeName) const {
  if (!placeName || !placeName[0]) return nullptr;
  // The first character of the place name is not part of the key: "$hall" finds the key "hall".
  // The empty name was refused above, so the + 1 stays inside the string.
  for (std::size_t i = 0; i < placeCount_; ++i)
    if (std::strcmp(places_[i].key.get(), placeName + 1) == 0) return places_[i].items.get();
  return nullptr;
}

bool CTotalItem::LoadItemsOf(GlobalStringId newPlace, const char* placeName) {
  const ItemRecord* list = ListOf(placeName);
  if (!list) return false;
  int n = 0;
  while (list[n].key) {
    if (n == kPlaceItems) {
      LogPrint("Place %s has more than %d items: the first %d are kept.\n", placeName, kPlaceItems, kPlaceItems);
      break;
    }
    ++n;
  }
  place = newPlace;
  list_ = list;
  count = n;
  reserved = 0;
  for (int i = 0; i < n; ++i) {
    ItemEntry& e = entries[i];
    e.symbol = kSymbolNone;
    e.state = 0;
    e.value = 0;
    std::memcpy(e.orientation, list[i].orientation, sizeof e.orientation);
  }
  return true;
}

void CTotalItem::LoadPlaceItems() {
  auto* meta = static_cast<CMeta*>(g_pMeta);
  if (!meta || !g_pGlobalString) return;
  LoadItemsOf(meta->place, g_pGlobalString->TextOf(meta->place));
}

void CTotalItem::Rebuild() {
  list_ = nullptr;
  if (place == kGlobalStringNone || !g_pGlobalString) return;
  // A saved place is only an id, so the list pointer is looked up again in the table loaded in
  // this run.
  list_ = ListOf(g_pGlobalString->TextOf(place));
  // A saved count beyond the list cannot reach past its terminator.
  if (!list_) count = 0;
  for (int i = 0; list_ && i < count; ++i) {
    if (!list_[i].key) {
      count = i;
      break;
    }
  }
}

void CTotalItem::Save() { SaveDataWrite(static_cast<TotalItemData*>(this), sizeof(TotalItemData), "TotalItemData"); }

void CTotalItem::Load() {
  TotalItemData d;
  // Read into a copy so that a failed or invalid read leaves the current data; Rebuild runs either
  // way.
  if (SaveDataRead(&d, sizeof d, "TotalItemData") && TotalItemDataValid(d))
    static_cast<TotalItemData&>(*this) = d;
  Rebuild();
}

void CTotalItem::ClearStates() {
  for (int i = 0; i < count; ++i) {
    entries[i].symbol = kSymbolNone;
    entries[i].state = 0;
    entries[i].value = 0;
  }
  // The list pointer and count stay, so FindItem still answers for the old list until Rebuild or
  // LoadItemsOf runs.
  place = kGlobalStringNone;
}

std::int32_t CTotalItem::FindItem(const char* name) const {
  if (!list_ || !name) return -1;
  for (int i = 0; i < count; ++i)
    if (std::strcmp(list_[i].key.get(), name) == 0) return i;
  return -1;
}

ItemEntry* CTotalItem::Entry(std::int32_t index) { return index >= 0 && index < count ? &entries[index] : nullptr; }

ItemEntry* CTotalItem::EntryByName(const char* name) { return Entry(FindItem(name)); }

const ItemRecord* CTotalItem::Record(std::int32_t index) const {
  return list_ && index >= 0 && index < count ? &list_[index] : nullptr;
}

void CTotalItem::LoadItemSprite(std::int32_t index, CSprite1* sprite) const {
  const ItemRecord* r = Record(index);
  if (!r || !sprite) return;
  char file[256], dds[256], png[256];
  const char* stem = RoomNameTail(r->key.get());
  if (!FormatRoomName(file, sizeof file, "an item icon", "item/%s.dat", stem) ||
      !FormatRoomName(dds, sizeof dds, "an item icon", "item/%s.dds", stem) ||
      !FormatRoomName(png, sizeof png, "an item icon", "item/%s.png", stem))
    return;
  // An item without an icon file shows none.
  if (!FileExists(dds) && !FileExists(png)) {
    // Without this the sprite would keep the icon of the item it showed before.
    sprite->Release();
    return;
  }
  sprite->Load(file, false, false);
}

bool CTotalItem::IsInHand(const char* name) {
  const std::int32_t index = FindItem(name);
  // The index test matters: an unknown name and an empty hand are both -1 and would otherwise
  // match.
  return index >= 0 && g_pCarryItem && index == g_pCarryItem->HeldItem();
}

bool CTotalItem::IsFound(SymbolId item) {
  const char* name = RoomSymbolName(item);
  const ItemEntry* e = EntryByName(name);
  // State 1 is set by IntoHand and 2 by LoseItem, so an item that was lost again still counts as
  // found. HasItem accepts only state 1 or the held item.
  return (e && (e->state == 1 || e->state == 2)) || IsInHand(name);
}

bool CTotalItem::HasItem(const char* name) {
  const ItemEntry* e = EntryByName(name);
  return e && (e->state == 1 || IsInHand(name));
}

bool CTotalItem::IsPut(SymbolId item) { return g_pScene && g_pScene->IsPlaced(item); }

void CTotalItem::SetState(const char* name, std::int32_t state) {
  // A name outside the current place changes nothing.
  if (ItemEntry* e = EntryByName(name)) e->state = state;
}

void CTotalItem::IntoHand(const char* name, bool shown) {
  if (g_pCarryItem) {
    if (shown) g_pCarryItem->AddNewItemByName(name);
    else g_pCarryItem->AddItemByName(name);
    // The item must be in a slot before it can be selected, since SelectByName searches the slots
    // and keeps the old selection when it finds nothing.
    g_pCarryItem->SelectByName(name);
  }
  SetState(name, 1);
  if (g_pCarryItem) {
    g_pCarryItem->MarkShownByName(name);
    g_pCarryItem->ConfirmSelection();
  }
}

void CTotalItem::GiveItem(SymbolId item) { IntoHand(RoomSymbolName(item), true); }

void CTotalItem::GetItem(SymbolId item) {
  // GiveItem has no such step: only GetItem takes the item out of the scene, once for the view and
  // once for the base view.
  if (g_pScene && g_pRoomSet1) {
    g_pScene->Remove(g_pRoomSet1->GetView(), item);
    g_pScene->Remove(g_pRoomSet1->GetBaseView(), item);
  }
  IntoHand(RoomSymbolName(item), false);
}

void CTotalItem::LoseItem(SymbolId item) {
  const char* name = RoomSymbolName(item);
  SetState(name, 2);
  if (g_pCarryItem) g_pCarryItem->RemoveItemByName(name);
}

// --- Carried-item bar -------------------------------------------------------

namespace {

std::int32_t IndexOf(const char* name) { return g_pTotalItem ? g_pTotalItem->FindItem(name) : -1; }

}  // namespace


// Three columns of four, filled downwards: slot 5 is column 1, row 1, so x = 108 and y = 126 + 88
// = 214.
void CarryIconPosition(int slot, std::int32_t* x, std::int32_t* y) {
  static const std::int32_t kColumns[3] = {20, 108, 872};
  *x = kColumns[(slot / 4) % 3];
  *y = 126 + 88 * (slot % 4);
}

void CarryIconMotion(int slot, std::int32_t mode, std::int32_t* step, std::int32_t* x, std::int32_t* y) {
  std::int32_t x0, y0;
  CarryIconPosition(slot, &x0, &y0);
  *x = x0, *y = y0;
  const std::int32_t k = *step;
  // Modes 1 and 2 move the icon from its rest position to a fixed point in nine steps. Slot 0
  // rests at (20, 126); in mode 1 at step 3 it is at x = (6 x 20 + 3 x 350) / 9 = 130, y = (6 x
  // 126 + 3 x 240) / 9 = 164. The step stops at 10 and the icon stays at the target.
  if (mode == 1 || mode == 2) {
    const std::int32_t tx = mode == 1 ? 350 : 530, ty = 240;
    if (k < 9) {
      *x = ((9 - k) * x0 + k * tx) / 9;
      *y = ((9 - k) * y0 + k * ty) / 9;
    } else {
      *x = tx, *y = ty;
    }
    if (k < 10) ++*step;
  } else if (mode == 3) {
    // Mode 3 ends at rest: it runs from (140, 80) at step 0 to the rest position at step 7, where
    // the values set above apply.
    if (k < 7) {
      *x = (k * (x0 - 140) + 980) / 7;
      *y = (k * (y0 - 80) + 560) / 7;
    }
    if (k < 8) ++*step;
  }
}

CCarryItem::CCarryItem() : CarryItemData{} {
  for (int i = 0; i < kCarrySlots; ++i) {
    slots[i].item = -1;
    CSprite1* icon = TaggedHeapCreate<CSprite1>("CSprite1");
    if (icon) {
      icon->drawOrder = 260;
      icon->visible = 0;
      if (CNode* root = GetRenderNodes().mainRoot) root->AddChild(icon);
    }
    icons_[i] = icon;
  }
  selected = held = kNoSlot;
  enabled = 1;
  nameHook_.bar = this;
}

CCarryItem::~CCarryItem() {
  for (CSprite1*& icon : icons_) TaggedHeapDestroy(icon, "CSprite1");
}

void CCarryItem::Save() { SaveDataWrite(static_cast<CarryItemData*>(this), sizeof(CarryItemData), "CarryItemData"); }

void CCarryItem::Load() {
  CarryItemData d;
  if (SaveDataRead(&d, sizeof d, "CarryItemData") && CarryItemDataValid(d)) static_cast<CarryItemData&>(*this) = d;
  // Slots hold only item numbers, so g_pTotalItem must already have its place restored when the
  // icons are loaded.
  for (int i = 0; i < kCarrySlots; ++i)
    if (slots[i].item >= 0 && g_pTotalItem) g_pTotalItem->LoadItemSprite(slots[i].item, icons_[i]);
}

void CCarryItem::Clear() {
  for (CarrySlot& s : slots) s.item = -1;
  selected = held = kNoSlot;
  enabled = 1;
  hidden_ = 0;
}

std::int32_t CCarryItem::Count() const {
  std::int32_t n = 0;
  for (const CarrySlot& s : slots) n += s.item >= 0 ? 1 : 0;
  return n;
}

// Takes the first empty slot; with none left the item is dropped without a message. It does not
// look for duplicates, which CanAdd tests.
void CCarryItem::Add(std::int32_t index, std::uint8_t shown) {
  for (int i = 0; i < kCarrySlots; ++i) {
    if (slots[i].item >= 0) continue;
    slots[i].item = index;
    slots[i].shown = shown;
    if (g_pTotalItem) g_pTotalItem->LoadItemSprite(index, icons_[i]);
    Sort();
    return;
  }
}

void CCarryItem::AddItemByName(const char* name) {
  const std::int32_t i = IndexOf(name);
  if (i >= 0) AddItem(i);
}

void CCarryItem::AddNewItemByName(const char* name) {
  const std::int32_t i = IndexOf(name);
  if (i >= 0) AddNewItem(i);
}

void CCarryItem::RemoveItem(std::int32_t index) {
  for (int i = 0; i < kCarrySlots; ++i) {
    if (slots[i].item != index) continue;
    slots[i].item = -1;
    slots[i].shown = 0;
    // Both references are cleared before Sort: they name slot i, which is about to be reordered,
    // and Sort leaves a reference alone when its item is gone.
    if (selected.slot == i) selected = kNoSlot;
    if (held.slot == i) held = kNoSlot;
    Sort();
    return;
  }
}

void CCarryItem::RemoveItemByName(const char* name) {
  const std::int32_t i = IndexOf(name);
  if (i >= 0) RemoveItem(i);
}

bool CCarryItem::CanAdd(std::int32_t index) const {
  bool empty = false;
  for (const CarrySlot& s : slots) {
    if (s.item == index) return false;
    empty = empty || s.item < 0;
  }
  return empty;
}

bool CCarryItem::CanAddByName(const char* name) const {
  const std::int32_t i = IndexOf(name);
  return i >= 0 && CanAdd(i);
}

void CCarryItem::MarkShown(std::int32_t index) {
  for (CarrySlot& s : slots)
    if (s.item == index) s.shown = 1;
}

void CCarryItem::MarkShownByName(const char* name) {
  const std::int32_t i = IndexOf(name);
  if (i >= 0) MarkShown(i);
}

// Sorts by item index, highest first, so empty slots (-1) end up last: -1, 4, -1, 7 becomes 7, 4,
// -1, -1. RandomSlot counts on the items filling the front. The selected and held references are
// then moved to the new slot of their item.
void CCarryItem::Sort() {
  SortRange(0, kCarrySlots - 1);
  // A reference to no item stays none: it would otherwise name the first
  // empty slot.
  for (CarrySlotRef* ref : {&selected, &held}) {
    for (int i = 0; ref->item >= 0 && i < kCarrySlots; ++i) {
      if (slots[i].item == ref->item) {
        ref->slot = static_cast<std::int16_t>(i);
        break;
      }
    }
  }
}

// Quicksort that recurses into the left part and loops on the right one. The pivot's own value
// stops both inner scans, so they need no bounds test.
void CCarryItem::SortRange(int low, int high) {
  while (low < high) {
    const std::int32_t pivot = slots[(low + high) / 2].item;
    int i = low, j = high;
    for (;;) {
      while (slots[i].item > pivot) ++i;
      while (pivot > slots[j].item) --j;
      if (i >= j) break;
      std::swap(slots[i], slots[j]);
      // Icon i shows the item of slot i, so every slot swap swaps the icons too.
      std::swap(icons_[i], icons_[j]);
      ++i;
      --j;
    }
    if (i - 1 > low) SortRange(low, i - 1);
    low = j + 1;
  }
}

void CCarryItem::Update(std::uint8_t skip) {
  // All icons start hidden and only those drawn this frame come back, so a removed item leaves
  // none behind.
  for (CSprite1* icon : icons_)
    if (icon) icon->visible = 0;
  if (!IsShown()) return;
  phase = static_cast<std::uint16_t>((phase + 6) % 256);
  if (skip) return;
  if (g_pRuredGame && g_pRuredGame->IsItemScreen()) {
    for (int i = 0; i < kCarrySlots; ++i) {
      CarrySlot& s = slots[i];
      if (s.item < 0 || !s.shown) continue;
      std::int32_t x, y;
      CarryIconMotion(i, s.motion, &s.step, &x, &y);
      if (CSprite1* icon = icons_[i]) {
        icon->x = static_cast<float>(x);
        icon->y = static_cast<float>(y);
        icon->visible = 1;
      }
    }
    return;
  }
  // Outside the item screen only the held item is drawn; CycleHeldItem lowers it by slideOffset
  // while it slides in.
  if (held.slot >= 0 && held.slot < kCarrySlots && slots[held.slot].item >= 0 && slots[held.slot].shown) {
    if (CSprite1* icon = icons_[held.slot]) {
      icon->x = 8.0f;
      icon->y = static_cast<float>(460 + slideOffset);
      icon->visible = 1;
    }
  }
}

void CCarryItem::SelectByName(const char* name) {
  const CarrySlotRef r = FindSlotByName(name);
  if (r.slot >= 0) selected = r;
}

void CCarryItem::Select(CarrySlotRef ref) {
  selected.slot = ref.slot;
  selected.item = ref.slot >= 0 && ref.slot < kCarrySlots ? slots[ref.slot].item : -1;
}

void CCarryItem::ReloadHeldIcon() {
  if (held.slot >= 0 && held.slot < kCarrySlots && g_pTotalItem)
    g_pTotalItem->LoadItemSprite(slots[held.slot].item, icons_[held.slot]);
}

void CCarryItem::GetSelectedIconPos(std::int32_t* x, std::int32_t* y) const {
  *x = *y = 0;
  if (selected.slot >= 0 && selected.slot < kCarrySlots) CarryIconPosition(selected.slot, x, y);
}

CarrySlotRef CCarryItem::RandomSlot() const {
  CarrySlotRef r = kNoSlot;
  const std::int32_t n = Count();
  if (n <= 0) return r;
  // Sort keeps the n items in slots 0 to n - 1, so a number below n names a filled slot.
  r.slot = static_cast<std::int16_t>(RandomBelow(n));
  r.item = slots[r.slot].item;
  return r;
}

CarrySlotRef CCarryItem::FindSlotByName(const char* name) const {
  const std::int32_t index = IndexOf(name);
  // An unknown name has index -1, the mark of an empty slot, so it must not be compared.
  for (int i = 0; index >= 0 && i < kCarrySlots; ++i)
    if (slots[i].item == index) return CarrySlotRef{static_cast<std::int16_t>(i), {}, index};
  return kNoSlot;
}

// A pointer inside an 80 x 80 icon box wins over the direction bits; slot 0 covers x 20 to 99 and
// y 126 to 205.
CarrySlotRef CCarryItem::HitTest(std::int32_t x, std::int32_t y, std::uint32_t repeat) const {
  for (int i = 0; i < kCarrySlots; ++i) {
    if (slots[i].item < 0) continue;
    std::int32_t ix, iy;
    CarryIconPosition(i, &ix, &iy);
    if (ix <= x && x < ix + 80 && iy <= y && y < iy + 80) return CarrySlotRef{static_cast<std::int16_t>(i), {}, slots[i].item};
  }
  if (held.slot < 0) {
    if (repeat & 0xF0) return CarrySlotRef{0, {}, slots[0].item};
    return kNoSlot;
  }
  int s = selected.slot;
  // The first move may land on the held slot; then a second one steps over it. With slot 1
  // selected, slot 2 held and filled, and 0x80 set, s goes to 2, then to 3.
  for (int move = 0; move < 2; ++move) {
    int g = s / 4, r = s % 4;
    if (repeat & 0x40) --r;
    else if (repeat & 0x80) ++r;
    if (repeat & 0x20) g = g > 0 ? g - 1 : 0;
    else if (repeat & 0x10) ++g;
    // Rows run on into the next column: from slot 3, 0x80 gives row 4 of column 0, which is slot
    // 4. Going up from slot 0 gives -1, which ends as no slot.
    s = r + 4 * g;
    if (s > 11) s = 11;
    if (!(s >= 0 && slots[s].item >= 0 && s == held.slot)) break;
  }
  if (s >= 0 && slots[s].item >= 0 && s != selected.slot)
    return CarrySlotRef{static_cast<std::int16_t>(s), {}, slots[s].item};
  return kNoSlot;
}

bool CCarryItem::HitHeldIcon(std::int32_t x, std::int32_t y) const {
  // The 72 x 72 area starts where Update draws the held icon once slideOffset is 0.
  return held.slot >= 0 && 8 <= x && x < 80 && 460 <= y && y < 532;
}

std::int32_t CCarryItem::HeldItem() const {
  return held.slot >= 0 && held.slot < kCarrySlots ? slots[held.slot].item : -1;
}

void CCarryItem::ResetSlotMotions() {
  for (CarrySlot& s : slots) s.motion = 0;
}

void CCarryItem::SetSlotMotion(CarrySlotRef ref, std::int32_t mode) {
  if (ref.slot < 0 || ref.slot >= kCarrySlots) return;
  slots[ref.slot].motion = mode;
  slots[ref.slot].step = 0;
}

// Runs over many frames and returns when the name box closes. Each pass takes the next filled slot
// after the held one, makes it the selection and confirms it, writes its name, slides the icon in,
// then waits; a request for the next item starts another pass.
void CCarryItem::CycleHeldItem() {
  auto click = [] {
    if (!g_pSound) return;
    SoundParams params;
    params.volume = 127;
    g_pSound->PlaySETagged(":SE_SYS_CLICK", &params);
  };
  auto frame = [] { WaitFrame(g_GameFrameHook, 14); };
  // The bar is drawn again before each frame of the cycle.
  auto barFrame = [&frame] {
    if (g_pGuide) g_pGuide->ShowRoomBar();
    frame();
  };
  click();
  IText* box = IText::Create();
  IKanji* font = FontByName("kanji");
  if (box) {
    const std::int32_t rect[4] = {88, 484, 960, font ? font->LineHeight() : 22};
    box->Init(rect, &nameHook_, font, 0);
  }
  const bool heldBefore = held.slot >= 0;
  for (;;) {
    int slot = held.slot;
    for (int k = 1; k <= kCarrySlots; ++k) {
      // Starts one past the held slot, or at slot 0 with nothing held, and wraps at the end. The
      // last k is the held slot itself, so a single item finds itself again.
      slot = ((held.slot < 0 ? -1 : held.slot) + k) % kCarrySlots;
      if (slots[slot].item >= 0) break;
    }
    barFrame();
    if (g_pTotalItem) g_pTotalItem->LoadItemSprite(slots[slot].item, icons_[slot]);
    barFrame();
    selected = CarrySlotRef{static_cast<std::int16_t>(slot), {}, slots[slot].item};
    ConfirmSelection();
    if (box) {
      box->Clear();
      const std::int32_t origin[2] = {0, 0};
      box->SetPosition(origin);
      const ItemRecord* r = g_pTotalItem ? g_pTotalItem->Record(slots[slot].item) : nullptr;
      box->SetText(r ? r->display.get() : "", 0, -1, 1, 0);
    }
    if (Count() > 1 || !heldBefore) {
      for (int j = 0; j < 10; ++j) {
        // Goes 80, 71, 62 and so on to 8, then 0, so the icon rises from y = 540 to 460.
        slideOffset = j < 9 ? (720 - 80 * j) / 9 : 0;
        barFrame();
      }
    }
    bool next = false;
    // Without input the wait runs out after 59 rounds with next still false, which closes the box.
    for (int left = 59; left > 0; --left) {
      const bool several = Count() > 1;
      if (several && ((PadState.repeat & kPadUp) || (PadState.numberRepeat & kNumKeyV) ||
                      (PadState.pressX != -1 && HitHeldIcon(PadState.pressX, PadState.pressY)))) {
        click();
        next = true;
        break;
      }
      // Another button or a press elsewhere ends the cycle. Up and 0x8000 are masked out, so Up
      // with a single item changes nothing.
      if ((PadState.triggered & ~static_cast<std::uint32_t>(kPadUp | 0x8000)) || PadState.pressX != -1) break;
      barFrame();
    }
    if (!next) break;
  }
  // Kept over the closing of the box and put back, so the caller still sees the input that ended
  // the wait.
  const std::uint32_t triggered = PadState.triggered;
  const std::int16_t pressX = PadState.pressX, pressY = PadState.pressY;
  if (box) box->Reset(1);
  if (g_pGuide) g_pGuide->ShowRoomBar();
  if (box) IText::Destroy(box);
  PadState.triggered = triggered;
  PadState.pressX = pressX;
  PadState.pressY = pressY;
}

// --- Item viewer ----------------------------------------------------------

CItem3DView::CItem3DView() {
  buffer_ = TaggedHeapAlloc(kItemModelBytes, kTagFile, "CItem3DView");
  SetMatrix(nullptr);
  if (CNode* root = GetRenderNodes().mainRoot) root->AddChild(&sprite_);
  sprite_.visible = 0;
}

CItem3DView::~CItem3DView() {
  // The sprite is a member and goes away with this object, so the render tree must let go of it
  // first; its model data lies in the buffer, which is freed after.
  if (CNode* root = GetRenderNodes().mainRoot) root->RemoveChild(&sprite_);
  if (buffer_) TaggedHeapFree(buffer_);
}

void CItem3DView::Attach() {
  model_ = nullptr;
  shown_ = 0;
  if (CNode* root = GetRenderNodes().mainRoot) {
    root->RemoveChild(&sprite_);
    root->AddChild(&sprite_);
  }
}

void CItem3DView::SetMatrix(const float matrix[16]) {
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::memcpy(matrix_, matrix ? matrix : kIdentity, sizeof matrix_);
}

void CItem3DView::Load(std::int32_t index) {
  SetMatrix(nullptr);
  shown_ = 0;
  // Reading overwrites the old model's bytes in the buffer, so the model is dropped first; each
  // early return below then leaves nothing to show.
  model_ = nullptr;
  const ItemRecord* r = g_pTotalItem ? g_pTotalItem->Record(index) : nullptr;
  // A model name that starts with '-' stands for no model.
  if (!r || r->model.get()[0] == '-' || !buffer_) return;
  char file[256], texture[256];
  if (!FormatRoomName(file, sizeof file, "an item model", "item/%s.b3d", r->model.get()) ||
      !FormatRoomName(texture, sizeof texture, "an item texture", "item/texture/%s.png", r->model.get()))
    return;
  FileReader reader;
  if (!reader.Open(file)) return;
  if (reader.Size() > kItemModelBytes) {
    LogPrint("%s: model of %u bytes is over %u: no model\n", file, reader.Size(),
             static_cast<unsigned>(kItemModelBytes));
    return;
  }
  void* root = reader.Read(buffer_, static_cast<std::uint32_t>(kItemModelBytes));
  if (!root) return;
  // The model may start past the front of the buffer: with root 64 bytes in, kItemModelBytes - 64
  // bytes remain.
  const std::size_t bytes =
      kItemModelBytes - static_cast<std::size_t>(static_cast<const char*>(root) - static_cast<const char*>(buffer_));
  sprite_.LoadModel(root, bytes, texture);
  model_ = sprite_.model ? root : nullptr;
}

void CItem3DView::Update(std::uint8_t visible) {
  sprite_.visible = shown_ && visible && model_ ? 1 : 0;
  sprite_.modelMatrix = matrix_;
}

// --- Auto-play ----------------------------------------------------------------

void DebugAutoPick(char* buffer, std::size_t size) {
  if (g_pCarryItem && g_pCarryItem->Count() > 0) {
    const CarrySlotRef r = g_pCarryItem->RandomSlot();
    if (r.item != g_pCarryItem->HeldItem() || g_pCarryItem->GetHeld().slot < 0) {
      if (g_pSound) g_pSound->PlayClick();
      g_pCarryItem->Select(r);
      g_pCarryItem->ConfirmSelection();
      g_pCarryItem->ReloadHeldIcon();
    }
  }
  // Numbers from 90 to 99 end here, about one call in ten, with the buffer left unchanged.
  if (RandomBelow(100) >= 90 || !g_pRoomSet1) return;
  const char* labels[kRoomExcludedNames];
  const int n = g_pRoomSet1->CollectLabels(labels, kRoomExcludedNames);
  if (n <= 0) return;
  if (!FormatRoomName(buffer, size, "a hit label", "%s", labels[RandomBelow(n)])) return;
  // Valves already turned the right way are left alone.
  static const struct {
    const char* label;
    const char* flag;
    std::uint16_t value;
  } kValves[] = {
      {"\x83\x6F\x83\x8B\x83\x75\x82\x50", "$_\x83\x6F\x83\x8B\x83\x75\x82\x50", 2},
      {"\x83\x6F\x83\x8B\x83\x75\x82\x51", "$_\x83\x6F\x83\x8B\x83\x75\x82\x51", 2},
      {"\x83\x6F\x83\x8B\x83\x75\x82\x52", "$_\x83\x6F\x83\x8B\x83\x75\x82\x52", 1},
      {"\x83\x6F\x83\x8B\x83\x75\x82\x53", "$_\x83\x6F\x83\x8B\x83\x75\x82\x53", 2},
      {"\x83\x6F\x83\x8B\x83\x75\x82\x54", "$_\x83\x6F\x83\x8B\x83\x75\x82\x54", 1},
      {"\x83\x6F\x83\x8B\x83\x75\x82\x55", "$_\x83\x6F\x83\x8B\x83\x75\x82\x55", 2},
  };
  for (const auto& v : kValves) {
    // The flag names start with "$_", so Get reads local flags of the current frame. A missing one
    // gives 0, which equals no value in the table, so the label stays; a match empties the buffer.
    if (std::strcmp(buffer, v.label) == 0 && g_pFlag && g_pFlag->Get(v.flag, 0) == v.value) {
      buffer[0] = '\0';
      return;
    }
  }
}
