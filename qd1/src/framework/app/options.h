// The command line: the nine key=value options and the display settings and
// language derived from them.
#pragma once

#include <cstdint>

enum OptionIndex {
  kOptionRender,
  kOptionWindow,
  kOptionMsaa,
  kOptionVsync,
  kOptionFiltering,
  kOptionWidth,
  kOptionHeight,
  kOptionHint,
  kOptionDebug,
  kOptionCount
};

// The option table, in OptionIndex order.
extern std::int32_t g_Options[kOptionCount];

// Text language (0 English, 1 Japanese) and voice language (0 Japanese
// voices, 1 English voices) as the command line sets them.
extern std::uint8_t g_TextLanguage;
extern std::int32_t g_VoiceLanguage;

// Resets the table to its defaults, then reads every argument after the
// first of the form key=value (keys exact and case-sensitive; values by
// atoi; unknown keys and arguments without '=' ignored; later wins).
void ParseCommandLine(int argc, const char* const* argv);

// Fills g_DisplaySettings from the table.  "window" outside 0-2 and "msaa"
// outside 0-4 take their defaults, as do non-positive sizes.
void DeriveDisplaySettings();

// A first argument "us" selects English text and English voices.
void ApplyLanguageArgument(int argc, const char* const* argv);
