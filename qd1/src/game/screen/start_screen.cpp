/*
 * Runs the title menu as cycles inside Main: each cycle opens the backdrop, names the parts and
 * polls the pad until a row is chosen, quitting is confirmed or the idle limit is reached. An idle
 * end leads to another cycle, which begins with the opening movie. Main changes rows_ and the
 * cursor, while Draw turns them into part states and works only while active_ is set, so the parts
 * are named first. Both movies play into background_, so one is closed before the other opens.
 */
#include "game/screen/start_screen.h"

#include "dorvane/epu.h"
#include "framework/input/pad.h"
#include "framework/movie/movie.h"
#include "game/bg/bg.h"
#include "game/game/meta.h"
#include "game/game/modules.h"
#include "game/novel/debug.h"
#include "game/render/render.h"
#include "game/screen/logo_screen.h"
#include "game/screen/yes_no.h"
#include "game/sound/sound.h"
#include "ruz/tagged_heap.h"

namespace {

constexpr std::uint32_t kUpBits = kPadUp | kPadLeftStickUp | kPadRightStickUp;
constexpr std::uint32_t kDownBits = kPadDown | kPadLeftStickDown | kPadRightStickDown;

// A leading ':' selects PlaySETagged and is passed on as part of the name; without a sound module
// the call does nothing.
void Sound(const char* name) {
  if (!g_pSound) return;
  if (name[0] == ':') g_pSound->PlaySETagged(name, nullptr);
  else g_pSound->PlaySE(name, nullptr);
}

void Idle(FrameFunction hook) {
  if (g_pEPU) g_pEPU->WaitIdle(hook);
}

}  // namespace

CStartScreen::~CStartScreen() {
  if (g_pMovie && (background_.texture || screen_.texture)) g_pMovie->Close();
}

void CStartScreen::NameParts() {
  GetPartDefaults().group = "start";
  GetPartDefaults().layer = 8;
  GetPartDefaults().layoutSpace = 0;
  title_.SetName("title", false);
  copyright_.SetName("copyright", false);
  for (std::int32_t i = 0; i < rows_.count; ++i) {
    const std::int32_t id = rows_.ids[i];
    // The shift is 55 per row between the row taken and the id: id 5 in row 3 moves by -110, id 0
    // in row 1 by +55. Rows that are not offered therefore leave no gap.
    rowParts_[i].SetNameAt(StartRowPicture(id), 0, 55 * (i - id), false);
  }
  cursor_.SetName("cursor", false);
}

void CStartScreen::PlayOpening(FrameFunction hook) {
  ResetRoomColors(8);
  Idle(hook);
  if (!g_pMovie) return;
  // The opening plays where the title's movie plays; the screen picture
  // over everything takes it to black when input cuts it short.
  OpenMovieInto(&background_, "opening_demo_010", 1, 0, ":black_010_00");
  background_.alpha = 1.0f;
  background_.visible = 1;
  if (g_pMovie->IsPlaying()) RaiseRoomLevels(8);
  while (g_pMovie->IsPlaying() && !AnyInputPressed()) WaitFrame(hook, 0);
  // Still playing here means input cut the movie short. Over 30 frames the black rises as the
  // movie fades; dividing by 29 makes the last step, m = 29, exactly 1.
  if (g_pMovie->IsPlaying()) {
    screen_.visible = 1;
    for (std::int32_t m = 0; m < 30; ++m) {
      screen_.alpha = static_cast<float>(m) / 29.0f;
      background_.alpha = 1.0f - static_cast<float>(m) / 29.0f;
      WaitFrame(hook, 0);
    }
  }
  g_pMovie->Close();
  // The title movie reuses this sprite, so its alpha must be restored. The black picture stays up
  // until Main hides it behind the reopened background.
  background_.alpha = 1.0f;
}

std::int32_t CStartScreen::Main(FrameFunction hook, std::int32_t, std::int32_t, std::int32_t) {
  drawStep_.Open();
  g_ReadMode = 0;
  if (g_pEPU) {
    g_pEPU->WaitIdle(hook);
    g_pEPU->EnableWaits();
    g_pEPU->WaitIdle(hook);
  }
  EnterTitlePlace();
  rows_ = BuildStartRows();
  ClearBothSpriteManagers();
  screen_.AttachScreen(0xFF000000u);
  screen_.drawOrder = 1300;
  screen_.visible = 0;
  if (!screen_.parent() && GetRenderNodes().mainRoot) GetRenderNodes().mainRoot->AddChild(&screen_);
  std::int32_t chosen = -1;
  // The first cycle goes straight to the menu; a later one exists only because the previous cycle
  // ended idle, so it plays the opening first.
  for (bool first = true; chosen < 0; first = false) {
    if (!first) PlayOpening(hook);
    LayerFadeOut(10, 30);
    SetAsideBackdrop(false);
    OpenTitleBackground(background_, hook);
    screen_.visible = 0;
    NameParts();
    RaiseRoomLevels(10);
    active_ = 1;
    std::int32_t idle = 0;
    bool attract = false;
    while (chosen < 0 && !attract) {
      const PadStateRecord& pad = PadState;
      // Any input restarts the count, so only 3600 frames in a row without input end the cycle.
      if (pad.held || pad.triggered || pad.wasPressed) idle = 0;
      else if (++idle >= kStartIdleFrames) attract = true;
      for (std::int32_t i = 0; i < rows_.count && chosen < 0; ++i) {
        // A clicked row flashes as one chosen with A does.
        if (!rowParts_[i].Activate(false, false)) continue;
        Sound("SE_SYS_DECISION");
        chosen = rows_.ids[i];
        // The cursor follows the click, so the closing flash appears on the clicked row.
        rows_.cursor = i;
      }
      if (chosen < 0) {
        if (rows_.count > 1 && (pad.repeat & kUpBits)) {
          // Wraps at both ends: with five rows, Up from 0 gives 4 and Down from 4 gives 0. A
          // single row neither moves nor sounds.
          rows_.cursor = rows_.cursor == 0 ? rows_.count - 1 : rows_.cursor - 1;
          Sound(":SE_SYS_CURSOR");
        } else if (rows_.count > 1 && (pad.repeat & kDownBits)) {
          rows_.cursor = rows_.cursor + 1 == rows_.count ? 0 : rows_.cursor + 1;
          Sound(":SE_SYS_CURSOR");
        } else if (pad.repeat & kPadA) {
          Sound("SE_SYS_DECISION");
          rowParts_[rows_.cursor].flash = 10;
          chosen = rows_.ids[rows_.cursor];
        } else if (pad.triggered & kPadB) {
          Sound(":SE_SYS_DECISION");
          // B also cancels the question, so this press is cleared before AskYesNo reads the pad.
          PadState.triggered = 0;
          message_.ShowMessage("END_GAME3");
          const std::int32_t answer = AskYesNo(hook, 1);
          message_.Close();
          // Row 0 is "Yes"; both "No" (1) and a cancel (-1) return to the menu.
          if (answer == 0) chosen = kStartQuit;
        }
      }
      if (chosen < 0 && !attract) WaitFrame(hook, 0);
    }
    if (attract) {
      ++attractCycles_;
      active_ = 0;
      LayerFadeOut(10, 60);
      if (g_pMovie) g_pMovie->Close();
    }
  }
  // Quitting is not a row, so the id remembered earlier is kept for the next visit.
  if (chosen != kStartQuit) RememberedStartId() = chosen;
  cursor_.flash = 10;
  // active_ stays set until this fade returns, so Draw can still tick the flashing cursor and row.
  LayerFadeOut(10, 15);
  active_ = 0;
  if (g_pMovie) g_pMovie->Close();
  background_.visible = 0;
  if (g_pBG) g_pBG->Fill(10, 0, 1, 0, 0);
  Idle(hook);
  RaiseRoomLevels(10);
  return chosen;
}

void CStartScreen::Draw() {
  if (!active_) return;
  title_.Sync();
  copyright_.Sync();
  // Position and selection are both derived from rows_.cursor on each draw, so Main only has to
  // change the index.
  cursor_.y = 55 * rows_.cursor;
  for (std::int32_t i = 0; i < rows_.count; ++i) {
    rowParts_[i].selected = i == rows_.cursor ? 1 : 0;
    rowParts_[i].Tick();
  }
  cursor_.Tick();
}

IGameScreen* CStartScreen::Create() { return TaggedHeapCreate<CStartScreen>("CStartScreen"); }

void CStartScreen::Destroy(IGameScreen* screen) { TaggedHeapDestroy(screen, "CStartScreen"); }
