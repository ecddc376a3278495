/*
 * Matches every argument against a table of prefixes and member pointers, so a new option needs a
 * row and a field. The values are gathered in a local copy and handed over only if some option was
 * recognised.
 */
#include "LaunchSettings.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

LaunchSettings g_LaunchSettings;

namespace {

struct OptionRow {
  const char* prefix;
  std::int32_t LaunchSettings::*field;
  std::int32_t defaultValue;
};

const OptionRow kOptions[] = {
    {"render=", &LaunchSettings::render, 0},       {"window=", &LaunchSettings::window, 1},
    {"msaa=", &LaunchSettings::msaa, 0},           {"width=", &LaunchSettings::width, 960},
    {"height=", &LaunchSettings::height, 544},     {"vsync=", &LaunchSettings::vsync, 0},
    {"filtering=", &LaunchSettings::filtering, 0}, {"hint=", &LaunchSettings::hint, 0},
    {"debug=", &LaunchSettings::debug, 0},
};

}  // namespace

bool ReadLaunchOptions(int argc, const char* const* argv, LaunchSettings* settings, std::FILE* echo) {
  LaunchSettings read;
  // The row defaults differ from the struct's for vsync and debug, where 1 becomes 0.
  for (const OptionRow& row : kOptions) read.*row.field = row.defaultValue;
  bool any = false;
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    if (!arg) continue;
    for (const OptionRow& row : kOptions) {
      const std::size_t n = std::strlen(row.prefix);
      if (strncasecmp(arg, row.prefix, n) != 0) continue;
      // Text that is no number reads as 0.
      read.*row.field = std::atoi(arg + n);
      if (echo) std::fprintf(echo, "option %s%d\n", row.prefix, read.*row.field);
      any = true;
      break;
    }
  }
  if (any) *settings = read;
  return any;
}
