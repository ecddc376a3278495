/*
 * Runs the item screen, where the player looks at carried items, turns them and combines two of
 * them. Main is a loop over state_, which goes from browsing to a started combination to a chosen
 * partner, and back through Act or Cancel. The button parts trigger the steps, while Hover handles
 * presses on the item bar and lets the frames pass. When state_ and pending_ differ, the next pass
 * calls ShowDetail to bring the name, cursor and 3D view up to date. Draw works on the same parts
 * and does nothing unless running_ is set.
 */
#include "game/screen/item_screen.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "dorvane/epu.h"
#include "framework/display/display_settings.h"
#include "framework/input/pad.h"
#include "framework/system/debug_hooks.h"
#include "framework/system/log.h"
#include "game/anime/sprite_manager.h"
#include "game/chara/room_chara.h"
#include "game/game/flag.h"
#include "game/game/meta.h"
#include "game/game/module_pointers.h"
#include "game/game/room_set.h"
#include "game/game/search.h"
#include "game/novel/line_forms.h"
#include "game/render/render.h"
#include "game/screen/logo_screen.h"
#include "game/screen/screen_builtins.h"
#include "game/screen/screen_sound.h"
#include "game/text/text_pool.h"
#include "game/window/kanji.h"
#include "game/window/text_rules.h"
#include "ruz/tagged_heap.h"

namespace {

// Set for the time Main runs. The destructor clears it as well, in case Main did not reach its
// end.
CItemScreen* g_open = nullptr;

// The buttons share pad bits. Y starts a combination while browsing and confirms it once a partner
// is chosen; Main does not test the combine button in that last state, so one press cannot do
// both.
constexpr std::uint32_t kReturnBits = kPadB | kPadL;
constexpr std::uint32_t kExamineBits = kPadA | kPadR;
constexpr std::uint32_t kActionBits = kPadA | kPadY;

CMeta* Meta() { return static_cast<CMeta*>(g_pMeta); }

void BarEnabled(std::uint8_t on) {
  if (g_pCarryItem) g_pCarryItem->SetEnabled(on);
}

void PutAwayRoomWindows() {
  if (!g_pRoomChara) return;
  g_pRoomChara->HideWindows(false, true);
  g_pRoomChara->ClearAll();
}

// The key name of an item, "" without one.
const char* ItemKey(std::int32_t item) {
  const ItemRecord* r = g_pTotalItem ? g_pTotalItem->Record(item) : nullptr;
  return r && r->key ? r->key.get() : "";
}

// The hook is optional; without one there is no autoplay.
bool Autoplay() { return g_DebugAutoMode && g_DebugAutoMode(); }

// A trace tag for a debugger, with the screen's state as its value.
void Trace(const char* tag, std::int32_t state) { DebugOverrideValue(tag, state); }

}  // namespace

CItemScreen* OpenItemScreen() { return g_open; }

CItemScreen::CItemScreen() { ItemTurnMatrix(turn_, matrix_); }

CItemScreen::~CItemScreen() {
  if (g_open == this) g_open = nullptr;
  // The shared pointers are cleared only if they still refer to this screen, so a newer owner is
  // left alone. After a normal Close viewer_ is already null, and just the name box remains to be
  // destroyed.
  if (GetFrameModules().screens[kScreenItems] == this) GetFrameModules().screens[kScreenItems] = nullptr;
  if (nameBox_) IText::Destroy(nameBox_);
  if (viewer_) {
    if (g_pItem3DView == viewer_) g_pItem3DView = previousViewer_;
    TaggedHeapDestroy(viewer_, "CItem3DView");
  }
}

const ButtonPart& CItemScreen::Button(const char* name) const {
  for (const ButtonPart* b : {&return_, &examines_, &combine_, &action_, &plus_, &cursor_})
    if (std::strcmp(b->name, name) == 0) return *b;
  // An unknown name yields the plus button, not an error.
  return plus_;
}

// Needs hook_, which Main sets first. A count of 0 returns without giving up a frame.
void CItemScreen::Wait(std::int32_t frames) {
  for (std::int32_t i = 0; i < frames; ++i) WaitFrame(hook_, 16);
}

// Replaces the shown name and makes it fully opaque again, ending a fade. An item without a
// display text leaves the box empty; kSelectItemId shows a prompt from the text pool instead of an
// item name.
void CItemScreen::ShowName(std::int32_t item) {
  std::memset(name_, 0, sizeof name_);
  if (nameBox_) nameBox_->Clear();
  const char* text = nullptr;
  if (item == kSelectItemId) {
    text = g_pTextPool ? g_pTextPool->Get("SelectItem") : nullptr;
  } else if (const ItemRecord* r = g_pTotalItem ? g_pTotalItem->Record(item) : nullptr) {
    text = r->display ? r->display.get() : nullptr;
  }
  if (text) CopySjisBounded(name_, sizeof name_, text);
  if (nameBox_ && name_[0]) {
    IKanji* font = FontByName("kanji_big");
    // Centres the name on the 960 wide screen: a width of 200 gives x = 380.
    const std::int32_t xy[2] = {(960 - (font ? font->TextWidth(name_) : 0)) / 2, 0};
    nameBox_->SetPosition(xy);
    nameBox_->SetText(name_, 0, -1, 1, 0);
  }
  nameFade_ = 0;
  nameAlpha_ = 1.0f;
  if (nameBox_) nameBox_->SetAlpha(nameAlpha_);
}

void CItemScreen::ShowDetail() {
  const CarrySlotRef held = g_pCarryItem ? g_pCarryItem->GetHeld() : kNoSlot;
  const std::int32_t item = g_pCarryItem ? g_pCarryItem->HeldItem() : -1;
  if (held.slot >= 0) {
    std::int32_t x, y;
    CarryIconPosition(held.slot, &x, &y);
    // The cursor frame starts 12 pixels up and left of the icon, so an icon at (100, 60) puts it
    // at (88, 48).
    cursor_.SetNameAt("cursor", x - 12, y - 12, false);
  }
  cursor_.Show(held.slot >= 0);
  if (state_ == kBrowse && item >= 0) {
    ShowName(item);
    if (viewer_) {
      viewer_->Load(item);
      const ItemEntry* e = g_pTotalItem ? g_pTotalItem->Entry(item) : nullptr;
      // The last orientation is read back from the item's entry, where TurnHeld stores it, so an
      // item reappears as the player left it.
      turn_ = e ? ItemTurnFromTable(e->orientation) : ItemTurn{};
      ItemTurnMatrix(turn_, matrix_);
      viewer_->SetMatrix(matrix_);
      viewer_->Show();
    }
    BarEnabled(1);
    turning_ = 1;
  } else if (state_ != kPartnerChosen) {
    ShowName(-1);
  }
}

// Replaces the real input with a made-up one for the current pass. Every 300 or so calls a new
// pattern is drawn: 10 in 100 for mode 0, 10 for mode 1 and the rest for mode 2, so r = 15 gives
// mode 1. An empty bag forces mode 3.
void CItemScreen::InjectAutoPlay() {
  if (autoCounter_ > 300) {
    autoCounter_ = 0;
    const std::int32_t r = RandomBelow(100);
    autoMode_ = r < 10 ? 0 : r < 20 ? 1 : 2;
    if (!g_pCarryItem || g_pCarryItem->Count() == 0) autoMode_ = 3;
  }
  PadState.held = PadState.triggered = PadState.repeat = 0;
  // -1 means no press and no pointer.
  PadState.pressX = PadState.pressY = PadState.pointerX = PadState.pointerY = -1;
  const std::int32_t k = autoCounter_;
  switch (autoMode_) {
    case 0:
      if (k == 1) PadState.triggered = kPadL;
      break;
    case 1:
      PadState.triggered = k == 0 ? kPadA : kPadB | kPadL;
      break;
    case 2:
      if (k == 0 || k == 2) PadState.triggered = kPadX;
      else if (k >= 3) PadState.triggered = kPadB | kPadL;
      break;
    default:
      PadState.repeat = kPadL;
      break;
  }
  ++autoCounter_;
}

void CItemScreen::Examine() {
  nameAlpha_ = 0.0f;
  if (nameBox_) nameBox_->SetAlpha(nameAlpha_);
  ScreenSound("SE_SYS_DECISION");
  // Cleared before the label runs, so a value found afterwards was set during the run or in the
  // frame after it.
  detailAgain_ = 0;
  const char* key = ItemKey(g_pCarryItem ? g_pCarryItem->HeldItem() : -1);
  // An item without a name has no label to run.
  if (!key[0] || !key[1]) {
    LogFile("\tItem screen: the held item has no name to examine\n");
  } else if (Meta()) {
    // The label leaves out the first character of the key: "^KNIFE" runs "@ITEM.KNIFE". The check
    // above therefore asks for at least two characters.
    Meta()->RunFormatted("@ITEM.%s", key + 1);
  }
  PutAwayRoomWindows();
  Wait(1);
  if (detailAgain_) {
    ShowDetail();
    ScreenSound("SE_GEN_ITEM_GET");
  }
}

// Reads the outcome from the four meta values: two items to use up, an extra item and the result.
// Act calls it after the script has reported success, because the values are the script's answer.
void CItemScreen::ApplyCombination() {
  CMeta* meta = Meta();
  if (!meta) return;
  auto name = [](std::uint16_t v) {
    const char* n = RoomSymbolName(static_cast<SymbolId>(v));
    return n ? n : "";
  };
  auto none = [&](std::uint16_t v) {
    const char* n = name(v);
    return !n[0] || std::strcmp(n, "^NONE") == 0;
  };
  for (int i = 0; i < 2; ++i) {
    // "^NONE" or a nameless symbol means that this item is kept, so a script can use up one, both
    // or neither.
    if (none(meta->values[i])) continue;
    if (g_pCarryItem) g_pCarryItem->RemoveItemByName(name(meta->values[i]));
    if (ItemEntry* e = g_pTotalItem ? g_pTotalItem->EntryByName(name(meta->values[i])) : nullptr) e->state = 2;
  }
  if (!g_pTotalItem) return;
  const std::uint16_t extra = meta->values[2], result = meta->values[3];
  // An extra item equal to the result is not given, as the player would receive it twice.
  if (extra != result && !none(extra)) g_pTotalItem->GiveItem(static_cast<SymbolId>(extra));
  if (none(result)) return;
  g_pTotalItem->GiveItem(static_cast<SymbolId>(result));
  if (g_pCarryItem) {
    // Selecting and confirming makes the result the held item. It has to be in the bag by then, so
    // it is given first.
    g_pCarryItem->SelectByName(name(result));
    g_pCarryItem->ConfirmSelection();
    g_pCarryItem->MarkShownByName(name(result));
  }
}

void CItemScreen::Act() {
  Wait(4);
  // The flag is cleared first, so that 1 after the labels have run can only come from them.
  if (g_pFlag) g_pFlag->SetGlobal("$USEITEM_DONE", 0);
  const char* held = ItemKey(g_pCarryItem ? g_pCarryItem->HeldItem() : -1);
  const char* other = ItemKey(g_pCarryItem ? g_pCarryItem->GetSelected().item : -1);
  // No label is made from an item without a name.
  if (held[0] && held[1] && other[0] && other[1] && Meta()) {
    // The label is named after the held item and its partner. If that one does not exist, the pair
    // is tried the other way round, so a script needs to define a combination in one order only.
    Meta()->RunFormatted("@%M%s.%s", held, other + 1);
    if (!Meta()->labelFound) Meta()->RunFormatted("@%M%s.%s", other, held + 1);
  }
  // On failure state_ stays at the chosen partner, and the player can pick another one or cancel.
  if (!g_pFlag || g_pFlag->Get("$USEITEM_DONE", 0) == 0) {
    ScreenSound(":SE_SYS_NO_SELECT");
    return;
  }
  ScreenSound("SE_GEN_ITEM_GET");
  BarEnabled(0);
  Wait(1);
  if (g_pCarryItem) g_pCarryItem->ResetSlotMotions();
  plus_.disabled = 1;
  plus_.Show(false);
  // The old held item is let go before ApplyCombination, which may make the result the held one.
  // Clearing it later would drop the result again.
  if (g_pCarryItem && g_pCarryItem->GetHeld().slot >= 0) g_pCarryItem->ClearHeld();
  ApplyCombination();
  if (g_pCarryItem) g_pCarryItem->ReloadHeldIcon();
  marked_ = kNoSlot;
  PutAwayRoomWindows();
  // pending_ still has the old state, which makes Main call ShowDetail on its next pass.
  state_ = kBrowse;
}

// Leaves a started combination without using anything up: the selection is reverted, the slot
// motions are reset and the screen returns to browsing.
void CItemScreen::Cancel() {
  ScreenSound("SE_SYS_CANCEL");
  if (g_pCarryItem) g_pCarryItem->RevertSelection();
  plus_.disabled = 1;
  plus_.Show(false);
  if (g_pCarryItem) g_pCarryItem->ResetSlotMotions();
  marked_ = kNoSlot;
  state_ = kBrowse;
}

void CItemScreen::TurnHeld() {
  const std::int32_t item = g_pCarryItem ? g_pCarryItem->HeldItem() : -1;
  if (item < 0) return;
  bool turned = false;
  const bool left = PadState.leftX != 0.0f || PadState.leftY != 0.0f;
  // The left stick takes precedence and the right one counts only while the left rests. Full
  // deflection turns by 10 per pass, a drag by 1 per pixel.
  const float sx = left ? PadState.leftX : PadState.rightX, sy = left ? PadState.leftY : PadState.rightY;
  if (sx != 0.0f || sy != 0.0f) {
    turn_ = TurnItem(turn_, 10.0f * sx, 10.0f * sy);
    turned = true;
  }
  if (PadState.pointerX >= 0 && PadState.pointerY >= 0) {
    // The first pass of a touch just records the position, since there is no earlier point to
    // measure from.
    if (dragging_) {
      const std::int32_t dx = PadState.pointerX - dragX_, dy = PadState.pointerY - dragY_;
      if (dx != 0 || dy != 0) {
        turn_ = TurnItem(turn_, static_cast<float>(dx), static_cast<float>(dy));
        turned = true;
      }
      // A move of 4 pixels or more in a pass starts the fade of the name, so a slight tremble of
      // the finger does not hide it.
      if (std::abs(dx) > 3 || std::abs(dy) >= 4) nameFade_ = 1;
    }
    dragging_ = 1;
    dragX_ = PadState.pointerX;
    dragY_ = PadState.pointerY;
  } else {
    dragging_ = 0;
  }
  if (!turned) return;
  if (ItemEntry* e = g_pTotalItem ? g_pTotalItem->Entry(item) : nullptr) ItemTurnToTable(turn_, e->orientation);
  ItemTurnMatrix(turn_, matrix_);
  if (viewer_) viewer_->SetMatrix(matrix_);
}

// Handles presses on the item bar according to state_. It also paces the main loop: one frame
// without a hit, four after one.
void CItemScreen::Hover() {
  if (!g_pCarryItem) return;
  CCarryItem& bar = *g_pCarryItem;
  hovered_ = Autoplay() ? bar.RandomSlot() : bar.HitTest(PadState.pressX, PadState.pressY, PadState.repeat);
  if (hovered_.slot < 0) {
    if (nameFade_ && nameAlpha_ > 0.0f) {
      // The name fades by 0.1 per pass, about ten passes in all, and is held at 0.
      nameAlpha_ = nameAlpha_ > 0.1f ? nameAlpha_ - 0.1f : 0.0f;
      if (nameBox_) nameBox_->SetAlpha(nameAlpha_);
    }
    Wait(1);
    return;
  }
  const std::int32_t heldItem = bar.HeldItem();
  switch (state_) {
    case kBrowse:
      // Picking another item, or any item while none is held, makes it the held one. Picking the
      // held one again puts it away and stops the turning.
      if (hovered_.item != heldItem || bar.GetHeld().slot < 0) {
        bar.Select(hovered_);
        bar.ConfirmSelection();
        bar.ReloadHeldIcon();
      } else {
        bar.ClearHeld();
        turning_ = 0;
      }
      // Makes pending_ differ from state_, so that Main refreshes the detail although the state is
      // the same. This works as long as no state has the value 0.
      pending_ = 0;
      break;
    case kCombineStarted:
      // The held item cannot be its own partner, so a press on it has no effect here.
      if (hovered_.item != heldItem) {
        bar.Select(hovered_);
        bar.SetSlotMotion(hovered_, 2);
        marked_ = hovered_;
        state_ = kPartnerChosen;
      }
      break;
    case kPartnerChosen:
      if (hovered_.item != heldItem && hovered_.item != bar.GetSelected().item) {
        bar.Select(hovered_);
        // marked_ still names the previous partner. Its motion has to change before marked_ is
        // overwritten, or it would keep moving as if chosen.
        bar.SetSlotMotion(marked_, 3);
        bar.SetSlotMotion(hovered_, 2);
        marked_ = hovered_;
        pending_ = 0;
      }
      break;
    default:
      break;
  }
  Wait(4);
}

// Sets the screen up, runs the loop until the return button is used while browsing, and closes
// again. A nonzero itemGet adds the sound for a received item. The result is 0 in each case.
std::int32_t CItemScreen::Main(FrameFunction hook, std::int32_t itemGet, std::int32_t, std::int32_t) {
  hook_ = hook;
  g_open = this;
  SetStickDirections(false);
  PartDefaults& d = GetPartDefaults();
  d.layer = 8;
  d.layoutSpace = 0;
  d.group = "description";
  static const char* const kKeyHints[3][2] = {
      {"stmkey_tab", "stmkey_enter"}, {"stmpad_y", "stmpad_a"}, {"stmpad_ps4_sankaku", "stmpad_ps4_batu"}};
  // Selects the row of key pictures: 0 for the keyboard, 1 for a gamepad, 2 for a PS4 pad.
  const int option = !IsControlHintGamepad() ? 0 : IsControlHintPS4() ? 2 : 1;
  hints_[0].SetName("search", false);
  hints_[1].SetName("combine", false);
  hints_[2].SetName(kKeyHints[option][0], false);
  hints_[3].SetName(kKeyHints[option][1], false);
  // The hints were named under the group "description". The default changes here because the
  // remaining parts belong to "Item".
  d.group = "Item";
  Trace("ITEM_START", state_);

  state_ = pending_ = kBrowse;
  // The viewer in use before is remembered, so Close can put it back. If no new one can be made,
  // the old one stays in place.
  previousViewer_ = g_pItem3DView;
  viewer_ = TaggedHeapCreate<CItem3DView>("CItem3DView");
  if (viewer_) g_pItem3DView = viewer_;
  if (g_pCarryItem) {
    g_pCarryItem->RevertSelection();
    g_pCarryItem->ResetSlotMotions();
  }
  marked_ = kNoSlot;

  if (g_pRoomChara) {
    g_pRoomChara->ClearAll();
    g_pRoomChara->HideWindows(false, true);
  }
  if (GetSearchLinks().clearNovelPage) GetSearchLinks().clearNovelPage();
  if (g_pRuredGame) g_pRuredGame->SetPlayMode(0, 0, 0, 1);
  bg_.SetName("bg", false);
  return_.SetName("return", false);
  examines_.SetName("examines", false);
  action_.SetName("action", false);
  combine_.SetName("combine", false);
  cursor_.SetName("cursor", false);
  LogFile("load\n");
  if (g_pRoomSet1) g_pRoomSet1->ResetColor();
  BarEnabled(0);
  GetFrameModules().screens[kScreenItems] = this;
  Wait(1);
  if (IKanji* font = FontByName("kanji_big")) {
    nameBox_ = IText::Create();
    if (nameBox_) {
      const std::int32_t box[4] = {0, 420, 960, font->LineHeight()};
      nameBox_->Init(box, this, font, 0);
      if (CNode* root = GetRenderNodes().mainRoot) root->AddChild(nameBox_->GetNode());
    }
  }
  ShowDetail();
  // Set after the parts, the name box and the detail are ready, because from here on Draw uses
  // them.
  running_ = 1;
  turning_ = 1;
  BarEnabled(1);
  if (g_pRoomSet1) g_pRoomSet1->ResetColor();
  Wait(1);
  if (itemGet && g_pSound) {
    g_pSound->LoadSE("SE_GEN_ITEM_GET");
    ScreenSound("SE_GEN_ITEM_GET");
  }
  // Any value above 300 does: it makes the first InjectAutoPlay choose a pattern at once.
  if (Autoplay()) autoCounter_ = 0x3E7;

  for (;;) {
    if (state_ != pending_) {
      pending_ = state_;
      ShowDetail();
      continue;
    }
    if (g_pRoomSet1) g_pRoomSet1->RaiseLevel();
    if (Autoplay()) InjectAutoPlay();
    const std::uint32_t pressed = PadState.triggered;
    if (state_ == kBrowse && return_.Activate((pressed & kReturnBits) != 0, false)) {
      Trace("SEARCH", state_);
      break;
    }
    if (pressed || PadState.pointerX >= 0) hintsRequested_ = 0;
    const bool holding = g_pCarryItem && g_pCarryItem->GetHeld().slot >= 0;
    // Once a button has acted, the rest of the pass skips the remaining buttons and the turning,
    // so one press triggers one thing.
    bool toHover = false;
    if (state_ == kBrowse) {
      examines_.disabled = holding ? 0 : 1;
      if (examines_.Activate((pressed & kExamineBits) != 0, false)) {
        Trace("SHOW", state_);
        Examine();
        toHover = true;
      }
    } else {
      examines_.disabled = 1;
    }
    if (!toHover && state_ != kPartnerChosen) {
      // A combination needs a held item and at least one more in the bag.
      const bool can = state_ == kBrowse && holding && g_pCarryItem->Count() > 1;
      combine_.disabled = can ? 0 : 1;
      if (combine_.Activate((pressed & kPadY) != 0, false)) {
        Trace("USE", state_);
        ScreenSound("SE_SYS_DECISION");
        state_ = kCombineStarted;
        g_pCarryItem->SetSlotMotion(g_pCarryItem->GetHeld(), 1);
        plus_.SetName("plus", false);
        plus_.disabled = 0;
        toHover = true;
      }
    }
    if (!toHover) {
      if (state_ == kPartnerChosen && holding) {
        action_.Show(true);
        action_.disabled = 0;
        if (action_.Activate((pressed & kActionBits) != 0, false)) {
          Trace("ACTION", state_);
          Act();
        }
      } else {
        action_.disabled = 1;
        action_.Show(false);
      }
      if ((state_ == kCombineStarted || state_ == kPartnerChosen) &&
          return_.Activate((PadState.triggered & kReturnBits) != 0, false)) {
        Trace("CANCEL", state_);
        Cancel();
        toHover = true;
      }
    }
    if (!toHover) TurnHeld();
    Hover();
  }
  ScreenSound("SE_SYS_CANCEL");
  Trace("ITEM_IEND", state_);
  Close();
  SetStickDirections(true);
  g_open = nullptr;
  return 0;
}

void CItemScreen::Close() {
  PutAwayRoomWindows();
  LayerFadeOut(10, 15);
  PutAwayRoomWindows();
  Wait(1);
  if (nameBox_) nameBox_->Reset(1);
  // Draw stops here, before the viewer it updates is destroyed.
  running_ = 0;
  ClearBothSpriteManagers();
  if (viewer_) {
    // The shared pointer goes back to the earlier viewer first, so it does not point at a
    // destroyed one.
    g_pItem3DView = previousViewer_;
    TaggedHeapDestroy(viewer_, "CItem3DView");
    viewer_ = nullptr;
  }
  BarEnabled(0);
  if (g_pRoomSet1) g_pRoomSet1->ShowRoom();
  Wait(1);
  BarEnabled(1);
  Wait(1);
  if (g_pRoomSet1) g_pRoomSet1->RaiseLevel();
}

void CItemScreen::Draw() {
  if (!running_) return;
  // Repeated on each draw while an item can be turned, as TurnHeld needs analog stick values.
  if (turning_) SetStickDirections(false);
  bg_.Sync();
  for (ButtonPart* b : {&return_, &examines_, &combine_, &action_, &plus_, &cursor_}) b->Tick();
  if (viewer_) viewer_->Update(turning_);
  // The hints stay in place while requested. After a press they slide off by 13.33 pixels per draw
  // and are hidden past 200, after about fifteen draws.
  if (hintsRequested_) hintOffset_ = 0.0f;
  else if (hintOffset_ <= 200.0f) hintOffset_ += 13.333333f;
  for (SpritePart& h : hints_) {
    if (hintOffset_ <= 200.0f) {
      h.x = static_cast<std::int32_t>(hintOffset_);
      h.Show(true);
      h.Sync();
    } else {
      h.Show(false);
    }
  }
}

IGameScreen* CItemScreen::Create() { return TaggedHeapCreate<CItemScreen>("CItemScreen"); }

void CItemScreen::Destroy(IGameScreen* screen) { TaggedHeapDestroy(screen, "CItemScreen"); }

void InstallItemScreen() {
  // Makes the screen available under kTypeItem. The name matches the heap tag used by Create and
  // Destroy.
  ScreenFactoryFor(kTypeItem) = ScreenFactory{"CItemScreen", &CItemScreen::Create, &CItemScreen::Destroy};
}
