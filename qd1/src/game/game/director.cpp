/*
 * Drives the game's outer loop, the switch between room and novel mode, and the screens opened
 * over the game. Main resets the world each round, then either restores a loaded slot or runs the
 * place entry. SetPlayMode starts a transition and waits for it, while UpdateChannel advances it
 * and clears `effectRunning_`, so UpdateChannel has to run during those waits. ShowScreen fades
 * the game out, runs one or more screens through RunScreen and brings the game back. The functions
 * in g_links are optional and tested before each call.
 */
#include "game/game/director.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "dorvane/epu.h"
#include "framework/input/pad.h"
#include "framework/movie/movie.h"
#include "framework/system/log.h"
#include "game/bg/bg.h"
#include "game/game/flag.h"
#include "game/game/meta.h"
#include "game/game/modules.h"
#include "game/game/room_set.h"
#include "game/render/palette.h"
#include "game/render/render.h"
#include "game/save/save_slots.h"
#include "game/save/system_save.h"
#include "game/sound/sound.h"
#include "game/window/text_flow.h"
#include "ruz/tagged_heap.h"

IRuredGame* g_pRuredGame = nullptr;
IClick* g_pClick = nullptr;

namespace {

// Indexed by screen type; other modules fill the entries through ScreenFactoryFor.
ScreenFactory g_screens[kScreenTypeCount];
// The screens on show, outermost first: a screen can open another inside its
// Main (the quit question inside an escape room's replay), and each is
// destroyed once, by its RunScreen or by the teardown.
struct ShownScreen {
  IGameScreen* screen;
  std::int32_t type;
};
std::vector<ShownScreen> g_shown;
DirectorLinks g_links;

CMeta* Meta() { return static_cast<CMeta*>(g_pMeta); }

void Wait(std::int32_t argument) { WaitFrame(g_GameFrameHook, argument); }

void PlaySystemSound(const char* name) {
  if (!g_pSound) return;
  SoundParams params;
  params.volume = 127;
  params.fadeMs = 0;
  // A leading ':' selects the tagged call: ":SE_SYS_DECISION" goes to PlaySETagged,
  // "SE_SYS_CHANNEL" to PlaySE.
  if (name[0] == ':') g_pSound->PlaySETagged(name, &params);
  else g_pSound->PlaySE(name, &params);
}

void SetFlag(const char* name, std::int32_t value) {
  if (g_pFlag) g_pFlag->Set(name, value);
}

// Waits until the interpreter is idle. With `enableWaits` it then enables waits and drains it a
// second time.
void InterpreterIdle(bool enableWaits) {
  if (!g_pEPU) return;
  g_pEPU->WaitIdle(g_GameFrameHook);
  if (!enableWaits) return;
  g_pEPU->EnableWaits();
  g_pEPU->WaitIdle(g_GameFrameHook);
}

// Selector 8 or 9 switches one palette channel, 10 switches both; the fades and room sets use the
// same numbers.
void PaletteChannels(std::int32_t selector, std::uint8_t on) {
  if (!g_pPalette) return;
  if (selector == 8 || selector == 10) g_pPalette->SetEnabled(8, on);
  if (selector == 9 || selector == 10) g_pPalette->SetEnabled(9, on);
}

// A render sprite as the movie player's picture.
class SpriteMovieTarget final : public IMovieSprite {
 public:
  explicit SpriteMovieTarget(CSprite1* sprite) : sprite_(sprite) {}
  bool CreateCanvas(int width, int height, int spare) override {
    sprite_->CreateCanvas(width, height, spare != 0);
    return true;
  }
  bool GetPixels(uint8_t** pixels, int* pitch) override {
    *pixels = sprite_->GetPixels(pitch);
    return *pixels != nullptr;
  }
  void Refresh() override { sprite_->Refresh(); }
  bool Load(const char* name, int, int) override {
    sprite_->Load(name, false, false);
    return true;
  }
  void Release() override { sprite_->Release(); }
  CSprite1* sprite_;
};

void OpenMovie(CSprite1* sprite, const char* name, std::uint8_t loop) {
  if (!g_pMovie) return;
  static SpriteMovieTarget* target = nullptr;
  alignas(SpriteMovieTarget) static unsigned char storage[sizeof(SpriteMovieTarget)];
  // Static storage keeps the target valid after the return. Each open builds a new one over the
  // last, which needs no destructor call because it holds just a pointer.
  target = new (storage) SpriteMovieTarget(sprite);
  g_pMovie->Open(target, name, 0, loop, nullptr);
}

// Levels of one screen of the palette: type 8 or 9.
void ScaleLevels(std::int32_t channel, std::int32_t from[2][8], std::int32_t to, std::int32_t step,
                 std::int32_t frames) {
  for (int s = 0; s < 2; ++s) {
    const std::int32_t type = 8 + s;
    if (channel != type && channel != 10) continue;
    for (int i = 0; i < 8; ++i) {
      std::int32_t v = to;
      // Integer interpolation with the last step exactly on the target: from 32 to 0 in 15 frames,
      // step 0 gives 32, step 7 gives 16 and step 14 gives 0. A single frame goes straight to the
      // target, which also avoids dividing by zero.
      if (frames > 1 && step < frames - 1)
        v = (from[s][i] * (frames - 1 - step) + to * step) / (frames - 1);
      g_pPalette->SetLevel(type, i, v);
    }
  }
}

// The guide bar's room timers go back after each step of a fade-out while
// an escape section runs (its clock does not run during the fade).
void RestoreRoomTimersInEscape() {
  if (!g_links.guideRestoreRoomTimers || !g_pRuredGame) return;
  if (g_pRuredGame->IsEscapeActive(0)) g_links.guideRestoreRoomTimers();
}

void FadeLevels(std::int32_t channel, std::int32_t frames, std::int32_t to, void (*afterStep)() = nullptr) {
  // This null test covers ScaleLevels too, which uses the palette without one.
  if (frames <= 0 || !g_pPalette) return;
  std::int32_t from[2][8] = {};
  bool differs = false;
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i < 8; ++i) {
      // The start levels are read once, before the loop, so each step is computed from the same
      // base and rounding does not add up.
      from[s][i] = g_pPalette->GetLevel(8 + s, i);
      if ((channel == 8 + s || channel == 10) && from[s][i] != to) differs = true;
    }
  // With all selected levels already on the target, the fade takes no time at all.
  if (!differs) return;
  for (std::int32_t k = 0; k < frames; ++k) {
    ScaleLevels(channel, from, to, k, frames);
    if (afterStep) afterStep();
    Wait(16);
  }
}

}  // namespace

void OpenMovieInto(CSprite1* sprite, const char* name, std::uint8_t skippable, std::uint8_t loop,
                   const char* afterPicture) {
  if (!g_pMovie || !sprite) return;
  // One movie plays at a time: one target serves every open.
  alignas(SpriteMovieTarget) static unsigned char storage[sizeof(SpriteMovieTarget)];
  SpriteMovieTarget* target = new (storage) SpriteMovieTarget(sprite);
  g_pMovie->Open(target, name, skippable, loop, afterPicture);
}

ScreenFactory& ScreenFactoryFor(std::int32_t type) {
  static ScreenFactory none;
  if (type < 0 || type >= kScreenTypeCount) {
    // Wiped on each request, so whatever a caller wrote through an earlier out-of-range type is
    // lost.
    none = ScreenFactory{};
    return none;
  }
  return g_screens[type];
}

IGameScreen* CurrentScreen() { return g_shown.empty() ? nullptr : g_shown.back().screen; }

void DestroyScreenOnShow() {
  while (!g_shown.empty()) {
    const ShownScreen s = g_shown.back();
    // Removed from the list before it is destroyed, so the owner in RunScreen finds its entry gone
    // and does not destroy it a second time.
    g_shown.pop_back();
    if (g_screens[s.type].destroy) g_screens[s.type].destroy(s.screen);
  }
}

DirectorLinks& GetDirectorLinks() { return g_links; }

// Scales by 192/544 and shifts x by 41: (272, 136) becomes (55, 48).
RoomPoint ToRoomPoint(RoomPoint p) { return RoomPoint{p.x * 192 / 544 - 41, p.y * 192 / 544}; }

bool IsAnyInputHeld() {
  // Bit 0x8000 of the pad does not count as input. The mask 5 below picks SDL's left and right
  // mouse buttons and leaves out the middle one.
  if (PadState.held & ~std::uint32_t{0x8000}) return true;
  return (SDL_GetMouseState(nullptr, nullptr) & 5) != 0;
}

void LayerFadeOut(std::int32_t channel, std::int32_t frames) {
  // The timers are saved even when no fade follows, as the test for the frame count comes after
  // this call.
  if (g_links.guideSaveRoomTimers) g_links.guideSaveRoomTimers();
  if (frames <= 0) return;
  FadeLevels(channel, frames, 0, &RestoreRoomTimersInEscape);
  // Black now: the room sets keep it so until they raise their level.
  ResetRoomColors(channel);
}

void RaiseRoomLevels(std::int32_t channel) {
  if ((channel == 8 || channel == 10) && g_pRoomSet1) g_pRoomSet1->RaiseLevel();
  if ((channel == 9 || channel == 10) && g_pRoomSet2) g_pRoomSet2->RaiseLevel();
}

void ResetRoomColors(std::int32_t channel) {
  if ((channel == 8 || channel == 10) && g_pRoomSet1) g_pRoomSet1->ResetColor();
  if ((channel == 9 || channel == 10) && g_pRoomSet2) g_pRoomSet2->ResetColor();
}

void LayerFadeIn(std::int32_t channel, std::int32_t frames) { FadeLevels(channel, frames, 32); }

CGame::CGame() {
  for (CSprite1& s : channel_) s.visible = 0;
}

CGame::~CGame() {
  ReleaseChannelSprites();
  // ReleaseChannelSprites takes off sprites 0 to 14 only, so the last one is removed here.
  if (GetRenderNodes().mainRoot) GetRenderNodes().mainRoot->RemoveChild(&channel_[15]);
  if (GetFrameModules().director == this) GetFrameModules().director = nullptr;
}

void CGame::Save() { SaveDataWrite(&data_, sizeof data_, "GameData"); }

void CGame::Load() {
  // The bytes come from a save, so the string is terminated by force before anything reads it as
  // text.
  if (SaveDataRead(&data_, sizeof data_, "GameData")) data_.flowPoint[sizeof data_.flowPoint - 1] = '\0';
  // The loaded mode is only a number until this call applies it to the windows and the flag,
  // without an effect.
  SetPlayMode(data_.playMode, 0, 0, 1);
}

void CGame::Initialize() {
  if (g_links.guideReset) g_links.guideReset();
  data_.storyPart = 0;
  data_.scriptByteA = 1;
  data_.scriptByteB = 0;
  data_.screenType = 0;
  CNode* root = GetRenderNodes().mainRoot;
  for (int i = 0; i < 16; ++i) {
    if (root) root->AddChild(&channel_[i]);
    // Sprite 15 is left out because the sandstorm sets its blend mode and visibility itself.
    if (i < 15) {
      channel_[i].blendMode = 1;
      channel_[i].visible = 0;
    }
    channel_[i].drawOrder = 1301;
  }
  SetPlayMode(0, 0, 0, 1);
  data_.flowPoint[0] = '\0';
}

void CGame::ReleaseChannelSprites() {
  CNode* root = GetRenderNodes().mainRoot;
  if (!root) return;
  for (int i = 0; i < 15; ++i) root->RemoveChild(&channel_[i]);
}

void CGame::Main() {
  for (;;) {
    LogFile("Start  CGame::Main() Initialize\n");
    if (Meta()) Meta()->search[3] = 1;
    if (g_pFlag) g_pFlag->ClearLocal();
    if (g_pRoomSet1) g_pRoomSet1->Reset(0);
    if (g_pRoomSet2) g_pRoomSet2->Reset(1);
    if (g_links.recreateTalkWindow) g_links.recreateTalkWindow();
    Wait(16);
    LogFile("Finish CGame::Main() Initialize\n");
    SetFlag("$USER_ID", 0);
    if (g_RestartAfterLoad) {
      LogFile("Start  CGame::Main() Phase 1\n");
      Restore(GetSlotRecord(GetCurrentSlot()), SaveImage());
      // Cleared before the script runs, so the next round of the loop does not restore the same
      // slot again.
      g_RestartAfterLoad = 0;
      ClearScreenType();
      SetFlag("$RESTART_A01", 1);
      SetFlag("$GAME_SKIP_FIRST", 1);
      if (g_pEPU) g_pEPU->Run("", 1, 0, g_GameFrameHook);
      // When the restored game's script returns, the loop begins again with a full reset.
      continue;
    }
    LogFile("Start  CGame::Main() Phase 3\n");
    g_ValidSave = ScanHeaders() ? 1 : 0;
    SystemSaveLoad();
    if (g_ValidSave || g_FlowChartBytes[0]) ResetToSystemState();
    LeaveEscape(0);
    // Without a meta module the loop still waits a frame, so it does not spin without ever
    // yielding.
    if (g_pMeta) g_pMeta->RunPlaceEntry(g_GameFrameHook);
    else Wait(16);
  }
}

// `storyPart` 1 marks a story part and 0 an escape part. A nonzero `resetScreen` also clears the
// screen type and returns to the saved play mode.
void CGame::LeaveEscape(std::int32_t resetScreen) {
  if (g_links.roomFullView) g_links.roomFullView();
  data_.storyPart = 1;
  if (Meta()) Meta()->run[kRunSkipLatch] = 1;
  if (resetScreen) {
    data_.screenType = 0;
    SetPlayMode(data_.savedPlayMode, 0, 0, 1);
  }
}

void CGame::EnterEscape() {
  if (g_links.roomFullView) g_links.roomFullView();
  data_.storyPart = 0;
  if (Meta()) Meta()->run[kRunSkipLatch] = 1;
}

// Normally false while a screen is open, unless `anyScreen` is 1 or the second flow chart byte is
// set. IsEscapeActive has no such flow chart exception.
bool CGame::IsStoryActive(std::int32_t anyScreen) {
  return data_.storyPart == 1 && (anyScreen == 1 || data_.screenType == 0 || g_FlowChartBytes[1] != 0);
}

bool CGame::IsEscapeActive(std::int32_t anyScreen) {
  return data_.storyPart == 0 && (anyScreen == 1 || data_.screenType == 0);
}

void CGame::SavePlayMode() {
  data_.savedPlayMode = data_.playMode;
  data_.savedModeActive = 1;
}

void CGame::RestorePlayMode() {
  SetPlayMode(data_.savedPlayMode, 0, 0, 1);
  data_.savedModeActive = 0;
}

// While a mode is set aside by SavePlayMode, that one is reported and not the mode in use.
std::int32_t CGame::GetEffectivePlayMode() {
  return data_.savedModeActive ? data_.savedPlayMode : data_.playMode;
}

// Only records what is wanted; UpdateChannel moves the alpha step by step. `resetAlpha` starts
// from full strength, so switching off with it gives a complete fade.
void CGame::SetNoise(std::int32_t on, std::int32_t frames, std::int32_t resetAlpha) {
  data_.noiseOn = static_cast<std::uint8_t>(on);
  noiseFrames_ = frames;
  if (resetAlpha) noiseAlpha_ = 1.0f;
}

void CGame::ShowNovelView(std::int32_t force) {
  if (g_links.showNovelWindow) g_links.showNovelWindow(force ? 1 : data_.playMode);
}

void CGame::SetFlowPoint(const char* name) {
  std::snprintf(data_.flowPoint, sizeof data_.flowPoint, "%s", name ? name : "");
}

void CGame::ModeOperations(std::int32_t mode) {
  if (g_links.showNovelWindow) g_links.showNovelWindow(mode);
  if (g_links.charactersMode) g_links.charactersMode(mode == 0);
}

void CGame::LoadChannelPictures() {
  char name[64];
  for (int i = 1; i <= 15; ++i) {
    std::snprintf(name, sizeof name, "bg/sprite/channel/channel_%02d.dat", i);
    channel_[i - 1].Load(name, false, false);
  }
}

void CGame::PlayChannelSound(const char* name) {
  PlaySystemSound(name);
}

// Changes the play mode, with an optional transition, and returns when the transition is over.
// `setFlag` 0 runs the same steps without recording the mode. Effect 0 switches at once, 1 fades
// the cover, 2 flips through the channel pictures, 3 and 4 play a sandstorm movie.
void CGame::SetPlayMode(std::int32_t mode, std::int32_t effect, std::int32_t, std::int32_t setFlag) {
  while (effectRunning_) Wait(13);
  switchPending_ = 0;
  if (setFlag) {
    SetFlag("$PLAY_MODE_NOVEL", mode != 0 ? 1 : 0);
    data_.playMode = static_cast<std::uint8_t>(mode);
    if (mode == 0) TextFlow().CountingFlag() = 1;
  }
  // Effect 3 leaves this to StepSandstorm, which swaps the windows while the sand is at its
  // strongest.
  if (effect != 3) ModeOperations(mode);
  coverFade_ = 0;
  CSprite1* cover = GetRenderNodes().novelFrame;
  // Going to mode 0 with an effect, the cover must not vanish at once: effect 2 starts its fade
  // here, and `switchPending_` lets the sandstorm start it later. Entering novel mode by sandstorm
  // also waits; in the remaining cases the cover is set directly.
  if (effect != 0 && mode == 0) {
    if (effect == 2) coverFade_ = 1;
    else if (effect == 1 || effect == 3 || effect == 4) switchPending_ = 1;
  } else if (effect == 3 || effect == 4) {
    switchPending_ = 1;
  } else if (cover) {
    cover->visible = static_cast<std::uint8_t>(mode != 0);
    cover->alpha = 1.0f;
  }
  effectType_ = effect;
  if (effect != 0 && !effectRunning_) {
    if (effect == 2) {
      LoadChannelPictures();
    } else if (effect == 3 || effect == 4) {
      CSprite1& sand = channel_[15];
      sand.Release();
      sand.visible = 1;
      sand.alpha = 0.0f;
      sand.blendMode = effect == 3 ? 0 : 1;
      OpenMovie(&sand, effect == 3 ? "sandstorm_60" : "sandstorm_45", 0);
    }
    // From here UpdateChannel acts on the effect, and the loop at the end blocks until it clears
    // this again.
    effectRunning_ = 1;
    flipStep_ = flipSubStep_ = triggerDone_ = 0;
    if (effect == 1 && mode == 0) coverFade_ = 1;
    if (effect == 2) PlayChannelSound("SE_SYS_CHANNEL");
  }
  while (effectRunning_) Wait(13);
}

// Plays the picture flip alone: the mode stays as it is and the call does not wait for the end.
void CGame::StartChannelFlip() {
  LoadChannelPictures();
  effectType_ = 2;
  effectRunning_ = 1;
  flipStep_ = flipSubStep_ = 0;
  PlayChannelSound("SE_SYS_CHANNEL");
}

void CGame::TogglePlayMode(std::int32_t fromMode, std::int32_t effect, std::int32_t ignored) {
  // Does nothing unless the game is in the mode the caller expects, so a repeated request cannot
  // toggle it back.
  if (data_.playMode != fromMode) return;
  if (effect != 0 && effect != 1 && effect != 3) LayerFadeOut(10, 15);
  SetPlayMode(fromMode == 0 ? 1 : 0, effect, ignored, 1);
}

void CGame::EndSandstorm() {
  if (effectType_ == 4 && g_links.roomViewRefresh) g_links.roomViewRefresh();
  if (g_links.guideRefresh) g_links.guideRefresh();
  channel_[15].visible = 0;
  channel_[15].Release();
  // Releases the callers waiting in SetPlayMode, so it comes after the views are refreshed and the
  // sand is gone.
  effectRunning_ = 0;
}

void CGame::StepSandstorm() {
  // A movie that failed to open (or has ended) ends the effect.
  if (!g_pMovie || !g_pMovie->IsPlaying()) {
    EndSandstorm();
    return;
  }
  // A movie that is open but not ready holds the effect without counting steps.
  if (!g_pMovie->IsReady()) return;
  ++flipStep_;
  const float t = g_pMovie->GetPosition();
  // Runs once per effect, on the first step with a valid position: novel mode shows the cover at
  // full strength, room mode begins its fade.
  if (!triggerDone_ && t >= 0.0f) {
    triggerDone_ = 1;
    if (switchPending_) {
      switchPending_ = 0;
      CSprite1* cover = GetRenderNodes().novelFrame;
      if (data_.playMode == 1) {
        if (cover) {
          cover->visible = 1;
          cover->alpha = 1.0f;
        }
      } else {
        coverFade_ = 1;
      }
    }
    PlayChannelSound("SE_SYS_CHANNEL_SLOW");
  }
  float level;
  // The sand rises for half a second, holds until 1.0 and falls to nothing at 1.5. At t = 0.25 the
  // level is 0.5, which makes the alpha 0.25 for effect 3 and 0.175 for effect 4.
  if (t < 0.5f) {
    level = 2.0f * t;
  } else if (t < 1.0f) {
    level = 1.0f;
    // Called on each step of the hold, not just once, so these operations must bear being
    // repeated.
    if (effectType_ == 3) ModeOperations(data_.playMode);
  } else {
    level = 1.0f - 2.0f * (t - 1.0f);
  }
  if (level < 0.0f) level = 0.0f;
  channel_[15].alpha = effectType_ == 3 ? level * 0.5f : level * 0.35f;
  if (effectType_ == 3 && flipStep_ > 40 && g_links.guideRefresh) g_links.guideRefresh();
  if (effectType_ == 4 && t > 0.5f) {
    if (g_links.roomViewRefresh) g_links.roomViewRefresh();
    if (g_links.guideRefresh) g_links.guideRefresh();
  }
}

// One step of everything that moves here: the cover fade, the noise picture and the running
// effect.
void CGame::UpdateChannel() {
  CSprite1* cover = GetRenderNodes().novelFrame;
  if (coverFade_) {
    // A full fade takes about a hundred updates. Without a cover it ends at once, otherwise effect
    // 1 would never finish.
    if (cover) cover->alpha -= 0.01f;
    if (!cover || cover->alpha < 0.0f) {
      if (cover) cover->visible = 0;
      coverFade_ = 0;
    }
  }
  CSprite1* noise = GetRenderNodes().noise;
  // A fade of 0 frames (or less) is a jump.
  const float noiseStep = noiseFrames_ > 0 ? 1.0f / static_cast<float>(noiseFrames_) : 1.0f;
  if (data_.noiseOn == 0) {
    noiseAlpha_ -= noiseStep;
    if (noiseAlpha_ < 0.0f) noiseAlpha_ = 0.0f;
    if (noise) noise->alpha = noiseAlpha_;
    if (noiseAlpha_ <= 0.0f) {
      if (noise) noise->visible = 0;
      // The name test keeps this from closing some other movie that is playing.
      if (g_pMovie && g_pMovie->IsPlaying() && std::strcmp(g_pMovie->GetName(), "noise") == 0) g_pMovie->Close();
    }
  }
  if (IsStoryActive(0) && data_.playMode == 0) {
    if (data_.noiseOn == 1) {
      // The noise movie is opened only when the player is idle, and its fade then begins from 0.
      if (g_pMovie && !g_pMovie->IsPlaying() && noise) {
        OpenMovie(noise, "noise", 1);
        noiseAlpha_ = 0.0f;
      }
      noiseAlpha_ += noiseStep;
      if (noiseAlpha_ > 1.0f) noiseAlpha_ = 1.0f;
      if (noise) {
        noise->alpha = noiseAlpha_;
        noise->visible = 1;
      }
    }
  } else if (noise) {
    noise->visible = 0;
  }
  if (!effectRunning_) {
    for (int i = 0; i < 15; ++i) channel_[i].visible = 0;
    return;
  }
  switch (effectType_) {
    case 1:
      // Effect 1 has no picture of its own and lasts just as long as the cover fade.
      if (!coverFade_) {
        if (g_links.roomViewRefresh) g_links.roomViewRefresh();
        if (g_links.guideRefresh) g_links.guideRefresh();
        effectRunning_ = 0;
      }
      break;
    case 2:
      // Each picture takes two updates, one to show it and one to move on, so the 16 steps last 32
      // updates. From step 10 on the views below are refreshed as well.
      if (flipSubStep_ == 0) {
        for (CSprite1& s : channel_) s.visible = 0;
        channel_[flipStep_ & 15].visible = 1;
        flipSubStep_ = 1;
      } else if (++flipSubStep_ >= 2) {
        flipSubStep_ = 0;
        if (flipStep_ >= 10) {
          if (g_links.roomViewRefresh) g_links.roomViewRefresh();
          if (g_links.guideRefresh) g_links.guideRefresh();
        }
        if (++flipStep_ >= 16) {
          for (int i = 0; i < 15; ++i) channel_[i].visible = 0;
          channel_[15].visible = 0;
          effectRunning_ = 0;
        }
      }
      break;
    case 3:
    case 4:
      StepSandstorm();
      break;
    default:
      // An unknown effect ends at once; otherwise SetPlayMode would wait forever.
      effectRunning_ = 0;
      break;
  }
}

// Creates a screen, runs its Main and destroys it however Main ends. The type indexes the table
// unchecked, so the caller must pass a valid one, as ShowScreen does.
std::int32_t CGame::RunScreen(std::int32_t type, std::int32_t a, std::int32_t b, std::int32_t c) {
  const ScreenFactory& f = g_screens[type];
  data_.screenType = type;
  IGameScreen* screen = f.create ? f.create() : nullptr;
  if (!screen) {
    LogFile("\tCould not create %s: the pool has no room\n", f.name ? f.name : "a screen");
    LogPrint("%s could not be created (the pool has no room).\n", f.name ? f.name : "A screen");
    // _Exit runs no destructors and need not write out stdio buffers, so the messages are flushed
    // first.
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
  }
  g_shown.push_back(ShownScreen{screen, type});
  // A restart thrown from inside the screen still destroys it, once; so does
  // the end of a screen opened inside it, which leaves this one on show.
  // After the teardown's DestroyScreenOnShow there is nothing left to do.
  struct Owner {
    const ScreenFactory& f;
    std::size_t depth;
    ~Owner() {
      // Opened inside another screen, this one has depth 1; once the teardown has emptied the
      // list, the size 0 shows there is nothing left to destroy.
      if (g_shown.size() <= depth) return;
      IGameScreen* s = g_shown[depth].screen;
      g_shown.resize(depth);
      if (f.destroy) f.destroy(s);
    }
  } owner{f, g_shown.size() - 1};
  return screen->Main(g_GameFrameHook, a, b, c);
}

void CGame::AfterLoad() {
  SetPlayMode(0, 0, 0, 1);
  SetNoise(0, 0, 0);
  if (g_pMovie) {
    // The director's own noise movie loops: it is closed, not waited for.
    while (g_pMovie->IsPlaying() && std::strcmp(g_pMovie->GetName(), "noise") != 0) Wait(16);
    g_pMovie->Close();
  }
  if (g_links.closeTalkWindow) g_links.closeTalkWindow();
  if (g_pRoomSet1) g_pRoomSet1->Reset(0);
  if (g_pRoomSet2) g_pRoomSet2->Reset(1);
}

// Shows a screen and those it leads to, and returns the result of the last one run. `kind` is
// passed to the save screen, chooses the item screen's arguments, and is changed along the way as
// one screen hands over to the next.
std::int32_t CGame::ShowScreen(std::int32_t type, std::int32_t kind) {
  if (g_links.guideClearCaption) g_links.guideClearCaption();
  std::int32_t selector = 10;
  std::int32_t itemFirst = 0, itemFourth = 0;
  switch (type) {
    case kTypeItem:
      if (g_links.closeTalkWindow) g_links.closeTalkWindow();
      // A negative `kind` gives the arguments 0 and 0, zero gives 1 and 0, a positive one 1 and 1.
      itemFirst = kind < 0 ? 0 : 1;
      itemFourth = kind > 0 ? 1 : 0;
      selector = 8;
      break;
    case kTypeMapView:
    case kTypeFileView:
    case kTypeFlowChart:
    case kTypeSaveLoad:
    case kTypeCalculator:
    case kTypeQuit:
      InterpreterIdle(true);
      PlaySystemSound(":SE_SYS_DECISION");
      if (type == kTypeCalculator) selector = 8;
      break;
    case kTypeTopView:
      if (kind == 0) PlaySystemSound(":SE_SYS_DECISION");
      selector = 8;
      break;
    default:
      break;
  }
  PrepareScreen(selector, 15, type == kTypeSaveLoad || type == kTypeQuit ? 0 : 1);
  PaletteChannels(selector, 0);

  std::int32_t current = type;
  std::int32_t remembered = 0;
  std::int32_t result = 0;
  bool loaded = false, saveRan = false, quitAnswered = false;
  for (bool more = true; more;) {
    // Each round ends the chain unless the case that runs sets `more` and names the next screen.
    more = false;
    const bool known = current > 0 && current < kScreenTypeCount && current != kTypeTrophy && g_screens[current].create;
    if (!known) {
      LogFile("\tNo screen of type %d\n", static_cast<int>(current));
      // Ends the chain but not the call, so the game is still faded back in below.
      result = 0;
      break;
    }
    switch (current) {
      case kTypeOption:
        result = RunScreen(current, 0, 0, 0);
        current = kTypeStartMenu;
        more = true;
        break;
      case kTypeStartMenu:
        result = RunScreen(current, kind != 0 ? 1 : 0, 0, 0);
        more = true;
        switch (result) {
          // `remembered` brings the player back to the start menu if the save screen closes
          // without loading.
          case 0: current = kTypeSaveLoad, kind = 4, remembered = kTypeStartMenu; break;
          case 1: current = kTypeSaveLoad, kind = 3, remembered = kTypeStartMenu; break;
          case 5: current = kTypeSaveLoad, kind = 2, remembered = kTypeStartMenu; break;
          case 3: current = kTypeEscapeMenu; break;
          case 4: current = kTypePreviewView; break;
          case 6: current = kTypeOption; break;
          case 8: {
            // The quit goes through SDL's event queue like a closed window; the chain ends here
            // and the game is brought back as usual.
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            more = false;
            break;
          }
          default: more = false; break;
        }
        break;
      case kTypeItem:
        result = RunScreen(current, itemFirst, 1, itemFourth);
        if (result != 0) {
          current = kTypeFileView;
          more = true;
        }
        break;
      case kTypeMapView:
      case kTypeFileView:
      case kTypeFlowChart:
        result = RunScreen(current, 1, 1, 0);
        break;
      case kTypeSaveLoad: {
        saveRan = true;
        result = RunScreen(current, kind, 0, 0);
        // A game counts as loaded on result 2, or on result 0 when the screen was opened with kind
        // 4.
        const bool gameLoaded = result == 2 || (kind == 4 && result == 0);
        if (gameLoaded) {
          loaded = true;
          AfterLoad();
        }
        if ((kind == 4 && result != 0) || kind == 2 || kind == 3) {
          if (remembered) {
            current = remembered;
            remembered = 0;
            more = true;
          }
        }
        break;
      }
      case kTypeEscapeMenu:
        result = RunScreen(current, 0, 0, 0);
        more = true;
        // Result 0 leads back to the start menu; any other result leaves `current` alone, so the
        // escape menu runs again.
        if (result == 0) current = kTypeStartMenu, kind = 1;
        break;
      case kTypePreviewView:
        result = RunScreen(current, 0, 0, 0);
        current = kTypeStartMenu;
        kind = 1;
        more = true;
        break;
      case kTypeQuit:
        result = RunScreen(current, 0, 0, 0);
        // Result 0 leaves at once with the palette channels switched on, skipping the fade back to
        // a scene that HandleMenuShortcuts is about to abort.
        if (result == 0) {
          SetFlag("$RESTART_A01", 0);
          SetFlag("$GAME_SKIP_FIRST", 0);
          PaletteChannels(10, 1);
          return 0;
        }
        quitAnswered = true;
        break;
      default:
        result = RunScreen(current, 0, 0, 0);
        break;
    }
  }
  // Cleared before the game comes back, so the story and escape tests no longer count a screen as
  // open.
  data_.screenType = 0;
  if (!loaded) {
    RestoreAfterScreen(10, 15, saveRan || quitAnswered ? 0 : 1);
    PaletteChannels(10, 1);
  } else {
    // After a load there is no earlier picture to restore: the levels go up, the background is
    // filled and the old room characters are cleared.
    LayerFadeIn(10, 15);
    PaletteChannels(10, 1);
    if (g_pBG) g_pBG->Fill(10, 0, 1, 0, 0);
    InterpreterIdle(false);
    if (g_ClearRoomCharacters) g_ClearRoomCharacters();
    if (g_links.roomFullView) g_links.roomFullView();
  }
  if (type == kTypeItem && kind > 0 && g_links.roomViewReset) g_links.roomViewReset();
  // The input that closed the screen is dropped, so the game below does not react to it again.
  if (g_pPad) g_pPad->ClearCurrent();
  PadState = PadStateRecord{};
  PadState.pointerX = PadState.pointerY = -1;
  return result;
}

void CGame::ResetToTitle() {
  SetNoise(0, 0, 1);
  LayerFadeOut(10, 30);
  if (Meta()) {
    Meta()->run[kRunAbort] = 0;
    // The title flow is the place entry of "~START" (a game may have left
    // it for a room's script).
    Meta()->SetPlace("~START");
  }
  if (g_ClearRoomCharacters) g_ClearRoomCharacters();
  if (g_links.closeTalkWindow) g_links.closeTalkWindow();
  if (g_links.hideNovelView) g_links.hideNovelView();
  if (g_links.sceneReset) g_links.sceneReset();
  LeaveEscape(0);
  // The music, the second music track and the effects and voices fade out
  // with the picture (30 frames).
  if (g_pSound) {
    // 30 frames at 60 per second make 500 ms.
    constexpr std::int32_t kFadeMs = 30 * 1000 / 60;
    g_pSound->StopBGM(kFadeMs);
    g_pSound->StopStream(kFadeMs);
    g_pSound->FadeOutEffects(kFadeMs);
  }
}

// Opens at most one screen per call. The tests run in a fixed order and the first match returns,
// so keys pressed together follow that order.
void HandleMenuShortcuts(std::int32_t allowFlow) {
  CGame* game = static_cast<CGame*>(g_pRuredGame);
  if (!game) return;
  // Once an abort is requested, no screen may open until the script has unwound.
  if (Meta() && Meta()->run[kRunAbort]) return;
  const std::uint32_t pressed = PadState.triggered;
  // The number keys 1, 2 and 3 stand for the calculator, flow and file keys.
  const std::uint32_t number = PadState.numberTriggered;
  const bool story = game->IsStoryActive(0);
  const bool fileOn = g_links.fileFeature && g_links.fileFeature();
  if (story && ((pressed & 0x20) || (number & 0x1)) && fileOn) {
    game->ShowScreen(kTypeCalculator, 0);
    return;
  }
  if (story && allowFlow && ((pressed & 0x80) || (number & 0x2))) {
    if (g_FlowChartBytes[1] == 0) game->ShowScreen(kTypeFlowChart, 0);
    else PlaySystemSound(":SE_SYS_NO_SELECT");
    return;
  }
  if ((game->IsEscapeActive(0) || story) && (pressed & 0x8)) {
    // While this byte is set the menu key is refused with a sound, and so is the flow chart key
    // above.
    if (g_FlowChartBytes[1]) {
      PlaySystemSound(":SE_SYS_NO_SELECT");
      return;
    }
    const bool memoryCall = g_pFlag && g_pFlag->Get("$MEMORY_CALL", 0) != 0;
    // The current state is stored before the save screen covers the game, only in an escape part
    // and not during a memory call.
    if (!memoryCall && game->IsEscapeActive(0)) StoreCurrent();
    // Both states are read before the characters are hidden, so that the screen can put them back
    // as they were.
    const bool shown = g_links.charactersShown && g_links.charactersShown();
    const bool held = g_links.charactersHeld && g_links.charactersHeld();
    if (g_links.setCharactersShown) g_links.setCharactersShown(false);
    if (!memoryCall) {
      game->ShowScreen(kTypeSaveLoad, 0);
    } else if (game->ShowScreen(kTypeQuit, 0) == 0 && Meta()) {
      Meta()->SetAbort(1);
    }
    if (!held && g_links.guideRedisplay) g_links.guideRedisplay();
    if (g_links.setCharactersShown) g_links.setCharactersShown(shown);
    return;
  }
  // In a story part the file and map keys come first; any other key (the
  // menu button among them) goes on to the guide bar.
  if (story) {
    if (((pressed & 0x10) || (number & 0x4)) && fileOn) {
      game->ShowScreen(kTypeFileView, 0);
      return;
    }
    if ((pressed & 0x1000) && g_links.mapFeature && g_links.mapFeature()) {
      game->ShowScreen(kTypeMapView, 0);
      return;
    }
  }
  if (g_links.guideKeys) g_links.guideKeys(allowFlow);
}

IRuredGame* IRuredGame::Create() {
  CGame* game = TaggedHeapCreate<CGame>("CGame");
  if (!game) return nullptr;
  g_pRuredGame = game;
  GetFrameModules().director = game;
  // The pad's room and story tests are the director's.
  PadContext pad = GetPadContext();
  // The tests read the global on each call and capture nothing, so they answer false once it is
  // null.
  pad.roomTest = [](int anyScreen) { return g_pRuredGame && g_pRuredGame->IsEscapeActive(anyScreen); };
  pad.storyTest = [](int anyScreen) { return g_pRuredGame && g_pRuredGame->IsStoryActive(anyScreen); };
  SetPadContext(pad);
  return game;
}

void IRuredGame::Destroy(IRuredGame*& game) {
  if (!game) return;
  if (GetFrameModules().director == game) GetFrameModules().director = nullptr;
  PadContext pad = GetPadContext();
  // The pad's tests are taken away before the object goes, so no poll can reach a destroyed
  // director.
  pad.roomTest = nullptr;
  pad.storyTest = nullptr;
  SetPadContext(pad);
  TaggedHeapDestroy(game, "CGame");
}

IClick* IClick::Create() {
  CClick* click = TaggedHeapCreate<CClick>("CClick");
  if (click) GetFrameModules().click = click;
  // A failed creation sets the global to null as well, and the frame modules keep the entry they
  // had.
  return g_pClick = click;
}

void IClick::Destroy(IClick*& click) {
  // Only the object that is registered clears the entry, so destroying another one leaves it in
  // place.
  if (click && GetFrameModules().click == static_cast<CClick*>(click)) GetFrameModules().click = nullptr;
  TaggedHeapDestroy(click, "CClick");
}
