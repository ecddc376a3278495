/*
 * Drives the room search as a chain of stages cut at script events: a stage raises a label, stores
 * where to go on and returns, and Search later jumps back in through that resume point. Start sets
 * up the rooms, then Frame polls the pad and opens a screen, raises a direction label or hands
 * over to Click. A click runs down through ItemClick or an object label, PlaceClick and
 * AfterPlaceClick to EndCheck, which chooses between another frame and Leave. The exit request
 * lives in CMeta, and two saved symbols carry the clicked item across the events.
 */
#include "game/game/search.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "dorvane/epu.h"
#include "framework/achievement/achievement.h"
#include "framework/fiber/frame_wait.h"
#include "framework/input/pad.h"
#include "framework/system/log.h"
#include "game/anime/anime.h"
#include "game/anime/sprite_manager.h"
#include "game/bg/bg.h"
#include "game/game/director.h"
#include "game/game/flag.h"
#include "game/game/global_string.h"
#include "game/game/item.h"
#include "game/game/meta.h"
#include "game/game/module_pointers.h"
#include "game/game/room_set.h"
#include "game/game/scene.h"
#include "game/guide/iguide.h"
#include "game/render/render.h"
#include "game/render/sprite.h"
#include "game/save/save_slots.h"
#include "game/sound/sound.h"
#include "game/text/text_pool.h"
#include "game/window/text_rules.h"

CSearch* g_pSearch = nullptr;

SearchLinks& GetSearchLinks() {
  static SearchLinks links;
  return links;
}

namespace {

CMeta* Meta() { return static_cast<CMeta*>(g_pMeta); }
// Returns a reference into CMeta, so Meta() must not be null; Search checks that before it runs a
// stage.
std::uint8_t& ExitRequest() { return Meta()->search[1]; }
std::uint8_t& NovelTextByte() { return Meta()->search[2]; }

// An absent flag module reads as 0, the same as the fallback for a flag that is not there.
std::uint16_t Flag(const char* name) { return g_pFlag ? g_pFlag->Get(name, 0) : 0; }
bool DebugMode() { return GetSearchLinks().debugMode && GetSearchLinks().debugMode(); }

void PlaySystem(const char* tagged) {
  if (!g_pSound) return;
  SoundParams params;
  params.volume = 127;
  g_pSound->PlaySETagged(tagged, &params);
}

void ShowScreen(std::int32_t type, std::int32_t kind) {
  if (g_pRuredGame) g_pRuredGame->ShowScreen(type, kind);
}

// The stages need CRoomSet's own methods, so the object behind g_pRoomSet1 must be a CRoomSet; a
// null pointer stays null.
CRoomSet* First() { return static_cast<CRoomSet*>(g_pRoomSet1); }

// A screen opened from the room; the guide bar's help panel comes back after it.
void ShowScreenThenHelp(std::int32_t type, std::int32_t kind) {
  ShowScreen(type, kind);
  if (g_pGuide) g_pGuide->OpenHelp();
}

constexpr std::uint32_t kPadMap = 0x1000;

// A direction word of the text pool, copied once.
const char* RoomDirectionWord(const char* key) {
  static std::string words[4];
  static const char* const kKeys[4] = {"TEXT_UP", "TEXT_DOWN", "TEXT_LEFT", "TEXT_RIGHT"};
  static bool taken = false;
  // Without a text pool nothing is marked as taken, so a later call tries again and the key itself
  // serves until then. Once taken, the words are not written again, which keeps the returned
  // c_str() pointers valid.
  if (!taken && g_pTextPool) {
    for (int i = 0; i < 4; ++i) words[i] = g_pTextPool->Get(kKeys[i]);
    taken = true;
  }
  for (int i = 0; i < 4; ++i)
    if (std::strcmp(kKeys[i], key) == 0) return taken ? words[i].c_str() : key;
  return key;
}

}  // namespace

void CheckStageClear() {
  static const char* const kStages[16] = {
      "$PASS_STAGE_A01", "$PASS_STAGE_A11", "$PASS_STAGE_A12", "$PASS_STAGE_A21",
      "$PASS_STAGE_A31", "$PASS_STAGE_A32", "$PASS_STAGE_A41", "$PASS_STAGE_A42",
      "$PASS_STAGE_B11", "$PASS_STAGE_B12", "$PASS_STAGE_B21", "$PASS_STAGE_B31",
      "$PASS_STAGE_B32", "$PASS_STAGE_C21", "$PASS_STAGE_C31", "$PASS_STAGE_C32"};
  LogPrint("CheckTrophy\n");
  for (const char* stage : kStages) {
    LogPrint("## Trophy Check '%s'\n", stage);
    // The first flag that reads 0 ends the check, so the unlock is reached only after the whole
    // list has passed.
    if (Flag(stage) == 0) return;
  }
  const int index = AchievementIndexByName("ACH_ZOZI_07");
  if (index >= 0) AchievementUnlock(index);
}

CSearch::CSearch() : SearchData{kSymbolNone, kSymbolNone, kResumeStart} {}

// Only the SearchData base is written. The label, the click point and fileEnabled are not in the
// save, so a stage that can be resumed must work from the two symbols and the resume point.
void CSearch::Save() { SaveDataWrite(static_cast<SearchData*>(this), sizeof(SearchData), "SearchData"); }

void CSearch::Load() { SaveDataRead(static_cast<SearchData*>(this), sizeof(SearchData), "SearchData"); }

std::int32_t CSearch::SearchInit() {
  resumePoint = kResumeStart;
  return 0;
}

// Gives "" instead of null, because the result goes straight into %s formats.
const char* CSearch::PlaceName() {
  const char* text = Meta() && g_pGlobalString ? g_pGlobalString->TextOf(Meta()->place) : nullptr;
  return text ? text : "";
}

const char* CSearch::ViewName() { return RoomSymbolName(g_pRoomSet1 ? g_pRoomSet1->GetView() : kSymbolNone); }

// On false the resume point is unchanged and the caller carries on with its next stage in the same
// call. On true the caller must return 0 at once, so that the label runs before the stage named by
// the resume point.
bool CSearch::Raise(const char* name, std::uint16_t resume) {
  if (!RaiseRoomEvent(name)) return false;
  resumePoint = resume;
  return true;
}

void CSearch::ResetCharacters() {
  if (GetSearchLinks().charactersOut) GetSearchLinks().charactersOut();
}

std::int32_t CSearch::Search() {
  // This check lets the stages use Meta(), First() and g_pRoomSet1 without testing them again.
  if (!Meta() || !First()) return 1;
  switch (resumePoint) {
    case kResumeStart:
      return Start();
    case kResumeViewMapStart: {
      char name[256];
      // The view's label is optional: the resume point moves on whether or not it was raised.
      if (FormatRoomName(name, sizeof name, "a view label", "%s.MapStart", ViewName())) RaiseRoomEvent(name);
      resumePoint = kResumeClearExit;
      return 0;
    }
    case kResumeClearExit:
      // Drops a request left over from the previous search or set during the MapStart events;
      // otherwise the first EndCheck would leave the room at once.
      ExitRequest() = 0;
      resumePoint = kResumeSnapshot;
      return 0;
    case kResumeSnapshot:
      // With no current slot (a negative index) nothing is stored. The first frame runs in the
      // same call, and the resume point stays at the snapshot until a raised event or EndCheck
      // moves it.
      if (SaveSlots().current >= 0) Store(SaveSlots().records[SaveSlots().current], SaveImage());
      return Frame();
    case kResumeFrame:
      return Frame();
    case kResumeAfterRight:
    case kResumeAfterLeft:
    case kResumeAfterDown:
      ResetCharacters();
      return EndCheck();
    // The item's own click event has already run, so the chain goes on at stage 1, the view's
    // click event.
    case kResumeAfterItemClick:
      ResetCharacters();
      return ItemClick(1);
    case kResumeAfterViewClick:
      ResetCharacters();
      return ItemClick(2);
    case kResumeAfterGet:
    case kResumeAfterObject:
      ResetCharacters();
      return PlaceClick();
    case kResumeAfterPlaceClick:
      ResetCharacters();
      return AfterPlaceClick();
    default:
      LogPrint("Search: unknown resume point %u ends the search.\n", resumePoint);
      // Reset so that the next call starts a fresh search instead of ending on the same unknown
      // value again.
      resumePoint = kResumeStart;
      return 1;
  }
}

std::int32_t CSearch::Start() {
  const SearchLinks& links = GetSearchLinks();
  if (links.clearLineRing) links.clearLineRing();
  LayerFadeOut(10, 15);
  g_pRoomSet1->Reset(0);
  if (g_pRoomSet2) g_pRoomSet2->Reset(1);
  g_pRoomSet1->ResetColor();
  if (g_pRoomSet2) g_pRoomSet2->ResetColor();
  if (links.charactersClearAll) links.charactersClearAll();
  if (g_pCarryItem) g_pCarryItem->SetEnabled(1);
  if (links.normalReadMode) links.normalReadMode();
  First()->EnterMap(Meta()->view);
  First()->ShowRoom();
  if (g_pRoomSet2) g_pRoomSet2->SetBright(0);
  First()->SetBright(0);
  Meta()->search[3] = 0;
  if (g_pGuide) {
    g_pGuide->Reset();
    g_pGuide->SetRoomBar(0);
  }
  ShowScreen(kTypeTopView, 1);
  if (g_pGuide) g_pGuide->SetCircles(1);
  char flag[128];
  // The mark is 1 only when the flag name could be formatted and the flag is not 0; the && keeps
  // Flag from reading a name that was refused.
  Meta()->searchMark =
      FormatRoomName(flag, sizeof flag, "a stage flag", "$PASS_STAGE_%s", RoomNameTail(PlaceName())) && Flag(flag)
          ? 1
          : 0;
  char name[256];
  // Called directly and not through Raise, since the next stage is the view's MapStart even when
  // the place has no such label.
  if (FormatRoomName(name, sizeof name, "a place label", "%s.MapStart", PlaceName())) RaiseRoomEvent(name);
  resumePoint = kResumeViewMapStart;
  return 0;
}

// Inputs are tested in a fixed order: held item, screens, directions, click. A screen button ends
// the frame through EndCheck even if its screen is refused, so an exit request is still noticed;
// cycling the held item does not end the frame.
std::int32_t CSearch::Frame() {
  WaitFrame(g_GameFrameHook, 16);
  if (g_pGuide) g_pGuide->PollHelp();
  HandleMenuShortcuts(1);
  fileEnabled = Flag("$FILE_ENABLE") != 0 ? 1 : 0;
  const bool carrying = g_pCarryItem && g_pCarryItem->Count() > 0;
  if (g_pGuide) {
    g_pGuide->SetItemButton(carrying ? 1 : 0);
    g_pGuide->SetMenuButton(fileEnabled);
    g_pGuide->SetMapButton(1);
  }
  // Cleared before this frame's events, so a non-zero byte in AfterPlaceClick was set after this
  // point.
  NovelTextByte() = 0;
  if (g_pGuide) {
    g_pGuide->SetRoomBar(1);
    g_pGuide->ShowRoomBar();
  }
  std::uint32_t pressed = PadState.triggered;
  const std::uint32_t keys = PadState.numberTriggered;
  const bool iconClick = g_pCarryItem && PadState.pressX >= 0 && g_pCarryItem->HitHeldIcon(PadState.pressX, PadState.pressY);
  // The carrying test also guards the call below, as it is true only when g_pCarryItem exists.
  if (((pressed & kPadUp) || (keys & kNumKeyV) || iconClick) && carrying) {
    g_pCarryItem->CycleHeldItem();
    pressed = PadState.triggered;
  }
  // A click on a room-bar entry counts as its button.
  if (g_pGuide) g_pGuide->PollRoomBar(pressed);
  const bool memoryCall = Flag("$MEMORY_CALL") != 0;
  if (pressed & kPadY) {
    if (carrying) {
      PlaySystem(":SE_SYS_MENU");
      ShowScreenThenHelp(kTypeItem, -1);
    }
    return EndCheck();
  }
  if ((pressed & kPadLeft) || (keys & kNumKey1)) {
    if (Flag("$FILE_ENABLE")) ShowScreenThenHelp(kTypeCalculator, -1);
    else PlaySystem(":SE_SYS_NO_SELECT");
    return EndCheck();
  }
  // While $MEMORY_CALL is set this button is not consumed, and the tests below still see the same
  // press.
  if (((pressed & kPadDown) || (keys & kNumKey2)) && !memoryCall) {
    ShowScreenThenHelp(kTypeFlowChart, -1);
    return EndCheck();
  }
  if ((pressed & kPadRight) || (keys & kNumKey3)) {
    if (fileEnabled == 1 && !DebugMode()) ShowScreenThenHelp(kTypeFileView, 0);
    else if (g_pSound) g_pSound->PlayNoSelect();
    return EndCheck();
  }
  if (pressed & kPadMap) {
    if (!DebugMode()) ShowScreenThenHelp(kTypeTopView, 0);
    return EndCheck();
  }
  struct Direction {
    std::uint32_t bit;
    const char* word;
    std::uint16_t resume;
  } directions[] = {{kPadR, "TEXT_RIGHT", kResumeAfterRight},
                    {kPadL, "TEXT_LEFT", kResumeAfterLeft},
                    {kPadB, "TEXT_DOWN", kResumeAfterDown}};
  // A pressed direction without a label in the script does not end the frame: the next pressed
  // direction is tried, then Click. The label is the view name, a dot and the pool's word, so
  // without a text pool a right move asks for the view name followed by ".TEXT_RIGHT".
  for (const Direction& d : directions) {
    if (!(pressed & d.bit)) continue;
    char name[256];
    const bool raised = FormatRoomName(name, sizeof name, "a direction label", "%s.%s", ViewName(),
                                       RoomDirectionWord(d.word)) &&
                        Raise(name, d.resume);
    if (g_pGuide) g_pGuide->SetMoveIconText(nullptr);
    if (raised) return 0;
  }
  return Click();
}

std::int32_t CSearch::Click() {
  // Emptied first, so that the label of an earlier click is not examined again.
  label[0] = '\0';
  if (GetSearchLinks().autoPlay && GetSearchLinks().autoPlay()) DebugAutoPick(label, sizeof label);
  const std::int32_t x = PadState.pressX, y = PadState.pressY;
  const bool click = x != -1 && y != -1;
  // With neither a click nor an automatic pick the frame skips PlaceClick, so an idle frame adds
  // nothing to $CLICK_COUNT.
  if (!click && !label[0]) return AfterPlaceClick();
  if (click) {
    const RoomPoint room = ToRoomPoint(RoomPoint{x, y});
    clickPoint[0] = room.x;
    clickPoint[1] = room.y;
    if (g_pClick) g_pClick->SetPoint(x, y);
  }
  // An automatic pick takes precedence over the hit test. If the label is still empty here there
  // was a real click, so clickPoint is fresh.
  if (!label[0]) {
    const char* hit = First()->HitTest(AreaPoint{clickPoint[0], clickPoint[1]}, 1);
    // A label that does not fit is refused, never cut into another one.
    if (hit && !FormatRoomName(label, sizeof label, "a hit label", "%s", hit)) label[0] = '\0';
  }
  // A click on the move icon examines its object again.
  static_assert(kLabelBytes == kMoveIconTextBytes, "the move icon's text fits the label");
  if (g_pGuide) g_pGuide->PollMoveIcon(label);
  // A click that hits nothing still counts as a click on the place.
  if (!label[0]) return PlaceClick();
  if (g_pGuide) g_pGuide->SetMoveIconText(label);
  // The click's 8 frames pass whether or not the label has an outline.
  First()->ShowOutline(label);
  CSprite1* outline = GetRenderNodes().outline;
  if (outline) outline->visible = 1;
  WaitFrames(g_GameFrameHook, 8, 16);
  if (outline) outline->Release();
  if (GetSearchLinks().closeNovelText) GetSearchLinks().closeNovelText();
  // A leading '^' marks an item. $GETITEM_IGNORE is zeroed before the click events, so one of them
  // can set it to keep ItemClick from taking the item. Both symbols are stored now because the
  // later stages may run in other calls.
  if (label[0] == '^') {
    if (g_pFlag) g_pFlag->SetGlobal("$GETITEM_IGNORE", 0);
    itemSymbol = RoomSymbolOf(label);
    afterGetSymbol = itemSymbol;
    return ItemClick(0);
  }
  char name[256];
  if (FormatRoomName(name, sizeof name, "an object label", "%s.%s", ViewName(), label) &&
      Raise(name, kResumeAfterObject))
    return 0;
  return PlaceClick();
}

// The item click from its stage: 0 the item's click event, 1 the view's, 2
// the taking of the item and the after-get event.
std::int32_t CSearch::ItemClick(int from) {
  const char* item = RoomSymbolName(itemSymbol);
  char name[256];
  if (from <= 0) {
    const bool raised = FormatRoomName(name, sizeof name, "an item label", "%s.Click", item) &&
                        Raise(name, kResumeAfterItemClick);
    if (g_pGuide) g_pGuide->SetMoveIconText(nullptr);
    if (raised) return 0;
  }
  // Reached at once when the item has no click label, or on resuming after that label has run.
  if (from <= 1 && FormatRoomName(name, sizeof name, "a view label", "%s.Click", ViewName()) &&
      Raise(name, kResumeAfterViewClick))
    return 0;
  if (Flag("$GETITEM_IGNORE") == 0) {
    // An item already found is taken again without the item screen; a first find shows it.
    if (g_pTotalItem && g_pTotalItem->IsFound(itemSymbol)) {
      g_pTotalItem->GetItem(itemSymbol);
    } else {
      ResetCharacters();
      if (g_pTotalItem) g_pTotalItem->GetItem(itemSymbol);
      ShowScreen(kTypeItem, 0);
    }
    // No separator goes between the two names: view "V" and symbol "^I" give "V^I.AfterGet".
    if (FormatRoomName(name, sizeof name, "an after-get label", "%s%s.AfterGet", ViewName(),
                       RoomSymbolName(afterGetSymbol)) &&
        Raise(name, kResumeAfterGet))
      return 0;
  }
  return PlaceClick();
}

std::int32_t CSearch::PlaceClick() {
  if (!DebugMode()) {
    // Counted before the place's label is raised, so its script sees the new number. The cast
    // keeps 16 bits: after 65535 comes 0.
    if (g_pFlag) g_pFlag->SetGlobal("$CLICK_COUNT", static_cast<std::uint16_t>(Flag("$CLICK_COUNT") + 1));
    char name[256];
    if (FormatRoomName(name, sizeof name, "a place label", "%s.Click", PlaceName()) &&
        Raise(name, kResumeAfterPlaceClick))
      return 0;
  }
  return AfterPlaceClick();
}

std::int32_t CSearch::AfterPlaceClick() {
  if (NovelTextByte() && GetSearchLinks().clearNovelPage) GetSearchLinks().clearNovelPage();
  return EndCheck();
}

std::int32_t CSearch::EndCheck() {
  // Both bytes must be exactly 1 to count; other non-zero values keep the search going.
  if (Meta()->run[kRunAbort] != 1 && ExitRequest() != 1) {
    resumePoint = kResumeFrame;
    return 0;
  }
  return Leave();
}

std::int32_t CSearch::Leave() {
  const SearchLinks& links = GetSearchLinks();
  // Auto or skip chosen in the room must not run on into the novel after it.
  if (links.normalReadMode) links.normalReadMode();
  LayerFadeOut(10, 15);
  if (g_pGuide) g_pGuide->SetRoomBar(0);
  if (g_pFlag) g_pFlag->ClearLocal();
  g_pRoomSet1->Reset(0);
  if (g_pRoomSet2) g_pRoomSet2->Reset(1);
  if (links.charactersClearAll) links.charactersClearAll();
  if (g_pScene) g_pScene->Clear();
  if (g_pRuredGame) g_pRuredGame->LeaveEscape(0);
  if (g_pCarryItem) g_pCarryItem->Clear();
  g_pRoomSet1->ResetColor();
  if (g_pRoomSet2) g_pRoomSet2->ResetColor();
  if (g_pBG) g_pBG->Fill(10, 0, 1, 0, 2);
  if (g_pEPU) g_pEPU->WaitIdle(g_GameFrameHook);
  if (links.closeNovelText) links.closeNovelText();
  g_pRoomSet1->SetFull();
  if (g_pRoomSet2) g_pRoomSet2->SetFullAny();
  if (g_pAnime) g_pAnime->Clear();
  for (ISpriteManager* m : g_pSpriteManager)
    if (m) m->Clear();
  if (g_pRuredGame) g_pRuredGame->RestorePlayMode();
  // A search ended by the abort byte alone does not count as a stage clear, nor does an exit while
  // $MEMORY_CALL is set.
  if (ExitRequest() == 1 && Flag("$MEMORY_CALL") == 0) {
    CheckStageClear();
    if (g_pRuredGame) g_pRuredGame->StartChannelFlip();
  }
  // Leaves the point at the start, so another Search call sets the room up anew.
  resumePoint = kResumeStart;
  return 1;
}
