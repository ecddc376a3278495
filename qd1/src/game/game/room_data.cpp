/*
 * Checks a stored room set before it is loaded, copying each part out of the raw bytes by its
 * offset because the block need not be aligned.
 */
#include "game/game/room_data.h"

#include <cstring>
#include <initializer_list>

bool RoomSetSavedValid(const std::uint8_t* block) {
  RoomViewData view;
  std::memcpy(&view, block + sizeof(RoomSetData), sizeof view);
  if (view.view > kSymbolNone || view.baseView > kSymbolNone) return false;
  if (view.shakeOn && view.shakePeriod < 1) return false;
  for (const RoomChannel* c : {&view.mono, &view.colour, &view.sepia, &view.bright.channel})
    if (c->frames < 0 || c->step < 0) return false;
  for (int i = 0; i < kRoomObjects; ++i) {
    SymbolId name;
    // Names start at byte 124 (56 + 68), two bytes each.
    std::memcpy(&name, block + sizeof(RoomSetData) + sizeof(RoomViewData) + i * sizeof name, sizeof name);
    if (name > kSymbolNone) return false;
  }
  return true;
}
