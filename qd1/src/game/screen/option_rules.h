// What the option screen's rows do to the live options: Left and Right per
// row (voice language, skip option, pointer speed, three levels with their
// mute switches), the defaults, the muting of silent levels after each
// frame, and the write of the system save when the screen is left.
#pragma once

#include <cstdint>

#include "game/save/system_save.h"

constexpr int kOptionRows = 7;  // voice, skip, speed, music, effects, voices, defaults

// True when the row's value changed (the cursor sound plays).  The two
// rows of two values (voice language, skip option) show only the value
// they hold, so Left and Right each switch them to the other value, as
// Enter and a click on the shown value do (OptionSwitch).
bool OptionLeft(SystemOptions& options, int row);
bool OptionRight(SystemOptions& options, int row);
// Switches a two-value row (0 or 1) to its other value; false on any other
// row.
bool OptionSwitch(SystemOptions& options, int row);
// English voices, skip option 1, normal speed, levels 8 unmuted.
void OptionDefaults(SystemOptions& options);
// Every level at 0 gets its mute switch set.
void MuteSilentLevels(SystemOptions& options);
// Whether the edited fields differ.
bool OptionsDiffer(const SystemOptions& a, const SystemOptions& b);

enum class OptionLeave { kUnchanged, kWritten, kFailed, kFailedQuietly };
// Writes the system save when the live options differ from the stored
// ones; a failure answers kFailed the first time in the run (the message is
// shown), kFailedQuietly afterwards.
OptionLeave LeaveOptions();
// Forgets the once-per-run failure (tests).
void ResetOptionFailureForTest();
