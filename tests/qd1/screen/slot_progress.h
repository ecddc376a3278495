// Slot fixtures of the screen tests: a valid slot whose header holds the
// given progress flags.
#pragma once

#include <cstring>
#include <vector>

#include "game/save/save_slots.h"

namespace qdtest {

inline void AddSlotWithProgress(int slot, const std::vector<const char*>& flags) {
  SaveSlots().exists[slot] = 1;
  SaveImageHeader h{};
  for (const char* f : flags)
    for (int i = 0; i < kProgressFlags; ++i)
      if (std::strcmp(kProgressFlagNames[i], f) == 0) h.progress[i] = 1;
  WriteSaveHeader(SaveSlots().records[slot].image, h);
}

}  // namespace qdtest
