/*
 * Holds small steps that several built-ins call, most of which do nothing while the module they
 * need is absent. The waits go to the interpreter with the call's hook, or with the global frame
 * hook where no call is at hand. A channel blend takes one path: SetChannelBlend clamps and stores
 * the value in g_blend, then ApplyBlend turns it into an alpha on what exists at that moment.
 */
#include "dorvane/builtin_steps.h"

#include "dorvane/epu.h"
#include "framework/system/log.h"
#include "game/chara/room_chara.h"
#include "game/game/modules.h"
#include "game/game/module_pointers.h"
#include "game/novel/ending.h"
#include "game/novel/novel_view.h"
#include "game/render/render.h"
#include "game/screen/screen_builtins.h"
#include "game/window/text.h"
#include "framework/movie/movie.h"

namespace builtin {

namespace {
std::int32_t g_blend[2] = {16, 16};

void ApplyBlend(std::int32_t channel) {
  // A stored 8 gives alpha 0.5, and 16 gives 1.0.
  const float a = static_cast<float>(g_blend[channel == 9 ? 1 : 0]) / 16.0f;
  if (channel == 9) {
    if (IText* box = g_pNovelView ? g_pNovelView->GetTextBox() : nullptr) box->SetAlpha(a);
    return;
  }
  RenderNodes& n = GetRenderNodes();
  for (CSprite1* s : {n.layer1, n.layer2, n.currentPicture, n.previousPicture})
    if (s) s->alpha = a;
}
}  // namespace

void Frame(const EpuCall& call, std::int32_t value) { WaitFrame(call.hook, value); }

void WaitIdle(const EpuCall& call) {
  if (call.epu) call.epu->WaitIdle(call.hook);
}
void WaitIdleGlobal() {
  if (g_pEPU) g_pEPU->WaitIdle(g_GameFrameHook);
}
void WaitTextIdle(const EpuCall& call) {
  if (call.epu) call.epu->WaitTextIdle();
}

void CloseMessageWindow() {
  if (g_pRoomChara) g_pRoomChara->HideWindows(false, true);
}

void SetChannelBlend(std::int32_t channel, std::int32_t v) {
  // Only these two channels have a slot in g_blend; without this test any other number would land
  // in the slot of channel 8.
  if (channel != 8 && channel != 9) return;
  g_blend[channel == 9 ? 1 : 0] = v < 0 ? 0 : v > 16 ? 16 : v;
  ApplyBlend(channel);
}

void RestoreChannelBlends() {
  for (std::int32_t channel : {8, 9}) SetChannelBlend(channel, 16);
}

std::int32_t ChannelBlend(std::int32_t channel) { return g_blend[channel == 9 ? 1 : 0]; }

bool AutoMode() { return g_DebugAutoMode && g_DebugAutoMode(); }

bool EndingSkips() { return g_pEnding && g_pEnding->IsFading(); }

bool MoviePlaysToAnEnd(const char* who) {
  if (!g_pMovie || !g_pMovie->IsPlaying()) return false;
  if (g_pMovie->IsLooping()) {
    LogPrint("%s: the looping movie %s is closed instead of waited for\n", who, g_pMovie->GetName());
    // Closing comes after the log line, which still needs the movie's name.
    g_pMovie->Close();
    return false;
  }
  return true;
}

}  // namespace builtin
