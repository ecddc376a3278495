// The launch settings: nine options read from the command line once at
// start-up, read by the graphics object, the game object and the log.
#pragma once

#include <cstdint>
#include <cstdio>

struct LaunchSettings {
  std::int32_t render = 0;     // 0 Direct3D 9 (drawn with OpenGL here), else OpenGL
  std::int32_t window = 1;     // 0 full screen, 1 window, 2 full-screen window
  std::int32_t msaa = 0;       // sample count in the low byte
  std::int32_t width = 960;
  std::int32_t height = 544;
  std::int32_t vsync = 1;
  std::int32_t filtering = 0;  // level 8 when above 0
  std::int32_t hint = 0;       // button-hint type for scripts
  std::int32_t debug = 1;      // the debug log is written when exactly 1
};

// The process-wide settings (start values until AppMain reads the options).
extern LaunchSettings g_LaunchSettings;

// Reads every argument (argv[0] included) against the option prefixes
// "render=", "window=", "msaa=", "width=", "height=", "vsync=", "filtering=",
// "hint=", "debug=" (case-insensitive; the value by atoi; later wins) and
// echoes each recognised one to `echo` (when not null) as "option <prefix><value>".
// When at least one was recognised, *settings takes the values read plus the
// option defaults (vsync 0, debug 0, window 1, 960 by 544, the rest 0) for the
// others and the result is true; otherwise *settings is left as it was.
bool ReadLaunchOptions(int argc, const char* const* argv, LaunchSettings* settings, std::FILE* echo);
