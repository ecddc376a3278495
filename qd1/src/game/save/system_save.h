// The system save "ZAVE_SystemSaveData.dat": the player's options in a
// 44-byte record with a CRC-32 over bytes 8 to 43.  Two copies live in
// memory: the live options (what the game uses and writes) and the stored
// options (what the file last held).  A file that fails any test leaves the
// defaults; options out of range in a file with a good CRC are clamped.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr char kSystemSaveName[] = "ZAVE_SystemSaveData.dat";

struct SystemOptions {
  char magic[4];  // "OPT3"
  std::uint32_t crc;
  std::uint32_t tag;
  std::int32_t voiceLanguage;  // 1 English voices, 0 Japanese voices
  std::int32_t option2;        // the text speed, 0..2
  std::int32_t option3;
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

// Takes a file's bytes: true (and both copies set from offsets 12 to 38,
// clamped) when the record is whole and valid.
bool AcceptSystemSave(const void* bytes, std::size_t size);
bool SystemSaveLoad();
bool SystemSaveWrite();
