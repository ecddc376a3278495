/*
 * Applies row edits to an options record and reports whether a value changed, so the caller knows
 * when to play a sound. Rows 0 and 1 toggle, row 2 is clamped to 0..2, and rows 3 to 5 map to
 * level and switch index row - 3. LeaveOptions compares the live record with the stored one and
 * writes only on a difference.
 */
#include "game/screen/option_rules.h"

#include <algorithm>
#include <cstring>

namespace {

bool g_failureShown = false;

bool Set(std::int32_t& field, std::int32_t value) {
  if (field == value) return false;
  field = value;
  return true;
}

}  // namespace

bool OptionSwitch(SystemOptions& o, int row) {
  switch (row) {
    case 0: return Set(o.voiceLanguage, o.voiceLanguage == 0 ? 1 : 0);
    case 1: return Set(o.option2, o.option2 == 0 ? 1 : 0);
    default: return false;
  }
}

bool OptionLeft(SystemOptions& o, int row) {
  switch (row) {
    case 0:
    case 1: return OptionSwitch(o, row);
    case 2: return Set(o.option3, std::max(0, o.option3 - 1));
    case 3:
    case 4:
    case 5: {
      std::int32_t& level = o.levels[row - 3];
      // A muted level cannot be lowered further; the caller hears false and stays silent.
      if (level <= 0 || o.switches[row - 3]) return false;
      --level;
      return true;
    }
    default: return false;
  }
}

bool OptionRight(SystemOptions& o, int row) {
  switch (row) {
    case 0:
    case 1: return OptionSwitch(o, row);
    case 2: return Set(o.option3, std::min(2, o.option3 + 1));
    case 3:
    case 4:
    case 5: {
      std::int32_t& level = o.levels[row - 3];
      if (level >= 10) return false;
      // Raising a muted level below 10 unmutes it and starts again from the bottom: a muted 6
      // becomes 1, not 7.
      if (o.switches[row - 3]) {
        o.switches[row - 3] = 0;
        level = 0;
      }
      ++level;
      return true;
    }
    default: return false;
  }
}

void OptionDefaults(SystemOptions& o) {
  o.voiceLanguage = 1;
  o.option2 = 1;
  o.option3 = 1;
  for (std::int32_t& l : o.levels) l = 8;
  for (std::uint8_t& s : o.switches) s = 0;
}

// Only sets switches, so a level muted by hand above 0 keeps its mute.
void MuteSilentLevels(SystemOptions& o) {
  for (int i = 0; i < 3; ++i)
    if (o.levels[i] == 0) o.switches[i] = 1;
}

bool OptionsDiffer(const SystemOptions& a, const SystemOptions& b) {
  return a.voiceLanguage != b.voiceLanguage || a.option2 != b.option2 || a.option3 != b.option3 ||
         std::memcmp(a.levels, b.levels, sizeof a.levels) != 0 ||
         std::memcmp(a.switches, b.switches, sizeof a.switches) != 0;
}

OptionLeave LeaveOptions() {
  if (!OptionsDiffer(LiveOptions(), StoredOptions())) return OptionLeave::kUnchanged;
  if (SystemSaveWrite()) return OptionLeave::kWritten;
  if (g_failureShown) return OptionLeave::kFailedQuietly;
  // Set on the first failed write and kept for the process, so later failures answer
  // kFailedQuietly.
  g_failureShown = true;
  return OptionLeave::kFailed;
}

void ResetOptionFailureForTest() { g_failureShown = false; }
