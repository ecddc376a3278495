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

// Text language (0 English, 1 Japanese) as the command line sets it.  The
// voice language is the live options' field (game/save/system_options.h).
extern std::uint8_t g_TextLanguage;

// Resets the table to its defaults, then reads every argument after the
// first of the form key=value (keys exact and case-sensitive; values by
// atoi; unknown keys and arguments without '=' ignored; later wins).
void ParseCommandLine(int argc, const char* const* argv);

// Fills g_DisplaySettings from the table.  "window" outside 0-2 and "msaa"
// outside 0-4 take their defaults, as do non-positive sizes.
void DeriveDisplaySettings();

// A first argument "us" selects English text and English voices (the live
// options' voice language).
void ApplyLanguageArgument(int argc, const char* const* argv);
