/*
 * Lists the endings some save slot has reached and plays the movie of the chosen one. Main fills
 * endings_ with indices into kEndings; selection_ and the panels count positions in that shorter
 * list, so a lookup goes through endings_[selection_]. Play runs inside Main's loop: it hides the
 * screen's node, waits the movie out and brings the panels back. The choice is remembered as an
 * ending index, which stays valid when the list grows.
 */
#include "game/screen/preview_screen.h"

#include "dorvane/epu.h"
#include "framework/input/pad.h"
#include "framework/movie/movie.h"
#include "framework/system/log.h"
#include "game/bg/bg.h"
#include "game/game/modules.h"
#include "game/render/render.h"
#include "game/save/save_slots.h"
#include "game/screen/logo_screen.h"
#include "game/screen/screen_sound.h"
#include "game/sound/sound.h"
#include "ruz/tagged_heap.h"

namespace {

constexpr std::uint32_t kRightBits = kPadRight | kPadLeftStickRight | kPadRightStickRight;
constexpr std::uint32_t kLeftBits = kPadLeft | kPadLeftStickLeft | kPadRightStickLeft;

struct Ending {
  const char* flag;
  const char* panel;
  const char* selected;
  const char* movie;
};
// The index is the ending number kept in endings_ and in RememberedPreviewEnding, so the order
// matters.
const Ending kEndings[2] = {
    {"$NOVEL_ED_B1", "a", "a_s", "preB_010"},
    {"$NOVEL_ED_A1", "b", "b_s", "preA_010"},
};

}  // namespace

std::int32_t& RememberedPreviewEnding() {
  static std::int32_t ending = 0;
  return ending;
}

CPreviewScreen::~CPreviewScreen() {
  if (g_pMovie && movie_.texture) g_pMovie->Close();
  // node_ is a member, so the parent must drop its pointer before the node is destroyed.
  if (node_.parent()) node_.parent()->RemoveChild(&node_);
}

void CPreviewScreen::RefreshPanels() {
  for (std::int32_t i = 0; i < listed_; ++i) {
    const Ending& e = kEndings[endings_[i]];
    // With both endings listed the offsets are 0. With one, shift_ is 64: ending 0 alone moves to
    // 64, ending 1 alone to 64 - 128 = -64, so either ends up midway between the two places.
    panels_[i].SetNameAt(i == selection_ ? e.selected : e.panel, shift_ + 128 * i - 128 * endings_[i], 0, false);
  }
}

void CPreviewScreen::Play(FrameFunction hook) {
  ScreenSound("SE_SYS_DECISION");
  LayerFadeOut(10, 30);
  RaiseRoomLevels(10);
  node_.visible = 0;
  // Keeps Draw from syncing the panels and ticking the return button during the movie.
  active_ = 0;
  WaitFrame(hook, 0);
  if (g_pMovie) {
    // Attached on the first play only; later plays find the parent already set. It hangs under the
    // main root and not under node_, which is hidden meanwhile.
    if (!movie_.parent() && GetRenderNodes().mainRoot) GetRenderNodes().mainRoot->AddChild(&movie_);
    movie_.drawOrder = 1200;
    movie_.visible = 1;
    OpenMovieInto(&movie_, kEndings[endings_[selection_]].movie, 1, 0, nullptr);
    while (g_pMovie->IsPlaying()) WaitFrame(hook, 14);
    g_pMovie->Close();
  }
  movie_.visible = 0;
  active_ = 1;
  node_.visible = 1;
  RefreshPanels();
}

std::int32_t CPreviewScreen::Main(FrameFunction hook, std::int32_t, std::int32_t, std::int32_t) {
  drawStep_.Open();
  // The screen's pictures hang under its node: hiding it for a movie
  // hides them all.
  if (CNode* root = GetRenderNodes().mainRoot) root->AddChild(&node_);
  node_.AddChild(&background_.sprite);
  node_.AddChild(&return_.sprite);
  for (SpritePart& panel : panels_) node_.AddChild(&panel.sprite);
  PartDefaults& d = GetPartDefaults();
  d.group = "preview";
  d.layer = 8;
  d.layoutSpace = 0;
  active_ = 1;
  listed_ = 0;
  for (std::int32_t n = 0; n < 2; ++n)
    if (AnySlotHasProgress(kEndings[n].flag)) endings_[listed_++] = n;
  shift_ = (2 - listed_) * 64;
  if (listed_ == 0) {
    // Only offered with an ending reached; without one there is nothing to show.
    LogFile("\tPreview screen without an ending: left at once\n");
    active_ = 0;
    return 0;
  }
  ClearBothSpriteManagers();
  ResetRoomColors(10);
  RaiseRoomLevels(10);
  WaitFrame(hook, 0);
  background_.SetName("bg_up", false);
  return_.SetName("return", false);
  return_.icon.Set("key_b", 928, 457);
  // The icon has a sprite of its own, which must hang under the node too, or it would stay visible
  // over a movie.
  node_.AddChild(&return_.icon.sprite);
  WaitFrame(hook, 0);
  selection_ = 0;
  // If the remembered ending is not listed, the first panel stays selected.
  for (std::int32_t i = 0; i < listed_; ++i)
    if (endings_[i] == RememberedPreviewEnding()) selection_ = i;
  RefreshPanels();
  for (;;) {
    const PadStateRecord& pad = PadState;
    if (return_.Activate((pad.triggered & (kPadB | kPadL)) != 0, false)) break;
    bool clicked = false;
    // Stops at the first hit: Play lets many frames pass, so the remaining panels are not tested
    // against newer input in the same round.
    for (std::int32_t i = 0; i < listed_ && !clicked; ++i) {
      if (!panels_[i].HitTest(false, false)) continue;
      clicked = true;
      selection_ = i;
      RefreshPanels();
      Play(hook);
    }
    if (!clicked) {
      if (pad.repeat & kRightBits) {
        if (listed_ > 1) ScreenSound(":SE_SYS_CURSOR");
        // With at most two endings listed, Left and Right both reach the other one; with one
        // listed the selection stays and no sound plays.
        selection_ = selection_ == 0 ? listed_ - 1 : selection_ - 1;
        RefreshPanels();
      } else if (pad.repeat & kLeftBits) {
        if (listed_ > 1) ScreenSound(":SE_SYS_CURSOR");
        selection_ = selection_ + 1 == listed_ ? 0 : selection_ + 1;
        RefreshPanels();
      } else if (pad.repeat & kPadA) {
        Play(hook);
      }
    }
    WaitFrame(hook, 16);
  }
  ScreenSound("SE_SYS_CANCEL");
  LayerFadeOut(10, 15);
  if (g_pBG) g_pBG->Fill(10, 0, 1, 0, 0);
  ClearBothSpriteManagers();
  WaitFrame(hook, 14);
  if (g_pEPU) g_pEPU->WaitIdle(hook);
  active_ = 0;
  RaiseRoomLevels(10);
  // Reached only with an ending listed; the early return above leaves the remembered one
  // untouched.
  RememberedPreviewEnding() = endings_[selection_];
  return 0;
}

void CPreviewScreen::Draw() {
  background_.Sync();
  if (!active_) return;
  for (std::int32_t i = 0; i < listed_; ++i) panels_[i].Sync();
  return_.Tick();
}

IGameScreen* CPreviewScreen::Create() { return TaggedHeapCreate<CPreviewScreen>("CPreviewScreen"); }

void CPreviewScreen::Destroy(IGameScreen* screen) { TaggedHeapDestroy(screen, "CPreviewScreen"); }
