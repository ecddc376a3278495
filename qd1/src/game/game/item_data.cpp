/*
 * Bounds checks on the saved item table and carried-item bar, each stopping at the first bad
 * value.
 */
#include "game/game/item_data.h"

#include <initializer_list>

bool TotalItemDataValid(const TotalItemData& data) {
  // Tested before the loop, which trusts count as its limit within entries.
  if (data.count < 0 || data.count > kPlaceItems) return false;
  for (int i = 0; i < data.count; ++i)
    if (data.entries[i].state < 0 || data.entries[i].state > 2) return false;
  return true;
}

bool CarryItemDataValid(const CarryItemData& data) {
  for (const CarrySlot& s : data.slots)
    if (s.item < -1 || s.item >= kPlaceItems) return false;
  for (const CarrySlotRef& r : {data.selected, data.held})
    if (r.slot < -1 || r.slot >= kCarrySlots || r.item < -1 || r.item >= kPlaceItems) return false;
  return true;
}
