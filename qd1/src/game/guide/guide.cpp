/*
 * Turns pad, key and pointer input into presses of on-screen parts, and places and shows those
 * parts from the saved block and the live game state. Draw first hides the novel and room parts
 * and then ticks the ones whose conditions hold, so visibility is decided anew in each enabled
 * frame. Menu holds its caller in a loop that waits a frame per pass, while Draw places the
 * entries from the slide, menuCursor and menuOpen values that loop writes. The part defaults are
 * shared with other code, so functions that change them to name parts put the old values back.
 */
#include "game/guide/guide.h"

#include <cstdio>
#include <cstring>

#include "framework/display/display_settings.h"
#include "framework/input/pad.h"
#include "dorvane/flash.h"
#include "framework/system/log.h"
#include "game/chara/room_chara.h"
#include "game/game/director.h"
#include "game/game/flag.h"
#include "game/game/item.h"
#include "game/game/meta.h"
#include "game/game/module_pointers.h"
#include "game/novel/debug.h"
#include "game/novel/question.h"
#include "game/render/render.h"
#include "game/save/save_cursor.h"
#include "game/save/save_slots.h"
#include "game/save/system_options.h"
#include "game/sound/sound.h"
#include "ruz/tagged_heap.h"

namespace {

constexpr std::uint32_t kPadBack = kPadSelect;
// The map entry's bit in the pressed mask; PollRoomBar both tests it and sets it.
constexpr std::uint32_t kPadMapBit = 0x1000;
constexpr std::uint32_t kRepeatRight = kPadRight | kPadLeftStickRight | kPadRightStickRight;
constexpr std::uint32_t kRepeatLeft = kPadLeft | kPadLeftStickLeft | kPadRightStickLeft;
// The buttons a room entry stands for: down, up, left, right, item, menu, map.
const std::uint32_t kRoomButtons[kRoomEntries] = {kPadB, kPadUp, kPadL, kPadR, kPadY, kPadBack, kPadMapBit, 0};

struct PlacedPart {
  const char* name;
  std::int32_t x, y;
};
// Indexed like room_[0..6]. The up entry has no name, so LoadParts gives it no picture, yet
// PollRoomBar can still poll it.
const PlacedPart kRoomParts[7] = {{"esclape_down", 440, 480}, {nullptr, 0, 0},       {"esclape_left", 20, 200},
                                  {"esclape_right", 900, 200}, {"L_item", 0, 0},      {"R_menu", 813, 3},
                                  {"X_map", 834, 480}};

// The help panel's records by control hint: keyboard, pad, PS4 pad.
const char* const kHelpNames[kHelpParts][3] = {
    {"stm_save", "stm_save", "stm_save"},
    {"stm_flow", "stm_flow", "stm_flow"},
    {"stm_calc", "stm_calc", "stm_calc"},
    {"stm_file", "stm_file", "stm_file"},
    {"stm_item", "stm_item", "stm_item"},
    {nullptr, "stm_speedup", "stm_speedup"},
    {"stmkey_down", "stmpad_down", "stmpad_ps4_down"},
    {"stmkey_left", "stmpad_left", "stmpad_ps4_left"},
    {"stmkey_right", "stmpad_right", "stmpad_ps4_right"},
    {"stmkey_tab2", "stmpad_x", "stmpad_ps4_sikaku"},
    {nullptr, "stmpad_y2", "stmpad_ps4_sankaku2"},
    {"stmkey_z", "stmpad_start", "stmpad_ps4_start"},
    {"stm_menu", "stm_menu", "stm_menu"},
    {"stmkey_x", "stmpad_back", "stmpad_ps4_back"},
};
// Row numbers in kHelpNames, and so indices into help_; they must follow any reordering of that
// table.
constexpr int kHelpFlow = 1;
constexpr int kHelpDown = 6;

CMeta* Meta() { return static_cast<CMeta*>(g_pMeta); }
// Without a meta module each run byte reads as 0, which callers take as "not set".
std::uint8_t RunByte(int i) { return Meta() ? Meta()->run[i] : 0; }
bool Flag(const char* name) { return g_pFlag && g_pFlag->Get(name, 0) != 0; }
bool AutoPlay() { return g_pDebug && g_pDebug->IsAutoPlay(); }

void Sound(const char* name) {
  if (!g_pSound) return;
  SoundParams p;
  p.volume = 127;
  p.fadeMs = 0;
  // The colon stays in the name that is passed on; it just selects the tagged call.
  if (name[0] == ':') g_pSound->PlaySETagged(name, &p);
  else g_pSound->PlaySE(name, &p);
}

void Wait() { WaitFrame(g_GameFrameHook, 0); }

bool MessageWindowBusy() { return g_pRoomChara && g_pRoomChara->IsBusy(); }

// The message window's visibility kept and hidden around the menu and its
// screens.
struct KeptWindow {
  // Set when Hide really found a window, so GiveBack does nothing without a matching Hide.
  bool had = false;
  bool visible = false;
  void Hide() {
    if (!g_pRoomChara) return;
    had = true;
    visible = g_pRoomChara->IsWindowVisible();
    g_pRoomChara->SetWindowVisible(0);
  }
  void GiveBack() {
    // The pointer is tested again because a whole screen may have run since Hide.
    if (had && g_pRoomChara) g_pRoomChara->SetWindowVisible(visible ? 1 : 0);
    had = false;
  }
};

// Clears the sprites' visibility and leaves the parts' enabled and disabled fields alone, so Draw
// can call it each frame without losing state.
void HideParts(ButtonPart* parts, int n) {
  for (int i = 0; i < n; ++i) {
    parts[i].sprite.visible = 0;
    parts[i].icon.sprite.visible = 0;
  }
}

// Picks the column of kHelpNames. PS4 is tested first, so it wins if both tests hold.
int HintColumn() {
  if (IsControlHintPS4()) return 2;
  if (IsControlHintGamepad()) return 1;
  return 0;
}

}  // namespace

bool GuideFileFeature() {
  // Before the guide exists the flag is read directly; afterwards the answer is the cached one, as
  // old as the last RefreshFlagCache.
  return g_pGuide ? static_cast<CGuide*>(g_pGuide)->FileCached() : Flag("$FILE_ENABLE");
}

bool GuideMapFeature() {
  return Flag("$GET_MAP_A") || Flag("$GET_MAP_B") || Flag("$GET_MAP_C") || Flag("$GET_MAP_E");
}

// The block gets its starting values before Reset and LoadParts work on it. Help is left pending
// rather than opened here: the first Update opens it if the room guide is active by then.
CGuide::CGuide() {
  Data() = InitialGuideData();
  Reset();
  LoadParts();
  helpPending_ = 1;
  padInput_ = 1;
  created_ = PadTickCount();
  pointer_.Load(created_);
  RefreshFlagCache();
}

// Both nodes are members of this object, so they must leave the render tree before their memory
// goes. They have no parent if there was no main root at load time.
CGuide::~CGuide() {
  if (circleNode_.parent()) circleNode_.parent()->RemoveChild(&circleNode_);
  if (pointer_.Node().parent()) pointer_.Node().parent()->RemoveChild(&pointer_.Node());
  PadInjectPointer(-1, -1);
}

// Names and places the parts by editing the shared defaults through a reference, switching the
// group as it goes; the copy in kept is written back once the last part is set up.
void CGuide::LoadParts() {
  PartDefaults& d = GetPartDefaults();
  const PartDefaults kept = d;
  d.group = "novel";
  d.layer = 8;
  d.layoutSpace = 0;
  novel_[kEntryMenu].SetName("menu", false);
  novel_[kEntryMenu].icon.Set("key_back", IsControlHintPS4() ? 122 : 132, 437);
  novel_[kEntryToggle].icon.Set("key_rb", 702, 27);
  UpdateToggleName();
  NameMenuEntries();
  // The menu entries stay hidden until Menu shows them.
  for (int i = kEntryFile; i < kNovelEntries; ++i) novel_[i].Show(false);
  readModeIcon_.SetNameAt(ReadModeIconName(g_ReadMode, SkipOption()), 840, 514, false);
  // The room bar goes on the drawn screen: on the sub screen's root, which
  // is never drawn, its arrows would take clicks unseen.
  d.group = "room";
  d.layer = 8;
  for (int i = 0; i < 7; ++i) {
    if (kRoomParts[i].name) room_[i].SetNameAt(kRoomParts[i].name, kRoomParts[i].x, kRoomParts[i].y, false);
  }
  room_[7].SetName(MoveIconName(0), false);
  d.group = "description";
  const int column = HintColumn();
  // A null name leaves the part unnamed: the keyboard column has no picture for rows 5 and 10.
  for (int i = 0; i < kHelpParts; ++i)
    if (const char* name = kHelpNames[i][column]) help_[i].SetName(name, false);
  d.group = "novel";
  itemUse_.icon.Set("crosskey_u", 50, 500);
  // Over the carried items' icons.
  itemUse_.sprite.drawOrder = itemUse_.icon.sprite.drawOrder = kItemUseGlyphOrder;
  itemUse_.Show(false);
  d = kept;

  static const char* const kCircles[3] = {"bg/sprite/alpha/gradation.dat", "bg/sprite/circle/circle_00.png",
                                          "bg/sprite/circle/circle_01.png"};
  for (int i = 0; i < 3; ++i) {
    CSprite1& s = circleSprites_[i];
    s.Load(kCircles[i], true, false);
    // Sprite 0, the shade, keeps its loaded placement. The two circles share one position and
    // centre, and DrawRoomBar turns them in opposite directions.
    if (i > 0) {
      s.alpha = i == 1 ? 0.3f : 0.5f;
      s.x = s.y = 500.25f;
      s.centreX = -21.0f;
      s.centreY = -229.0f;
    }
    circleNode_.AddChild(&s);
  }
  circleNode_.visible = 0;
  circleNode_.drawOrder = 240;
  pointer_.Node().drawOrder = 1100;
  if (CNode* root = GetRenderNodes().mainRoot) {
    root->AddChild(&circleNode_);
    root->AddChild(&pointer_.Node());
  }
}

// The cast picks the GuideData base, so the parts, the pointer and the help state are not written.
// A change to that struct changes the saved block.
void CGuide::Save() { SaveDataWrite(static_cast<GuideData*>(this), sizeof(GuideData), "GuideData"); }

// Reads into a local copy, so a failed read or a refused block leaves the running state untouched.
void CGuide::Load() {
  GuideData loaded;
  if (!SaveDataRead(&loaded, sizeof loaded, "GuideData")) return;
  // The slot check refuses damaged blocks before this; a block that still
  // fails keeps the running state.
  if (!GuideDataValid(loaded)) {
    LogFile("\tGuide block damaged: not loaded\n");
    return;
  }
  Data() = loaded;
}

// The kept timers live outside GuideData and so are not saved with it. They start at zero;
// restoring before any SaveRoomTimers call clears every timer.
void CGuide::RestoreRoomTimers() {
  for (int i = 0; i < kRoomEntries; ++i) room[i].timer = savedTimers_[i];
}

void CGuide::SaveRoomTimers() {
  for (int i = 0; i < kRoomEntries; ++i) savedTimers_[i] = room[i].timer;
}

// Draw counts each timer down after drawing, so a value of 1 lasts for one enabled Draw. To keep
// the bar up this must be called again each frame.
void CGuide::ShowRoomBar() {
  for (int i = 0; i < 7; ++i) room[i].timer = 1;
}

void CGuide::ShowLatestRoomEntry() {
  // The index is -1 after Reset and until an entry has been activated; nothing is shown then.
  if (latestRoomEntry_ >= 0 && latestRoomEntry_ < kRoomEntries) room[latestRoomEntry_].timer = 1;
}

// The mask works both ways: a pad button can activate its part, and a part activated by the
// pointer adds its button to the mask. A click on the left arrow thus reaches the caller as kPadL.
void CGuide::PollRoomBar(std::uint32_t& pressed) {
  for (int i = 0; i < kRoomEntries; ++i) {
    const bool shown = room[i].timer != 0 && room[i].flag == 1;
    // The item and menu entries are polled even when they are not shown. The up entry joins in
    // when bit 1 (value 2) of inputFlags is set, which SetInputFlags does for a nonzero first
    // argument.
    if (!(shown || (i == 1 && (inputFlags & 2)) || i == 4 || i == 5)) continue;
    ButtonPart& part = room_[i];
    // A refusal is flagged and answered with "SE_SYS_NO_SELECT" by Activate.
    if (part.Activate((pressed & kRoomButtons[i]) != 0, false)) {
      latestRoomEntry_ = i;
      pressed |= kRoomButtons[i];
    }
  }
}

// Works as a toggle: a call while the icon is shown hides it, ignores the arguments and returns
// false. An index outside 0..2 becomes 0, which keeps the block within what GuideDataValid
// accepts.
bool CGuide::MoveIcon(std::int32_t x, std::int32_t y, std::int32_t index) {
  if (moveIconShown) {
    moveIconShown = 0;
    return false;
  }
  const IconBox corner = MoveIconCorner(x, y, index);
  moveIconX = corner.x;
  moveIconY = corner.y;
  moveIconIndex = index >= 0 && index <= 2 ? index : 0;
  moveIconShown = 1;
  return true;
}

// While the icon is shown, null hides it and empties the text, and a different text hides it so
// that the next MoveIcon call shows it instead of toggling it off. While it is hidden, null
// changes nothing. Longer texts are cut to 95 characters plus the terminator.
void CGuide::SetMoveIconText(const char* text) {
  if (moveIconShown) {
    if (!text) {
      moveIconShown = 0;
      moveIconText[0] = '\0';
      return;
    }
    if (std::strncmp(text, moveIconText, sizeof moveIconText) != 0) moveIconShown = 0;
  }
  if (text) std::snprintf(moveIconText, sizeof moveIconText, "%s", text);
}

// The buffer is read and written and must hold kMoveIconTextBytes. If it already contains the
// icon's text the icon flashes; a pointer hit copies the text into it. Auto play reports the icon
// as chosen at once, without a hit.
void CGuide::PollMoveIcon(char* buffer) {
  if (!moveIconShown || !buffer) return;
  if (AutoPlay()) {
    std::snprintf(buffer, kMoveIconTextBytes, "%s", moveIconText);
    return;
  }
  if (std::strncmp(buffer, moveIconText, kMoveIconTextBytes) == 0) room_[7].flash = 10;
  if (room_[7].HitTest(false, false)) std::snprintf(buffer, kMoveIconTextBytes, "%s", moveIconText);
}

// The script byte picks the pair of names and whether the key icon shows; the play mode picks one
// of the pair. With no game object the result is "adv_screen". The toggle is always shown at the
// end, so Menu hides it again after opening.
void CGuide::UpdateToggleName() {
  const PartDefaults kept = GetPartDefaults();
  GetPartDefaults().group = "novel";
  GetPartDefaults().layer = 8;
  GetPartDefaults().layoutSpace = 0;
  const std::int32_t mode = g_pRuredGame ? g_pRuredGame->GetPlayMode() : 0;
  ButtonPart& toggle = novel_[kEntryToggle];
  if (g_pRuredGame && g_pRuredGame->GetScriptByteB()) {
    toggle.SetName(mode == 1 ? "meriss_vision" : "halvik_vision", false);
    toggle.iconShown = 0;
  } else {
    toggle.SetName(mode == 1 ? "novel_screen" : "adv_screen", false);
    toggle.iconShown = 1;
  }
  toggle.Show(true);
  GetPartDefaults() = kept;
}

// Clears the room state and the move icon. The menu fields, the enabled and allowed switches and
// the kept timers are not touched.
void CGuide::Reset() {
  inputFlags = 0;
  for (GuideRoomEntry& e : room) e.flag = 0, e.timer = 0;
  for (ButtonPart& p : room_) p.flash = 0;
  moveIconShown = 0;
  latestRoomEntry_ = -1;
}

bool CGuide::NovelGuide() const { return g_pRuredGame && g_pRuredGame->IsStoryActive(0); }
bool CGuide::RoomGuide() const { return g_pRuredGame && g_pRuredGame->IsEscapeActive(0); }
bool CGuide::SkipOption() const { return LiveOptions().option2 != 0; }
// Without a meta module the text counts as not yet read.
bool CGuide::SkipAllowed() const { return SkipPermitted(SkipOption(), NovelGuide(), Meta() && Meta()->alreadyRead); }

// Menu availability and FileCached use these copies, so a changed flag has no effect on them until
// this runs again.
void CGuide::RefreshFlagCache() {
  fileCache_ = Flag("$FILE_ENABLE");
  mapCache_ = GuideMapFeature();
}

// Mixes cached flags with live state, so two calls in different frames can differ; Menu therefore
// asks once and keeps the answer.
MenuAvailability CGuide::Availability() {
  MenuConditions c;
  c.fileEnable = fileCache_;
  c.anyMap = mapCache_;
  c.choiceWaiting = g_pQuestion && g_pQuestion->IsRunning();
  c.memoryCall = Flag("$MEMORY_CALL");
  c.roomGuide = RoomGuide();
  c.helpSeen = helpSeen_ != 0;
  c.roomMapFlag = room[6].flag != 0;
  c.autoPlay = AutoPlay();
  return AvailableEntries(c);
}

void CGuide::CycleReadMode() {
  g_ReadMode = NextReadMode(g_ReadMode, SkipOption(), SkipAllowed());
}

// The save entry reads "quit" under the same flag that makes RunEntry open the quit screen. Under
// the room guide the read mode entry is named as for mode 0, whatever g_ReadMode holds. It must
// run again after the mode changes.
void CGuide::NameMenuEntries() {
  const PartDefaults kept = GetPartDefaults();
  GetPartDefaults().group = "novel";
  GetPartDefaults().layer = 8;
  GetPartDefaults().layoutSpace = 0;
  novel_[kEntryFlow].SetName("flow", false);
  novel_[kEntrySave].SetName(Flag("$MEMORY_CALL") ? "quit" : "save", false);
  novel_[kEntryMap].SetName("map", false);
  novel_[kEntryCalc].SetName("calc", false);
  novel_[kEntryFile].SetName("file", false);
  novel_[kEntryReadMode].SetName(ReadModeEntryName(RoomGuide() ? 0 : g_ReadMode, SkipOption()), false);
  GetPartDefaults() = kept;
}

// Writes one offset per frame; the entries move because Draw reads slide while this waits.
void CGuide::SlideIn() {
  for (std::int32_t s : kSlideIn) {
    slide = s;
    Wait();
  }
}

void CGuide::SlideOut() {
  Sound("SE_SYS_CANCEL");
  WaitFrames(g_GameFrameHook, 4, 0);
  for (std::int32_t s : kSlideOut) {
    slide = s;
    Wait();
  }
}

void CGuide::RunEntry(std::int32_t entry, bool& close) {
  IRuredGame* game = g_pRuredGame;
  const bool roomGuide = RoomGuide();
  // Closing is the default; changing the read mode and unknown entries keep the menu open.
  close = true;
  switch (entry) {
    case kEntryFile:
      game->ShowScreen(kTypeFileView, 0);
      if (roomGuide) OpenHelp();
      break;
    case kEntryCalc:
      game->ShowScreen(kTypeCalculator, 0);
      if (roomGuide) OpenHelp();
      break;
    case kEntryFlow:
      game->ShowScreen(kTypeFlowChart, 0);
      if (roomGuide) OpenHelp();
      break;
    case kEntrySave: {
      KeptWindow window;
      if (Flag("$MEMORY_CALL")) {
        window.Hide();
        // A zero result from the quit screen is what requests the abort; other results just return
        // to the game.
        if (game->ShowScreen(kTypeQuit, 0) == 0 && Meta()) Meta()->SetAbort(1);
        window.GiveBack();
      } else {
        if (roomGuide) {
          // menuOpen belongs to the saved block, so it is cleared around StoreCurrent to keep an
          // open menu out of the stored state, then set again because this menu is still running.
          menuOpen = 0;
          StoreCurrent();
          menuOpen = 1;
        }
        window.Hide();
        game->ShowScreen(kTypeSaveLoad, 0);
        window.GiveBack();
      }
      if (!MessageWindowBusy()) OpenHelp();
      break;
    }
    case kEntryMap:
      if (roomGuide) {
        game->ShowScreen(kTypeTopView, 0);
        OpenHelp();
      } else {
        game->ShowScreen(kTypeMapView, 0);
      }
      break;
    case kEntryReadMode:
      Sound(":SE_SYS_CLICK");
      CycleReadMode();
      NameMenuEntries();
      close = false;
      break;
    default:
      close = false;
      break;
  }
}

// Handles the screen toggle and the menu button, then runs the menu until it closes. The pad
// switch is stored before the early returns because Update needs it for the toggle. A zero
// padInput blocks the buttons and keys here, but not a pointer press on a part.
void CGuide::Menu(std::uint8_t padInput, std::uint8_t suppress) {
  padInput_ = padInput;
  if (suppress || !enabled || !g_pRuredGame) return;
  const bool roomGuide = RoomGuide();
  const bool trigger = roomGuide ? roomBar != 0 : NovelGuide();
  ButtonPart& button = roomGuide ? room_[5] : novel_[kEntryMenu];
  // Set before the trigger test: Draw's novel and menu parts and Update's read mode key depend on
  // this byte.
  if (Meta()) Meta()->run[kRunGuide] = 1;
  if (!trigger || RunByte(kRunAbort) || !allowed) return;
  UpdateToggleName();
  touched = 1;
  const PadStateRecord& pad = PadState;
  if (!roomGuide) {
    const bool toggleKey = (pad.triggered & kPadR) || (pad.numberTriggered & kNumKeyV);
    if (novel_[kEntryToggle].Activate(padInput && toggleKey, false)) {
      LayerFadeOut(10, 15);
      // Mode 0 becomes 1 and every other mode becomes 0.
      g_pRuredGame->SetPlayMode(g_pRuredGame->GetPlayMode() == 0 ? 1 : 0, 2, 0, 1);
      return;
    }
  }
  if (!button.Activate(padInput && (pad.triggered & kPadBack), false)) return;
  // Tested after the activation, so a press while the menu is switched off is answered with the
  // refusal sound.
  if (RunByte(kRunGuideSwitch) != 1) {
    Sound("SE_SYS_NO_SELECT");
    return;
  }

  KeptWindow window;
  window.Hide();
  if (roomGuide && g_pCarryItem) g_pCarryItem->SetHidden(1);
  Sound(":SE_SYS_MENU");
  menuOpen = 1;
  NameMenuEntries();
  novel_[kEntryMenu].Show(true);
  novel_[kEntryToggle].Show(false);
  readModeIcon_.Show(false);
  for (int i = kEntryFile; i < kNovelEntries; ++i) novel_[i].Show(true);
  MenuAvailability available = Availability();
  // Entries that are not available stay visible but disabled. The menu button is enabled
  // separately because it closes the menu.
  for (int i = kEntryFile; i < kNovelEntries; ++i) novel_[i].disabled = available[static_cast<std::size_t>(i)] ? 0 : 1;
  novel_[kEntryMenu].disabled = 0;
  SlideIn();
  // The cursor is part of the saved block, so the choice starts from where it last stood.
  menuCursor = OpeningCursor(available, menuCursor);

  // Set on the two cancel paths. An entry that closes the menu skips the slide, and CloseMenu then
  // jumps to the hidden position.
  bool animate = false;
  for (;;) {
    bool close = false;
    bool refused = false;
    bool fired = false;
    for (std::int32_t i = kEntryFile; i < kNovelEntries; ++i) {
      // The pad fires the entry under the cursor, while the pointer may fire any entry. The loop
      // stops at the first one fired, so at most one runs per pass.
      const bool forced = i == menuCursor && (PadState.triggered & (kPadA | kPadL));
      if (novel_[i].Activate(forced, false)) {
        menuCursor = i;
        RunEntry(i, close);
        fired = true;
        break;
      }
      // Remembers a press on a disabled entry, so that the next test does not take it for a press
      // outside the menu and close it.
      if (novel_[i].rejected) refused = true;
    }
    if (!fired) {
      if (!refused && PadState.pressX >= 0 && PadState.pressY >= 0) {
        animate = true;
        break;
      }
      if (novel_[kEntryMenu].Activate((PadState.triggered & (kPadB | kPadBack)) != 0, false)) {
        animate = true;
        break;
      }
      // Availability holds as it was on opening: under the room guide the
      // help-seen byte it reads lasts one frame only.
      std::int32_t moved = menuCursor;
      if (PadState.repeat & kRepeatRight) moved = StepMenuCursor(available, menuCursor, 1);
      else if (PadState.repeat & kRepeatLeft) moved = StepMenuCursor(available, menuCursor, -1);
      if (moved != menuCursor) {
        menuCursor = moved;
        Sound(":SE_SYS_CURSOR");
      }
    }
    if (close) break;
    Wait();
  }
  if (animate) SlideOut();
  CloseMenu();
  window.GiveBack();
}

// Sets the fully hidden offset itself, since the menu may end without SlideOut.
void CGuide::CloseMenu() {
  readModeIcon_.Show(true);
  novel_[kEntryToggle].Show(true);
  slide = 88;
  menuOpen = 0;
  if (RoomGuide() && g_pCarryItem) g_pCarryItem->SetHidden(0);
}

void CGuide::Update() {
  if (helpPending_) {
    helpPending_ = 0;
    if (RoomGuide() && !helpOpen_) OpenHelp();
  }
  // The toggle needs both the script's permission and the pad switch from the last Menu call.
  const bool toggleAllowed = g_pRuredGame && g_pRuredGame->GetScriptByteA() && padInput_ == 1;
  novel_[kEntryToggle].disabled = toggleAllowed ? 0 : 1;
  const PadStateRecord& pad = PadState;
  if (NovelGuide()) {
    // X is handled ahead of the general input test; otherwise the same press would set the new
    // mode back to 0.
    if (!RunByte(kRunAbort) && RunByte(kRunGuide) && allowed && readModeIcon_.enabled && (pad.triggered & kPadX)) {
      CycleReadMode();
    } else if (!menuOpen && !(g_pQuestion && g_pQuestion->IsRunning())) {
      // Any fresh input stops automatic reading, except with the menu open or a question running.
      // Bit 0x8000 does not count as input.
      const bool anyInput = (pad.triggered & ~std::uint32_t{0x8000}) != 0 || pad.pointerX >= 0 || pad.numberTriggered != 0;
      if (anyInput) g_ReadMode = 0;
    }
  }
  // A chance of 2 in 1000 per Update, so about one restart in 500 frames of auto play.
  if (AutoPlay() && RunByte(kRunGuide) && allowed && RandomBelow(1000) < 2) {
    LogPrint("save load %d\n", autoSaveCount_++);
    CommitAndRestart();
  }
}

void CGuide::PlaceHelpParts(std::int32_t x) {
  for (ButtonPart& p : help_) {
    p.x = x;
    p.Show(true);
    p.Tick();
  }
}

void CGuide::DrawRoomBar() {
  if (circles) {
    const float seconds = static_cast<float>(PadTickCount() - created_) / 1000.0f;
    circleSprites_[1].rotation = CircleAngle(seconds);
    circleSprites_[2].rotation = -CircleAngle(seconds);
    circleNode_.visible = 1;
  }
  // Help appears at once at 0 but leaves in steps of 13.33, taking about fifteen frames to reach
  // 200; past 200 the parts are hidden. With circles off it slides out even while helpOpen_ is
  // set.
  if (helpOpen_ && circles) {
    helpSlide_ = 0.0f;
  } else if (helpSlide_ <= 200.0f) {
    helpSlide_ += 13.333333f;
  }
  for (ButtonPart& p : help_) {
    p.x = static_cast<std::int32_t>(helpSlide_);
    if (helpSlide_ > 200.0f) p.Show(false);
    p.Tick();
  }
  // An arrow with a cleared flag is not drawn at all, whereas the item, menu and map buttons below
  // are drawn as disabled.
  for (int i : {0, 2, 3})
    if (room[i].timer && room[i].flag) room_[i].Tick();
  for (int i : {4, 5, 6}) {
    if (!room[i].timer) continue;
    room_[i].disabled = room[i].flag ? 0 : 1;
    room_[i].Tick();
  }
  if (RoomGuide() && circles) {
    room_[7].enabled = 0;
  } else {
    room_[7].enabled = 1;
    room_[7].Tick();
  }
  if (Flag("$MEMORY_CALL")) {
    help_[0].Show(false);
    help_[kHelpFlow].Show(false);
  }
  if (moveIconShown) {
    // On the drawn screen, as the rest of the room bar: the sub screen's
    // root is never drawn.
    const PartDefaults kept = GetPartDefaults();
    GetPartDefaults().group = "room";
    GetPartDefaults().layer = 8;
    // Scales both coordinates by 544/192 in whole numbers and shifts x by 117. A stored 100, 100
    // gives 54400 / 192 = 283, so the icon goes to 400, 283.
    room_[7].SetNameAt(MoveIconName(moveIconIndex), moveIconX * 544 / 192 + 117, moveIconY * 544 / 192, false);
    GetPartDefaults() = kept;
    room_[7].enabled = 1;
    room_[7].Tick();
  }
}

void CGuide::Draw() {
  itemUse_.Show(false);
  {
    const PadStateRecord& pad = PadState;
    PadPointerInput in;
    const bool active = roomBar && room[7].timer != 0;
    const bool timeline = GetPadContext().timelineActive && GetPadContext().timelineActive();
    const bool exitByte = Meta() && Meta()->search[1];
    // The pointer is stepped before the enabled test below, so it also serves the map screen and
    // timeline scenes while the guide is disabled.
    in.run = g_PadPointerSwitch &&
             ((active && RoomGuide() && !exitByte) || (g_pRuredGame && g_pRuredGame->IsMapScreen()) || timeline);
    in.leftX = pad.leftX;
    in.leftY = pad.leftY;
    in.rightX = pad.rightX;
    in.rightY = pad.rightY;
    in.fastHeld = (pad.held & kPadX) != 0;
    in.aPressed = (pad.triggered & kPadA) != 0;
    in.aHeld = (pad.held & kPadA) != 0;
    in.timeline = timeline;
    // The map screen refuses the pointer while it shows a room's view.
    in.clickRefused = g_pRuredGame && g_pRuredGame->IsMapScreen() && CurrentScreen() &&
                      CurrentScreen()->Running() == 0;
    if (in.run && timeline && g_pFlash) {
      // The player steers the pointer to the button in the pad direction.
      std::int32_t point[2] = {static_cast<std::int32_t>(pointer_.X()), static_cast<std::int32_t>(pointer_.Y())};
      if (g_pFlash->MoveCursor(point)) {
        in.timelineCursor = true;
        in.cursorX = static_cast<float>(point[0]);
        in.cursorY = static_cast<float>(point[1]);
      }
    }
    in.speedOption = LiveOptions().option3;
    in.nowMs = PadTickCount();
    pointer_.Step(in);
  }
  HideParts(novel_, kNovelEntries);
  HideParts(room_, kRoomEntries);
  readModeIcon_.sprite.visible = 0;
  readModeIcon_.icon.sprite.visible = 0;
  circleNode_.visible = 0;
  // A disabled guide also skips the timer countdown and the clearing of helpSeen_ at the end, so
  // both keep their values.
  if (!enabled) return;
  const bool novelGuide = NovelGuide();
  const bool roomGuide = RoomGuide();
  if ((novelGuide || roomGuide) && !RunByte(kRunAbort) && RunByte(kRunGuide) && RunByte(kRunGuideSwitch) && allowed) {
    // DelayAppear sets 2, which skips these parts for two draws that meet the conditions above.
    if (appearDelay > 0) {
      --appearDelay;
    } else {
      if (novelGuide) {
        // With the menu closed the loop ends at the toggle. Entries sit at the slide offset, the
        // one under the cursor 12 higher: at slide 0 that is -12 against 0.
        const int last = menuOpen ? kNovelEntries - 1 : kEntryToggle;
        for (int i = 0; i <= last; ++i) {
          ButtonPart& p = novel_[i];
          if (i == kEntryMenu) p.x = 0, p.y = -408;
          else if (i == kEntryToggle) p.x = 0, p.y = 0;
          else p.x = 0, p.y = slide - (i == menuCursor ? 12 : 0);
          p.Tick();
        }
        // Read mode 2 cannot outlast its permission: it falls back to 0 before the icon is named.
        if (g_ReadMode == 2 && SkipOption() && !SkipAllowed()) g_ReadMode = 0;
        readModeIcon_.SetNameAt(ReadModeIconName(g_ReadMode, SkipOption()), 840, 514, false);
        readModeIcon_.Tick();
      } else if (menuOpen) {
        // The room guide's own menu button is room_[5], drawn with the room bar, so just the
        // entries are placed here.
        for (int i = kEntryFile; i < kNovelEntries; ++i) {
          ButtonPart& p = novel_[i];
          p.x = 0;
          p.y = slide - (i == menuCursor ? 12 : 0);
          p.Tick();
        }
      }
      if (!menuOpen) touched = 0;
    }
  }
  if (roomGuide && g_pCarryItem && g_pCarryItem->GetSelected().slot >= 0) itemUse_.Show(true);
  itemUse_.Tick();
  const bool exitByte = Meta() && Meta()->search[1];
  if (roomGuide && roomBar && !exitByte && !RunByte(kRunAbort)) {
    DrawRoomBar();
  } else {
    // Parks the panel at the end of its slide. When the room bar returns with help closed, the
    // next step passes 200 and hides it without a visible slide.
    helpSlide_ = 200.0f;
    PlaceHelpParts(200);
    if (Flag("$MEMORY_CALL")) {
      help_[kHelpFlow].Show(false);
      help_[kHelpDown].Show(false);
    }
  }
  // Counted down after drawing, so that a timer of 1 still gets this frame.
  for (GuideRoomEntry& e : room)
    if (e.timer > 0) --e.timer;
  helpSeen_ = 0;
}

// Does nothing while the message window is busy. It sets the state and names; DrawRoomBar does the
// placing.
void CGuide::OpenHelp() {
  if (MessageWindowBusy()) return;
  helpOpen_ = 1;
  for (ButtonPart& p : help_) {
    p.Show(true);
    p.disabled = 0;
  }
  // The help panel goes on the drawn screen too (see the room bar).
  const PartDefaults kept = GetPartDefaults();
  GetPartDefaults().group = "description";
  GetPartDefaults().layer = 8;
  GetPartDefaults().layoutSpace = 0;
  if (Flag("$MEMORY_CALL")) {
    help_[0].SetNameAt("stm_quit", 0, 0, false);
    // Flow, down and the two rows after right. The other branch must set y back to 0, since an
    // earlier call may have moved these rows.
    for (int i : {1, 6, 9, 10}) {
      help_[i].Show(false);
      help_[i].y = -36;
    }
  } else {
    help_[0].SetNameAt("stm_save", 0, 0, false);
    for (ButtonPart& p : help_) p.y = 0;
  }
  GetPartDefaults() = kept;
}

// A pointer hit on one of the first four parts is consumed by setting the pad's pointer fields to
// -1, so it neither closes the panel nor reaches later readers. Any other pointer or pad input
// closes it. helpSeen_ is set either way and lasts until Draw clears it.
void CGuide::PollHelp() {
  if (helpOpen_) {
    for (int i = 0; i < 4; ++i) {
      ButtonPart& p = help_[i];
      if (p.HitTest(false, false)) {
        PadState.pointerX = PadState.pointerY = -1;
        PadState.pressX = PadState.pressY = -1;
        if (p.disabled) Sound("SE_SYS_NO_SELECT");
      }
    }
    if (PadState.triggered || PadState.pointerX >= 0) helpOpen_ = 0;
  }
  helpSeen_ = 1;
}

// Keeps each part's enabled state in the array order RestoreAfterMovie uses. Pair the calls,
// because each one overwrites the kept states.
void CGuide::HideForMovie() {
  ButtonPart* parts[3] = {&novel_[kEntryMenu], &novel_[kEntryToggle], &readModeIcon_};
  for (int i = 0; i < 3; ++i) {
    movieKept_[i] = parts[i]->enabled;
    parts[i]->Show(false);
  }
  movieHidden_ = 1;
}

void CGuide::RestoreAfterMovie() {
  if (!movieHidden_) return;
  movieHidden_ = 0;
  ButtonPart* parts[3] = {&novel_[kEntryMenu], &novel_[kEntryToggle], &readModeIcon_};
  for (int i = 0; i < 3; ++i)
    if (movieKept_[i] == 1) parts[i]->Show(true);
}

IGuide* IGuide::Create() {
  CGuide* guide = TaggedHeapCreate<CGuide>("CGuide");
  g_pGuide = guide;
  // The pad (and this guide's pointer) treat the game as in a timeline scene
  // while a player exists.
  PadContext pad = GetPadContext();
  pad.timelineActive = [] { return g_pFlash != nullptr; };
  SetPadContext(pad);
  return guide;
}

void IGuide::Destroy(IGuide*& guide) {
  // `guide` may be g_pGuide itself: take the pointer before clearing either.
  IGuide* doomed = guide;
  if (!doomed) return;
  // The pad context is released just when the current guide goes; destroying another instance
  // leaves it in place.
  if (g_pGuide == doomed) {
    g_pGuide = nullptr;
    PadContext pad = GetPadContext();
    pad.timelineActive = nullptr;
    SetPadContext(pad);
  }
  guide = nullptr;
  TaggedHeapDestroy(doomed, "CGuide");
}
