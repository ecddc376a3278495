/*
 * Runs the replay menu as a modal loop and, after a choice, the room's script. Main's outer loop
 * redraws a page; its inner loop handles one frame at a time, where Input moves cursor_ and
 * pageStart_ and the preview follows through shown_. Choose only records the result and ends the
 * loop, and Replay runs after the menu has been hidden. Draw, called through FrameStep, works from
 * the same fields while running_ is set.
 */
#include "game/screen/escape_screen.h"

#include <cstdio>
#include <cstring>

#include "dorvane/epu.h"
#include "framework/input/pad.h"
#include "framework/system/log.h"
#include "game/bg/bg.h"
#include "game/chara/room_chara.h"
#include "game/game/flag.h"
#include "game/game/item.h"
#include "game/game/meta.h"
#include "game/game/modules.h"
#include "game/game/room_set.h"
#include "game/game/scene.h"
#include "game/render/palette.h"
#include "game/render/render.h"
#include "game/save/save_slots.h"
#include "game/screen/logo_screen.h"
#include "game/screen/screen_sound.h"
#include "game/sound/sound.h"
#include "game/window/kanji.h"
#include "game/window/text.h"
#include "ruz/tagged_heap.h"

namespace {

const std::int32_t kRowY[kEscapeRows] = {0, 64, 128, 192, 256, 320};
constexpr std::uint32_t kRightMask = 0x44010;
constexpr std::uint32_t kLeftMask = 0x88020;
constexpr std::uint32_t kUpMask = 0x110040;
constexpr std::uint32_t kDownMask = 0x220080;
constexpr std::size_t kReplayLabelBytes = 96;

CMeta* Meta() { return static_cast<CMeta*>(g_pMeta); }

// A negative height stands for one line of the font. Returns null when the font or the text object
// is not to be had, so the callers test their boxes before use.
IText* MakeBox(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, CNode& parent) {
  IKanji* font = FontByName("kanji_menu");
  if (!font) return nullptr;
  IText* t = IText::Create();
  if (!t) return nullptr;
  const std::int32_t box[4] = {x, y, width, height < 0 ? font->LineHeight() : height};
  t->Init(box, nullptr, font, 0);
  t->SetVisible(1);
  if (CNode* node = t->GetNode()) parent.AddChild(node);
  return t;
}

}  // namespace

// With 8 rooms the page at 0 has 6 rows and the page at 6 has 2; a start past the end gives 0.
std::int32_t EscapeRowsOnPage(std::int32_t count, std::int32_t pageStart) {
  const std::int32_t left = count - pageStart;
  return left < 0 ? 0 : left < kEscapeRows ? left : kEscapeRows;
}

std::int32_t EscapeNextPage(std::int32_t count, std::int32_t pageStart) {
  return pageStart + kEscapeRows < count ? pageStart + kEscapeRows : 0;
}

// From the first page it wraps to the last page that holds a room: 8 rooms give 7 / 6 * 6 = 6, and
// 12 rooms give 11 / 6 * 6 = 6, not an empty page at 12.
std::int32_t EscapePreviousPage(std::int32_t count, std::int32_t pageStart) {
  if (pageStart > 0) return pageStart - kEscapeRows;
  return count > 0 ? (count - 1) / kEscapeRows * kEscapeRows : 0;
}

void ClampEscapePosition(std::int32_t count, std::int32_t& pageStart, std::int32_t& cursor) {
  if (pageStart < 0 || pageStart >= count) pageStart = 0;
  // Rounds down to the start of a page, which the paging functions rely on: 14 becomes 12.
  pageStart -= pageStart % kEscapeRows;
  const std::int32_t rows = EscapeRowsOnPage(count, pageStart);
  // The upper bound comes first: an empty list has 0 rows and gives -1 here, which the next line
  // lifts to 0.
  if (cursor > rows - 1) cursor = rows - 1;
  if (cursor < 0) cursor = 0;
}

CEscapeScreen::~CEscapeScreen() {
  // The entry is cleared only while it still names this screen, so one registered since then is
  // kept.
  if (GetFrameModules().screens[kScreenEscape] == this) GetFrameModules().screens[kScreenEscape] = nullptr;
  if (list_) IText::Destroy(list_);
  if (footerBox_) IText::Destroy(footerBox_);
  // node_ is a member, so it must leave its parent before its storage goes.
  if (node_.parent()) node_.parent()->RemoveChild(&node_);
}

bool CEscapeScreen::Cleared(std::int32_t entry) const {
  // The range test comes first, so callers may pass the entry of a row past the end or of an empty
  // list.
  return entry >= 0 && entry < Count() && AnySlotHasProgress(rooms_.Rooms()[entry].flag) != 0;
}

void CEscapeScreen::ShowPreview(FrameFunction hook, std::int32_t frames) {
  if (g_pEPU) g_pEPU->WaitIdle(hook);
  if (shown_ < 0 || shown_ >= Count() || !g_pBG) return;
  const EscapeRoom& room = rooms_.Rooms()[shown_];
  char name[kReplayLabelBytes * 2];
  if (Cleared(shown_)) {
    const int n = std::snprintf(name, sizeof name, "%s/%s", room.label, room.preview);
    // A name that does not fit is not used, and the picture shown before stays.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof name) return;
  } else {
    std::snprintf(name, sizeof name, "%s", room.locked);
  }
  g_pBG->Picture(9, name, 1, frames, 0, 0);
}

void CEscapeScreen::DrawList() {
  // Cleared once for the page, because the rows all write into this one box at different
  // positions.
  if (list_) list_->Clear();
  for (std::int32_t i = 0; i < kEscapeRows; ++i) {
    const std::int32_t e = pageStart_ + i;
    if (e >= Count()) {
      panels_[i].Show(false);
      continue;
    }
    panels_[i].SetNameAt("panel0", 0, kRowY[i], false);
    panels_[i].Show(true);
    if (Cleared(e) && list_) {
      const std::int32_t at[2] = {270, kRowY[i] + 98};
      list_->SetPosition(at);
      list_->SetText(rooms_.Rooms()[e].text, 0, -1, 1, 0);
    }
  }
}

void CEscapeScreen::DrawPageCounter() {
  // Adding 5 rounds the page total up: 8 rooms at page start 6 give "2/2".
  std::snprintf(footer_, sizeof footer_, "%d/%d", pageStart_ / kEscapeRows + 1, (Count() + 5) / kEscapeRows);
  if (!footerBox_) return;
  footerBox_->Clear();
  IKanji* font = FontByName("kanji_menu");
  const std::int32_t width = font ? font->TextWidth(footer_) : 0;
  // Centres the text on a width of 960: a text 60 wide starts at 450.
  const std::int32_t at[2] = {(960 - width) / 2, 4};
  footerBox_->SetPosition(at);
  footerBox_->SetText(footer_, 0, -1, 1, 0);
}

// Callers test Cleared first, which also proves that entry is a valid index.
void CEscapeScreen::Choose(std::int32_t entry) {
  ScreenSound("SE_SYS_DECISION");
  if (g_pFlag) g_pFlag->Set(rooms_.Rooms()[entry].flag, 2);
  result_ = 2;
  done_ = 1;
}

// The first match wins, in the order panels, return, paging, up and down. Cursor moves answer 0,
// since Main notices them by comparing with shown_.
int CEscapeScreen::Input() {
  const PadStateRecord& pad = PadState;
  for (std::int32_t i = 0; i < kEscapeRows; ++i) {
    if (!panels_[i].HitTest(false, false)) continue;
    // The first hit on a row only selects it; a hit on the row already selected starts the replay
    // if the room is cleared.
    const bool again = i == cursor_;
    cursor_ = i;
    if (again && Cleared(pageStart_ + i)) {
      Choose(pageStart_ + i);
      return 2;
    }
    ScreenSound(":SE_SYS_CURSOR");
    return 0;
  }
  if (return_.HitTest((pad.triggered & 0x202) != 0, false)) {
    return_.flash = 10;
    if (return_.enabled) {
      ScreenSound("SE_SYS_CANCEL");
      result_ = 0;
      done_ = 1;
      return 2;
    }
    ScreenSound("SE_SYS_NO_SELECT");
    return 0;
  }
  const bool right = right_.HitTest((pad.repeat & kRightMask) != 0, false);
  const bool left = !right && left_.HitTest((pad.repeat & kLeftMask) != 0, false);
  if (right || left) {
    (right ? right_ : left_).flash = 10;
    ScreenSound(":SE_SYS_CURSOR");
    pageStart_ = right ? EscapeNextPage(Count(), pageStart_) : EscapePreviousPage(Count(), pageStart_);
    rows_ = EscapeRowsOnPage(Count(), pageStart_);
    // The new page may be shorter: with 8 rooms, going right from row 4 of the first page leaves 2
    // rows, so the cursor drops to row 1.
    if (cursor_ > rows_ - 1) cursor_ = rows_ > 0 ? rows_ - 1 : 0;
    DrawPageCounter();
    return 1;
  }
  // An empty page counts as one row, so that wrapping upwards gives 0 and not -1.
  const std::int32_t rows = rows_ > 0 ? rows_ : 1;
  if (pad.repeat & kUpMask) {
    ScreenSound(":SE_SYS_CURSOR");
    cursor_ = cursor_ == 0 ? rows - 1 : cursor_ - 1;
  } else if (pad.repeat & kDownMask) {
    ScreenSound(":SE_SYS_CURSOR");
    cursor_ = cursor_ >= rows - 1 ? 0 : cursor_ + 1;
  }
  return 0;
}

void CEscapeScreen::Replay(FrameFunction hook) {
  if (g_pEPU) g_pEPU->WaitIdle(hook);
  WaitFrame(hook, 16);
  const EscapeRoom& room = rooms_.Rooms()[shown_];
  char label[kReplayLabelBytes];
  const int n = std::snprintf(label, sizeof label, "~Memory.%s", room.label);
  // Tested before a context is suspended or a flag changed, so this return has nothing to restore.
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof label) {
    LogPrint("Replay label too long: %s\n", room.label);
    return;
  }
  if (g_pEPU) {
    g_pEPU->SuspendContext();
    g_pEPU->LoadScriptByName("~Memory");
  }
  if (g_pFlag) {
    g_pFlag->Set("$MEMORY_CALL", 1);
    // The snapshot must come before ClearLocal, or the flags cleared for the replay could not be
    // brought back afterwards.
    g_pFlag->Snapshot();
    g_pFlag->ClearLocal();
  }
  if (g_pRoomSet1) g_pRoomSet1->Reset(0);
  if (g_pRoomSet2) g_pRoomSet2->Reset(1);
  if (g_pRoomChara) g_pRoomChara->ClearAll();
  if (g_pScene) g_pScene->Clear();
  if (g_pCarryItem) g_pCarryItem->Clear();
  if (g_pPalette) {
    g_pPalette->SetEnabled(8, 1);
    g_pPalette->SetEnabled(9, 1);
  }
  ClearBothSpriteManagers();
  if (g_pBG) g_pBG->Fill(8, 0, 0, 0, 0);
  if (g_pRoomSet1) g_pRoomSet1->RaiseLevel();
  if (g_pRoomSet2) g_pRoomSet2->RaiseLevelAny();
  if (g_pRuredGame) g_pRuredGame->SetPlayMode(0, 0, 0, 1);
  if (g_pEPU) {
    g_pEPU->Run(label, 2, 0, hook);
    g_pEPU->RestoreContext();
  }
  if (g_pFlag) {
    g_pFlag->RestoreSnapshot();
    // The snapshot was taken with this flag already at 1, so it has to be reset after the restore,
    // not before.
    g_pFlag->Set("$MEMORY_CALL", 0);
  }
  ClearBothSpriteManagers();
  if (g_pRoomSet1) g_pRoomSet1->SetBright(0);
  if (g_pRoomSet2) g_pRoomSet2->SetBright(0);
  if (g_pRender) g_pRender->ResetPictureLayers();
}

std::int32_t CEscapeScreen::Main(FrameFunction hook, std::int32_t, std::int32_t, std::int32_t) {
  PartDefaults& d = GetPartDefaults();
  d.group = "escape";
  d.layer = 8;
  d.layoutSpace = 0;
  rooms_.Load("etc/room.dat");
  if (CNode* root = GetRenderNodes().mainRoot) root->AddChild(&node_);
  GetFrameModules().screens[kScreenEscape] = this;
  if (g_pRender) g_pRender->ResetBackgroundLayers();
  result_ = 0;
  if (Meta()) {
    cursor_ = Meta()->escape[0];
    pageStart_ = Meta()->escape[1];
  }
  // Stored values from an older list (or a damaged save) are clamped.
  ClampEscapePosition(Count(), pageStart_, cursor_);
  shown_ = -1;
  list_ = MakeBox(0, 0, 960, 544, node_);
  footerBox_ = MakeBox(0, 480, 960, -1, node_);
  // Set together with the first preview, so the loop does not load the same picture again on its
  // first frame.
  shown_ = pageStart_ + cursor_;
  ShowPreview(hook, 0);
  background_.SetName("bg", false);
  cursorPart_.SetName("cursor", false);
  right_.SetName("right", false);
  left_.SetName("left", false);
  return_.SetName("return", false);
  return_.icon.Set("key_b", 16, 64);
  padOnly_.Show(true);
  running_ = 1;
  RaiseRoomLevels(10);
  done_ = 0;
  frames_ = 0;
  while (!done_) {
    DrawList();
    rows_ = EscapeRowsOnPage(Count(), pageStart_);
    if (cursor_ > rows_ - 1) cursor_ = rows_ > 0 ? rows_ - 1 : 0;
    DrawPageCounter();
    for (;;) {
      int step = 0;
      // Input is ignored for the first 30 frames. The counter is not reset on a page change, so
      // this wait happens once per opening.
      if (frames_ < 30) ++frames_;
      else step = Input();
      // Runs after Input and before the confirm test, so a confirm acts on the entry the cursor
      // has just reached. A page turn counts as a change even when the row stays: row 1 goes from
      // entry 1 to entry 7.
      if (pageStart_ + cursor_ != shown_) {
        if (g_pRoomSet2) g_pRoomSet2->RaiseLevel();
        shown_ = pageStart_ + cursor_;
        ShowPreview(hook, 5);
      }
      if (step == 0 && frames_ >= 30 && padOnly_.HitTest((PadState.triggered & 0x401) != 0, false)) {
        padOnly_.flash = 10;
        if (Cleared(shown_)) {
          Choose(shown_);
          step = 2;
        }
      }
      if (step == 2) break;
      WaitFrame(hook, 16);
      // A page change first waits out its frame, then returns to the outer loop to redraw; step 2
      // leaves without waiting, as done_ is set.
      if (step == 1) break;
    }
  }
  LayerFadeOut(10, 15);
  if (list_) list_->Reset(1);
  if (footerBox_) footerBox_->Reset(1);
  ClearBothSpriteManagers();
  // The screen stays registered for frame steps until it is destroyed, so this is what stops Draw
  // from syncing the parts during the replay.
  running_ = 0;
  node_.visible = 0;
  // The parts hang on the main screen's root, not under the screen node:
  // the replay's room would show under the list's band and panels.
  SpritePart* const parts[] = {&background_, &cursorPart_, &right_, &left_, &return_, &padOnly_};
  for (SpritePart* p : parts) p->Hide();
  for (SpritePart& p : panels_) p.Hide();
  if (result_ == 2) Replay(hook);
  // Written after the replay, so the menu's position stands whatever the script did to these
  // values.
  if (Meta()) {
    Meta()->escape[0] = cursor_;
    Meta()->escape[1] = pageStart_;
  }
  return result_;
}

void CEscapeScreen::Draw() {
  if (!running_) return;
  background_.Sync();
  cursorPart_.x = 0;
  // An index outside the rows falls back to row 0; row 2 gives y = 129.
  cursorPart_.y = kRowY[cursor_ >= 0 && cursor_ < kEscapeRows ? cursor_ : 0] + 1;
  cursorPart_.Sync();
  for (ButtonPart* p : {&right_, &left_}) {
    // Counts down once per Draw, so the 10 set by Input lasts ten draws.
    if (p->flash > 0) --p->flash;
    p->Sync();
  }
  return_.Sync();
  for (SpritePart& p : panels_) p.Sync();
}

IGameScreen* CEscapeScreen::Create() { return TaggedHeapCreate<CEscapeScreen>("CEscapeScreen"); }

void CEscapeScreen::Destroy(IGameScreen* screen) { TaggedHeapDestroy(screen, "CEscapeScreen"); }
