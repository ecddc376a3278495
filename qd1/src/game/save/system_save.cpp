/*
 * Moves the options between memory and the system save file. Loading tests the record's bytes,
 * then sets both option copies; writing stamps tag and checksum on a copy of the live options. The
 * stored copy follows the live one only once the file is written.
 */
#include "game/save/system_save.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/savefile/save_slot_file.h"
#include "game/save/save_image.h"
#include "game/save/save_slots.h"

namespace {

// The checksum starts after the magic and its own field, so it covers 36 bytes from the tag on.
constexpr std::uint32_t kCrcStart = 8;

std::int32_t Clamp(std::int32_t v, std::int32_t lo, std::int32_t hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

bool AcceptSystemSave(const void* bytes, std::size_t size) {
  if (size != sizeof(SystemOptions)) return false;
  SystemOptions f;
  std::memcpy(&f, bytes, sizeof f);
  const std::uint8_t* b = static_cast<const std::uint8_t*>(bytes);
  if (std::memcmp(f.magic, "OPT3", 4) != 0 || f.tag != kEnglishTag) return false;
  // Tested on the raw bytes, before the clamping below changes f.
  if (f.crc != SaveCrc32(b + kCrcStart, sizeof(SystemOptions) - kCrcStart)) return false;
  f.voiceLanguage = Clamp(f.voiceLanguage, 0, 1);
  f.option2 = Clamp(f.option2, 0, 1);  // the skip option: 0 or 1
  f.option3 = Clamp(f.option3, 0, 2);  // the pointer speed: slow, normal, fast
  for (std::int32_t& l : f.levels) l = Clamp(l, 0, 10);
  for (std::uint8_t& s : f.switches) s = s ? 1 : 0;
  // Copied field by field: magic, crc, tag and reserved in memory keep their values.
  for (SystemOptions* o : {&LiveOptions(), &StoredOptions()}) {
    o->voiceLanguage = f.voiceLanguage;
    o->option2 = f.option2;
    o->option3 = f.option3;
    std::memcpy(o->levels, f.levels, sizeof f.levels);
    std::memcpy(o->switches, f.switches, sizeof f.switches);
  }
  return true;
}

bool SystemSaveLoad() {
  std::printf("Default\n");
  SystemOptions file{};
  if (!SaveSlotRead(kSystemSaveName, &file, sizeof file)) return false;
  return AcceptSystemSave(&file, sizeof file);
}

bool SystemSaveWrite() {
  SystemOptions out = LiveOptions();
  // The tag lies at offset 8, inside the checksummed range, so it must be set before the CRC is
  // taken.
  out.tag = kEnglishTag;
  const std::uint8_t* b = reinterpret_cast<const std::uint8_t*>(&out);
  out.crc = SaveCrc32(b + kCrcStart, sizeof(SystemOptions) - kCrcStart);
  bool ok = SaveSlotWrite(kSystemSaveName, &out, sizeof out);
  if (ok) StoredOptions() = LiveOptions();
  return ok;
}
