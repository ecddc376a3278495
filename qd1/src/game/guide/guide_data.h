// The guide bar's saved block "GuideData" (180 bytes, byte for byte in every
// slot file) and the check a slot's block passes before it is loaded: a
// damaged block never reaches the guide bar.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kRoomEntries = 8;
constexpr std::size_t kMoveIconTextBytes = 96;

struct GuideRoomEntry {
  std::uint8_t flag;  // the entry is usable
  std::uint8_t reserved;
  std::uint16_t timer;  // frames the entry stays shown
};

struct GuideData {
  GuideRoomEntry room[kRoomEntries];
  std::uint8_t inputFlags;  // bit 1: the up entry takes part in PollRoomBar
  std::uint8_t touched;
  std::uint8_t menuOpen;
  std::uint8_t enabled;
  std::uint8_t reserved0[4];
  std::uint8_t moveIconShown;
  std::uint8_t reserved1[3];
  std::int32_t moveIconX;
  std::int32_t moveIconY;
  char moveIconText[kMoveIconTextBytes];
  std::int32_t moveIconIndex;  // 0 "move_left", 1 "move_center", 2 "move_right"
  std::uint8_t allowed;
  std::uint8_t reserved2[3];
  std::int32_t counter;
  std::int32_t slide;  // 88 hidden .. 0 fully shown
  std::uint8_t roomBar;
  std::uint8_t reserved3[3];
  std::int32_t menuCursor;
  std::int32_t appearDelay;
  std::uint8_t circles;
  std::uint8_t reserved4[3];
};
static_assert(sizeof(GuideData) == 180, "saved guide block is 180 bytes");
static_assert(offsetof(GuideData, inputFlags) == 32 && offsetof(GuideData, touched) == 33 &&
                  offsetof(GuideData, menuOpen) == 34 && offsetof(GuideData, enabled) == 35,
              "guide block layout");
static_assert(offsetof(GuideData, moveIconShown) == 40 && offsetof(GuideData, moveIconX) == 44 &&
                  offsetof(GuideData, moveIconY) == 48 && offsetof(GuideData, moveIconText) == 52,
              "guide block layout");
static_assert(offsetof(GuideData, moveIconIndex) == 148 && offsetof(GuideData, allowed) == 152 &&
                  offsetof(GuideData, counter) == 156 && offsetof(GuideData, slide) == 160,
              "guide block layout");
static_assert(offsetof(GuideData, roomBar) == 164 && offsetof(GuideData, menuCursor) == 168 &&
                  offsetof(GuideData, appearDelay) == 172 && offsetof(GuideData, circles) == 176,
              "guide block layout");

// The block as the guide bar starts: enabled, allowed, circles on, cursor on
// the documents entry, the menu hidden.
GuideData InitialGuideData();

// True when a saved block can be loaded: the menu cursor on an entry 2..7,
// the move icon index 0..2, a terminated icon text and the slide 0..88.
bool GuideDataValid(const GuideData& data);
// True for the all-zero block a game saved without a guide bar leaves; it
// passes the slot check and is not loaded.
bool GuideDataEmpty(const GuideData& data);
