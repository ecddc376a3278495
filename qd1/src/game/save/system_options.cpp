/*
 * Builds the default option record, leaving crc and tag zero, and keeps the two process-wide
 * copies as function statics made on first use.
 */
#include "game/save/system_options.h"

#include <cstring>

SystemOptions DefaultSystemOptions() {
  SystemOptions o{};
  std::memcpy(o.magic, "OPT3", 4);
  o.voiceLanguage = 1;
  o.option2 = 1;
  o.option3 = 1;
  for (std::int32_t& l : o.levels) l = 8;
  o.reserved = -1;
  return o;
}

SystemOptions& LiveOptions() {
  static SystemOptions live = DefaultSystemOptions();
  return live;
}

SystemOptions& StoredOptions() {
  static SystemOptions stored = DefaultSystemOptions();
  return stored;
}
