/*
 * Reads and writes checksummed save files. Reading goes through the file layer and leaves the
 * verdict on the bytes to ParseSaveFile; writing goes to a disk path, which SaveDiskPath derives
 * from a save name.
 */
#include "SaveFile.h"

#include <cstdio>

#include "IrrFile.h"
#include "common/savefile/AtomicFile.h"
#include "SaveCrc16.h"
#include "steam/SavePath.h"

namespace {
// Saves get the permissions any new file of the process gets (0666 less the
// umask).
const mode_t kSaveMode = atomicfile::NewFileMode(0666);
}  // namespace

std::string ReadSaveFile(const std::string& name) {
  IrrFile* file = IrrFileOpen(name.c_str(), "r");
  if (!file) return kSaveNone;
  std::string bytes;
  bool ok = IrrFileSeek(file, 0, SEEK_END) == 0;
  const long size = ok ? IrrFileTell(file) : -1;
  // The size comes from seeking to the end, so the position must return to the start before the
  // read. A failed step or a short read ends in kSaveError, after the file is closed.
  ok = ok && size >= 0 && IrrFileSeek(file, 0, SEEK_SET) == 0;
  if (ok) {
    bytes.resize(static_cast<size_t>(size));
    ok = IrrFileRead(bytes.data(), 1, bytes.size(), file) == bytes.size();
  }
  IrrFileClose(file);
  if (!ok) return kSaveError;
  return ParseSaveFile(bytes.data(), bytes.size());
}

std::string SaveDiskPath(const std::string& name) {
  std::string path = SysMapDataName(SysMapSavePath(name));
  if (path.size() >= 2 && path[0] == '.' && (path[1] == '/' || path[1] == '\\')) path.erase(0, 2);
  return path;
}

bool WriteSaveFile(const std::string& path, const std::string& payload) {
  const uint16_t crc = SaveCrc16(payload);
  // Low byte first: a checksum of 0x29B1 is stored as B1 29 00 00.
  const char header[4] = {char(crc & 0xFF), char(crc >> 8), 0, 0};
  const atomicfile::Piece pieces[] = {{header, sizeof header}, {payload.data(), payload.size()}};
  return atomicfile::ReplaceFile(path, pieces, 2, kSaveMode) == atomicfile::WriteResult::kWritten;
}

namespace save::testing {
void FailWritesAfter(long bytes) { atomicfile::testing::FailWritesAfter(bytes); }
}  // namespace save::testing
