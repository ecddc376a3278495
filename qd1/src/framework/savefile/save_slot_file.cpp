#include "framework/savefile/save_slot_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "framework/savefile/file.h"
#include "framework/system/save_folder.h"

namespace {

bool PathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Reads exactly `size` bytes from the start of the file at `path`.  Missing
// and short files are zero-filled; a file that cannot be opened is left
// alone.  False unless every byte was read.
bool ReadWhole(const std::string& path, void* buffer, uint32_t size, uint64_t* writeTime) {
  if (!PathExists(path)) {
    std::memset(buffer, 0, size);
    return false;
  }
  CFile file;
  if (file.Open(path, CFile::kModeRead) != 0) return false;
  uint32_t got = 0;
  const bool ok = file.Read(buffer, size, &got) && got == size;
  if (ok && writeTime) file.GetLastWriteTime(writeTime);
  file.Close();
  if (!ok) std::memset(buffer, 0, size);
  return ok;
}

// Writes `size` bytes into a temporary file beside `path` and renames it
// over `path` once all of it is on the disk.
bool WriteWhole(const std::string& path, const void* buffer, uint32_t size) {
  const std::string temp = path + ".tmp";
  CFile file;
  if (file.Open(temp, CFile::kModeWrite) != 0) return false;
  uint32_t put = 0;
  bool ok = file.Write(buffer, size, &put) && put == size && file.Sync();
  ok = file.Close() && ok;
  if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}

uint32_t UnitBytes(int firstUnit, int lastUnit) {
  return lastUnit > firstUnit ? static_cast<uint32_t>(lastUnit - firstUnit) * kSaveUnitBytes : 0;
}

}  // namespace

std::string SaveSlotFileName(int slot) {
  char name[32];
  std::snprintf(name, sizeof name, "ZAVE_SaveData%02d.dat", slot + 1);
  return name;
}

bool SaveSlotFileRead(int firstUnit, int lastUnit, void* buffer, int slot, uint64_t* writeTime) {
  return ReadWhole(SaveFilePath(SaveSlotFileName(slot)), buffer, UnitBytes(firstUnit, lastUnit),
                   writeTime);
}

bool SaveSlotFileWrite(int firstUnit, int lastUnit, const void* buffer, int slot) {
  return WriteWhole(SaveFilePath(SaveSlotFileName(slot)), buffer, UnitBytes(firstUnit, lastUnit));
}

bool SaveSlotDelete(int slot) {
  const std::string path = SaveFilePath(SaveSlotFileName(slot));
  if (!PathExists(path)) return true;
  return ::unlink(path.c_str()) == 0;
}

bool SaveSlotRead(const char* name, void* buffer, uint32_t size) {
  return ReadWhole(SaveFilePath(name), buffer, size, nullptr);
}

bool SaveSlotWrite(const char* name, const void* buffer, uint32_t size) {
  return WriteWhole(SaveFilePath(name), buffer, size);
}
