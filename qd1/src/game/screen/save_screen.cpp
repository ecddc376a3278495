/*
 * Runs the slot dialogues as blocking code: Main sets up the pictures, picks an operation by kind,
 * and the operations wait frame by frame through hook_ until the player answers. Meanwhile the
 * draw step opened by Main calls Draw, which puts on the sprites the hidden flags and alphas that
 * the dialogue code sets. SlotList is the shared picker and leaves its choice as the current slot,
 * which the operation then reads, erases or writes. An operation that writes must note the current
 * slot before SlotList, because WriteChosenSlot goes back to it on failure.
 */
#include "game/screen/save_screen.h"

#include <cstdio>
#include <cstring>

#include "dorvane/epu.h"
#include "framework/app/options.h"
#include "framework/input/pad.h"
#include "framework/system/log.h"
#include "game/game/flag.h"
#include "game/game/meta.h"
#include "game/game/modules.h"
#include "game/novel/novel_view.h"
#include "game/render/render.h"
#include "game/save/save_slots.h"
#include "game/screen/logo_screen.h"
#include "game/screen/save_list.h"
#include "game/screen/screen_sound.h"
#include "game/screen/yes_no.h"
#include "game/sound/sound.h"
#include "game/window/kanji.h"
#include "game/window/text.h"
#include "ruz/tagged_heap.h"

namespace {

constexpr std::uint32_t kLeftBits = kPadLeft | kPadLeftStickLeft | kPadRightStickLeft;
constexpr std::uint32_t kRightBits = kPadRight | kPadLeftStickRight | kPadRightStickRight;

// Can be null, so callers test the result before using it.
CMeta* Meta() { return static_cast<CMeta*>(g_pMeta); }

void SetFlag(const char* name, std::int32_t value) {
  if (g_pFlag) g_pFlag->Set(name, value);
}

void SetNewGameTitles() {
  if (Meta()) Meta()->SetHeaderTexts(kNewGamePlaceKey, "NONE");
}

// The caller owns the window and gives it back through DropWindow. The height follows the font:
// with a line height of 32, two lines give 32 * 2 + 10 = 74. Null when the font or the text object
// cannot be had, so Refresh tries again at its next call.
IText* MakeWindow(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t lines) {
  IKanji* font = FontByName("kanji");
  if (!font) return nullptr;
  IText* t = IText::Create();
  if (!t) return nullptr;
  const std::int32_t box[4] = {x, y, width, font->LineHeight() * lines + 10};
  t->Init(box, nullptr, font, 0);
  t->SetVisible(1);
  return t;
}

void Print(IText* t, const char* text, std::int32_t x, std::int32_t y) {
  t->SetX(x);
  t->SetY(y);
  t->SetText(text, 0, -1, 1, 0);
}

// Takes the pointer by reference and nulls it, so a second drop does nothing: Main drops both
// windows and the destructor drops them again.
void DropWindow(IText*& t) {
  if (t) IText::Destroy(t);
  t = nullptr;
}

// The pad state after a wait: nothing pressed, held or clicked.
void ClearPad() {
  PadState.triggered = PadState.repeat = PadState.held = 0;
  PadState.wasPressed = 0;
  // -1 means no click, since HitTest wants both values at 0 or above. The pointer position is left
  // alone, so a finger or button still down is seen by the next reader.
  PadState.pressX = PadState.pressY = -1;
}

}  // namespace

void PlayNotice() {
  if (!g_pSound) return;
  g_pSound->LoadSE("SE_GEN_NOTICE");
  ScreenSound("SE_GEN_NOTICE");
}

// Input is tested after each waited frame, so a limit of 0 returns without waiting and 300 gives
// up after 300 frames.
void WaitAnyInput(FrameFunction hook, std::int32_t maxFrames) {
  for (std::int32_t i = 0; maxFrames < 0 || i < maxFrames; ++i) {
    WaitFrame(hook, 0);
    if (AnyInputPressed()) return;
  }
}

CSaveScreen::~CSaveScreen() {
  DropWindow(info_);
  DropWindow(number_);
}

// Naming copies the shared defaults into a part, so d.group has to be set before each batch of
// names. The defaults are not put back at the end; they stay on layer 8 and group "save".
void CSaveScreen::NameParts() {
  PartDefaults& d = GetPartDefaults();
  d.layer = 8;
  d.layoutSpace = 0;
  d.group = "save";
  // The pictures hang under the group node on the drawn screen.
  if (!group_.parent() && GetRenderNodes().mainRoot) GetRenderNodes().mainRoot->AddChild(&group_);
  // Parts put under the group here keep that parent: the first Sync attaches only sprites that
  // have none.
  group_.AddChild(&background_.sprite);
  background_.SetName("bg_main", false);
  char name[32];
  for (int i = 0; i < 6; ++i) {
    group_.AddChild(&icons_[i].sprite);
    std::snprintf(name, sizeof name, "icon_clear%02d", i);
    // The six icons stand in a row 106 apart, from x = 163 to x = 693.
    icons_[i].SetNameAt(name, 163 + 106 * i, 36, false);
    icons_[i].hidden = 1;  // until a slot is shown
  }
  for (int i = 0; i < kProgressPictures; ++i) {
    group_.AddChild(&progress_[i].sprite);
    std::snprintf(name, sizeof name, "save_move_%02d", i);
    progress_[i].SetNameAt(name, 232, 168, false);
    // Loads the picture now, as Draw never syncs these parts. Refresh also makes the sprite
    // visible, so Hide has to come after it.
    progress_[i].Refresh();
    progress_[i].hidden = 1;
    progress_[i].Hide();
  }
  screen_.AttachScreen(0xFF000000u);
  screen_.drawOrder = 1300;
  screen_.visible = 0;
  if (!screen_.parent() && GetRenderNodes().mainRoot) GetRenderNodes().mainRoot->AddChild(&screen_);
  // SlotList picks a plate by its index here: 0 load, 1 save, 2 delete.
  const char* const plates[3] = {"stm_sc_load", "stm_sc_save", "stm_sc_delete"};
  for (int i = 0; i < 3; ++i) {
    plates_[i].SetNameAt(plates[i], 0, 0, false);
    plates_[i].sprite.drawOrder = 301;
    plates_[i].hidden = 1;
  }
  d.group = "room";
  // Even indexes point left and odd ones right; adding 2 to an arrow's index gives its pressed
  // look, which starts hidden.
  const char* const arrows[4] = {"esclape_left", "esclape_right", "esclape_left_p", "esclape_right_p"};
  for (int i = 0; i < 4; ++i) {
    arrows_[i].SetNameAt(arrows[i], i % 2 ? 900 : 20, 200, false);
    arrows_[i].hidden = i >= 2;
  }
  d.group = "novel";
  back_.SetNameAt("back", 0, 0, false);
  back_.sprite.drawOrder = 302;
  back_.icon.Set("key_b", 928, 457);
  back_.icon.sprite.drawOrder = 303;
  d.group = "save";
}

// The message is still open on return; the caller closes it, shows another over it or leaves it to
// the end of Main.
void CSaveScreen::Say(const char* key) {
  message_.ShowMessage(key);
  WaitAnyInput(hook_, 300);
}

void CSaveScreen::CloseMessage() {
  WaitFrames(hook_, 10, 0);
  message_.Close();
}

// Brings everything that depends on shown_ up to date. Callers pass live = false while a message
// or question has the input, which dims both arrows. The two windows are made at the first call
// and reused until Main drops them.
void CSaveScreen::Refresh(std::int32_t mode, bool live) {
  IKanji* font = FontByName("kanji");
  if (!number_) number_ = MakeWindow(32, 496, 128, 1);
  if (number_) {
    char text[16];
    // Slots count from 0 inside and from 1 on the screen, so slot 4 reads "05".
    std::snprintf(text, sizeof text, "%02d/%02d", shown_ + 1, kSaveSlots);
    number_->Clear();
    Print(number_, text, 0, 0);
  }
  for (int i = 0; i < 2; ++i) {
    const float a = SaveListArrowAlpha(mode, shown_, i == 0 ? -1 : 1, live);
    // The pressed look gets the same alpha as the normal one, so swapping them does not change the
    // brightness. 0.5 becomes 127.
    arrows_[i].alpha = arrows_[i + 2].alpha = static_cast<std::int32_t>(a * 255.0f);
  }
  if (!info_) info_ = MakeWindow(g_TextLanguage == 1 ? 660 : 600, 400, 960, 2);
  // Starts zeroed, so a slot without data hides all six icons.
  std::uint8_t endings[kEndingFlags] = {};
  const bool used = IsSlotUsed(shown_);
  if (used) GetSlotEndings(shown_, endings);
  for (int i = 0; i < 6; ++i) icons_[i].hidden = endings[i] ? 0 : 1;
  if (!info_ || !font) return;
  info_->Clear();
  if (!used) {
    Print(info_, "No Data", 0, 19);
    return;
  }
  char text1[kHeaderTextBytes], text2[kHeaderTextBytes];
  GetSlotHeaderText1(shown_, text1);
  GetSlotHeaderText2(shown_, text2);
  // A first text of "NONE" stands for no text: the second then sits alone at 19, between the two
  // rows at 0 and 32.
  if (std::strcmp(text1, "NONE") == 0) {
    Print(info_, text2, 0, 19);
  } else {
    Print(info_, text2, 0, 0);
    Print(info_, text1, 0, 32);
  }
}

// First the header message waits for any input, then the list goes live and loops until a slot is
// confirmed or the player backs out. Only a confirmed choice changes the current slot; browsing
// moves shown_ alone. It opens on the current slot, or on slot 0 when there is none.
std::int32_t CSaveScreen::SlotList(std::int32_t mode) {
  const SaveListKeys& keys = KeysOfList(mode);
  shown_ = GetCurrentSlot() >= 0 ? GetCurrentSlot() : 0;
  Refresh(mode, false);
  message_.ShowMessage(keys.header);
  do WaitFrame(hook_, 0);
  while (!AnyInputPressed());
  // Drops the press that dismissed the header, so that it is not left over for the list.
  ClearPad();
  message_.Close();
  Refresh(mode, true);
  plate_ = mode == kListLoad ? 0 : mode == kListDelete ? 2 : 1;
  plates_[plate_].hidden = 0;
  // Frames to pass before a pointer press counts as choosing the slot. It keeps a press meant for
  // an arrow from also opening the question; the pad's A button does not wait for it.
  std::int32_t lockout = 15;
  for (;;) {
    WaitFrame(hook_, 0);
    const PadStateRecord& pad = PadState;
    // 0: no arrow was used; 1: the list moved; -1: an arrow was used but leads nowhere. With -1
    // the rest of the frame is skipped, so that press cannot cancel or choose.
    std::int32_t moved = 0;
    for (int dir = 0; dir < 2 && !moved; ++dir) {
      const std::uint32_t bits = dir == 0 ? kLeftBits : kRightBits;
      if (!arrows_[dir].HitTest((pad.repeat & bits) != 0, false)) continue;
      const std::int32_t target = SaveListTarget(mode, shown_, dir == 0 ? -1 : 1);
      moved = -1;
      if (target < 0) {
        ScreenSound(":SE_SYS_NO_SELECT");
        lockout = 15;
        break;
      }
      shown_ = target;
      ScreenSound(":SE_SYS_CURSOR");
      arrows_[dir].hidden = 1;
      arrows_[dir + 2].hidden = 0;
      moved = 1;
    }
    if (moved == 0) {
      // The back button answers to these pad bits or to a click on its own areas.
      const bool forced = (pad.triggered & (kPadB | kPadL)) != 0;
      if (back_.Activate(forced, false)) {
        plates_[plate_].hidden = 1;
        ScreenSound("SE_SYS_CANCEL");
        return 0;
      }
      const bool mouse = pad.pointerX >= 0 && lockout <= 0;
      if ((pad.repeat & kPadA) || mouse) {
        plates_[plate_].hidden = 1;
        ScreenSound(":SE_SYS_DECISION");
        // Dims the arrows while the question has the input.
        Refresh(mode, false);
        message_.ShowMessage(keys.confirmation);
        // The click that chose the slot must not also answer the question.
        PadState.pressX = PadState.pressY = -1;
        const std::int32_t answer = AskYesNo(hook_, 1);
        message_.Close();
        // 0 is yes. Any other answer goes back to the live list on the same slot.
        if (answer == 0) {
          SetCurrentSlot(shown_);
          return 1;
        }
        Refresh(mode, true);
        plates_[plate_].hidden = 0;
      }
      // The arrows return to their normal look only once A and the pointer are both up, and
      // lockout counts down only in such frames. After a move it therefore takes 15 quiet frames
      // before a pointer press can choose.
      if (!(pad.held & kPadA) && pad.pointerX < 0) {
        for (int i = 0; i < 2; ++i) {
          arrows_[i].hidden = 0;
          arrows_[i + 2].hidden = 1;
        }
        --lockout;
      }
    } else if (moved > 0) {
      Refresh(mode, true);
      message_.Close();
      lockout = 15;
    }
  }
}

// Expects SlotList to have made the chosen slot current, and `previous` to be the slot from before
// that. The slot is made current again between BeginSlotWrite and CommitCurrent, which takes no
// slot of its own. On failure the begun write is undone and `previous` is current again, which may
// be negative for none.
bool CSaveScreen::WriteChosenSlot(int previous) {
  const int slot = GetCurrentSlot();
  BeginSlotWrite(slot);
  SetCurrentSlot(slot);
  if (CommitCurrent()) return true;
  UndoSlotWrite();
  SetCurrentSlot(previous);
  return false;
}

// Returns 0 to go on playing and 2 when the player ends the game. The end question is asked in
// either case; a cancelled list and a failed write both leave `saved` false and so share
// "END_GAME2".
std::int32_t CSaveScreen::SaveFromGame() {
  const int previous = GetCurrentSlot();
  bool saved = false;
  if (SlotList(kListSave)) {
    saved = WriteChosenSlot(previous);
    CloseMessage();
    Refresh(kListSave, true);
    PlayNotice();
    if (!saved) Refresh(kListSave, true);
    Say(saved ? "SAVE_COMPLETE" : "SAVE_FAIL");
  }
  WaitFrames(hook_, 10, 0);
  message_.ShowMessage(saved ? "END_GAME1" : "END_GAME2");
  const std::int32_t answer = AskEndGame(hook_, 1);
  message_.Close();
  if (answer != 0) return 0;
  if (Meta()) Meta()->SetAbort(1);
  SetFlag("$RESTART_A01", 0);
  SetFlag("$GAME_SKIP_FIRST", 0);
  return 2;
}

// Goes on until the player cancels or no used slot is left. With slots 2 and 5 used and 5 current,
// erasing 5 makes the next pass open on 2; a cancel then stays on 2, because 5 no longer holds
// data to return to.
std::int32_t CSaveScreen::Delete() {
  const int before = GetCurrentSlot();
  for (;;) {
    // The delete list steps over slots without data, so it has to open on a used one.
    if (!IsSlotUsed(GetCurrentSlot())) {
      const int lowest = FindSlot(0, 0);
      if (lowest < 0) break;
      SetCurrentSlot(lowest);
    }
    if (!SlotList(kListDelete)) break;
    if (EraseCurrent()) {
      CloseMessage();
      PlayNotice();
      if (FindSlot(0, 0) < 0) {
        Say("DELETE_ALL_DONE");
        break;
      }
      Say("DELETE_DONE");
    } else {
      CloseMessage();
      PlayNotice();
      Say("DELETE_FAIL");
    }
  }
  if (before >= 0 && IsSlotUsed(before)) SetCurrentSlot(before);
  return 0;
}

// Returns 1 when there is nothing to load or the list was cancelled, and 0 when the chosen slot
// could not be read. If the current slot has no data, the list opens on the highest used one.
std::int32_t CSaveScreen::Continue() {
  if (!IsSlotUsed(GetCurrentSlot())) {
    const int highest = FindSlot(kSaveSlots - 1, 1);
    if (highest < 0) return 1;
    SetCurrentSlot(highest);
  }
  if (!SlotList(kListLoad)) return 1;
  if (!ReadCurrentSlot()) {
    Say("CONTINUE_CANCEL");
    return 0;
  }
  if (Meta()) {
    char text1[kHeaderTextBytes], text2[kHeaderTextBytes];
    GetSlotHeaderText1(GetCurrentSlot(), text1);
    GetSlotHeaderText2(GetCurrentSlot(), text2);
    // Copies the whole buffers, so header1 and header2 must each hold at least kHeaderTextBytes.
    std::memcpy(Meta()->header1, text1, sizeof text1);
    std::memcpy(Meta()->header2, text2, sizeof text2);
  }
  CloseMessage();
  Refresh(kListLoad, true);
  PlayNotice();
  Say("CONTINUE2");
  LayerFadeOut(10, 15);
  // Control does not come back from here, so no result follows.
  RestartWithCurrentSlot();
}

// Returns 0 when a new game may begin and 1 when it was given up or could not be written. Whether
// any used slot exists is settled first: it picks the list mode, how far the flags are cleared,
// and whether starting without a slot is offered.
std::int32_t CSaveScreen::NewGame() {
  SetFlag("$SECOND_SAVEDATA", 0);
  const bool anyValid = FindSlot(0, 0) >= 0;
  const int previous = GetCurrentSlot();
  if (!anyValid) SetCurrentSlot(0);
  // Called only after a slot is chosen or the start without one is confirmed, so backing out
  // leaves the flags and read marks as they were.
  const auto clearFlags = [anyValid] {
    // A new game starts with no text read and no choice taken.
    if (g_pNovelView) g_pNovelView->ClearReadMarks();
    if (!g_pFlag) return;
    if (anyValid) g_pFlag->ClearGlobal();
    else g_pFlag->ClearAll();
  };
  if (SlotList(anyValid ? kListNew : kListNewNoData)) {
    clearFlags();
    // The game is stored inside the call that opened this screen: the
    // interpreter's saving flag in the image skips that call when the slot
    // is continued.
    if (g_pEPU) g_pEPU->SetSkipCall(1);
    SetNewGameTitles();
    // Has to follow the clearing and the new titles, as the record is filled here and written just
    // below.
    Store(GetSlotRecord(GetCurrentSlot()));
    const bool written = WriteChosenSlot(previous);
    // Reset whether or not the write worked; it is meant for the stored image only.
    if (g_pEPU) g_pEPU->SetSkipCall(0);
    if (written) {
      CloseMessage();
      Refresh(kListNew, true);
      PlayNotice();
      Say("START_CREATE");
      return 0;
    }
    if (anyValid) SetFlag("$SECOND_SAVEDATA", 1);
    message_.Close();
    PlayNotice();
    Refresh(kListNew, true);
    Say("SAVE_FAIL_CREATE");
    return 1;
  }
  // Without any used slot, cancelling the list gives up the new game; otherwise the player may
  // still start without storing.
  if (!anyValid) return 1;
  SetFlag("$SECOND_SAVEDATA", 1);
  message_.ShowMessage("START_NOCREATE1");
  const std::int32_t answer = AskYesNo(hook_, 0);
  CloseMessage();
  if (answer != 0) return 1;
  clearFlags();
  Say("START_NOCREATE2");
  if (Meta()) Meta()->run[kRunSaved] = 0;
  return 0;
}

std::int32_t CSaveScreen::EndingSave() {
  const int previous = GetCurrentSlot();
  if (!SlotList(kListEndingSave)) {
    CloseMessage();
    PlayNotice();
    Say("ENDING_SAVE4");
    return 0;
  }
  if (WriteChosenSlot(previous)) {
    CloseMessage();
    Refresh(kListEndingSave, true);
    PlayNotice();
    Say("ENDING_SAVE3");
  } else {
    message_.Close();
    PlayNotice();
    Say("SAVE_FAIL");
  }
  return 0;
}

// The draw step opens first, so Draw may already run during the fade and setup; active_ stays 0
// until NameParts is done to keep it from syncing unnamed parts.
std::int32_t CSaveScreen::Main(FrameFunction hook, std::int32_t kind, std::int32_t, std::int32_t) {
  drawStep_.Open();
  hook_ = hook;
  if (kind == 4) SetNewGameTitles();
  active_ = 0;
  LayerFadeOut(10, 15);
  if (g_pRender) {
    g_pRender->SaveLayerState(0);
    g_pRender->ResetBackgroundLayers();
    const std::int32_t handlers[4] = {1, 62, 12, 4};
    g_pRender->SetLayerHandlers(9, handlers);
    g_pRender->ClearLayerMode(8);
    g_pRender->ClearLayerMode(9);
  }
  WaitFrame(hook, 0);
  NameParts();
  RaiseRoomLevels(10);
  active_ = 1;
  // A damaged slot file found by a read since the last report, whichever
  // slot it is: the lists count it as empty, so without the message the
  // save would vanish unexplained (and a new game could be put over it).
  bool damaged = false;
  for (const SaveSlotRecord& r : SaveSlots().records) damaged = damaged || r.corrupt != 0;
  if (damaged) {
    Say("DATA_CORRUPT");
    // Cleared in all records, so one message covers several damaged slots and the next visit is
    // silent unless a read marks one again.
    for (SaveSlotRecord& r : SaveSlots().records) r.corrupt = 0;
    message_.Close();
  }
  std::int32_t result = 0;
  switch (kind) {
    case 0: result = SaveFromGame(); break;
    case 1: Say("START_CREATE_FIRST"); break;
    case 2: result = Delete(); break;
    case 3: result = Continue(); break;
    case 4: result = NewGame(); break;
    case 5: result = EndingSave(); break;
    case 6:
      // The end of the run: the message stays until the window closes.
      message_.ShowMessage("CARD_CORRUPT");
      for (;;) WaitFrame(hook, 0);
    // A kind without a message falls through to the closing steps with result 0.
    default:
      if (const char* key = SaveScreenMessageOfKind(kind)) Say(key);
      break;
  }
  LayerFadeOut(10, 15);
  active_ = 0;
  message_.Close();
  DropWindow(number_);
  DropWindow(info_);
  if (GetDirectorLinks().showNovelWindow) GetDirectorLinks().showNovelWindow(1);
  return result;
}

// The progress pictures are hidden even while the screen is inactive. The back button gets Tick
// instead of Sync, because its pressed look has to run out.
void CSaveScreen::Draw() {
  for (SpritePart& p : progress_) p.Hide();
  if (!active_) return;
  background_.Sync();
  for (SpritePart& icon : icons_) icon.Sync();
  for (SpritePart& arrow : arrows_) arrow.Sync();
  for (SpritePart& plate : plates_) plate.Sync();
  back_.Tick();
}

IGameScreen* CSaveScreen::Create() { return TaggedHeapCreate<CSaveScreen>("CSaveScreen"); }

void CSaveScreen::Destroy(IGameScreen* screen) { TaggedHeapDestroy(screen, "CSaveScreen"); }
