// The saved blocks of the item table and the carried-item bar in their
// stored layout, and the checks a save slot's blocks pass.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dorvane/epu_data.h"

constexpr int kPlaceItems = 32;
constexpr int kCarrySlots = 12;

struct ItemEntry {
  SymbolId symbol;
  std::uint8_t padding[2];
  std::int32_t state;  // 0 not found, 1 carried, 2 used up
  std::int32_t value;
  std::int32_t orientation[4];  // quaternion x 4096
};
static_assert(sizeof(ItemEntry) == 28 && offsetof(ItemEntry, state) == 4 && offsetof(ItemEntry, orientation) == 12,
              "item entry layout");

struct TotalItemData {
  ItemEntry entries[kPlaceItems];
  std::int32_t reserved;
  std::int32_t count;
  GlobalStringId place;
  std::uint8_t padding[2];
};
static_assert(sizeof(TotalItemData) == 908 && offsetof(TotalItemData, count) == 900 &&
                  offsetof(TotalItemData, place) == 904,
              "saved item table is 908 bytes");

// True when a saved item table can be loaded (count and states in range).
bool TotalItemDataValid(const TotalItemData& data);

struct CarrySlotRef {
  std::int16_t slot;
  std::uint8_t padding[2];
  std::int32_t item;
};
static_assert(sizeof(CarrySlotRef) == 8, "slot reference is 8 bytes");
constexpr CarrySlotRef kNoSlot{-1, {}, -1};

struct CarrySlot {
  std::int32_t item;  // -1 empty
  std::uint8_t shown;
  std::uint8_t padding[3];
  std::int32_t motion;  // 0 none, 1, 2 glide to a target, 3 back from (140, 80)
  std::int32_t step;
};
static_assert(sizeof(CarrySlot) == 16, "slot is 16 bytes");

struct CarryItemData {
  CarrySlot slots[kCarrySlots];
  std::int32_t layoutMode;
  CarrySlotRef selected;
  CarrySlotRef held;
  std::uint16_t phase;
  std::uint8_t enabled;
  std::uint8_t padding;
};
static_assert(sizeof(CarryItemData) == 216 && offsetof(CarryItemData, layoutMode) == 192 &&
                  offsetof(CarryItemData, selected) == 196 && offsetof(CarryItemData, held) == 204 &&
                  offsetof(CarryItemData, phase) == 212 && offsetof(CarryItemData, enabled) == 214,
              "saved carried-item bar is 216 bytes");

// True when a saved bar can be loaded: slot items, selected and held slots
// in range.
bool CarryItemDataValid(const CarryItemData& data);
