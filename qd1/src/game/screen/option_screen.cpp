#include "game/screen/option_screen.h"

#include "dorvane/epu.h"
#include "framework/input/pad.h"
#include "framework/movie/movie.h"
#include "framework/system/log.h"
#include "game/bg/bg.h"
#include "game/game/modules.h"
#include "game/screen/logo_screen.h"
#include "game/sound/sound.h"
#include "ruz/tagged_heap.h"

namespace {

constexpr std::uint32_t kUpBits = kPadUp | kPadLeftStickUp | kPadRightStickUp;
constexpr std::uint32_t kDownBits = kPadDown | kPadLeftStickDown | kPadRightStickDown;
constexpr std::uint32_t kLeftBits = kPadLeft | kPadLeftStickLeft | kPadRightStickLeft;
constexpr std::uint32_t kRightBits = kPadRight | kPadLeftStickRight | kPadRightStickRight;

const char* const kLabels[kOptionRows] = {"w_voice", "w_skip", "w_speed", "w_bgm", "w_se", "w_volume", "w_default"};

void Sound(const char* name) {
  if (!g_pSound) return;
  if (name[0] == ':') g_pSound->PlaySETagged(name, nullptr);
  else g_pSound->PlaySE(name, nullptr);
}

}  // namespace

COptionScreen::~COptionScreen() {
  if (g_pMovie && movie_.texture) g_pMovie->Close();
}

void COptionScreen::NameParts() {
  GetPartDefaults().group = "option";
  GetPartDefaults().layer = 8;
  GetPartDefaults().layoutSpace = 0;
  for (int i = 0; i < kOptionRows; ++i) labels_[i].SetName(kLabels[i], false);
  back_.SetNameAt("back", 0, 0, false);
  back_.icon.Set("key_b", 928, 457);
  cursorPart_.SetName("cursor", false);
  title_.SetName("w_option", false);
}

std::int32_t COptionScreen::Main(FrameFunction hook, std::int32_t, std::int32_t, std::int32_t) {
  if (g_pEPU) {
    g_pEPU->WaitIdle(hook);
    g_pEPU->EnableWaits();
    g_pEPU->WaitIdle(hook);
  }
  const SoundParams full{127, 0};
  if (g_pSound) g_pSound->PlayStream("M01_BGM_D_01", &full);
  active_ = 1;
  LayerFadeOut(10, 30);
  OpenTitleBackground(movie_, hook);
  NameParts();
  WaitFrame(hook, 0);
  RaiseRoomLevels(10);
  cursor_ = 0;
  SystemOptions& o = LiveOptions();
  for (;;) {
    const PadStateRecord& pad = PadState;
    if (back_.Activate((pad.triggered & (kPadB | kPadL)) != 0, false)) break;
    for (int i = 0; i < kOptionRows; ++i) {
      if (!labels_[i].Activate(false, false)) continue;
      if (cursor_ != i) Sound(":SE_SYS_CURSOR");
      cursor_ = i;
      if (i == 6) {
        OptionDefaults(o);
        Sound("SE_SYS_DECISION");
      }
    }
    if (pad.repeat & kUpBits) {
      cursor_ = cursor_ == 0 ? kOptionRows - 1 : cursor_ - 1;
      Sound(":SE_SYS_CURSOR");
    } else if (pad.repeat & kDownBits) {
      cursor_ = cursor_ == kOptionRows - 1 ? 0 : cursor_ + 1;
      Sound(":SE_SYS_CURSOR");
    } else if ((pad.repeat & kLeftBits) && OptionLeft(o, cursor_)) {
      Sound(":SE_SYS_CURSOR");
    } else if ((pad.repeat & kRightBits) && OptionRight(o, cursor_)) {
      Sound(":SE_SYS_CURSOR");
    } else if (cursor_ == 6 && (pad.triggered & kPadA)) {
      labels_[6].flash = 10;
      OptionDefaults(o);
      Sound("SE_SYS_DECISION");
    }
    if (g_pSound) g_pSound->SetStreamVolume(&full);
    MuteSilentLevels(o);
    Draw();
    WaitFrame(hook, 0);
  }
  Sound("SE_SYS_CANCEL");
  if (LeaveOptions() == OptionLeave::kFailed) {
    message_.ShowMessage("SAVE_FAIL");
    WaitFrames(hook, 30, 0);
    for (int i = 0; i < 270 && !AnyInputPressed(); ++i) WaitFrame(hook, 0);
    message_.Close();
  }
  if (g_pSound) g_pSound->StopStream(1000);
  back_.flash = 10;
  LayerFadeOut(10, 15);
  active_ = 0;
  if (g_pMovie) g_pMovie->Close();
  movie_.visible = 0;
  if (g_pBG) g_pBG->Fill(10, 0, 1, 0, 0);
  WaitFrame(hook, 0);
  if (g_pEPU) g_pEPU->WaitIdle(hook);
  return 0;
}

void COptionScreen::Draw() {
  if (!active_) return;
  title_.Sync();
  cursorPart_.y = 60 * cursor_;
  for (int i = 0; i < kOptionRows; ++i) {
    labels_[i].selected = i == cursor_ ? 1 : 0;
    labels_[i].Tick();
  }
  back_.Tick();
  cursorPart_.Sync();
}

IGameScreen* COptionScreen::Create() { return TaggedHeapCreate<COptionScreen>("COptionScreen"); }

void COptionScreen::Destroy(IGameScreen* screen) { TaggedHeapDestroy(screen, "COptionScreen"); }
