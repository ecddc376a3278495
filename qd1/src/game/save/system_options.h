// The player's options as the system save holds them (44 bytes).  Two
// copies live for the whole process: the live options, which every module
// reads (the voice language among them) and the system save writes, and the
// stored options, what the file last held.  Both start with the defaults;
// the launch argument "us" sets the live voice language to English voices.
#pragma once

#include <cstddef>
#include <cstdint>

struct SystemOptions {
  char magic[4];  // "OPT3"
  std::uint32_t crc;
  std::uint32_t tag;
  std::int32_t voiceLanguage;  // 1 English voices, 0 Japanese voices
  std::int32_t option2;        // the skip option: 0 skips all text, 1 only text read before
  std::int32_t option3;        // the pad pointer's speed: 0 slow, 1 normal, 2 fast
  std::int32_t levels[3];      // volume levels 0..10: music, effects, voices
  std::uint8_t switches[3];    // one per level (on: muted)
  std::uint8_t pad;
  std::int32_t reserved;
};
static_assert(sizeof(SystemOptions) == 44, "system save is 44 bytes");
static_assert(offsetof(SystemOptions, voiceLanguage) == 12 && offsetof(SystemOptions, levels) == 24,
              "system save layout");
static_assert(offsetof(SystemOptions, switches) == 36 && offsetof(SystemOptions, reserved) == 40,
              "system save layout");

SystemOptions DefaultSystemOptions();
SystemOptions& LiveOptions();
SystemOptions& StoredOptions();
