#include "game/guide/guide_rules.h"

const std::int32_t kSlideIn[kSlideFrames] = {88, 75, 62, 50, 37, 25, 12, 0};
const std::int32_t kSlideOut[kSlideFrames] = {0, 12, 25, 37, 50, 62, 75, 88};

MenuAvailability AvailableEntries(const MenuConditions& c) {
  MenuAvailability a{};
  a[kEntryMenu] = true;
  a[kEntryToggle] = true;
  a[kEntryFile] = c.fileEnable;
  a[kEntryCalc] = c.fileEnable;
  a[kEntryFlow] = !c.choiceWaiting;
  a[kEntrySave] = true;
  a[kEntryMap] = c.anyMap;
  a[kEntryReadMode] = true;
  if (c.roomGuide) {
    a[kEntryFlow] = a[kEntryFlow] && c.helpSeen && !c.memoryCall;
    a[kEntryReadMode] = false;
    a[kEntryFile] = a[kEntryFile] && c.helpSeen;
    a[kEntryCalc] = a[kEntryCalc] && c.helpSeen;
    a[kEntryMap] = a[kEntryMap] && c.helpSeen && c.roomMapFlag;
  }
  if (c.autoPlay) {
    a[kEntryFlow] = false;
    a[kEntrySave] = false;
  }
  return a;
}

std::int32_t StepMenuCursor(const MenuAvailability& available, std::int32_t cursor, int direction) {
  std::int32_t c = cursor;
  for (int tries = 0; tries < 8; ++tries) {
    c += direction > 0 ? 1 : -1;
    if (c > 7) c = 1;
    if (c < 1) c = 7;
    if (c >= 2 && available[static_cast<std::size_t>(c)]) return c;
  }
  return cursor;
}

std::int32_t OpeningCursor(const MenuAvailability& available, std::int32_t cursor) {
  if (cursor >= 2 && cursor <= 7 && available[static_cast<std::size_t>(cursor)]) return cursor;
  for (std::int32_t i = 2; i <= 7; ++i)
    if (available[static_cast<std::size_t>(i)]) return i;
  return 2;
}

bool SkipPermitted(bool skipOption, bool novelGuide, bool messageRead) {
  if (!skipOption) return true;
  return novelGuide && messageRead;
}

std::int32_t NextReadMode(std::int32_t mode, bool skipOption, bool skipPermitted) {
  switch (mode) {
    case 0: return 1;
    case 1: return (!skipOption || skipPermitted) ? 2 : 0;
    default: return 0;
  }
}

const char* ReadModeEntryName(std::int32_t mode, bool skipOption) {
  if (mode == 1) return "aout";
  if (mode == 2) return skipOption ? "skip" : "all_skip";
  return "stop";
}

const char* ReadModeIconName(std::int32_t mode, bool skipOption) {
  if (mode == 1) return "icon_aout_s";
  if (mode == 2) return skipOption ? "icon_skip_s" : "icon_allskip_s";
  return "icon_stop_s";
}

IconBox MoveIconCorner(std::int32_t x, std::int32_t y, std::int32_t index) {
  static const IconBox kSizes[3] = {{28, 13}, {20, 14}, {28, 13}};
  const IconBox size = kSizes[index >= 0 && index <= 2 ? index : 0];
  return IconBox{x - size.x / 2, y - size.y / 2};
}

const char* MoveIconName(std::int32_t index) {
  static const char* const kNames[3] = {"move_left", "move_center", "move_right"};
  return kNames[index >= 0 && index <= 2 ? index : 0];
}

float PadPointerSpeed(std::int32_t speedOption, bool fast) {
  static const float kFactors[3] = {1.0f, 1.5f, 2.0f};
  const std::int32_t o = speedOption < 0 ? 0 : speedOption > 2 ? 2 : speedOption;
  const float speed = 5.0f * kFactors[o];
  return fast ? speed * 1.5f : speed;
}

namespace {
const std::int32_t kRingScale[3][10] = {
    {22, 22, 22, 45, 40, 35, 31, 26, 22, 22},
    {22, 22, 45, 40, 35, 31, 26, 22, 22, 22},
    {22, 45, 40, 35, 31, 26, 22, 22, 22, 22},
};
const std::int32_t kRingAlpha[3][10] = {
    {0, 0, 0, 50, 50, 50, 50, 50, 50, 0},
    {0, 0, 50, 50, 50, 50, 50, 50, 0, 0},
    {0, 50, 50, 50, 50, 50, 50, 50, 0, 0},
};
int Row(int frame) { return frame < 0 ? 0 : frame > 19 ? 9 : frame / 2; }
int Group(int group) { return group < 0 ? 0 : group > 2 ? 2 : group; }
}  // namespace

float ClickRingScale(int group, int frame) { return kRingScale[Group(group)][Row(frame)] / 100.0f; }
float ClickRingAlpha(int group, int frame) { return kRingAlpha[Group(group)][Row(frame)] / 100.0f; }

float CircleAngle(float seconds) { return seconds * 60.0f * 2.0f / 3.1415925f / 180.0f; }
