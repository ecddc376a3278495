#include "framework/savefile/save_slot_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "common/savefile/AtomicFile.h"
#include "framework/savefile/file.h"
#include "framework/system/log.h"
#include "framework/system/save_folder.h"

namespace {

// What a new file opened for writing gets (0644 less the umask).
const mode_t kSaveMode = atomicfile::NewFileMode(0644);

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

// Replaces the file at `path` with `size` bytes through the shared atomic
// writer; a file that cannot be made gets the "Can not open" line.
bool WriteWhole(const std::string& path, const void* buffer, uint32_t size) {
  const atomicfile::WriteResult r = atomicfile::ReplaceFile(path, buffer, size, kSaveMode);
  if (r == atomicfile::WriteResult::kCannotCreate) LogPrint("Can not open \"%s\n", path.c_str());
  return r == atomicfile::WriteResult::kWritten;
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

bool SaveSlotFileExists(int slot) {
  struct stat st;
  return ::stat(SaveFilePath(SaveSlotFileName(slot)).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool SaveSlotRead(const char* name, void* buffer, uint32_t size) {
  return ReadWhole(SaveFilePath(name), buffer, size, nullptr);
}

bool SaveSlotWrite(const char* name, const void* buffer, uint32_t size) {
  return WriteWhole(SaveFilePath(name), buffer, size);
}
