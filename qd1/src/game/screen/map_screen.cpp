/*
 * Shows the owned decks as pictures that scroll sideways between stops and slide vertically from
 * deck to deck, with rooms as panels to pick. Main lists the owned decks once, then loops: it
 * eases the position towards its target, lets InputStep handle at most one action and waits a
 * frame. Picking a room blocks inside InputStep until the room's picture is dismissed. Deck
 * numbers index the owned list, and their parity picks one of two panel banks, so the old and new
 * deck can both show during a slide. Draw places the panels from the eased position.
 */
#include "game/screen/map_screen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dorvane/epu.h"
#include "framework/app/options.h"
#include "framework/input/pad.h"
#include "game/game/flag.h"
#include "game/game/module_pointers.h"
#include "game/game/room_set.h"
#include "game/render/render.h"
#include "game/screen/screen_sound.h"
#include "game/window/kanji.h"
#include "ruz/tagged_heap.h"

namespace {

constexpr std::uint32_t kRed = 0xFF0000FF;
constexpr std::uint32_t kGreen = 0xFF00FF00;

// Room names in Shift-JIS (they also name the pictures).
const MapDeck kDecks[kMapDecks] = {
    {"deck_A",
     "$GET_MAP_A",
     {135, 460, kMapStopEnd},
     "deck_A",
     {{"\x8A\x43\x90\x7D\x8E\xBA\x82\xC6\x91\x80\x91\xC7\x8E\xBA", "chart room and wheelhouse", "$PASS_MAP_A31"},
      {"\x91\x44\x92\xB7\x8E\xBA\x82\xC6\x92\xCA\x90\x4D\x8E\xBA", "Capt. quarters and comm. office", "$PASS_MAP_A32"},
      {"\x82\x60\x83\x66\x83\x62\x83\x4C\x91\xE5\x8A\x4B\x92\x69", "A Deck central staircase", "$PASS_MAP_A_01"}}},
    {"deck_B",
     "$GET_MAP_B",
     {0, 135, 380, 579, kMapStopEnd},
     "deck_B",
     {{"\x82\x51\x93\x99\x91\x44\x8E\xBA", "2nd class cabin", "$PASS_MAP_A11"},
      {"\x90\x7E\x96\x5B", "kitchen", "$PASS_MAP_A12"},
      {"\x82\x50\x93\x99\x91\x44\x8E\xBA", "1st class cabin", "$PASS_MAP_B11"},
      {"\x83\x4A\x83\x57\x83\x6D\x83\x6F\x81\x5B", "casino", "$PASS_MAP_B12"},
      {"\x82\x61\x83\x66\x83\x62\x83\x4C\x91\xE5\x8A\x4B\x92\x69", "B Deck central staircase", "$PASS_MAP_B_01"}}},
    {"deck_C",
     "$GET_MAP_C",
     {0, 380, 579, kMapStopEnd},
     "deck_C",
     {{"\x8E\xE8\x8F\x70\x8E\xBA", "operating room", "$PASS_MAP_A21"},
      {"\x8E\xC0\x8C\xB1\x8E\xBA", "laboratory", "$PASS_MAP_B21"},
      {"\x83\x56\x83\x83\x83\x8F\x81\x5B\x8E\xBA", "shower room", "$PASS_MAP_C21_0"},
      {"\x82\x62\x83\x66\x83\x62\x83\x4C\x91\xE5\x8A\x4B\x92\x69", "C Deck central staircase", "$PASS_MAP_C_01"},
      {"\x8A\x69\x94\x5B\x8C\xC9", "storage", "$PASS_MAP_C_02"},
      {"\x91\xE5\x95\x61\x8E\xBA", "large hospital room", "$PASS_MAP_C_03"}}},
    {"deck_E",
     "$GET_MAP_E",
     {0, 203, 380, 579, kMapStopEnd},
     "deck_E",
     {{"\x97\xE7\x94\x71\x93\xB0", "chapel", "$PASS_MAP_E_03"}}},
};

bool FlagSet(const char* name) { return g_pFlag && g_pFlag->Get(name, 0) != 0; }

void MapDefaults() {
  PartDefaults& d = GetPartDefaults();
  d.group = "Map";
  d.layer = 8;
  d.layoutSpace = 0;
}

// Table entries left out of a deck's initialiser are null, so the first null name ends the list; a
// deck using all kMapRooms entries needs no end mark.
std::int32_t RoomCount(const MapDeck& deck) {
  std::int32_t n = 0;
  while (n < kMapRooms && deck.rooms[n].japanese) ++n;
  return n;
}

}  // namespace

const MapDeck* MapDecks() { return kDecks; }

std::int32_t MapStopCount(const MapDeck& deck) {
  std::int32_t n = 0;
  while (n < kMapStops && deck.stops[n] != kMapStopEnd) ++n;
  return n;
}

// Finds the last stop at or left of targetX. On deck_B (0, 135, 380, 579) a target of 460 gives
// stop 2; on deck_A a target of 0 lies before the first stop, 135, and still gives stop 0.
std::int32_t MapStopFor(const MapDeck& deck, std::int32_t targetX) {
  const std::int32_t n = MapStopCount(deck);
  if (n == 0 || targetX < deck.stops[0]) return 0;
  for (std::int32_t i = 0; i + 1 < n; ++i)
    if (deck.stops[i] <= targetX && targetX < deck.stops[i + 1]) return i;
  return n - 1;
}

// Moves a fraction of the distance, but at least 64 and at most 16384 units, and the last clamp
// prevents overshoot. One deck down is 192 * 256 = 49152, so divisor 4 gives 12288 first; a
// remainder of 100 gives 64, then 36. The divisor must not be 0.
std::int32_t MapEaseStep(std::int32_t d, std::int32_t divisor) {
  if (d == 0) return 0;
  const std::int32_t size = std::abs(d);
  std::int32_t step = size / divisor;
  if (step < 64) step = 64;
  if (step > 16384) step = 16384;
  if (step > size) step = size;
  return d < 0 ? -step : step;
}

CMapScreen::CMapScreen() {
  overlay_.visible = 0;
  picture_.visible = 0;
}

CMapScreen::~CMapScreen() {
  if (title_) IText::Destroy(title_);
  // Main attaches the overlay and the picture together, so the overlay's parent stands for both;
  // it is null when Main returned early or never ran.
  if (CNode* root = overlay_.parent()) {
    root->RemoveChild(&overlay_);
    root->RemoveChild(&picture_);
  }
}

void CMapScreen::ClearTints() {
  // Panel 0 is the deck's own picture and keeps its colour; rooms start at panel 1.
  for (auto& bank : panels_)
    for (std::int32_t i = 1; i < kMapRooms; ++i) bank[i].colour = kGreen;
  selectedDeck_ = selectedPanel_ = -1;
}

// Loads a deck into the bank of its parity, replacing the deck that was there. Deck 2 takes the
// bank of deck 0, which is why a deck change has to wait until the last slide has ended. A bank
// that already holds the deck is left alone, so pass flags are read only when a bank is really
// filled.
void CMapScreen::FillPanels(std::int32_t deck) {
  const std::int32_t b = deck & 1;
  if (bankDeck_[b] == deck) return;
  MapDefaults();
  for (SpritePart& p : panels_[b]) p.Show(false);
  const MapDeck& d = *decks_[deck];
  char name[kPartNameBytes];
  std::snprintf(name, sizeof name, "%s/%s", d.name, d.picture);
  panels_[b][0].SetName(name, true);
  const std::int32_t rooms = RoomCount(d);
  for (std::int32_t i = 1; i <= rooms && i < kMapRooms; ++i) {
    // Panel i belongs to room i - 1, because panel 0 is taken by the deck picture.
    const MapRoom& r = d.rooms[i - 1];
    if (FlagSet(r.passFlag)) std::snprintf(name, sizeof name, "%s/resource/%s", d.name, r.japanese);
    else name[0] = 0;
    panels_[b][i].SetName(name, true);
    panels_[b][i].alpha = 128;
  }
  if (deck == selectedDeck_ && selectedPanel_ > 0) panels_[b][selectedPanel_].colour = kRed;
  bankDeck_[b] = deck;
}

// Keeps the horizontal target and only looks up the stop that fits it on the new deck, so the view
// slides straight up or down. The caller must pass an index below listed_, as decks_ is read
// unchecked.
void CMapScreen::ChangeDeck(std::int32_t deck) {
  ScreenSound(":SE_SYS_CURSOR");
  deck_ = deck;
  targetY_ = deck * 192;
  stop_ = MapStopFor(*decks_[deck], targetX_);
  FillPanels(deck);
}

// Runs its own frames until input comes, so the map's loop stands still meanwhile. The picture is
// loaded and shown while the overlay is fully black, which hides the switch.
void CMapScreen::RoomView(FrameFunction hook, const char* picture) {
  running_ = 0;
  overlay_.AttachScreen(0xFF000000);
  overlay_.visible = 1;
  for (int i = 0; i <= 15; ++i) {
    overlay_.alpha = i / 15.0f;
    WaitFrame(hook, 16);
  }
  char path[kPartNameBytes + 32];
  std::snprintf(path, sizeof path, "bg/topview/%s.dat", picture);
  picture_.Load(path, true, false);
  picture_.visible = 1;
  for (int i = 0; i <= 14; ++i) {
    // The last step leaves alpha at 1/15; hiding the overlay below removes the rest.
    overlay_.alpha = 1.0f - i / 15.0f;
    WaitFrame(hook, 16);
  }
  overlay_.visible = 0;
  do {
    WaitFrame(hook, 16);
  } while (PadState.triggered == 0 && PadState.pressX < 0);
  picture_.visible = 0;
  WaitFrame(hook, 16);
  running_ = 1;
  ScreenSound("SE_SYS_CANCEL");
}

// Handles the first control that is hit and returns true at once, so the order of the tests is
// their priority: leaving, right, left, down, up, then the rooms. Only leaving sets done_.
bool CMapScreen::InputStep(FrameFunction hook) {
  const PadStateRecord& pad = PadState;
  ButtonPart& search = buttons_[kSearch];
  if (search.HitTest((pad.triggered & kPadB) != 0, false)) {
    search.flash = 10;
    if (search.disabled) {
      ScreenSound("SE_SYS_NO_SELECT");
    } else {
      ScreenSound("SE_SYS_CANCEL");
      done_ = 1;
    }
    return true;
  }
  const MapDeck& d = *decks_[deck_];
  const std::int32_t stops = MapStopCount(d);
  ButtonPart& right = buttons_[kRight];
  // True only when a deck change left the target before the deck's first stop, as with target 0 on
  // deck_A.
  const bool belowStop = targetX_ < d.stops[stop_];
  right.Show(stop_ + 1 < stops || belowStop);
  if (!movingY_ && right.HitTest((pad.repeat & kPadRight) != 0, false)) {
    ScreenSound(":SE_SYS_CURSOR");
    // Shown below the last stop too (after a deck change): there is no
    // stop past the last, so the last one is the target then.
    if (stop_ + 1 < stops) ++stop_;
    targetX_ = d.stops[stop_];
    directions_ = 0;
    return true;
  }
  ButtonPart& left = buttons_[kLeft];
  // The second test covers a target between stops: coming from deck_E at 203 to deck_C gives stop
  // 0, and left then leads back to 0 although stop_ cannot go lower.
  left.Show(stop_ > 0 || d.stops[0] < targetX_);
  if (!movingY_ && left.HitTest((pad.repeat & kPadLeft) != 0, false)) {
    ScreenSound(":SE_SYS_CURSOR");
    if (stop_ > 0) --stop_;
    targetX_ = d.stops[stop_];
    return true;
  }
  ButtonPart& down = buttons_[kDown];
  down.Show(deck_ + 1 < listed_);
  if (!moving_ && down.HitTest(((directions_ | pad.held) & kPadDown) != 0, false)) {
    ChangeDeck(deck_ + 1);
    return true;
  }
  ButtonPart& up = buttons_[kUp];
  up.Show(deck_ > 0);
  if (!moving_ && up.HitTest(((directions_ | pad.held) & kPadUp) != 0, false)) {
    ChangeDeck(deck_ - 1);
    return true;
  }
  directions_ |= pad.triggered & (kPadUp | kPadDown);
  // Rooms can be picked only at rest. moving_ was set by Main before this frame's easing step.
  if (moving_) return false;
  const std::int32_t rooms = RoomCount(d);
  SpritePart* bank = panels_[deck_ & 1];
  for (std::int32_t i = 1; i <= rooms && i < kMapRooms; ++i) {
    if (!bank[i].HitTest(false, false)) continue;
    ScreenSound(":SE_SYS_CLICK");
    // Has to come before the new selection is stored, since it also resets both selection fields
    // to -1.
    ClearTints();
    selectedDeck_ = deck_;
    selectedPanel_ = i;
    bank[i].colour = kRed;
    const MapRoom& r = d.rooms[i - 1];
    std::snprintf(caption_, sizeof caption_, "%s", g_TextLanguage == 1 ? r.japanese : r.english);
    if (title_) {
      title_->Clear();
      IKanji* font = FontByName("kanji_menu");
      // Centres the caption on the 960 wide screen: a width of 300 gives x = 330. Without the font
      // the width counts as 0.
      const std::int32_t xy[2] = {(960 - (font ? font->TextWidth(caption_) : 0)) / 2, 3};
      title_->SetPosition(xy);
      title_->SetText(caption_, 0, -1, 1, 0);
    }
    // The picture's file is named by the Shift-JIS room name in either language; the red tint
    // lasts until the picture is dismissed.
    RoomView(hook, r.japanese);
    ClearTints();
    return true;
  }
  return false;
}

std::int32_t CMapScreen::Main(FrameFunction hook, std::int32_t, std::int32_t, std::int32_t) {
  drawStep_.Open();
  running_ = 1;
  MapDefaults();
  if (g_pRoomSet2) g_pRoomSet2->ResetColor();
  listed_ = 0;
  // Decks not owned are left out, so up and down step over them: with only deck_A and deck_C
  // owned, deck_C is index 1 and slides in directly below.
  for (const MapDeck& d : kDecks)
    if (FlagSet(d.ownershipFlag)) decks_[listed_++] = &d;
  if (listed_ == 0) {
    // Only offered once a map is owned; without one there is nothing to show.
    ScreenSound("SE_SYS_NO_SELECT");
    return 0;
  }
  deck_ = stop_ = 0;
  posY_ = targetY_ = 0;
  targetX_ = decks_[0]->stops[0];
  // Positions are kept in 1/256 pixel and targets in whole pixels; stop 135 is position 34560.
  posX_ = targetX_ * 256;
  selectedDeck_ = selectedPanel_ = -1;
  // -1 marks a bank as empty: it forces the first fill, and Draw hides the other bank until a deck
  // change fills it.
  bankDeck_[0] = bankDeck_[1] = -1;
  CNode* root = GetRenderNodes().mainRoot;
  if (IKanji* font = FontByName("kanji_menu")) {
    title_ = IText::Create();
    if (title_) {
      const std::int32_t box[4] = {0, 33, 960, font->LineHeight()};
      title_->Init(box, this, font, 0);
      if (root) root->AddChild(title_->GetNode());
    }
  }
  if (g_pEPU) g_pEPU->WaitIdle(hook);
  background_.SetName("bg_sub", false);
  FillPanels(0);
  ClearTints();
  frame_.SetName("panel", false);
  static const char* const kNames[kButtons] = {"right", "left", "up", "down", "search"};
  for (int i = 0; i < kButtons; ++i) buttons_[i].SetName(kNames[i], false);
  buttons_[kSearch].icon.Set("key_b", 928, 457);
  if (root) {
    for (auto& bank : panels_)
      for (SpritePart& p : bank) root->AddChild(&p.sprite);
    for (SpritePart* p : {&background_, &frame_, &deckTitle_}) root->AddChild(&p->sprite);
    for (ButtonPart& b : buttons_) root->AddChild(&b.sprite);
    root->AddChild(&buttons_[kSearch].icon.sprite);
    root->AddChild(&overlay_);
    root->AddChild(&picture_);
  }
  if (g_pRender) g_pRender->ResetBackgroundLayers();
  RaiseRoomLevels(10);
  done_ = 0;
  for (;;) {
    // The division drops the fraction, so a position within the target pixel can already count as
    // at rest while the easing finishes.
    movingX_ = posX_ / 256 != targetX_;
    movingY_ = posY_ / 256 != targetY_;
    moving_ = movingX_ || movingY_;
    deckTitle_.SetName(decks_[deck_]->name, false);
    posX_ += MapEaseStep(targetX_ * 256 - posX_, 2);
    posY_ += MapEaseStep(targetY_ * 256 - posY_, 4);
    const bool acted = InputStep(hook);
    WaitFrame(hook, 16);
    // Tested after the wait, so the frame in which the search button flashes is still shown before
    // the fade.
    if (acted && done_) break;
  }
  LayerFadeOut(10, 15);
  if (title_) title_->Reset(1);
  return 0;
}

void CMapScreen::Draw() {
  for (int b = 0; b < 2; ++b) {
    for (SpritePart& p : panels_[b]) {
      if (bankDeck_[b] < 0) {
        p.sprite.visible = 0;
        continue;
      }
      p.x = -(posX_ / 256);
      // The current deck rests at y = 60 and the next one 192 below it. At posY_ 0, deck 1 is at
      // 252; after the slide it is at 60 and deck 0 at -132.
      p.y = bankDeck_[b] * 192 - posY_ / 256 + 60;
      p.Sync();
    }
  }
  background_.Sync();
  frame_.Sync();
  for (ButtonPart& b : buttons_) b.Tick();
  deckTitle_.Sync();
}

IGameScreen* CMapScreen::Create() { return TaggedHeapCreate<CMapScreen>("CMapScreen"); }

void CMapScreen::Destroy(IGameScreen* screen) { TaggedHeapDestroy(screen, "CMapScreen"); }
