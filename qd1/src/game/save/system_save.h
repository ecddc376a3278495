// The system save "ZAVE_SystemSaveData.dat": the player's options in a
// 44-byte record with a CRC-32 over bytes 8 to 43, read into and written
// from the live options (system_options.h).  A file that fails any test
// leaves the defaults; options out of range in a file with a good CRC are
// clamped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/save/system_options.h"

constexpr char kSystemSaveName[] = "ZAVE_SystemSaveData.dat";

// Takes a file's bytes: true (and both copies set from offsets 12 to 38,
// clamped) when the record is whole and valid.
bool AcceptSystemSave(const void* bytes, std::size_t size);
bool SystemSaveLoad();
bool SystemSaveWrite();
