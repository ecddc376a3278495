/*
 * Runs the options loop and edits the live options in place. Main opens the draw step, starts
 * music and movie, names the parts, then handles one round of input per frame until the back
 * button breaks out. Draw works from the same live options and cursor_, so an edit made in Main
 * needs no further call to show up. While drag_ is set, the pointer's x drives the current slider
 * and other input is ignored. After the loop the options are saved and the scene is torn down.
 */
#include "game/screen/option_screen.h"

#include <cstring>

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
const char* const kVoiceNames[2] = {"p_japanese", "p_english"};
const char* const kSkipNames[2] = {"p_on", "p_off"};
const char* const kSpeedNames[3] = {"p_teisoku", "p_hutuu", "p_kousoku"};
constexpr std::int32_t kChoiceHitSize = 12;
constexpr int kVoiceRow = 5;  // the slider whose changes play the voice sample

// Names a speaker part when its name changes (the picture follows).
void NameSpeaker(SpritePart& part, const char* name, std::int32_t y) {
  // Draw comes through here for each speaker every frame; the comparison keeps an unchanged part
  // from being named again.
  if (std::strcmp(part.name, name) == 0) return;
  part.SetNameAt(name, 400, y, false);
}

void Sound(const char* name) {
  if (!g_pSound) return;
  // A leading ':' in the name selects the tagged call.
  if (name[0] == ':') g_pSound->PlaySETagged(name, nullptr);
  else g_pSound->PlaySE(name, nullptr);
}

}  // namespace

COptionScreen::~COptionScreen() {
  // The movie plays into movie_, a member of this screen, so it has to stop before that sprite is
  // destroyed.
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
  for (int i = 0; i < 2; ++i) voice_[i].SetName(kVoiceNames[i], false);
  for (int i = 0; i < 2; ++i) skip_[i].SetName(kSkipNames[i], false);
  for (int i = 0; i < 3; ++i) speed_[i].SetName(kSpeedNames[i], false);
  for (int l = 0; l < kSliders; ++l) {
    for (int k = 0; k < kPoints; ++k) points_[l][k].SetNameAt("p_point", 38 * k, 60 * l, false);
    // Clearing the name makes NameSpeaker see a change, so the speaker is named and placed even if
    // it already read "speaker_on".
    speakers_[l].name[0] = '\0';
    NameSpeaker(speakers_[l], "speaker_on", 240 + 60 * l);
  }
}

std::int32_t COptionScreen::DragLevel(std::int32_t pointerX) {
  // Each level is 38 wide and centred on its point: x 457 to 494 gives 1, x 419 to 456 gives 0,
  // and x 799 to 836 gives 10.
  const float v = static_cast<float>(pointerX - 476) / 38.0f + 1.5f;
  // Tested before the cast, which truncates toward zero and would turn -0.5 into level 0.
  if (v < 0.0f || v >= 11.0f) return -1;
  return static_cast<std::int32_t>(v);
}

void COptionScreen::PlayVoiceSample(const SystemOptions& o) {
  if (!g_pSound) return;
  const char* sample = o.voiceLanguage == 1 ? "voice_us/_option_voice_us" : "voice/_option_voice_jp";
  // Stops a sample still running from an earlier change, so quick changes restart it instead of
  // stacking up.
  g_pSound->StopByName(sample, 100);
  g_pSound->PlayVoice(sample, nullptr);
}

void COptionScreen::PointerOnValues(SystemOptions& o) {
  struct Choice {
    SpritePart* parts;
    int count;
    std::int32_t* value;
  };
  const Choice choices[3] = {{voice_, 2, &o.voiceLanguage}, {skip_, 2, &o.option2}, {speed_, 3, &o.option3}};
  for (int row = 0; row < 3; ++row) {
    for (int v = 0; v < choices[row].count; ++v) {
      if (!choices[row].parts[v].HitTest(false, false, kChoiceHitSize)) continue;
      // A two-value row shows only its value: a click on it switches.
      const bool switched = *choices[row].value == v && OptionSwitch(o, row);
      // A switch has already altered the value, so it is tested on its own. The speed row never
      // switches: a click on its shown picture sounds only if the cursor came from another row.
      const bool changed = switched || cursor_ != row || *choices[row].value != v;
      cursor_ = row;
      // Skipped after a switch, since writing v would put the old value back.
      if (!switched) *choices[row].value = v;
      if (changed) Sound(":SE_SYS_CURSOR");
    }
  }
  for (int l = 0; l < kSliders; ++l) {
    const int row = 3 + l;
    for (int k = 0; k < kPoints; ++k) {
      if (!points_[l][k].HitTest(false, false)) continue;
      // Point k stands for level k + 1, so a click on a point never gives 0; dragging or Left
      // does.
      const bool changed = cursor_ != row || o.levels[l] != k + 1;
      cursor_ = row;
      o.levels[l] = k + 1;
      o.switches[l] = 0;
      // From the next frame on, Main follows the pointer's x instead of testing the parts.
      drag_ = 1;
      if (changed) {
        Sound(":SE_SYS_CURSOR");
        if (row == kVoiceRow) PlayVoiceSample(o);
      }
    }
    if (speakers_[l].HitTest(false, false)) {
      cursor_ = row;
      o.switches[l] = o.switches[l] ? 0 : 1;
      if (!o.switches[l]) {
        // Unmuting at level 0 has to raise the level, or MuteSilentLevels would set the switch
        // again in the same frame.
        if (o.levels[l] == 0) o.levels[l] = 1;
        Sound(":SE_SYS_CURSOR");
        if (row == kVoiceRow) PlayVoiceSample(o);
      }
    }
  }
}

std::int32_t COptionScreen::Main(FrameFunction hook, std::int32_t, std::int32_t, std::int32_t) {
  drawStep_.Open();
  if (g_pEPU) {
    g_pEPU->WaitIdle(hook);
    g_pEPU->EnableWaits();
    g_pEPU->WaitIdle(hook);
  }
  const SoundParams full{127, 0};
  if (g_pSound) g_pSound->PlayStream("M01_BGM_D_01", &full);
  EnterTitlePlace();
  ClearBothSpriteManagers();
  active_ = 1;
  LayerFadeOut(10, 30);
  SetAsideBackdrop(true);
  OpenTitleBackground(movie_, hook);
  NameParts();
  WaitFrame(hook, 0);
  RaiseRoomLevels(10);
  WaitFrame(hook, 0);
  cursor_ = 0;
  SystemOptions& o = LiveOptions();
  drag_ = 0;
  for (;;) {
    const PadStateRecord& pad = PadState;
    if (drag_) {
      // A negative pointer coordinate ends the drag; buttons and the other rows respond again from
      // the next frame.
      if (pad.pointerX < 0 || pad.pointerY < 0) {
        drag_ = 0;
      } else if (cursor_ >= 3 && cursor_ < 3 + kSliders) {
        const std::int32_t level = DragLevel(pad.pointerX);
        // Outside the slider's range the last level stays and the drag goes on.
        if (level >= 0) {
          o.levels[cursor_ - 3] = level;
          o.switches[cursor_ - 3] = 0;
        }
      }
    } else {
      if (back_.Activate((pad.triggered & (kPadB | kPadL)) != 0, false)) break;
      PointerOnValues(o);
      for (int i = 0; i < kOptionRows; ++i) {
        if (!labels_[i].Activate(false, false)) continue;
        if (cursor_ != i) Sound(":SE_SYS_CURSOR");
        cursor_ = i;
        if (i == 6) {
          OptionDefaults(o);
          Sound("SE_SYS_DECISION");
        }
      }
      // One chain, so at most one of these actions happens per frame, with Up and Down ahead of
      // Left and Right. The cursor wraps: Up on row 0 goes to row 6.
      if (pad.repeat & kUpBits) {
        cursor_ = cursor_ == 0 ? kOptionRows - 1 : cursor_ - 1;
        Sound(":SE_SYS_CURSOR");
      } else if (pad.repeat & kDownBits) {
        cursor_ = cursor_ == kOptionRows - 1 ? 0 : cursor_ + 1;
        Sound(":SE_SYS_CURSOR");
      } else if ((pad.repeat & kLeftBits) && OptionLeft(o, cursor_)) {
        Sound(":SE_SYS_CURSOR");
        if (cursor_ == kVoiceRow) PlayVoiceSample(o);
      } else if ((pad.repeat & kRightBits) && OptionRight(o, cursor_)) {
        Sound(":SE_SYS_CURSOR");
        if (cursor_ == kVoiceRow) PlayVoiceSample(o);
      } else if (cursor_ == 6 && (pad.triggered & kPadA)) {
        labels_[6].flash = 10;
        OptionDefaults(o);
        Sound("SE_SYS_DECISION");
      } else if ((pad.triggered & kPadA) && OptionSwitch(o, cursor_)) {
        Sound(":SE_SYS_CURSOR");
      }
    }
    if (g_pSound) g_pSound->SetStreamVolume(&full);
    // Comes after all edits of the frame, so a slider dragged to 0, whose switch was just cleared,
    // is muted before the next wait.
    MuteSilentLevels(o);
    WaitFrame(hook, 0);
  }
  Sound("SE_SYS_CANCEL");
  if (LeaveOptions() == OptionLeave::kFailed) {
    message_.ShowMessage("SAVE_FAIL");
    // The message stays for 30 frames whatever is pressed, then up to 270 more until some input,
    // 300 at most.
    WaitFrames(hook, 30, 0);
    for (int i = 0; i < 270 && !AnyInputPressed(); ++i) WaitFrame(hook, 0);
    message_.Close();
  }
  if (g_pSound) g_pSound->StopStream(1000);
  back_.flash = 10;
  LayerFadeOut(10, 15);
  // Must precede the clearing of the sprite managers: with active_ set, Draw would go on syncing
  // the parts during the closing frames.
  active_ = 0;
  if (g_pMovie) g_pMovie->Close();
  movie_.visible = 0;
  if (g_pBG) g_pBG->Fill(10, 0, 1, 0, 0);
  ClearBothSpriteManagers();
  WaitFrame(hook, 0);
  if (g_pEPU) g_pEPU->WaitIdle(hook);
  RaiseRoomLevels(10);
  return 0;
}

void COptionScreen::Draw() {
  const SystemOptions& o = LiveOptions();
  for (int i = 0; i < 2; ++i) voice_[i].hidden = o.voiceLanguage != i;
  for (int i = 0; i < 2; ++i) skip_[i].hidden = o.option2 != i;
  for (int i = 0; i < 3; ++i) speed_[i].hidden = o.option3 != i;
  for (int l = 0; l < kSliders; ++l) {
    // Level 3 shows points 0 to 2; a muted slider shows none, though its level is kept.
    for (int k = 0; k < kPoints; ++k) points_[l][k].hidden = o.levels[l] < k + 1 || o.switches[l] != 0;
    // The draw step opens before NameParts has run, so speakers without a name are left alone.
    if (speakers_[l].name[0]) NameSpeaker(speakers_[l], o.switches[l] ? "speaker_off" : "speaker_on", 240 + 60 * l);
  }
  if (!active_) return;
  title_.Sync();
  // Rows are 60 apart, so the cursor on row 5 sits at y 300.
  cursorPart_.y = 60 * cursor_;
  for (int i = 0; i < kOptionRows; ++i) {
    labels_[i].selected = i == cursor_ ? 1 : 0;
    labels_[i].Tick();
  }
  for (SpritePart& p : voice_) p.Sync();
  for (SpritePart& p : skip_) p.Sync();
  for (SpritePart& p : speed_) p.Sync();
  back_.Tick();
  cursorPart_.Sync();
  for (int l = 0; l < kSliders; ++l) {
    for (SpritePart& p : points_[l]) p.Sync();
    speakers_[l].Sync();
  }
}

IGameScreen* COptionScreen::Create() { return TaggedHeapCreate<COptionScreen>("COptionScreen"); }

void COptionScreen::Destroy(IGameScreen* screen) { TaggedHeapDestroy(screen, "COptionScreen"); }
