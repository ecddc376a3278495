// The screens' sound effects: a name beginning with ':' is a tagged sound,
// any other a plain one, both at full volume; nothing without the sound
// module.
#pragma once

#include "game/sound/sound.h"

inline void ScreenSound(const char* name) {
  if (!g_pSound) return;
  const SoundParams full{127, 0};
  if (name[0] == ':') g_pSound->PlaySETagged(name, &full);
  else g_pSound->PlaySE(name, &full);
}
