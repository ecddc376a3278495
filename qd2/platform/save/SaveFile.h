// Save files: a u32 little-endian checksum (SaveCrc16 of the payload in the
// low 16 bits, 0 above) followed by the payload, the script's string as it
// was.  Readers answer the payload, "@none@" when nothing opens, or
// "@error@" when the file is shorter than the checksum field or the checksum
// differs.
//
// Writing never leaves a half-written save: the bytes go through the shared
// atomic writer (common/savefile/AtomicFile.h: a synced temporary file in
// the same folder renamed over the target, the folder synced, temporaries of
// dead writers removed).  A failed write leaves the old file and removes the
// temporary one.
#pragma once

#include <cstddef>
#include <string>

constexpr char kSaveNone[] = "@none@";
constexpr char kSaveError[] = "@error@";

// The reader's answer for the whole contents of a save file.
std::string ParseSaveFile(const char* data, size_t size);

// Opens the name through the file layer (mounted archives, the data archive,
// the disk; "data:/" names in "savedata/") and answers as above.  The name
// is not mapped here ("savedata0:" names are mapped by the caller).
std::string ReadSaveFile(const std::string& name);

// The file a save name is written to: "savedata0:" into the save folder,
// "data:/" into "savedata/", a leading "./" dropped.
std::string SaveDiskPath(const std::string& name);

// Writes checksum and payload to `path` (a disk path) through a temporary
// file; false when anything failed, the old file then being untouched.
bool WriteSaveFile(const std::string& path, const std::string& payload);

namespace save::testing {
// Makes every save write fail once `bytes` bytes of it have been written
// (-1, the default, turns this off).
void FailWritesAfter(long bytes);
}  // namespace save::testing
