// The hints of the timeline player: each ":hint" trace takes the next entry
// of the scene's hint table (the last entry repeats); a hint other than 0
// shows the lines of the first "etc/sysmes.dat" record keyed
// "A51_FINAL_HINT%d" ("~A51_final") or "A51_PASSWORD_HINT%d" (other scenes),
// one line at a time, each followed by the two bytes 0x81 0xA5.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// The bytes of the buffer a hint line is formatted into.
constexpr std::size_t kFlashHintBufferBytes = 4096;

// The hint at `counter` in the table of `scene`; advances `counter` unless
// the entry after it ends the table, so the last hint repeats.
int NextFlashHint(const char* scene, int& counter);

// The system message key of hint `hint` in `scene`.
std::string FlashHintKey(const char* scene, int hint);

// Formats `line` followed by 0x81 0xA5 into `out` (`size` bytes, always
// terminated).  A line too long for the buffer is cut before the first
// character that does not fit, never inside a two-byte character.  Returns
// the length written.
std::size_t FormatFlashHintLine(char* out, std::size_t size, const char* line);

// Loads the system message file whole, and for each line of the first record
// keyed with hint `hint` of `scene` calls `show` with the formatted line; the
// file's block is freed afterwards.  Returns the number of lines shown: 0
// for hint 0, a key the file lacks, or a missing or damaged file.
int ShowFlashHint(const char* scene, int hint, const std::function<void(const char* line)>& show,
                  const char* path = "etc/sysmes.dat");

// The same over a system message table already checked
// (CheckSystemMessages); null shows nothing.
int ShowFlashHintFrom(const void* messages, const char* scene, int hint,
                      const std::function<void(const char* line)>& show);
