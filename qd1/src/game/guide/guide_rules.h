// The guide bar's rules that hold no state of their own: which in-game menu
// entries are available, where the menu cursor stops, how the read mode
// cycles, the slide offsets of the menu, the move icon's box and the pad
// pointer's speed and click rings.  CGuide feeds them from the game.
#pragma once

#include <array>
#include <cstdint>

// Menu entries: 0 menu button, 1 screen toggle, 2 documents, 3 calculator,
// 4 flowchart, 5 save or quit, 6 map, 7 read mode.
constexpr int kNovelEntries = 8;
enum GuideMenuEntry : std::int32_t {
  kEntryMenu = 0,
  kEntryToggle = 1,
  kEntryFile = 2,
  kEntryCalc = 3,
  kEntryFlow = 4,
  kEntrySave = 5,
  kEntryMap = 6,
  kEntryReadMode = 7,
};

// What the availability of the entries depends on.
struct MenuConditions {
  bool fileEnable = false;     // "$FILE_ENABLE"
  bool anyMap = false;         // one of the map flags
  bool choiceWaiting = false;  // a choice menu runs
  bool memoryCall = false;     // "$MEMORY_CALL"
  bool roomGuide = false;      // an escape room runs (else the novel)
  bool helpSeen = false;       // the room's help panel was polled this frame
  bool roomMapFlag = false;    // the flag of room entry 6
  bool autoPlay = false;       // the debug auto-play
};
using MenuAvailability = std::array<bool, kNovelEntries>;
MenuAvailability AvailableEntries(const MenuConditions& c);

// The cursor after one step right (+1) or left (-1): the next available
// entry of 2..7, wrapping from 7 to 1 and from 1 to 7, at most 8 tries; the
// cursor stays when no entry is found.
std::int32_t StepMenuCursor(const MenuAvailability& available, std::int32_t cursor, int direction);
// The cursor on opening: kept when available, else the first available
// entry of 2..7, else 2.
std::int32_t OpeningCursor(const MenuAvailability& available, std::int32_t cursor);

// Read modes (process-wide): 0 normal, 1 auto, 2 skip.
// Skip may run: always with the skip option off; with it on only in the
// novel over a message read before.
bool SkipPermitted(bool skipOption, bool novelGuide, bool messageRead);
// 0 -> 1 -> 2 (when skip may run) -> 0.
std::int32_t NextReadMode(std::int32_t mode, bool skipOption, bool skipPermitted);
// The menu entry's name for a read mode, and the corner icon's.
const char* ReadModeEntryName(std::int32_t mode, bool skipOption);
const char* ReadModeIconName(std::int32_t mode, bool skipOption);

// The slide offsets of the menu entries, one a frame: in from 88 to 0, out
// from 0 to 88.
constexpr int kSlideFrames = 8;
extern const std::int32_t kSlideIn[kSlideFrames];
extern const std::int32_t kSlideOut[kSlideFrames];

// The move icon's top-left corner when centred on (x, y) with `index`.
struct IconBox {
  std::int32_t x, y;
};
IconBox MoveIconCorner(std::int32_t x, std::int32_t y, std::int32_t index);
// 0 "move_left", 1 "move_center", 2 "move_right".
const char* MoveIconName(std::int32_t index);

// Pixels a frame at full stick: 5 times 1.0, 1.5 or 2.0 by the cursor-speed
// option (clamped to 0..2), 1.5 times that while X is held.
float PadPointerSpeed(std::int32_t speedOption, bool fast);
// The click rings: group 0..2 at click-animation frame 0..19 (row frame / 2).
float ClickRingScale(int group, int frame);
float ClickRingAlpha(int group, int frame);
// The room bar's circle angle (radians) after `seconds`.
float CircleAngle(float seconds);
