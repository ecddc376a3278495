// The saved blocks of a room set in their stored layout (little-endian,
// offsets asserted), and the check a save slot's room-set blocks pass.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dorvane/epu_data.h"

constexpr int kRoomObjects = 16;

struct RoomSetData {
  std::int32_t layer;  // 0 first set, 1 second: the palette side of every call
  std::int32_t kind;   // 1: follows the place data's room-view byte
  std::int16_t reserved;
  std::uint8_t unused0[12];
  std::uint8_t autoRefresh;
  std::uint8_t unused1;
  std::uint8_t color[24];  // the effect record last handed to the palette
  std::uint32_t brightColor;
  std::uint8_t guideOption;
  std::uint8_t unused2[3];
};
static_assert(sizeof(RoomSetData) == 56, "saved room set is 56 bytes");
static_assert(offsetof(RoomSetData, kind) == 4 && offsetof(RoomSetData, reserved) == 8 &&
                  offsetof(RoomSetData, autoRefresh) == 22 && offsetof(RoomSetData, color) == 24 &&
                  offsetof(RoomSetData, brightColor) == 48 && offsetof(RoomSetData, guideOption) == 52,
              "room set layout");

struct RoomChannel {
  std::int16_t target, start, frames, step;
};
struct RoomBrightChannel {
  RoomChannel channel;
  std::int16_t range;  // 0: slots 2..3, 1: 2..7, 2: 0..7
};
static_assert(sizeof(RoomBrightChannel) == 10, "bright channel is 5 i16");

struct RoomViewData {
  std::uint8_t halfLevel;  // the level at half strength on the upper slots
  std::uint8_t unused0;
  std::int16_t level;        // 0 black .. 32 full
  std::int16_t levelTarget;  // `level` moves 3 per update towards it
  std::int16_t levelSlot;
  RoomChannel mono;
  RoomChannel colour;
  RoomChannel sepia;
  RoomBrightChannel bright;
  std::uint8_t unused1[2];
  std::uint8_t shakeOn;
  std::uint8_t unused2;
  std::int16_t shakeOffset, shakePeriod, shakeCounter, shakeSwings, shakeStep;
  std::uint16_t shakeRandom;
  std::uint8_t unused3[2];
  std::int32_t shakeType;
  SymbolId view;
  SymbolId baseView;
};
static_assert(sizeof(RoomViewData) == 68, "saved room view is 68 bytes");
static_assert(offsetof(RoomViewData, level) == 2 && offsetof(RoomViewData, levelTarget) == 4 &&
                  offsetof(RoomViewData, levelSlot) == 6 && offsetof(RoomViewData, mono) == 8 &&
                  offsetof(RoomViewData, colour) == 16 && offsetof(RoomViewData, sepia) == 24 &&
                  offsetof(RoomViewData, bright) == 32 && offsetof(RoomViewData, shakeOn) == 44 &&
                  offsetof(RoomViewData, shakeOffset) == 46 && offsetof(RoomViewData, shakeType) == 60 &&
                  offsetof(RoomViewData, view) == 64 && offsetof(RoomViewData, baseView) == 66,
              "room view layout");

// The saved size of one room set: its data, its view and 16 object names.
constexpr std::size_t kRoomSetSavedBytes = sizeof(RoomSetData) + sizeof(RoomViewData) + kRoomObjects * 2;
static_assert(kRoomSetSavedBytes == 156, "a saved room set is 156 bytes");

// True when a saved room set (156 bytes: data, view, 16 object names) can
// be loaded: its view and object names are symbols or none, a running shake
// has a period, the channels' frame counts are not negative.
bool RoomSetSavedValid(const std::uint8_t* block);
