/*
 * Turns command-line arguments into a table of integers and then into display settings.
 * ParseCommandLine must run before DeriveDisplaySettings, which reads only the table; the language
 * argument is handled separately.
 */
#include "framework/app/options.h"

#include <cstdlib>
#include <cstring>

#include "framework/display/display_settings.h"
#include "game/save/system_options.h"

std::int32_t g_Options[kOptionCount];
std::uint8_t g_TextLanguage = 1;

namespace {

const char* const kKeys[kOptionCount] = {"render", "window", "msaa", "vsync", "filtering",
                                         "width",  "height", "hint", "debug"};
const std::int32_t kDefaults[kOptionCount] = {0, 0, 0, 0, 0, 1920, 1080, 0, 0};
// Indexed by the "window" option: 0 gives mode 1, 1 gives mode 0 and 2 gives mode 2, so only
// window=1 turns fullScreen off.
const int kWindowModes[] = {1, 0, 2};
const int kSampleCounts[] = {0, 2, 4, 8, 16};

template <typename T, std::size_t N>
T FromTable(const T (&table)[N], std::int32_t index) {
  // The sign is tested before the cast, which would turn a negative index into a huge one. For
  // msaa, 3 gives 8 samples and 7 falls back to 0.
  return index >= 0 && static_cast<std::size_t>(index) < N ? table[index] : table[0];
}

}  // namespace

void ParseCommandLine(int argc, const char* const* argv) {
  std::memcpy(g_Options, kDefaults, sizeof g_Options);
  for (int i = 1; i < argc; ++i) {
    if (!argv[i]) continue;
    char buffer[128];
    // Works on a copy cut to 127 characters, so splitting at '=' leaves argv untouched.
    std::strncpy(buffer, argv[i], sizeof buffer - 1);
    buffer[sizeof buffer - 1] = '\0';
    char* equals = std::strchr(buffer, '=');
    if (!equals) continue;
    *equals = '\0';
    for (int k = 0; k < kOptionCount; ++k) {
      if (std::strcmp(buffer, kKeys[k]) == 0) {
        // Text without a number gives 0, so "width=abc" ends up as the default 1920.
        g_Options[k] = std::atoi(equals + 1);
        break;
      }
    }
  }
}

void DeriveDisplaySettings() {
  DisplaySettings& d = g_DisplaySettings;
  d.anisotropy = g_Options[kOptionFiltering] ? 8 : 0;
  d.vsync = g_Options[kOptionVsync] != 0;
  d.direct3d = g_Options[kOptionRender] == 0 ? 1 : 0;
  d.hintGamepad = g_Options[kOptionHint] != 0;
  d.hintPS4 = g_Options[kOptionHint] == 2;
  d.multiSample = FromTable(kSampleCounts, g_Options[kOptionMsaa]);
  d.windowMode = FromTable(kWindowModes, g_Options[kOptionWindow]);
  d.fullScreen = d.windowMode != 0;
  d.requestedWidth = g_Options[kOptionWidth] > 0 ? g_Options[kOptionWidth] : kDefaults[kOptionWidth];
  d.requestedHeight = g_Options[kOptionHeight] > 0 ? g_Options[kOptionHeight] : kDefaults[kOptionHeight];
}

void ApplyLanguageArgument(int argc, const char* const* argv) {
  if (argc >= 2 && argv[1] && std::strcmp(argv[1], "us") == 0) {
    g_TextLanguage = 0;
    LiveOptions().voiceLanguage = 1;
  }
}
