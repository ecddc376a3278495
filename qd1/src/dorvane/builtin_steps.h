// Steps that several built-ins share: frame waits, the message window, the
// channel blends of the renderer, the debug module's automatic mode.
#pragma once

#include <cstdint>

#include "dorvane/epu_links.h"

namespace builtin {

// One frame wait with the call's hook (value 20 unless given).
void Frame(const EpuCall& call, std::int32_t value = 20);
// The interpreter's waits: until the game is idle, until text output ended.
void WaitIdle(const EpuCall& call);
void WaitIdleGlobal();
void WaitTextIdle(const EpuCall& call);
// The room characters' message window closes.
void CloseMessageWindow();
// The renderer's blend of channel 8 (the pictures) or 9 (the novel view's
// text): the channel shows with v / 16 (v, 16 - v of the two sources).
void SetChannelBlend(std::int32_t channel, std::int32_t v);
// Both channels back to their default (fully shown).
void RestoreChannelBlends();
std::int32_t ChannelBlend(std::int32_t channel);
// The debug module's automatic mode.
bool AutoMode();
// The ending exists and reports that the player cut it short.
bool EndingSkips();
// A movie plays; it is closed when it loops (a wait on it would not end),
// with one log line naming `who`.  True while a wait on it makes sense.
bool MoviePlaysToAnEnd(const char* who);
// The room set(s) a target selects: 0 first, 1 second, 3 both.
template <typename F>
void ForTarget(std::int32_t target, F f);

}  // namespace builtin

#include "game/game/room_set.h"

template <typename F>
void builtin::ForTarget(std::int32_t target, F f) {
  if ((target == 0 || target == 3) && g_pRoomSet1) f(g_pRoomSet1);
  if ((target == 1 || target == 3) && g_pRoomSet2) f(g_pRoomSet2);
}
